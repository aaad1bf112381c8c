/*
 * Joins the library code to the Python classes: C++ results become new Python objects, and a
 * failed Python call becomes a C++ exception. Setting up a cache hands the interpreter's signal
 * check down to the download, while names and statistics are built into a list and a dict whose
 * reference passes to the caller. Until that release, nb::object holders own what is built, so a
 * throw midway frees it. The class documentation takes its example counts from the same statistics
 * as the dict, so the two agree.
 */
#include "dataset/library_py.hpp"

#include <algorithm>

namespace quennic::dataset_py {
namespace {

// Runs the interpreter's pending signal handlers between the reads of a
// download. An exception a handler raises (KeyboardInterrupt) ends the
// download, reported by its type name and text.
void check_signals() {
  if (PyErr_CheckSignals() == 0) return;
  ConvError e = fetch_conv_error();
  std::string type = reinterpret_cast<PyTypeObject*>(e.type)->tp_name;
  // A type name may carry its module: "pkg.mod.Stop" is cut to "Stop", while "KeyboardInterrupt"
  // has no dot and stays whole.
  if (auto dot = type.rfind('.'); dot != std::string::npos) type.erase(0, dot + 1);
  // During a transfer this is caught by the callback's guard and rethrown after libcurl returns,
  // so it never unwinds through C frames.
  raise(ErrorKind::ValueError, type + ": " + e.message);
}

// Asks whatever object sys.stdout is at the moment, so a replaced stream answers for itself; if it
// is None, the lookup of isatty raises AttributeError.
bool stdout_is_terminal() {
  nb::object out = nb::steal(PyObject_GetAttrString(import_package(PyPackage::Sys), "stdout"));
  if (!out) throw nb::python_error();
  nb::object isatty = nb::steal(PyObject_GetAttrString(out.ptr(), "isatty"));
  if (!isatty) throw nb::python_error();
  nb::object answer = nb::steal(PyObject_CallNoArgs(isatty.ptr()));
  if (!answer) throw nb::python_error();
  return to_bool(answer.ptr());
}

PyObject* str_replacing_errors(std::string_view bytes) {
  PyObject* s =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (s == nullptr) throw nb::python_error();
  return s;
}

}  // namespace

std::filesystem::path set_up(const dataset::Library& library, bool verbose) {
  // The stream is asked only when verbose is true, so an unusual sys.stdout cannot make a quiet
  // setup fail.
  bool progress = verbose && stdout_is_terminal();
  return dataset::set_up(library, {.show_progress = progress, .check_signals = &check_signals});
}

PyObject* available_names(const dataset::Library& library, const std::filesystem::path& directory) {
  auto names = dataset::instance_names(directory, library.suffix);
  nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(names.size())));
  if (!list) throw nb::python_error();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The macro takes over the new reference, so nothing is released here. If a later name throws,
    // the list is freed with its remaining slots still null, which a list allows.
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), str_replacing_errors(names[i]));
  }
  return list.release().ptr();
}

PyObject* instance_statistics(const dataset::Library& library) {
  nb::object out = nb::steal(PyDict_New());
  if (!out) throw nb::python_error();
  for (const auto& entry : dataset::statistics(library)) {
    nb::object counts = nb::steal(PyDict_New());
    if (!counts) throw nb::python_error();
    // Counts and field names are matched by position alone, so stat_fields must keep the order in
    // which the statistics are parsed.
    for (std::size_t i = 0; i < entry.counts.size(); ++i) {
      nb::object key = nb::steal(to_str(library.stat_fields[i]));
      nb::object value = nb::steal(PyLong_FromUnsignedLongLong(entry.counts[i]));
      // PyDict_SetItem takes references of its own; key and value still drop theirs at the end of
      // the pass.
      if (!value || PyDict_SetItem(counts.ptr(), key.ptr(), value.ptr()) != 0) {
        throw nb::python_error();
      }
    }
    nb::object name = nb::steal(to_str(entry.name));
    if (PyDict_SetItem(out.ptr(), name.ptr(), counts.ptr()) != 0) throw nb::python_error();
  }
  return out.release().ptr();
}

std::string class_doc(const char* class_name, const dataset::Library& library,
                      const ClassText& text) {
  // CPython takes a first line "Name(...)" followed by "--" and a blank line as the signature, and
  // leaves it out of __doc__.
  static constexpr std::string_view kTemplate = R"doc(@Class(verbose=True)
--

Automatically load problems from the @title dataset.

Warning
-------
The whole dataset is downloaded and cached in the filesystem when this class is first
used. It is quite large (@sizes), so the download takes a while;
trying this class in a REPL first is recommended.

The dataset is stored at `{data_dir}/quennic/dataset/@dir`, where `{data_dir}` depends on
the operating system:

| Platform | Value                                    | Example                                  |
| -------- | ---------------------------------------- | ---------------------------------------- |
| Linux    | `$XDG_DATA_HOME` or `$HOME/.local/share` | /home/alice/.local/share                 |
| macOS    | `$HOME/Library/Application Support`      | /Users/Alice/Library/Application Support |
| Windows  | `%AppData%`                              | C:\Users\Alice\AppData\Roaming           |

Examples
--------
```python
>>> import quennic.dataset
>>> @dir = quennic.dataset.@Class()
>>> @dir.available_names
@names
>>> @dir.instance_statistics["@example"]
@counts
>>> problem, instance_data = @dir.load("@load")
```
)doc";
  // Written as Python prints a dict, as in "{'variable': ..."; when no entry has the example's
  // name, it stays "{}".
  std::string counts = "{";
  for (const auto& entry : dataset::statistics(library)) {
    if (entry.name != text.statistics_example) continue;
    for (std::size_t i = 0; i < entry.counts.size(); ++i) {
      if (i > 0) counts += ", ";
      counts += "'" + std::string(library.stat_fields[i]) + "': " + std::to_string(entry.counts[i]);
    }
  }
  counts += "}";
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"@Class", class_name}, {"@title", library.title},
      {"@sizes", text.sizes}, {"@dir", library.directory},
      {"@names", text.names}, {"@example", text.statistics_example},
      {"@counts", counts},    {"@load", text.load_example},
  };
  std::string doc;
  // A single pass: a marker starting at i is replaced, otherwise one character is copied. With
  // "Miplib" and "miplib", "@dir = quennic.dataset.@Class()" becomes "miplib =
  // quennic.dataset.Miplib()". Inserted text is not scanned again. The first match wins, so a
  // marker that begins with another one would have to stand before it.
  for (std::size_t i = 0; i < kTemplate.size();) {
    auto field = std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) {
      return kTemplate.substr(i).starts_with(f.first);
    });
    if (field == std::end(fields)) {
      doc += kTemplate[i++];
    } else {
      doc += field->second;
      i += field->first.size();
    }
  }
  return doc;
}

}  // namespace quennic::dataset_py
