#include "model/expression/operator/unary_op/unary_op_py.hpp"

namespace quennic {
namespace {

const char* kKwlist[] = {"operand", nullptr};

// The argument formats, by UnaryOpKind; the name after the colon is the one
// CPython's argument errors show.
constexpr const char* kFormats[] = {"O:abs", "O:ceil", "O:floor", "O:ln", "O:log10", "O:log2"};

// A new object for a copy of the operand.
PyObject* operand(PyObject* self, void*) {
  return guarded([&] { return to_python(held_expression(self).get<UnaryOp>().operand); });
}

}  // namespace

PyGetSetDef unary_op_getters[] = {
    {"operand", &operand, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* build_unary(UnaryOpKind kind, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* operand = nullptr;
    parse_args(args, kwargs, kFormats[static_cast<int>(kind)], kKwlist, &operand);
    Expression e = convert_arg("operand", [&] { return expression_from_python(operand); });
    return to_python(UnaryOp::try_new(kind, std::move(e)));
  });
}

}  // namespace quennic
