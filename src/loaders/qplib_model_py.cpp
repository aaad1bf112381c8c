// The module function load_qplib.
#include "loaders/lists_py.hpp"
#include "loaders/loaders_py.hpp"
#include "model/problem/problem_py.hpp"

namespace quennic {
namespace {

using loaders::float_list;
using loaders::int_list;
using loaders::lists_of;
using loaders::py_float;
using loaders::py_int;
using loaders::py_pair;
using loaders::set_item;
using qplib::kKindNames;
using qplib::kPairNames;

// The per-constraint keys: for each pair (bb, ii, rr, bi, br, ir) one list
// of values per constraint, then the position pairs; the same for the kinds.
void process_qis_bis(const nb::object& d, const qplib::InstanceData& data, InterruptPoll& poll) {
  // The position p must stand for the same pair in kPairNames and in the data, as it picks both
  // the key and the arrays. For the first pair the loops write the keys "bb" and "col_bb".
  const auto& q = data.constraint_quadratic.pairs;
  for (std::size_t p = 0; p < qplib::kPairs; ++p) {
    set_item(d, std::string(kPairNames[p]).c_str(),
             lists_of(q[p].offsets, q[p].values, py_float, poll));
  }
  for (std::size_t p = 0; p < qplib::kPairs; ++p) {
    // Values and columns are cut by the same offsets, so entry k of a constraint's list here gives
    // the position pair of entry k in its list of values.
    set_item(d, ("col_" + std::string(kPairNames[p])).c_str(),
             lists_of(q[p].offsets, q[p].columns, py_pair, poll));
  }
  const auto& l = data.constraint_linear.kinds;
  for (std::size_t t = 0; t < qplib::kKinds; ++t) {
    set_item(d, std::string(kKindNames[t]).c_str(),
             lists_of(l[t].offsets, l[t].values, py_float, poll));
  }
  for (std::size_t t = 0; t < qplib::kKinds; ++t) {
    // A linear term has one position, so its column is a plain int where a quadratic term has a
    // pair.
    set_item(d, ("col_" + std::string(kKindNames[t])).c_str(),
             lists_of(l[t].offsets, l[t].columns, py_int, poll));
  }
}

// Fills one flat dictionary. Python keeps the order of insertion, so the order of the calls below
// is the order in which a user sees the keys. The poll goes along into the list conversions, which
// can be long.
nb::object instance_data_as_pydict(const qplib::InstanceData& data, InterruptPoll& poll) {
  nb::object d = loaders::new_dict();
  // The sizes are stored in the order b, i, r, which is why "ni" reads position 1 and "nb"
  // position 0.
  set_item(d, "ni", py_int(data.sizes[1]));
  set_item(d, "nb", py_int(data.sizes[0]));
  set_item(d, "nr", py_int(data.sizes[2]));
  set_item(d, "ui", float_list(data.ui, poll));
  set_item(d, "ur", float_list(data.ur, poll));
  set_item(d, "li", float_list(data.li, poll));
  set_item(d, "lr", float_list(data.lr, poll));
  // The objective's pairs in the order of their names.
  constexpr std::size_t kByName[qplib::kPairs] = {0, 3, 4, 1, 5, 2};
  const auto& q0 = data.q0.pairs;
  // The pairs are stored as bb, ii, rr, bi, br, ir, so the positions 0, 3, 4, 1, 5, 2 give bb, bi,
  // br, ii, ir, rr. Name and values are both looked up by p and stay matched.
  for (std::size_t p : kByName) {
    set_item(d, ("q0_" + std::string(kPairNames[p])).c_str(), float_list(q0[p].values, poll));
  }
  for (std::size_t p : kByName) {
    // The objective is a single expression, so its lists are not cut by offsets as those of the
    // constraints are.
    set_item(d, ("q0_col_" + std::string(kPairNames[p])).c_str(),
             loaders::list_of(std::span<const qplib::PositionPair>(q0[p].columns), py_pair, poll));
  }
  for (std::size_t t = 0; t < qplib::kKinds; ++t) {
    set_item(d, ("b0_" + std::string(kKindNames[t])).c_str(), float_list(data.b0[t], poll));
  }
  process_qis_bis(d, data, poll);
  // Each index list goes with the list of sides after it: gte_idx with constr_c_l, lte_idx with
  // constr_c_u.
  set_item(d, "gte_idx", int_list(data.gte_idx, poll));
  set_item(d, "constr_c_l", float_list(data.constr_c_l, poll));
  set_item(d, "lte_idx", int_list(data.lte_idx, poll));
  set_item(d, "constr_c_u", float_list(data.constr_c_u, poll));
  return d;
}

// Only the listed indices get a key; the value for the others is the default that extra_data_dict
// stores beside this dictionary. The result is a new reference that the caller takes over, while
// an exception in the loop lets the nb::object drop the half-filled dictionary.
PyObject* value_dict(const std::vector<qplib::LinearEntry>& entries, InterruptPoll& poll) {
  nb::object d = loaders::new_dict();
  for (const auto& e : entries) {
    // One step for each entry lets an interrupt stop a long conversion.
    poll.step();
    set_item(d, py_int(e.index), py_float(e.value));
  }
  return d.release().ptr();
}

PyObject* name_dict(const std::vector<qplib::NameEntry>& entries, InterruptPoll& poll) {
  nb::object d = loaders::new_dict();
  for (const auto& e : entries) {
    poll.step();
    set_item(d, py_int(e.index), to_str(e.name));
  }
  return d.release().ptr();
}

// The file's starting points and names, as the file gives them.
nb::object extra_data_dict(const qplib::QplibFile& file, InterruptPoll& poll) {
  // The indices are passed on unchanged from the file's entries, not translated to the positions
  // used in the instance data.
  nb::object d = loaders::new_dict();
  set_item(d, "default_starting_x", py_float(file.x0_default));
  set_item(d, "starting_x", value_dict(file.x0, poll));
  set_item(d, "default_starting_y", py_float(file.y0_default));
  set_item(d, "starting_y", value_dict(file.y0, poll));
  set_item(d, "default_starting_z", py_float(file.z0_default));
  set_item(d, "starting_z", value_dict(file.z0, poll));
  set_item(d, "var_names", name_dict(file.variable_names, poll));
  set_item(d, "constr_names", name_dict(file.constraint_names, poll));
  return d;
}

// The names stand in the order of the "O|O" format and of the output pointers in py_load_qplib;
// the null pointer ends the list.
const char* kKwlist[] = {"path", "load_extra_data", nullptr};

PyObject* py_load_qplib(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* path_arg = nullptr;
    PyObject* extra_arg = nullptr;
    parse_args(args, kwargs, "O|O:load_qplib", kKwlist, &path_arg, &extra_arg);
    std::string path = convert_arg("path", [&] { return to_string(path_arg); });
    // An omitted argument leaves extra_arg null and counts as false, without a conversion.
    bool load_extra =
        extra_arg != nullptr && convert_arg("load_extra_data", [&] { return to_bool(extra_arg); });
    // The whole file is loaded before any of the instance data becomes Python objects. Passing
    // check_signals lets the load itself be interrupted too.
    return loaded_qplib_to_python(qplib::load_qplib_file(path, &check_signals), load_extra);
  });
}

}  // namespace

// Takes the loaded file by value so that the problem can be moved out of it. Failures leave as
// exceptions or as a null result with the Python error set, so a caller needs a wrapper such as
// guarded around it.
PyObject* loaded_qplib_to_python(qplib::LoadedQplib loaded, bool extra_data) {
  check_signals();
  InterruptPoll poll(&check_signals);
  nb::object dict = instance_data_as_pydict(loaded.data, poll);
  // Only the problem is moved from; the data and the file stay usable for the dictionaries.
  nb::object problem = nb::steal(record_to_python(std::move(loaded.problem)));
  if (!problem) throw nb::python_error();
  // PyTuple_Pack takes its own references, so the local objects may release theirs on return.
  if (!extra_data) return PyTuple_Pack(2, problem.ptr(), dict.ptr());
  nb::object extra = extra_data_dict(loaded.file, poll);
  return PyTuple_Pack(3, problem.ptr(), dict.ptr(), extra.ptr());
}

// Both flags are needed for the signature with args and kwargs. The first line of the text, up to
// the "--" line, is what Python reads as the signature.
PyMethodDef load_qplib_def = {
    "load_qplib",
    keywords_function(&py_load_qplib),
    METH_VARARGS | METH_KEYWORDS,
    "load_qplib(path, load_extra_data=False)\n--\n\n"
    "Load a file in QPLIB format to generate a `Problem` object and a\n"
    "corresponding instance data dictionary.\n"
    "\n"
    "Note regarding the final sections of qplib files:\n"
    "- starting points of x, y (lagrange multipliers), z (dual variables)\n"
    "- variable names and constraint names\n"
    "\n"
    "These are not directly supported by quennic and not linked to the\n"
    "Problem object, and are thus not part of the instance data. With the\n"
    "optional argument `load_extra_data=True`, these final sections of the qplib\n"
    "file are parsed and returned alongisde the problem.\n"
    "\n"
    "The `extra_data` dictionary is provided effectively raw, just as it is in\n"
    "the file, with entries being dictionaries keyed by variable/constraint\n"
    "indices. These are provided as-is, and do not match the rest the indices\n"
    "seen in `instance_data`.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `load_extra_data`(`bool`)\n"
    "\n"
    "Returns\n"
    "----\n"
    "- (`problem`, `instance_data)`: a `Problem` and a dictionary generated from\n"
    "the parsed file.\n"
    "\n"
    "or\n"
    "\n"
    "- (`problem`, `instance_data`, `extra_data`): if `load_extra_data`; the\n"
    "additional dictionary holds information on starting points, variable names\n"
    "and constraint names, as defined in the file.",
};

}  // namespace quennic
