// Times the MPS and QPLIB readers alone on the files given.
// Built and run by bench/readers_bench.py.
#include <chrono>
#include <cstdio>
#include <string>

#include "readers/mps.hpp"
#include "readers/qplib.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    auto start = std::chrono::steady_clock::now();
    std::size_t items = 0;
    if (path.ends_with(".qplib")) {
      items = quennic::qplib::read_qplib_file(path).num_vars;
    } else {
      items = quennic::mps::read_mps_file(path).columns.size();
    }
    std::chrono::duration<double> s = std::chrono::steady_clock::now() - start;
    std::printf("%s %.4f %zu\n", path.c_str(), s.count(), items);
  }
}
