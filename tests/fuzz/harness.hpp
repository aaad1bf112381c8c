// The body every harness shares: a reader's own errors are expected answers
// to bad input; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "error/error.hpp"

template <class Read>
int run_reader(const std::uint8_t* data, std::size_t size, Read read) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    read(bytes);
  } catch (const quennic::Error&) {
  }
  return 0;
}
