// The Python class Miplib.
#include "dataset/library_py.hpp"
#if __has_include("loaders/loaders_py.hpp")
#include "loaders/loaders_py.hpp"
#define QUENNIC_HAS_LOADERS 1
#endif

namespace quennic {
namespace {

constexpr const char* kDoc =
    "Miplib(verbose=True)\n--\n\n"
    "Automatically load problems from the MIPLIB dataset.\n\n"
    "Warning\n"
    "-------\n"
    "The whole dataset is downloaded and cached in the filesystem when this class is first\n"
    "used. It is quite large (~300MB download, ~600MB extracted), so the download takes a\n"
    "while; trying this class in a REPL first is recommended.\n\n"
    "The dataset is stored at `{data_dir}/quennic/dataset/miplib`, where `{data_dir}` depends\n"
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
    ">>> miplib = quennic.dataset.Miplib()\n"
    ">>> miplib.available_names\n"
    "['30n20b8', 'academictimetablesmall', 'air05', ...]\n"
    ">>> miplib.instance_statistics[\"unitcal_7\"]\n"
    "{'variable': 25755, 'constraint': 48939, 'binary': 2856, 'integer': 0, 'continuous': "
    "22899, 'non_zero': 127595}\n"
    ">>> problem, instance_data = miplib.load(\"pg\")\n"
    "```\n";

PyObject* load_file(const std::string& path) {
#ifdef QUENNIC_HAS_LOADERS
  return loaded_mps_to_python(mps::load_mps_file(path));
#else
  throw_python(PyExc_NotImplementedError, "the instance readers are not built: " + path);
#endif
}

}  // namespace

void init_miplib() {
  dataset_py::LibraryClass<Miplib, ClassId::Miplib, dataset::kMiplib, &load_file>::init(kDoc);
}

}  // namespace quennic
