/*
 * Ties the FloorOp class and the module function `floor` to the shared unary code, adding only the
 * names, docstrings and enum values.
 */
#include "model/expression/operator/unary_binary_classes_py.hpp"
#include "model/expression/operator/unary_op/unary_op_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing the floor operator\n\n"
    "The `FloorOp` class is used to represent the floor operator.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "- `operand`: The operand.\n\n"
    "Note\n"
    "-----\n"
    "The `FloorOp` class does not have a constructor.";

}  // namespace

void init_floor_op() {
  unary_op_class<ClassId::FloorOp>(kDoc);
}

// The name is given twice, for the table entry and for the signature in the docstring; CPython
// recognises the signature only when they match.
PyMethodDef floor_function = unary_function_def<UnaryOpKind::Floor>(
    "floor", QUENNIC_UNARY_FUNCTION_DOC("floor", "FloorOp",
                                        "- `operand`: An operand of the floor operator."));

}  // namespace quennic
