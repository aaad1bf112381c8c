// The Python class Miplib.
#include "dataset/library_py.hpp"
#include "loaders/loaders_py.hpp"

namespace quennic {
namespace {

// Runs inside the guarded load method, on the path instance_file made from the name.
PyObject* load_file(const std::string& path) {
  return loaded_mps_to_python(mps::load_mps_file(path, &check_signals));
}

}  // namespace

// The statistics example must equal an entry's name exactly, or the documentation shows empty
// counts.
void init_miplib() {
  dataset_py::LibraryClass<Miplib, ClassId::Miplib, dataset::kMiplib, &load_file>::init({
      .sizes = "~300MB download, ~600MB extracted",
      .names = "['30n20b8', 'academictimetablesmall', 'air05', ...]",
      .statistics_example = "unitcal_7",
      .load_example = "pg",
  });
}

}  // namespace quennic
