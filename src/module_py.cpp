// The module `_quennic`: everything is added by one body, in a fixed order,
// and every name is appended to `__all__`.
#include <nanobind/nanobind.h>

#include "dataset/library_py.hpp"
#include "frame/frame.hpp"
#include "interpreter/generation/range_py.hpp"
#include "interpreter/interpreter_py.hpp"
#include "interpreter/jagged_array/jagged_array_py.hpp"
#include "loaders/loaders_py.hpp"
#include "model/expression/classes_py.hpp"
#include "model/expression/operand/data_type_py.hpp"
#include "model/expression/operand/decision_var/decision_var_py.hpp"
#include "model/expression/operand/operand_classes_py.hpp"
#include "model/expression/operator/operator_classes_py.hpp"
#include "model/expression/operator/unary_binary_classes_py.hpp"
#include "model/problem/problem_py.hpp"
#include "sample_set/classes_py.hpp"
#include "sample_set/legacy/evaluation_py.hpp"
#include "sample_set/legacy/record_py.hpp"
#include "sample_set/legacy/sample_set_py.hpp"
#include "sample_set/legacy/time_records_py.hpp"
#include "serialize/serialize_py.hpp"
#include "util/version.hpp"

namespace quennic {
namespace {

// The 23 module functions, in the order the module adds them.
const FunctionEntry kFunctions[] = {
    {"is_linear", &is_linear_def},
    {"is_quadratic", &is_quadratic_def},
    {"is_higher_order", &is_higher_order_def},
    {"is_dynamic_degree", &is_dynamic_degree_def},
    {"extract_nodes", &extract_nodes_def},
    {"extract_variables", &extract_variables_def},
    {"is_same", &is_same_def},
    {"abs", &abs_function},
    {"ceil", &ceil_function},
    {"floor", &floor_function},
    {"log2", &log2_function},
    {"log10", &log10_function},
    {"ln", &ln_function},
    {"min", &min_function},
    {"max", &max_function},
    {"sum", &sum_function},
    {"prod", &prod_function},
    {"to_protobuf", &to_protobuf_def},
    {"from_protobuf", &from_protobuf_def},
    {"replace", &replace_def},
    {"concatenate", &legacy::concatenate_def},
    {"load_mps", &load_mps_def},
    {"load_qplib", &load_qplib_def},
};
// The table takes its length from its initializer, so an entry lost in an edit would compile
// unnoticed without this check. It covers the count alone: the order, and the pairing of each name
// with its definition, are up to whoever edits the table.
static_assert(std::size(kFunctions) == 23);

// The 49 classes of the top module, in the order the module adds them.
const ClassEntry kClasses[] = {
    {ClassId::DataType, init_data_type},
    {ClassId::NumberLit, init_number_lit},
    {ClassId::Placeholder, init_placeholder},
    {ClassId::Range, init_range},
    {ClassId::Element, init_element},
    {ClassId::Subscript, init_subscript},
    {ClassId::ArrayLength, init_array_length},
    {ClassId::DummyIndexedVar, init_dummy_indexed_var},
    {ClassId::BinaryVar, init_binary_var},
    {ClassId::IntegerVar, init_integer_var},
    {ClassId::ContinuousVar, init_continuous_var},
    {ClassId::SemiIntegerVar, init_semi_integer_var},
    {ClassId::SemiContinuousVar, init_semi_continuous_var},
    {ClassId::AbsOp, init_abs_op},
    {ClassId::CeilOp, init_ceil_op},
    {ClassId::FloorOp, init_floor_op},
    {ClassId::Log2Op, init_log2_op},
    {ClassId::Log10Op, init_log10_op},
    {ClassId::LnOp, init_ln_op},
    {ClassId::AddOp, init_add_op},
    {ClassId::MulOp, init_mul_op},
    {ClassId::ModOp, init_mod_op},
    {ClassId::MinOp, init_min_op},
    {ClassId::MaxOp, init_max_op},
    {ClassId::PowOp, init_pow_op},
    {ClassId::SumOp, init_sum_op},
    {ClassId::ProdOp, init_prod_op},
    {ClassId::AndOp, init_and_op},
    {ClassId::OrOp, init_or_op},
    {ClassId::XorOp, init_xor_op},
    {ClassId::EqualOp, init_equal_op},
    {ClassId::NotEqualOp, init_not_equal_op},
    {ClassId::LessThanOp, init_less_than_op},
    {ClassId::LessThanEqualOp, init_less_than_equal_op},
    {ClassId::GreaterThanOp, init_greater_than_op},
    {ClassId::GreaterThanEqualOp, init_greater_than_equal_op},
    {ClassId::Problem, init_problem},
    {ClassId::ProblemSense, init_problem_sense},
    {ClassId::Constraint, init_constraint},
    {ClassId::ConstraintSense, init_constraint_sense},
    {ClassId::CustomPenaltyTerm, init_custom_penalty_term},
    {ClassId::LegacyEvaluation, legacy::init_evaluation},
    {ClassId::LegacyRecord, legacy::init_record},
    {ClassId::LegacySolvingTime, legacy::init_solving_time},
    {ClassId::LegacySystemTime, legacy::init_system_time},
    {ClassId::LegacyMeasuringTime, legacy::init_measuring_time},
    {ClassId::LegacySampleSet, legacy::init_sample_set},
    {ClassId::Interpreter, init_interpreter},
    {ClassId::JaggedArray, init_jagged_array},
};
// As with kFunctions, only the count is checked. An id next to the wrong init function still
// compiles, since the rows shown here all have the same types. Take care with init_solving_time,
// init_system_time, init_measuring_time and init_sample_set, which exist both in `legacy` and
// outside it: this table needs the prefix, kExperimentalClasses goes without it.
static_assert(std::size(kClasses) == 49);

// The submodule `experimental`: its classes, then its one function.
const ClassEntry kExperimentalClasses[] = {
    {ClassId::Violation, init_violation},
    {ClassId::EvaluationResult, init_evaluation_result},
    {ClassId::VarType, init_var_type},
    {ClassId::SparseVarValues, init_sparse_var_values},
    {ClassId::SolvingTime, init_solving_time},
    {ClassId::SystemTime, init_system_time},
    {ClassId::MeasuringTime, init_measuring_time},
    {ClassId::Sample, init_sample},
    {ClassId::SampleSet, init_sample_set},
};
const FunctionEntry kExperimentalFunctions[] = {
    {"from_old_sampleset", &from_old_sampleset_def},
};

// The submodule `dataset`.
const ClassEntry kDatasetClasses[] = {
    {ClassId::Miplib, init_miplib},
    {ClassId::Qplib, init_qplib},
};

// Returns an owning object that is not yet attached to a parent; build_module does that. If adding
// an entry throws, `m` releases the unfinished submodule.
nb::object build_experimental() {
  nb::object m = new_module("experimental");
  add_classes(m.ptr(), kExperimentalClasses);
  add_functions(m.ptr(), kExperimentalFunctions);
  return m;
}
// Works like build_experimental, but this submodule has classes and no function table.
nb::object build_dataset() {
  nb::object m = new_module("dataset");
  add_classes(m.ptr(), kDatasetClasses);
  return m;
}

// The steps run in the order in which names reach the module: version, exception types, functions,
// classes, submodules. Moving a step therefore also changes the order of `__all__`.
void build_module(PyObject* m) {
  // PyUnicode_FromString returns a new reference, which `steal` takes over without raising the
  // count. `version` gives it up when this function ends.
  nb::object version = nb::steal(PyUnicode_FromString(kVersion));
  add_to_module(m, "__version__", version.ptr());

  // The types are looked up by ErrorKind, the key that C++ code also passes to `raise`. Adding
  // them to the module lets Python code name them in an except clause.
  add_to_module(m, "ModelingError", exception_type(ErrorKind::ModelingError));
  add_to_module(m, "InterpreterError", exception_type(ErrorKind::InterpreterError));
  add_to_module(m, "ProtobufSerializationError",
                exception_type(ErrorKind::ProtobufSerializationError));
  add_to_module(m, "ProtobufDeserializationError",
                exception_type(ErrorKind::ProtobufDeserializationError));

  add_functions(m, kFunctions);
  add_classes(m, kClasses);

  // The temporary object returned by the build function lives until the end of the full statement,
  // so the raw pointer stays valid for the whole call. To keep that pointer for later lines, store
  // the nb::object first.
  add_to_module(m, "experimental", build_experimental().ptr());
  add_to_module(m, "dataset", build_dataset().ptr());
  // This submodule comes ready built from its own function instead of from a table here. Its name
  // equals that of Python's builtin `range`, so keep the two apart in Python code that imports it.
  add_to_module(m, "range", build_range_module().ptr());
}

}  // namespace
}  // namespace quennic

// Python runs this body when `_quennic` is first imported. The name given here must match the file
// name of the extension, because Python derives the init symbol from it.
NB_MODULE(_quennic, m) {
  // The classes and exception types live as long as the process.
  nanobind::set_leak_warnings(false);
  // nanobind passes a C++ exception that escapes a bound function as an exception_ptr, and
  // rethrowing it is how its type is found. Anything but quennic::Error leaves the lambda again,
  // which makes nanobind try the next translator. Callbacks in raw PyMethodDef tables and type
  // slots do not pass through nanobind's dispatch, so they cannot rely on this.
  nanobind::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const quennic::Error& e) {
      // A translator that returns normally counts as having handled the exception, so the Python
      // error must be set by then.
      quennic::set_python_error(e);
    }
  });
  quennic::build_module(m.ptr());
}
