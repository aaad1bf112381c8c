// The Python classes Miplib and Qplib: twins that differ only in their
// library, so one template makes both.
#pragma once

#include <filesystem>
#include <string>

#include "dataset/cache.hpp"
#include "dataset/library.hpp"
#include "frame/frame.hpp"

namespace quennic {

struct Miplib {
  std::filesystem::path directory;
};
struct Qplib {
  std::filesystem::path directory;
};

void init_miplib();
void init_qplib();

namespace dataset_py {

// The constructor's work, after reading `verbose`: when verbose, whether
// `sys.stdout.isatty()` is true (any Python error on the way is raised as it
// is); then the library's cache is set up, downloading with the progress line
// when both are true, and its directory is returned.
std::filesystem::path set_up(const dataset::Library& library, bool verbose);

// A new list of the instance names in `directory` (bytes that are not UTF-8
// decoded with replacement characters).
PyObject* available_names(const dataset::Library& library, const std::filesystem::path& directory);
// A new dict: instance name to a dict of its six counts.
PyObject* instance_statistics(const dataset::Library& library);

// What the class documentation of a library shows besides the shared text.
struct ClassText {
  // "~300MB download, ~600MB extracted"
  const char* sizes;
  // The start of `available_names`: "['30n20b8', 'academictimetablesmall', ...]".
  const char* names;
  // The instance whose statistics the example shows, and the one it loads.
  const char* statistics_example;
  const char* load_example;
};
// The class documentation, its signature line first.
std::string class_doc(const char* class_name, const dataset::Library& library,
                      const ClassText& text);

// The class of one library. `LoadFile` reads an instance file into the tuple
// (Problem, instance-data dict).
template <class T, ClassId Id, const dataset::Library& L,
          PyObject* (*LoadFile)(const std::string& path)>
struct LibraryClass {
  static PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      static const char* kwlist[] = {"verbose", nullptr};
      static const std::string format = std::string("|O:") + class_name(Id);
      PyObject* verbose_arg = nullptr;
      parse_args(args, kwargs, format.c_str(), kwlist, &verbose_arg);
      bool verbose =
          verbose_arg == nullptr || convert_arg("verbose", [&] { return to_bool(verbose_arg); });
      return new_instance(Id, T{set_up(L, verbose)});
    });
  }

  static PyObject* load(PyObject* self, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      static const char* kwlist[] = {"name", nullptr};
      PyObject* name_arg = nullptr;
      parse_args(args, kwargs, "O:load", kwlist, &name_arg);
      std::string name = convert_arg("name", [&] { return to_string(name_arg); });
      return LoadFile(dataset::instance_file(payload<T>(self).directory, name, L.suffix));
    });
  }

  static PyObject* get_available_names(PyObject* self, void*) {
    return guarded([&] { return available_names(L, payload<T>(self).directory); });
  }
  static PyObject* get_instance_statistics(PyObject*, void*) {
    return guarded([&] { return instance_statistics(L); });
  }

  static void init(const ClassText& text) {
    static const std::string doc = class_doc(class_name(Id), L, text);
    static const std::string load_doc =
        "load($self, name)\n--\n\nLoad a problem from the " + std::string(L.title) + " dataset.";
    static PyMethodDef methods[] = {
        {"load", keywords_function(&load), METH_VARARGS | METH_KEYWORDS, load_doc.c_str()},
        {nullptr, nullptr, 0, nullptr},
    };
    static PyGetSetDef getset[] = {
        {"available_names", &get_available_names, nullptr, "List of available problem names.",
         nullptr},
        {"instance_statistics", &get_instance_statistics, nullptr,
         "Dict of name to problem size, i.e. number of binary/integer/real variable and number "
         "of equality/inequality constraints",
         nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    Slots slots;
    slots.constructor(&construct).methods(methods).add(Py_tp_getset, getset);
    make_class<T>(Id, doc.c_str(), slots);
  }
};

}  // namespace dataset_py
}  // namespace quennic
