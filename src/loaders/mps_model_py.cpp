// The module function load_mps.
#include "loaders/lists_py.hpp"
#include "loaders/loaders_py.hpp"
#include "loaders/mps_model.hpp"
#include "model/problem/problem_py.hpp"

namespace quennic {
namespace {

using loaders::float_array;
using loaders::float_list;
using loaders::int_list;
using loaders::lists_of;
using loaders::py_float;
using loaders::py_int;
using loaders::set_item;

// The keys of one kind: e.g. "ui", "li", "ci", "ei", "coli" for integers.
void add_kind(const nb::object& d, const mps::KindData& kind, char letter, InterruptPoll& poll) {
  // The model declares no placeholders for a kind without columns, so its keys are left out here
  // as well. Its size key is still written by the caller, with the value 0.
  if (kind.size == 0) return;
  auto key = [&](const char* prefix) { return std::string(prefix) + letter; };
  if (!kind.upper.empty()) set_item(d, key("u").c_str(), float_array(kind.upper));
  if (!kind.lower.empty()) set_item(d, key("l").c_str(), float_array(kind.lower));
  set_item(d, key("c").c_str(), float_array(kind.objective));
  // Both calls cut their lists at the same offsets, so entry k of a row in "e" belongs to entry k
  // of that row in "col". A row without columns of this kind gets an empty list in both.
  set_item(d, key("e").c_str(), lists_of(kind.rows.offsets, kind.rows.values, py_float, poll));
  set_item(d, key("col").c_str(), lists_of(kind.rows.offsets, kind.rows.columns, py_int, poll));
}

// The instance-data dict, with the keys of the model's placeholders.
nb::object instance_data_as_pydict(const mps::InstanceData& data) {
  InterruptPoll poll(&check_signals);
  // The names bind by array position, so they must keep the order of ColumnKind's slots: binary,
  // integer, real.
  const auto& [binary, integer, real] = data.kinds;
  nb::object d = loaders::new_dict();
  set_item(d, "ni", py_int(integer.size));
  set_item(d, "nb", py_int(binary.size));
  set_item(d, "nr", py_int(real.size));
  set_item(d, "b", float_list(data.b, poll));
  add_kind(d, integer, 'i', poll);
  add_kind(d, binary, 'b', poll);
  add_kind(d, real, 'r', poll);
  set_item(d, "eq_idx", int_list(data.eq_idx, poll));
  set_item(d, "lte_idx", int_list(data.lte_idx, poll));
  set_item(d, "gte_idx", int_list(data.gte_idx, poll));
  return d;
}

const char* kKwlist[] = {"path", nullptr};

PyObject* py_load_mps(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* path_arg = nullptr;
    parse_args(args, kwargs, "O:load_mps", kKwlist, &path_arg);
    std::string path = convert_arg("path", [&] { return to_string(path_arg); });
    // The same check reaches the reader and the splitting into kinds, so an interrupt can end
    // either stage.
    return loaded_mps_to_python(mps::load_mps_file(path, &check_signals));
  });
}

}  // namespace

PyObject* loaded_mps_to_python(mps::LoadedMps loaded) {
  check_signals();
  nb::object dict = instance_data_as_pydict(loaded.data);
  nb::object problem = nb::steal(record_to_python(std::move(loaded.problem)));
  if (!problem) throw nb::python_error();
  // PyTuple_Pack takes its own references, so the two owners may drop theirs on return. If it
  // fails, it returns null with the Python error set.
  return PyTuple_Pack(2, problem.ptr(), dict.ptr());
}

PyMethodDef load_mps_def = {
    "load_mps",
    keywords_function(&py_load_mps),
    METH_VARARGS | METH_KEYWORDS,
    "load_mps(path)\n--\n\n"
    "Load a MPS file as a set of `Problem` and dictionary for instance data",
};

}  // namespace quennic
