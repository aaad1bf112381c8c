/*
 * Connects the model's writer and reader to Python as two keyword functions. For saving, the class
 * of the object picks a `to_protobuf` overload, whose string is copied into a new bytes object.
 * For loading, the argument becomes a byte view, `from_protobuf` rebuilds one alternative of
 * `ModelObject` from it, and a visit turns that alternative into its Python object. Both bodies
 * run inside `guarded`, and the two method tables at the end are what other code refers to.
 */
#include "serialize/serialize_py.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "model/expression/expression_py.hpp"
#include "model/problem/problem_py.hpp"
#include "serialize/serialize.hpp"

namespace quennic {

namespace {

// The error of converting `obj` into an expression, as one alternative of
// the union message.
ConvError expression_error(PyObject* obj) {
  // Repeats the failed conversion only to capture its error, so that the union message can quote
  // the kind and text of the real cause.
  try {
    expression_from_python(obj);
  } catch (const Error& e) {
    return ConvError{exception_type(e.kind()), e.message(), nullptr};
  }
  // Reached when the conversion does not throw; the union message needs an entry for expressions
  // in that case too.
  return ConvError{PyExc_TypeError, "failed to convert into expression.", nullptr};
}

// The bytes of the first of Problem, Constraint, CustomPenaltyTerm,
// expression and condition that `obj` is. The model objects are only read,
// and no Python code runs meanwhile.
std::string serialize_object(PyObject* obj) {
  // An object of no model class has an empty `id`, which equals none of the classes below. A plain
  // number such as 3 thus falls through to the expression conversion.
  auto id = class_of(obj);
  if (id == ClassId::Problem) return to_protobuf(payload<PyProblem>(obj));
  if (id == ClassId::Constraint) return to_protobuf(payload<PyConstraint>(obj));
  if (id == ClassId::CustomPenaltyTerm) return to_protobuf(payload<PyCustomPenaltyTerm>(obj));
  if (auto e = try_expression_from_python(obj)) return to_protobuf(*e);
  // `id` may still be empty here, so it is tested before it is dereferenced.
  if (id && is_condition_class(*id)) return to_protobuf(held_condition(obj));
  // The alternatives are listed in the order in which they were tried above.
  convert_arg("obj", [&] {
    union_error("SerializableObject",
                {
                    {"Problem", class_error(obj, "Problem")},
                    {"Constraint", class_error(obj, "Constraint")},
                    {"CustomPenaltyTerm", class_error(obj, "CustomPenaltyTerm")},
                    {"Expression", expression_error(obj)},
                    {"ConditionalExpr",
                     ConvError{PyExc_TypeError, "failed to convert into a conditional expression.",
                               nullptr}},
                })
        .raise();
  });
  return {};
}

const char* kToKwlist[] = {"obj", nullptr};
const char* kFromKwlist[] = {"buf", nullptr};

PyObject* py_to_protobuf(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* obj = nullptr;
    parse_args(args, kwargs, "O:to_protobuf", kToKwlist, &obj);
    std::string bytes = serialize_object(obj);
    // The explicit length keeps zero bytes inside the message, and Python copies the data, so
    // `bytes` may end with this call.
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  });
}

PyObject* py_from_protobuf(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* buf = nullptr;
    parse_args(args, kwargs, "O:from_protobuf", kFromKwlist, &buf);
    // The reading checks for signals, whose handlers run Python code: bytes
    // are read in place, a bytearray, which such code could change, from a
    // copy.
    std::string_view bytes;
    // Declared outside the branches because `bytes` may point into it until the reading ends.
    std::string copy;
    if (PyBytes_Check(buf)) {
      // No copy is needed: a bytes object cannot change, and the caller's arguments keep it alive
      // during the call.
      bytes = {PyBytes_AS_STRING(buf), static_cast<std::size_t>(PyBytes_GET_SIZE(buf))};
    } else if (PyByteArray_Check(buf)) {
      copy.assign(PyByteArray_AS_STRING(buf), static_cast<std::size_t>(PyByteArray_GET_SIZE(buf)));
      bytes = copy;
    } else {
      convert_arg("buf", [&] { class_error(buf, "`bytes` or `bytearray`").raise(); });
    }
    // The reading finishes before the visit starts, so an error or a signal that abandons it
    // leaves no Python object behind. The visitors take rvalues and move the rebuilt model out of
    // the temporary variant.
    return std::visit(Overloaded{
                          [](PyProblem&& p) { return record_to_python(std::move(p)); },
                          [](PyConstraint&& c) { return record_to_python(std::move(c)); },
                          [](PyCustomPenaltyTerm&& t) { return record_to_python(std::move(t)); },
                          [](Expression&& e) { return to_python(std::move(e)); },
                          [](ConditionalExpr&& c) { return to_python(std::move(c)); },
                      },
                      from_protobuf(bytes, &check_signals));
  });
}

}  // namespace

// The flags must match the three-parameter function: METH_KEYWORDS makes CPython pass `kwargs`.
// The docstring's first line, up to the `--`, is read by CPython as the text signature.
PyMethodDef to_protobuf_def = {
    "to_protobuf",
    keywords_function(&py_to_protobuf),
    METH_VARARGS | METH_KEYWORDS,
    "to_protobuf(obj)\n--\n\n"
    "Serialises a model object into bytes of the model protobuf format.\n\n"
    "The bytes keep the structure and the values of the model and drop its\n"
    "presentation: custom LaTeX, descriptions, and the shape, data type and\n"
    "jaggedness of placeholders. `from_protobuf` reads them back.\n\n"
    "Args\n"
    "-----\n"
    "- `obj`: A `Problem`, `Constraint`, `CustomPenaltyTerm`, expression (numbers\n"
    "  included) or condition.\n\n"
    "Returns\n"
    "-------\n"
    "- `bytes`: The serialised object.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> x = qn.BinaryVar(\"x\")\n"
    ">>> qn.is_same(qn.from_protobuf(qn.to_protobuf(x + 1)), x + 1)\n"
    "True\n"
    "```\n\n"
    "Raises\n"
    "------\n"
    "- `TypeError`: Raises if `obj` is no model object.\n",
};

PyMethodDef from_protobuf_def = {
    "from_protobuf",
    keywords_function(&py_from_protobuf),
    METH_VARARGS | METH_KEYWORDS,
    "from_protobuf(buf)\n--\n\n",
};

}  // namespace quennic
