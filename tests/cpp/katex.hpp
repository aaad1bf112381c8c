// Checks that LaTeX strings render with KaTeX in display mode, through
// tests/katex/render.js under node.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quennic::testing_support {

// Passes the strings to a node script as a JSON array in a temporary file and turns the script's
// exit status into a gtest result. `renders_with_katex` builds the text with the two helpers above
// it and owns the file from `mkstemp` to `unlink`, so it removes the file on a failed write as
// well.
inline std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

inline std::string json_array(const std::vector<std::string>& strings) {
  std::string out = "[";
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) out += ",\n";
    out += json_string(strings[i]);
  }
  out += "]";
  return out;
}

}  // namespace quennic::testing_support

// Success when KaTeX renders every string; otherwise the failure lists each
// string that failed with KaTeX's error.
inline ::testing::AssertionResult renders_with_katex(const std::vector<std::string>& latex) {
  char path[] = "/tmp/quennic_katex_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return ::testing::AssertionFailure() << "cannot create a temporary file";
  std::string json = quennic::testing_support::json_array(latex);
  bool written = write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size());
  close(fd);
  if (!written) {
    unlink(path);
    return ::testing::AssertionFailure() << "cannot write " << path;
  }
  std::string command =
      std::string("node '") + QUENNIC_SOURCE_DIR + "/tests/katex/render.js' '" + path + "' 2>&1";
  std::string output;
  // Stays -1 when `popen` fails, so a command that did not start is reported as a failure.
  int status = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) output.append(buf.data(), n);
    status = pclose(pipe);
  }
  // `pclose` has waited for the command to end, so nothing still reads the file.
  unlink(path);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "KaTeX check failed (status " << status << "):\n"
                                       << output;
}
