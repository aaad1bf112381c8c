#include "sample_set/classes_py.hpp"
#include "sample_set/from_legacy.hpp"
#include "sample_set/legacy/sample_set_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

// The legacy set's `metadata` as info values; empty when it cannot be read
// or is no dict of str keys and info values. Running out of stack or memory
// on the way is no such fault: it passes, so that no metadata is lost
// silently.
InfoMap metadata_info(PyObject* obj) {
  try {
    nb::object metadata = nb::steal(PyObject_GetAttrString(obj, "metadata"));
    if (!metadata) throw_python_error();
    return info_map_from_python(metadata.ptr());
  } catch (nb::python_error& e) {
    if (is_resource_error(e)) throw;
  } catch (const Error& e) {
    if (is_resource_error(e)) throw;
  }
  PyErr_Clear();
  return {};
}

[[noreturn]] void unsupported(PyObject* obj) {
  std::string name = "unsupported type";
  nb::object n =
      nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  if (n && PyUnicode_Check(n.ptr())) {
    name = to_string(n.ptr());
  } else {
    rethrow_resource_error();
    PyErr_Clear();
  }
  throw_python(PyExc_TypeError, "Input type must be SampleSet, but was " + name);
}

PyObject* from_old_sampleset(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"sampleset", nullptr};
    PyObject* obj = nullptr;
    parse_args(args, kwargs, "O:from_old_sampleset", kwlist, &obj);
    if (const PySampleSet* current = record_if<PySampleSet>(obj)) return record_to_python(*current);
    if (!record_if<legacy::SampleSet>(obj)) unsupported(obj);
    // Reading `metadata` may run Python code: the set is read after it.
    InfoMap set_info = metadata_info(obj);
    return record_to_python(from_legacy(payload<legacy::SampleSet>(obj), std::move(set_info)));
  });
}

}  // namespace

PyMethodDef from_old_sampleset_def = {"from_old_sampleset", keywords_function(&from_old_sampleset),
                                      METH_VARARGS | METH_KEYWORDS,
                                      "from_old_sampleset(sampleset)\n--\n\n"};

}  // namespace quennic
