// The Python class Qplib.
#include "dataset/library_py.hpp"
#include "loaders/loaders_py.hpp"

namespace quennic {
namespace {

// The conversion of load_qplib, without the extra data.
PyObject* load_file(const std::string& path) {
  return loaded_qplib_to_python(qplib::load_qplib_file(path, &check_signals), false);
}

}  // namespace

void init_qplib() {
  dataset_py::LibraryClass<Qplib, ClassId::Qplib, dataset::kQplib, &load_file>::init({
      .sizes = "~700MB download, ~1.5GB extracted",
      .names = "['QPLIB_0018', 'QPLIB_0031', 'QPLIB_0032', ...]",
      .statistics_example = "QPLIB_2205",
      .load_example = "QPLIB_1976",
  });
}

}  // namespace quennic
