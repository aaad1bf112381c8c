/*
 * Turns the legacy timing records into text and JSON, and reads them back from JSON. The two flat
 * records go through templates that walk R::kFields, so the text, the writer and the reader share
 * one list of names in one order. MeasuringTime is put together by hand from those pieces, because
 * two of its members are records themselves.
 */
#include "sample_set/legacy/time_records.hpp"

#include "util/json.hpp"
#include "util/json_reader.hpp"
#include "util/text.hpp"

namespace quennic::legacy {
namespace {

void append_figure(std::string& out, const Figure& f) {
  if (f) {
    append_float_text(out, *f);
  } else {
    out += "None";
  }
}

template <class R>
std::string figures_text(const R& r) {
  std::string out(R::kName);
  out += '(';
  // Puts the separator before every field but the first, so no trailing comma has to be removed.
  bool first = true;
  for (const auto& field : R::kFields) {
    if (!first) out += ", ";
    first = false;
    out += field.name;
    out += '=';
    append_figure(out, r.*field.member);
  }
  out += ')';
  return out;
}

void write_figure(JsonWriter& out, const Figure& f) {
  if (f) {
    out.floating(*f);
  } else {
    out.null();
  }
}

template <class R>
void write_figures(JsonWriter& out, const R& r) {
  out.begin_object();
  for (const auto& field : R::kFields) {
    out.key(field.name);
    write_figure(out, r.*field.member);
  }
  out.end_object();
}

// N must equal the size of R::kFields, since it sizes both tables and bounds the loop that indexes
// kFields. The reader reports a field by its position in `names`, and the same index picks the
// member to fill.
template <class R, std::size_t N>
R read_figures(JsonReader& in, std::string_view struct_name) {
  std::array<std::string_view, N> names;
  // Value-initialized to false, so no figure is mandatory; one that is missing keeps the empty
  // optional that `r` starts with.
  std::array<bool, N> required{};
  for (std::size_t i = 0; i < N; ++i) names[i] = R::kFields[i].name;
  R r;
  in.read_struct(struct_name, names, required,
                 [&](std::size_t i) { r.*R::kFields[i].member = in.read_opt_f64(); });
  return r;
}

}  // namespace

std::string text_form(const SolvingTime& t) {
  return figures_text(t);
}

std::string text_form(const SystemTime& t) {
  return figures_text(t);
}

std::string text_form(const MeasuringTime& t) {
  std::string out =
      "MeasuringTime(solve=" + text_form(t.solve) + ", system=" + text_form(t.system) + ", total=";
  append_figure(out, t.total);
  out += ')';
  return out;
}

void write_json(JsonWriter& out, const SolvingTime& t) {
  write_figures(out, t);
}

void write_json(JsonWriter& out, const SystemTime& t) {
  write_figures(out, t);
}

void write_json(JsonWriter& out, const MeasuringTime& t) {
  out.begin_object().key("solve");
  write_json(out, t.solve);
  out.key("system");
  write_json(out, t.system);
  out.key("total");
  write_figure(out, t.total);
  out.end_object();
}

SolvingTime read_solving_time(JsonReader& in) {
  return read_figures<SolvingTime, 3>(in, "struct PySolvingTime");
}

SystemTime read_system_time(JsonReader& in) {
  return read_figures<SystemTime, 5>(in, "struct PySystemTime");
}

MeasuringTime read_measuring_time(JsonReader& in) {
  // The order here fixes the indexes tested in the callback: 0 is "solve", 1 is "system" and the
  // remaining one is "total".
  static constexpr std::array<std::string_view, 3> kNames{"solve", "system", "total"};
  static constexpr std::array<bool, 3> kRequired{true, true, false};
  MeasuringTime m;
  in.read_struct("struct PyMeasuringTime", kNames, kRequired, [&](std::size_t i) {
    if (i == 0) {
      m.solve = read_solving_time(in);
    } else if (i == 1) {
      m.system = read_system_time(in);
    } else {
      m.total = in.read_opt_f64();
    }
  });
  return m;
}

}  // namespace quennic::legacy
