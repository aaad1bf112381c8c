/*
 * Makes the Python class SparseVarValues, which holds the values of one variable by index together
 * with its shape and kind, and converts it from and to dense float64 arrays. The static from_array
 * reads a NumPy array into a PyVarValue, and to_dense goes the other way through
 * var_value_to_dense, which is also open to other files.
 */
#include "frame/numpy.hpp"
#include "sample_set/classes_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

// The shape: non-negative ints within 2^63 - 1 (OverflowError beyond).
struct ShapeConv {
  static PyObject* to_python(const std::vector<std::uint64_t>& shape) { return index_tuple(shape); }
  static std::vector<std::uint64_t> from_python(PyObject* obj) {
    std::vector<std::uint64_t> shape = indices_from_python(obj);
    // The unsigned type could hold sizes up to 2^64 - 1, hence this separate check: 2^63 - 1
    // passes and 2^63 is refused.
    check_indices(shape, "shape size");
    return shape;
  }
};

struct VarTypeConv {
  static PyObject* to_python(PyVarType t) { return var_type_to_python(t); }
  static PyVarType from_python(PyObject* obj) { return var_type_from_python(obj); }
};

PyObject* from_array(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"name", "array", "var_type", nullptr};
    PyObject *name = nullptr, *array = nullptr, *var_type = nullptr;
    parse_args(args, kwargs, "OO|O:from_array", kwlist, &name, &array, &var_type);
    std::string n = convert_arg("name", [&] { return str_from_python(name); });
    ArrayData<double> a = convert_arg("array", [&] {
      ConvError why;
      auto read = read_float64_ndarray(array, &why);
      // A refused array leaves `read` empty with the reason in `why`. The raise must leave the
      // lambda, as the next line takes the value out of `read`.
      if (!read) why.raise();
      return std::move(*read);
    });
    PyVarType type = PyVarType::CONTINUOUS;
    // The pointer stays null only when the argument is left out; an explicit None is an object and
    // goes to the converter.
    if (var_type) type = convert_arg("var_type", [&] { return var_type_from_python(var_type); });
    return record_to_python(PyVarValue::from_array(std::move(n), a.shape, a.data, type));
  });
}

PyObject* to_dense(PyObject* self, PyObject*) {
  return guarded([&] { return var_value_to_dense(payload<PyVarValue>(self)); });
}

struct SparseVarValuesSpec {
  using Record = PyVarValue;
  static constexpr const char* doc = "SparseVarValues(name, values, shape, var_type=...)\n--\n\n";
  static constexpr RecordField<PyVarValue> fields[] = {
      field_of<&PyVarValue::name, PyStringConv>("name").required(),
      field_of<&PyVarValue::values, TupleMapConv>("values").required(),
      field_of<&PyVarValue::shape, ShapeConv>("shape").required(),
      field_of<&PyVarValue::var_type, VarTypeConv>("var_type").optional(),
  };
  static std::string repr(const PyVarValue& v) { return text_of(v.view()); }
  static inline PyMethodDef methods[] = {
      {"from_array", keywords_function(&from_array), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
       "from_array(name, array, var_type=...)\n--\n\n"},
      {"to_dense", to_dense, METH_NOARGS, "to_dense($self)\n--\n\n"},
      {nullptr, nullptr, 0, nullptr},
  };
};

}  // namespace

PyObject* var_value_to_dense(const VarValueView& v) {
  std::vector<std::uint64_t> offsets = dense_offsets(v);
  return new_zeros_ndarray(v.shape, [&](double* data) {
    // Offset i belongs to stored value i, and the cells not written keep their zero. For six
    // cells, offsets 1 and 4 with values 2.0 and 3.0 give 0, 2, 0, 0, 3, 0.
    for (std::size_t i = 0; i < offsets.size(); ++i) data[offsets[i]] = v.values.value(i);
  });
}

void init_sparse_var_values() {
  RecordClass<SparseVarValuesSpec>::init();
}

}  // namespace quennic
