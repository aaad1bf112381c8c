// The Python class Qplib.
#include "dataset/library_py.hpp"
#if __has_include("loaders/loaders_py.hpp")
#include "loaders/loaders_py.hpp"
#define QUENNIC_HAS_LOADERS 1
#endif

namespace quennic {
namespace {

constexpr const char* kDoc =
    "Qplib(verbose=True)\n--\n\n"
    "Automatically load problems from the QPLIB dataset.\n\n"
    "Warning\n"
    "-------\n"
    "The whole dataset is downloaded and cached in the filesystem when this class is first\n"
    "used. It is quite large (~700MB download, ~1.5GB extracted), so the download takes a\n"
    "while; trying this class in a REPL first is recommended.\n\n"
    "The dataset is stored at `{data_dir}/quennic/dataset/qplib`, where `{data_dir}` depends\n"
    "on the operating system:\n\n"
    "| Platform | Value                               | Example                                  "
    "|\n"
    "| -------- | ----------------------------------- | ---------------------------------------- "
    "|\n"
    "| Linux    | `$XDG_DATA_HOME` or `$HOME/.local/share` | /home/alice/.local/share            "
    "|\n"
    "| macOS    | `$HOME/Library/Application Support` | /Users/Alice/Library/Application Support "
    "|\n"
    "| Windows  | `%AppData%`                         | C:\\Users\\Alice\\AppData\\Roaming       "
    "|\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic.dataset\n"
    ">>> qplib = quennic.dataset.Qplib()\n"
    ">>> qplib.available_names\n"
    "['QPLIB_0018', 'QPLIB_0031', 'QPLIB_0032', ...]\n"
    ">>> qplib.instance_statistics[\"QPLIB_2205\"]\n"
    "{'variables': 2884, 'constraints': 2874, 'binary': 958, 'integer': 0, 'continuous': "
    "1926, 'non_zero': 13013}\n"
    ">>> problem, instance_data = qplib.load(\"QPLIB_1976\")\n"
    "```\n";

// The same conversion as load_qplib, without the extra data.
PyObject* load_file(const std::string& path) {
#ifdef QUENNIC_HAS_LOADERS
  return loaded_qplib_to_python(qplib::load_qplib_file(path), false);
#else
  throw_python(PyExc_NotImplementedError, "the instance readers are not built: " + path);
#endif
}

}  // namespace

void init_qplib() {
  dataset_py::LibraryClass<Qplib, ClassId::Qplib, dataset::kQplib, &load_file>::init(kDoc);
}

}  // namespace quennic
