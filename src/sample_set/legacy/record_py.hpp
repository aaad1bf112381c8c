// The Python class Record of the top module.
#pragma once

#include "frame/record_class.hpp"
#include "sample_set/legacy/record.hpp"

namespace quennic {
template <>
inline constexpr ClassId record_class<legacy::Record> = ClassId::LegacyRecord;
}  // namespace quennic

namespace quennic::legacy {

void init_record();

// {"solution": the Python form of the solution, "num_occurrences": [...]}.
PyObject* record_to_dict(const Record& r);
// Reads "solution" and "num_occurrences" of a dict (missing keys give the
// empty sparse solution and no counts); errors unprefixed. With
// `json_values` the solution may also be what orjson reads back from the
// dict form: a dense entry as nested lists or a number, None in place of
// NaN, and a solution without entries marked dense (`mark_json_kind`).
Record record_from_dict(PyObject* dict, bool json_values = false);
// Marks the dict form of a dense record without entries, whose entries cannot
// tell its kind, with the key "dense" holding True, for the JSON form.
void mark_json_kind(PyObject* record_dict, const Record& r);
// The table: a column "solution[name]" per variable, then "num_occurrences".
PyObject* record_to_pandas(const Record& r);

}  // namespace quennic::legacy
