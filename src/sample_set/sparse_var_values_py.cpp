#include "frame/numpy.hpp"
#include "sample_set/classes_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc = "SparseVarValues(name, values, shape, var_type=...)\n--\n\n";

PyVarType var_type_argument(PyObject* obj) {
  if (obj == nullptr) return PyVarType::CONTINUOUS;
  return convert_arg("var_type", [&] { return var_type_from_python(obj); });
}

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"name", "values", "shape", "var_type", nullptr};
    PyObject *name = nullptr, *values = nullptr, *shape = nullptr, *var_type = nullptr;
    parse_args(args, kwargs, "OOO|O:SparseVarValues", kwlist, &name, &values, &shape, &var_type);
    PyVarValue v;
    v.name = convert_arg("name", [&] { return str_from_python(name); });
    v.values = convert_arg("values", [&] { return tuple_map_from_python(values); });
    v.shape = convert_arg("shape", [&] { return indices_from_python(shape); });
    check_indices(v.shape, "shape size");
    v.var_type = var_type_argument(var_type);
    return var_value_to_python(std::move(v));
  });
}

PyObject* from_array(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"name", "array", "var_type", nullptr};
    PyObject *name = nullptr, *array = nullptr, *var_type = nullptr;
    parse_args(args, kwargs, "OO|O:from_array", kwlist, &name, &array, &var_type);
    std::string n = convert_arg("name", [&] { return str_from_python(name); });
    ArrayData<double> a = convert_arg("array", [&] {
      ConvError why;
      auto read = read_float64_ndarray(array, &why);
      if (!read) why.raise();
      return std::move(*read);
    });
    return var_value_to_python(
        PyVarValue::from_array(std::move(n), a.shape, a.data, var_type_argument(var_type)));
  });
}

PyObject* to_dense(PyObject* self, PyObject*) {
  return guarded([&] { return var_value_to_dense(var_value_from_python(self)); });
}

PyObject* name(PyObject* self) {
  return to_str(var_value_from_python(self).name);
}
PyObject* values(PyObject* self) {
  return tuple_map_to_python(var_value_from_python(self).values);
}
PyObject* shape(PyObject* self) {
  return index_tuple(var_value_from_python(self).shape);
}
PyObject* var_type(PyObject* self) {
  return var_type_to_python(var_value_from_python(self).var_type);
}

PyGetSetDef kGetSet[] = {
    attribute<&name>("name"),
    attribute<&values>("values"),
    attribute<&shape>("shape"),
    attribute<&var_type>("var_type"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(var_value_from_python(self)); });
}

PyMethodDef kMethods[] = {
    {"from_array", keywords_function(&from_array), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_array(name, array, var_type=...)\n--\n\n"},
    {"to_dense", to_dense, METH_NOARGS, "to_dense($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* var_value_to_python(PyVarValue v) {
  return new_instance(ClassId::SparseVarValues, std::move(v));
}

const PyVarValue& var_value_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::SparseVarValues)) class_error(obj, "SparseVarValues").raise();
  return payload<PyVarValue>(obj);
}

PyObject* var_value_to_dense(const VarValueView& v) {
  std::vector<std::uint64_t> offsets = dense_offsets(v);
  return new_zeros_ndarray(v.shape, [&](double* data) {
    for (std::size_t i = 0; i < offsets.size(); ++i) data[offsets[i]] = v.values.value(i);
  });
}

void init_sparse_var_values() {
  Slots slots;
  slots.constructor(&construct)
      .methods(kMethods)
      .add(Py_tp_getset, kGetSet)
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr));
  make_class<PyVarValue>(ClassId::SparseVarValues, kDoc, slots);
}

}  // namespace quennic
