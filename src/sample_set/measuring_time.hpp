// The time records of sample sets: the six phases of solving, the five
// optional phases of a remote job, and the two together.
#pragma once

#include <optional>
#include <string>

namespace quennic {

struct PySolvingTime {
  double compiling_time = 0.0;
  double transpiling_time = 0.0;
  double preprocess_time = 0.0;
  double solving_time = 0.0;
  double decoding_time = 0.0;
  double postprocess_time = 0.0;

  // Summed left to right in field order.
  double total() const;
  // Fields equal as floats (NaN unequal to itself).
  bool operator==(const PySolvingTime&) const = default;
};

struct PySystemTime {
  std::optional<double> posting_time;
  std::optional<double> request_queuing_time;
  std::optional<double> fetching_problem_time;
  std::optional<double> fetching_result_time;
  std::optional<double> deserialize_time;

  bool operator==(const PySystemTime&) const = default;
};

struct PyMeasuringTime {
  PySolvingTime solving_time;
  PySystemTime system_time;

  // The solving total, then each present system time in field order.
  double total() const;
  bool operator==(const PyMeasuringTime&) const = default;
};

// Field by field: solving times added, a system time the sum when both are
// present, the present one when one is, absent when neither is.
PyMeasuringTime operator+(const PyMeasuringTime& a, const PyMeasuringTime& b);

// "SolvingTime(compiling_time=0, ...)", "SystemTime(posting_time=None, ...)",
// "MeasuringTime(solving_time=SolvingTime(...), system_time=SystemTime(...))"
void append_text(std::string& out, const PySolvingTime& t);
void append_text(std::string& out, const PySystemTime& t);
void append_text(std::string& out, const PyMeasuringTime& t);

}  // namespace quennic
