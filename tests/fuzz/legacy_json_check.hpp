// The JSON reader as the legacy records' `from_json` uses it: the same bytes
// are read as a Record, an Evaluation and each time record. A reading may end
// in the reader's own error; one that succeeds must write JSON that reads back
// to a record writing the same text again. Shared by the libFuzzer harness
// and the C++ tests that replay its findings.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"
#include "sample_set/legacy/evaluation.hpp"
#include "sample_set/legacy/record.hpp"
#include "sample_set/legacy/time_records.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"

namespace quennic::legacy {

// Thrown when a written text does not read back to itself.
struct RoundTripFailure {
  std::string written;
  std::string rewritten;
};

template <class T>
std::string written_json(const T& value) {
  JsonWriter out;
  write_json(out, value);
  return std::move(out).take();
}

template <class T>
void check_json_reading(std::string_view bytes, T (*read)(JsonReader&)) {
  std::string written;
  try {
    JsonReader in(bytes);
    T value = read(in);
    in.finish();
    written = written_json(value);
  } catch (const Error&) {
    return;
  }
  // From here on an error of the reader is a finding too.
  JsonReader again(written);
  T value = read(again);
  again.finish();
  std::string rewritten = written_json(value);
  if (rewritten != written) throw RoundTripFailure{written, rewritten};
}

inline void check_legacy_json(std::string_view bytes) {
  check_json_reading(bytes, &read_record);
  check_json_reading(bytes, &read_evaluation);
  check_json_reading(bytes, &read_solving_time);
  check_json_reading(bytes, &read_system_time);
  check_json_reading(bytes, &read_measuring_time);
}

}  // namespace quennic::legacy
