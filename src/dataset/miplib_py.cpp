// The Python class Miplib.
#include "dataset/library_py.hpp"
// The readers are built on a branch of their own; until they are merged, load
// says so.
#if __has_include("loaders/loaders_py.hpp")
#include "loaders/loaders_py.hpp"
#define QUENNIC_HAS_LOADERS 1
#endif

namespace quennic {
namespace {

PyObject* load_file(const std::string& path) {
#ifdef QUENNIC_HAS_LOADERS
  return loaded_mps_to_python(mps::load_mps_file(path));
#else
  throw_python(PyExc_NotImplementedError, "the instance readers are not built: " + path);
#endif
}

}  // namespace

void init_miplib() {
  dataset_py::LibraryClass<Miplib, ClassId::Miplib, dataset::kMiplib, &load_file>::init({
      .sizes = "~300MB download, ~600MB extracted",
      .names = "['30n20b8', 'academictimetablesmall', 'air05', ...]",
      .statistics_example = "unitcal_7",
      .load_example = "pg",
  });
}

}  // namespace quennic
