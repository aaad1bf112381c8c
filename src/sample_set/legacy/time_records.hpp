// The timing figures that travel with a legacy sample set: SolvingTime,
// SystemTime and MeasuringTime. A figure is a 64-bit float or absent; nothing
// is computed, checked or converted.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quennic {

class JsonReader;
class JsonWriter;

namespace legacy {

using Figure = std::optional<double>;

// A figure field of a record: its name and its member.
template <class R>
struct FigureField {
  std::string_view name;
  Figure R::*member;
};

struct SolvingTime {
  Figure preprocess;
  Figure solve;
  Figure postprocess;

  static constexpr std::string_view kName = "SolvingTime";
  static constexpr std::array<FigureField<SolvingTime>, 3> kFields{{
      {"preprocess", &SolvingTime::preprocess},
      {"solve", &SolvingTime::solve},
      {"postprocess", &SolvingTime::postprocess},
  }};

  // Absent figures are equal; present ones compare as floats (NaN never
  // equal).
  bool operator==(const SolvingTime&) const = default;
};

struct SystemTime {
  Figure post_problem_and_instance_data;
  Figure request_queue;
  Figure fetch_problem_and_instance_data;
  Figure fetch_result;
  Figure deserialize_solution;

  static constexpr std::string_view kName = "SystemTime";
  static constexpr std::array<FigureField<SystemTime>, 5> kFields{{
      {"post_problem_and_instance_data", &SystemTime::post_problem_and_instance_data},
      {"request_queue", &SystemTime::request_queue},
      {"fetch_problem_and_instance_data", &SystemTime::fetch_problem_and_instance_data},
      {"fetch_result", &SystemTime::fetch_result},
      {"deserialize_solution", &SystemTime::deserialize_solution},
  }};

  bool operator==(const SystemTime&) const = default;
};

struct MeasuringTime {
  SolvingTime solve;
  SystemTime system;
  Figure total;

  bool operator==(const MeasuringTime&) const = default;
};

// "SolvingTime(preprocess=1, solve=2.5, postprocess=None)": figures in the
// shortest positional form, absent ones as None.
std::string text_form(const SolvingTime& t);
std::string text_form(const SystemTime& t);
std::string text_form(const MeasuringTime& t);

// Compact JSON objects of the fields in order; absent, NaN and infinite
// figures are null.
void write_json(JsonWriter& out, const SolvingTime& t);
void write_json(JsonWriter& out, const SystemTime& t);
void write_json(JsonWriter& out, const MeasuringTime& t);

// Each record as an object of its fields or an array of all of them; a null
// or missing figure is absent; MeasuringTime needs "solve" and "system".
// ValueError with the reader's message and position.
SolvingTime read_solving_time(JsonReader& in);
SystemTime read_system_time(JsonReader& in);
MeasuringTime read_measuring_time(JsonReader& in);

}  // namespace legacy
}  // namespace quennic
