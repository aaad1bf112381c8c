// The module `_quennic`: everything is added by one body, in a fixed order,
// and every name is appended to `__all__`.
#include <nanobind/nanobind.h>

#include "frame/frame.hpp"
#include "model/expression/classes_py.hpp"
#include "model/expression/operand/data_type_py.hpp"
#include "model/expression/operand/operand_classes_py.hpp"

namespace quennic {
namespace {

using FunctionDef = PyMethodDef*;
using ClassInit = void (*)(nb::handle scope);

// The 23 module functions, in the order the module adds them. An entry
// without a definition is not built yet.
struct FunctionEntry {
  const char* name;
  FunctionDef def;
};
const FunctionEntry kFunctions[] = {
    {"is_linear", nullptr},
    {"is_quadratic", nullptr},
    {"is_higher_order", nullptr},
    {"is_dynamic_degree", nullptr},
    {"extract_nodes", nullptr},
    {"extract_variables", nullptr},
    {"is_same", nullptr},
    {"abs", nullptr},
    {"ceil", nullptr},
    {"floor", nullptr},
    {"log2", nullptr},
    {"log10", nullptr},
    {"ln", nullptr},
    {"min", nullptr},
    {"max", nullptr},
    {"sum", nullptr},
    {"prod", nullptr},
    {"to_protobuf", nullptr},
    {"from_protobuf", nullptr},
    {"replace", nullptr},
    {"concatenate", nullptr},
    {"load_mps", nullptr},
    {"load_qplib", nullptr},
};
static_assert(std::size(kFunctions) == 23);

// The 49 classes of the top module, in the order the module adds them.
struct ClassEntry {
  ClassId id;
  ClassInit init;
};
const ClassEntry kClasses[] = {
    {ClassId::DataType, init_data_type},
    {ClassId::NumberLit, init_number_lit},
    {ClassId::Placeholder, init_shell<ClassId::Placeholder>},
    {ClassId::Range, nullptr},
    {ClassId::Element, init_shell<ClassId::Element>},
    {ClassId::Subscript, init_shell<ClassId::Subscript>},
    {ClassId::ArrayLength, init_shell<ClassId::ArrayLength>},
    {ClassId::DummyIndexedVar, nullptr},
    {ClassId::BinaryVar, init_shell<ClassId::BinaryVar>},
    {ClassId::IntegerVar, init_shell<ClassId::IntegerVar>},
    {ClassId::ContinuousVar, init_shell<ClassId::ContinuousVar>},
    {ClassId::SemiIntegerVar, init_shell<ClassId::SemiIntegerVar>},
    {ClassId::SemiContinuousVar, init_shell<ClassId::SemiContinuousVar>},
    {ClassId::AbsOp, init_shell<ClassId::AbsOp>},
    {ClassId::CeilOp, init_shell<ClassId::CeilOp>},
    {ClassId::FloorOp, init_shell<ClassId::FloorOp>},
    {ClassId::Log2Op, init_shell<ClassId::Log2Op>},
    {ClassId::Log10Op, init_shell<ClassId::Log10Op>},
    {ClassId::LnOp, init_shell<ClassId::LnOp>},
    {ClassId::AddOp, init_shell<ClassId::AddOp>},
    {ClassId::MulOp, init_shell<ClassId::MulOp>},
    {ClassId::ModOp, init_shell<ClassId::ModOp>},
    {ClassId::MinOp, init_shell<ClassId::MinOp>},
    {ClassId::MaxOp, init_shell<ClassId::MaxOp>},
    {ClassId::PowOp, init_shell<ClassId::PowOp>},
    {ClassId::SumOp, init_shell<ClassId::SumOp>},
    {ClassId::ProdOp, init_shell<ClassId::ProdOp>},
    {ClassId::AndOp, init_shell<ClassId::AndOp>},
    {ClassId::OrOp, init_shell<ClassId::OrOp>},
    {ClassId::XorOp, init_shell<ClassId::XorOp>},
    {ClassId::EqualOp, init_shell<ClassId::EqualOp>},
    {ClassId::NotEqualOp, init_shell<ClassId::NotEqualOp>},
    {ClassId::LessThanOp, init_shell<ClassId::LessThanOp>},
    {ClassId::LessThanEqualOp, init_shell<ClassId::LessThanEqualOp>},
    {ClassId::GreaterThanOp, init_shell<ClassId::GreaterThanOp>},
    {ClassId::GreaterThanEqualOp, init_shell<ClassId::GreaterThanEqualOp>},
    {ClassId::Problem, nullptr},
    {ClassId::ProblemSense, nullptr},
    {ClassId::Constraint, nullptr},
    {ClassId::ConstraintSense, nullptr},
    {ClassId::CustomPenaltyTerm, nullptr},
    {ClassId::Evaluation, nullptr},
    {ClassId::Record, nullptr},
    {ClassId::SolvingTime, nullptr},
    {ClassId::SystemTime, nullptr},
    {ClassId::MeasuringTime, nullptr},
    {ClassId::SampleSet, nullptr},
    {ClassId::Interpreter, nullptr},
    {ClassId::JaggedArray, nullptr},
};
static_assert(std::size(kClasses) == static_cast<std::size_t>(ClassId::Count));

// A plain module object: bare name, no docstring, not in sys.modules.
nb::object new_submodule(const char* name) {
  nb::object m = nb::steal(PyModule_New(name));
  if (!m) throw nb::python_error();
  return m;
}

nb::object build_experimental() {
  return new_submodule("experimental");
}
nb::object build_dataset() {
  return new_submodule("dataset");
}
nb::object build_range() {
  nb::object range = new_submodule("range");
  add_to_module(range.ptr(), "value", new_submodule("value").ptr());
  add_to_module(range.ptr(), "size", new_submodule("size").ptr());
  return range;
}

void build_module(PyObject* m) {
  nb::object version = nb::steal(PyUnicode_FromString("1.11.0"));
  add_to_module(m, "__version__", version.ptr());

  add_to_module(m, "ModelingError", exception_type(ErrorKind::ModelingError));
  add_to_module(m, "InterpreterError", exception_type(ErrorKind::InterpreterError));
  add_to_module(m, "ProtobufSerializationError",
                exception_type(ErrorKind::ProtobufSerializationError));
  add_to_module(m, "ProtobufDeserializationError",
                exception_type(ErrorKind::ProtobufDeserializationError));

  for (auto& f : kFunctions) {
    if (!f.def) continue;
    nb::object fn = nb::steal(make_function(f.def));
    add_to_module(m, f.name, fn.ptr());
  }

  // Classes are created in a module object named "quennic", so that they
  // report that module name, then bound here.
  nb::object scope = new_submodule("quennic");
  for (auto& c : kClasses) {
    if (!c.init) continue;
    c.init(scope);
    add_to_module(m, class_name(c.id), reinterpret_cast<PyObject*>(class_type(c.id)));
  }

  add_to_module(m, "experimental", build_experimental().ptr());
  add_to_module(m, "dataset", build_dataset().ptr());
  add_to_module(m, "range", build_range().ptr());
}

}  // namespace
}  // namespace quennic

NB_MODULE(_quennic, m) {
  // The classes and exception types live as long as the process.
  nanobind::set_leak_warnings(false);
  nanobind::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const quennic::Error& e) {
      quennic::set_python_error(e);
    }
  });
  quennic::build_module(m.ptr());
}
