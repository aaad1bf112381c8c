/*
 * Exposes the data-type enum as a Python class through the shared enum template, with one member
 * table behind class creation and both conversions.
 */
#include "model/expression/operand/data_type_py.hpp"

#include <utility>

#include "frame/enum_class.hpp"

namespace quennic {

namespace {

struct DataTypeMembers {
  static constexpr ClassId id = ClassId::DataType;
  // The spellings match those parse_data_type accepts; a renamed member has to change in both
  // places.
  static constexpr std::pair<const char*, PyDataType> list[] = {
      {"FLOAT", PyDataType::FLOAT},
      {"INTEGER", PyDataType::INTEGER},
  };
};
using DataTypeClass = EnumClass<DataTypeMembers>;

}  // namespace

PyObject* data_type_to_python(PyDataType t) {
  return DataTypeClass::make(t);
}

PyDataType data_type_from_python(PyObject* obj) {
  return DataTypeClass::from_python(obj);
}

// No docstring: `DataType.__doc__` is None.
void init_data_type() {
  DataTypeClass::init(nullptr);
}

}  // namespace quennic
