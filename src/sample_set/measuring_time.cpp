/*
 * Adds up, merges and prints the timing records of sample sets. Solving times are plain numbers
 * that always count, while system times may be absent, and the helpers keep absent apart from zero
 * throughout. The text of the combined record is built by appending the texts of its two parts to
 * the same string.
 */
#include "sample_set/measuring_time.hpp"

#include "util/text.hpp"

namespace quennic {
namespace {

// With one side absent the other is returned unchanged, and with both absent the result is the
// absent `b`. So 2.0 and absent give 2.0, and absent is never turned into 0.
std::optional<double> add(std::optional<double> a, std::optional<double> b) {
  if (a && b) return *a + *b;
  return a ? a : b;
}

void append_field(std::string& out, const char* name, double v) {
  out += name;
  out += '=';
  append_float_text(out, v);
}

// A present value goes on to the overload for plain doubles above; dereferencing the optional is
// what selects it and avoids a call back to this one.
void append_field(std::string& out, const char* name, std::optional<double> v) {
  if (v) return append_field(out, name, *v);
  out += name;
  out += "=None";
}

}  // namespace

double PySolvingTime::total() const {
  return compiling_time + transpiling_time + preprocess_time + solving_time + decoding_time +
         postprocess_time;
}

double PyMeasuringTime::total() const {
  // Absent system times are skipped, so a purely local run gives just the solving total. A solving
  // total of 1.5 with a posting time of 0.5 and nothing else gives 2.0.
  double sum = solving_time.total();
  const PySystemTime& s = system_time;
  for (std::optional<double> t : {s.posting_time, s.request_queuing_time, s.fetching_problem_time,
                                  s.fetching_result_time, s.deserialize_time}) {
    if (t) sum += *t;
  }
  return sum;
}

PyMeasuringTime operator+(const PyMeasuringTime& a, const PyMeasuringTime& b) {
  const PySolvingTime& x = a.solving_time;
  const PySolvingTime& y = b.solving_time;
  const PySystemTime& s = a.system_time;
  const PySystemTime& t = b.system_time;
  // Filled by position, so the sums must follow the order in which the structs declare their
  // members. All of them are numbers, and a changed order would compile and silently swap times.
  return {
      {x.compiling_time + y.compiling_time, x.transpiling_time + y.transpiling_time,
       x.preprocess_time + y.preprocess_time, x.solving_time + y.solving_time,
       x.decoding_time + y.decoding_time, x.postprocess_time + y.postprocess_time},
      {add(s.posting_time, t.posting_time), add(s.request_queuing_time, t.request_queuing_time),
       add(s.fetching_problem_time, t.fetching_problem_time),
       add(s.fetching_result_time, t.fetching_result_time),
       add(s.deserialize_time, t.deserialize_time)},
  };
}

void append_text(std::string& out, const PySolvingTime& t) {
  out += "SolvingTime(";
  append_field(out, "compiling_time", t.compiling_time);
  // The `out += ", "` in the argument runs before the call and yields `out` itself, so the
  // separator lands ahead of the name.
  append_field(out += ", ", "transpiling_time", t.transpiling_time);
  append_field(out += ", ", "preprocess_time", t.preprocess_time);
  append_field(out += ", ", "solving_time", t.solving_time);
  append_field(out += ", ", "decoding_time", t.decoding_time);
  append_field(out += ", ", "postprocess_time", t.postprocess_time);
  out += ')';
}

void append_text(std::string& out, const PySystemTime& t) {
  out += "SystemTime(";
  append_field(out, "posting_time", t.posting_time);
  append_field(out += ", ", "request_queuing_time", t.request_queuing_time);
  append_field(out += ", ", "fetching_problem_time", t.fetching_problem_time);
  append_field(out += ", ", "fetching_result_time", t.fetching_result_time);
  append_field(out += ", ", "deserialize_time", t.deserialize_time);
  out += ')';
}

void append_text(std::string& out, const PyMeasuringTime& t) {
  out += "MeasuringTime(solving_time=";
  append_text(out, t.solving_time);
  out += ", system_time=";
  append_text(out, t.system_time);
  out += ')';
}

}  // namespace quennic
