/*
 * Describes PyEvaluation to the RecordClass template, which init_evaluation_result() instantiates
 * and initialises. The spec supplies the docstring, the field table and the text functions, and
 * ViolationsConv converts the two violation maps entry by entry in both directions.
 */
#include "sample_set/classes_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

// A dict of str to Violation objects.
struct ViolationsConv {
  static PyObject* to_python(const ViolationMap& map) {
    return str_dict(map, RecordOf<PyViolation>::to_python);
  }
  static ViolationMap from_python(PyObject* obj) {
    return str_map_from_python<ViolationMap>(obj, record_from_python<PyViolation>);
  }
};

struct EvaluationResultSpec {
  using Record = PyEvaluation;
  static constexpr const char* doc =
      "EvaluationResult(objective=0.0, constraints=..., penalties=...)\n--\n\n";
  static constexpr RecordField<PyEvaluation> fields[] = {
      field_of<&PyEvaluation::objective, FloatConv>("objective").optional(),
      field_of<&PyEvaluation::constraints, ViolationsConv>("constraints").optional(),
      field_of<&PyEvaluation::penalties, ViolationsConv>("penalties").optional(),
  };
  // str() leaves out the expression values, repr() shows them in full.
  static std::string str(const PyEvaluation& e) { return text_of(e, false); }
  static std::string repr(const PyEvaluation& e) { return text_of(e, true); }
};

}  // namespace

void init_evaluation_result() {
  RecordClass<EvaluationResultSpec>::init();
}

}  // namespace quennic
