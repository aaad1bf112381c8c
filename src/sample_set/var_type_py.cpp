/*
 * Exposes PyVarType to Python as an enum class: VarTypeMembers supplies the class id and the names
 * with their values, and the functions below forward to EnumClass for setup and for conversion
 * both ways.
 */
#include <utility>

#include "frame/enum_class.hpp"
#include "sample_set/classes_py.hpp"

namespace quennic {
namespace {

struct VarTypeMembers {
  static constexpr ClassId id = ClassId::VarType;
  static constexpr std::pair<const char*, PyVarType> list[] = {
      {"CONTINUOUS", PyVarType::CONTINUOUS},
      {"INTEGER", PyVarType::INTEGER},
      {"BINARY", PyVarType::BINARY},
  };
};
using VarTypeClass = EnumClass<VarTypeMembers>;

}  // namespace

PyObject* var_type_to_python(PyVarType t) {
  return VarTypeClass::make(t);
}

PyVarType var_type_from_python(PyObject* obj) {
  return VarTypeClass::from_python(obj);
}

// No docstring: `VarType.__doc__` is None.
void init_var_type() {
  VarTypeClass::init(nullptr);
}

}  // namespace quennic
