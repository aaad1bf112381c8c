"""Writes the seeds of the legacy_json harness: the JSON texts that the tests
write with the legacy records' `to_json` (a Record dense and sparse, one
whose variable name holds a NUL, an Evaluation, the three time records, a
SampleSet), and the other forms the reader accepts (a record and a dense entry
as arrays, a sparse entry as an object).

Run with the package under test importable:
    PYTHONPATH=build/dev-<name>/pkg python3 tests/fuzz/make_json_seeds.py
"""

import math
import pathlib

import numpy as np

import quennic as qn

OUT = pathlib.Path(__file__).resolve().parent / "seeds"


def texts():
    dense = qn.Record({"x": [np.array([[0.0, 1.0, 0.0], [2.0, 0.0, 3.0]]),
                             np.array([[1.0, 0.0, 0.0], [2.0, 3.0, 4.0]])],
                       "y": [np.array([0.0, 0.0, 1.0]), np.array([0.0, 1.0, 0.0])],
                       "s": [np.array(2.5), np.array(math.nan)]}, [1, 2])
    yield "record_dense", dense.to_json()
    yield "record_sparse", dense.to_sparse().to_json()
    yield "record_empty", qn.Record({}, []).to_json()
    # A name that holds a NUL, written as the escape \u0000.
    yield "record_nul_name", qn.Record({"x\0y": [np.array([1.0, 0.0])]}, [1]).to_json()
    evaluation = qn.Evaluation(
        energy=[1.0, math.nan], objective=[3.0, -0.5],
        constraint_violations={"c": [0.0, 1e-5]}, constraint_forall={"c": [[0, 1], [1, 0]]},
        constraint_values=[{"c": [1.0, 2.0]}, {"c": [0.0, 1e16]}], penalty={"p": [0.25, 0.0]})
    yield "evaluation", evaluation.to_json()
    yield "evaluation_empty", qn.Evaluation().to_json()
    yield "solving_time", qn.SolvingTime(1.0, None, 1e16).to_json()
    yield "system_time", qn.SystemTime(1.5, None, 0.00001, 2.0, None).to_json()
    measuring_time = qn.MeasuringTime(qn.SolvingTime(1.0), qn.SystemTime(fetch_result=0.5), 2.0)
    yield "measuring_time", measuring_time.to_json()
    yield "sample_set", qn.SampleSet(dense, evaluation, measuring_time, {"a": [1, None]}).to_json()
    yield "record_arrays", ('[{"Dense":{"x":[[1,[2],[1.0,0.0]]]}},[3]]')
    yield "record_sparse_objects", (
        '{"solution":{"Sparse":{"x":[{"non_zero_indices":[[0,2]],"non_zero_values":[1,2.5],'
        '"shape":[3]}]}},"num_occurrences":[1],"other":{"a":[null,true]}}')
    yield "time_arrays", '[[1,2,3],[null,1,2,3,4.5],7]'


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, text in texts():
        (OUT / f"{name}.json").write_text(text)


if __name__ == "__main__":
    main()
