#include "sample_set/classes_py.hpp"
#include "sample_set/from_legacy.hpp"
#include "sample_set/legacy/sample_set_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

// The legacy set's `metadata` as info values; empty when it is no dict of
// str keys and info values (a TypeError). Any other error passes, so that no
// metadata is lost silently.
InfoMap metadata_info(PyObject* obj) {
  nb::object metadata = nb::steal(PyObject_GetAttrString(obj, "metadata"));
  if (!metadata) throw_python_error();
  try {
    return info_map_from_python(metadata.ptr());
  } catch (nb::python_error& e) {
    if (!is_refusal(e, Refusal::Type)) throw;
  }
  return {};
}

[[noreturn]] void unsupported(PyObject* obj) {
  std::string name = "unsupported type";
  nb::object n =
      nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  if (n && PyUnicode_Check(n.ptr())) {
    name = to_string(n.ptr());
  } else if (!n) {
    clear_refusal(Refusal::Type | Refusal::Attribute);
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
