/*
 * Describes PyViolation as a Python record, with three required fields, their converters and its
 * text forms, and hands that description to RecordClass through init_violation.
 */
#include "sample_set/classes_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

struct ViolationSpec {
  using Record = PyViolation;
  // CPython takes a signature ended by the `--` line as `__text_signature__`, so keep these
  // argument names in step with `fields`.
  static constexpr const char* doc = "Violation(name, total_violation, expr_values)\n--\n\n";
  static constexpr RecordField<PyViolation> fields[] = {
      field_of<&PyViolation::name, PyStringConv>("name").required(),
      field_of<&PyViolation::total_violation, FloatConv>("total_violation").required(),
      field_of<&PyViolation::expr_values, TupleMapConv>("expr_values").required(),
  };
  static std::string str(const PyViolation& v) { return text_of(v, false); }
  static std::string repr(const PyViolation& v) { return text_of(v, true); }
};

}  // namespace

void init_violation() {
  RecordClass<ViolationSpec>::init();
}

}  // namespace quennic
