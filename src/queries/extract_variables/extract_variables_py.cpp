/*
 * Implements the Python function `extract_variables`. A `VariableExtractor` walks the given object
 * and gathers its distinct variables in C++, and only then are they turned into Python objects, so
 * a repeated variable costs no extra object. The result keeps the order of first occurrence.
 */
#include <utility>

#include "model/problem/problem_py.hpp"
#include "queries/extract_nodes/model_object_py.hpp"
#include "queries/extract_variables/extract_variables.hpp"

namespace quennic {

namespace {

const char* kKwlist[] = {"obj", nullptr};

PyObject* extract_variables(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* obj = nullptr;
    parse_args(args, kwargs, "O:extract_variables", kKwlist, &obj);
    VariableExtractor extractor;
    // Raises a TypeError for an unsupported object, before the result list is made.
    walk_model_object(extractor, obj);
    nb::object list = nb::steal(PyList_New(0));
    if (!list) throw nb::python_error();
    // `into_vec` moves the list out, which leaves the extractor's index pointing at positions that
    // are gone, so the extractor must not be used afterwards. The returned vector lives until the
    // loop ends.
    for (Variable& v : std::move(extractor).into_vec()) {
      // The vector belongs to this loop alone, so its records can be moved from instead of copied.
      nb::object o = nb::steal(
          std::visit([](auto& record) { return to_python(Expression(std::move(record))); }, v));
      // A null object means the conversion failed. On either failure `list` and `o` release their
      // references as the exception passes.
      if (!o || PyList_Append(list.ptr(), o.ptr()) != 0) throw nb::python_error();
    }
    return list.release().ptr();
  });
}

}  // namespace

// In the example `i` comes before `n` because an element is recorded before the set it belongs to
// is walked.
PyMethodDef extract_variables_def = {
    "extract_variables",
    keywords_function(&extract_variables),
    METH_VARARGS | METH_KEYWORDS,
    "extract_variables(obj)\n--\n\n"
    "Extracts all variables of the given object without duplication.\n\n"
    "The variables are stored in the order of a depth-first visit of the tree, each only\n"
    "at its first appearance. Placeholders are told apart by name and number of\n"
    "dimensions; descriptions and LaTeX do not count.\n\n"
    "Args\n"
    "-----\n"
    "- `obj`: An expression of the `quennic` package, or a `Problem`, `Constraint`,\n"
    "  `CustomPenaltyTerm` or list of forall objects.\n\n"
    "Returns\n"
    "-------\n"
    "- `list[Placeholder | Element | ArrayLength | BinaryVar | IntegerVar | ContinuousVar\n"
    "  | SemiIntegerVar | SemiContinuousVar]`: The variables.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> n = qn.Placeholder(\"n\")\n"
    ">>> i = qn.Element(\"i\", belong_to=n)\n"
    ">>> x = qn.BinaryVar(\"x\", shape=[10])\n"
    ">>> y = qn.IntegerVar(\"y\", shape=[10], lower_bound=0, upper_bound=10)\n"
    ">>> z = qn.ContinuousVar(\"z\", shape=[10], lower_bound=0, upper_bound=10)\n"
    ">>> problem = qn.Problem(\"problem\")\n"
    ">>> problem += qn.sum(i, x[i])\n"
    ">>> problem += qn.Constraint(\"constraint\", y[i] == 1, forall=i)\n"
    ">>> problem += qn.CustomPenaltyTerm(\"penalty\", z[i], forall=i)\n"
    ">>> [str(v) for v in qn.extract_variables(problem)]\n"
    "['i', 'n', 'x', 'y', 'z']\n"
    "```\n",
};

}  // namespace quennic
