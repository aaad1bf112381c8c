// The registry of the package's Python classes: each class's identity, its
// Python name and the module it reports. Two classes may share a name in
// different modules (the legacy `quennic.SampleSet` and
// `quennic.experimental.SampleSet`).
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

namespace quennic {

// The modules classes report as their `__module__`.
enum class ClassModule : std::uint8_t { Top, Experimental, Dataset };

// Every class: X(id, Python name, module), each module's classes in the order
// that module adds them. Classes not built yet are listed too, so that the
// module bodies can name them.
#define QUENNIC_CLASSES(X)                              \
  X(DataType, "DataType", Top)                          \
  X(NumberLit, "NumberLit", Top)                        \
  X(Placeholder, "Placeholder", Top)                    \
  X(Range, "Range", Top)                                \
  X(Element, "Element", Top)                            \
  X(Subscript, "Subscript", Top)                        \
  X(ArrayLength, "ArrayLength", Top)                    \
  X(DummyIndexedVar, "DummyIndexedVar", Top)            \
  X(BinaryVar, "BinaryVar", Top)                        \
  X(IntegerVar, "IntegerVar", Top)                      \
  X(ContinuousVar, "ContinuousVar", Top)                \
  X(SemiIntegerVar, "SemiIntegerVar", Top)              \
  X(SemiContinuousVar, "SemiContinuousVar", Top)        \
  X(AbsOp, "AbsOp", Top)                                \
  X(CeilOp, "CeilOp", Top)                              \
  X(FloorOp, "FloorOp", Top)                            \
  X(Log2Op, "Log2Op", Top)                              \
  X(Log10Op, "Log10Op", Top)                            \
  X(LnOp, "LnOp", Top)                                  \
  X(AddOp, "AddOp", Top)                                \
  X(MulOp, "MulOp", Top)                                \
  X(ModOp, "ModOp", Top)                                \
  X(MinOp, "MinOp", Top)                                \
  X(MaxOp, "MaxOp", Top)                                \
  X(PowOp, "PowOp", Top)                                \
  X(SumOp, "SumOp", Top)                                \
  X(ProdOp, "ProdOp", Top)                              \
  X(AndOp, "AndOp", Top)                                \
  X(OrOp, "OrOp", Top)                                  \
  X(XorOp, "XorOp", Top)                                \
  X(EqualOp, "EqualOp", Top)                            \
  X(NotEqualOp, "NotEqualOp", Top)                      \
  X(LessThanOp, "LessThanOp", Top)                      \
  X(LessThanEqualOp, "LessThanEqualOp", Top)            \
  X(GreaterThanOp, "GreaterThanOp", Top)                \
  X(GreaterThanEqualOp, "GreaterThanEqualOp", Top)      \
  X(Problem, "Problem", Top)                            \
  X(ProblemSense, "ProblemSense", Top)                  \
  X(Constraint, "Constraint", Top)                      \
  X(ConstraintSense, "ConstraintSense", Top)            \
  X(CustomPenaltyTerm, "CustomPenaltyTerm", Top)        \
  X(LegacyEvaluation, "Evaluation", Top)                \
  X(LegacyRecord, "Record", Top)                        \
  X(LegacySolvingTime, "SolvingTime", Top)              \
  X(LegacySystemTime, "SystemTime", Top)                \
  X(LegacyMeasuringTime, "MeasuringTime", Top)          \
  X(LegacySampleSet, "SampleSet", Top)                  \
  X(Interpreter, "Interpreter", Top)                    \
  X(JaggedArray, "JaggedArray", Top)                    \
  X(Violation, "Violation", Experimental)               \
  X(EvaluationResult, "EvaluationResult", Experimental) \
  X(VarType, "VarType", Experimental)                   \
  X(SparseVarValues, "SparseVarValues", Experimental)   \
  X(SolvingTime, "SolvingTime", Experimental)           \
  X(SystemTime, "SystemTime", Experimental)             \
  X(MeasuringTime, "MeasuringTime", Experimental)       \
  X(Sample, "Sample", Experimental)                     \
  X(SampleIter, "SampleIter", Experimental)             \
  X(SampleSet, "SampleSet", Experimental)               \
  X(Miplib, "Miplib", Dataset)                          \
  X(Qplib, "Qplib", Dataset)

enum class ClassId : std::uint8_t {
#define QUENNIC_CLASS_ID(id, name, module) id,
  QUENNIC_CLASSES(QUENNIC_CLASS_ID)
#undef QUENNIC_CLASS_ID
      Count,
};

// The class's Python name ("SampleSet") and its module's dotted name
// ("quennic.experimental").
const char* class_name(ClassId id);
const char* class_module_name(ClassId id);

// The type object, once the module has created it.
PyTypeObject* class_type(ClassId id);
// Keeps a new reference to the type for the life of the process.
void register_class(ClassId id, PyTypeObject* type);
// The class of an object when it is one of the package's classes (the
// classes are final, so the exact type decides).
std::optional<ClassId> class_of(PyObject* obj);
inline bool is_instance(PyObject* obj, ClassId id) {
  return Py_TYPE(obj) == class_type(id);
}

}  // namespace quennic
