// The evaluated results of a legacy sample set in column form: energy and
// objective per sample, per constraint the violation in every sample and the
// forall index rows of its instances, per sample the value of every
// constraint instance, per penalty its value in every sample. Names are
// ordered by their UTF-8 bytes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quennic {

class JsonReader;
class JsonWriter;

namespace legacy {

using FloatColumns = std::map<std::string, std::vector<double>>;
using ForallRows = std::vector<std::vector<std::uint64_t>>;

struct Evaluation {
  std::vector<double> energy;
  std::vector<double> objective;
  FloatColumns constraint_violations;
  // Shared by all samples: row j of a constraint is the forall index tuple of
  // its instance j.
  std::map<std::string, ForallRows> constraint_forall;
  // One map per sample: per constraint the value of each instance.
  std::vector<FloatColumns> constraint_values;
  FloatColumns penalty;

  // Floats compare as floats: NaN equals nothing, 0.0 equals -0.0.
  bool operator==(const Evaluation&) const = default;

  // Per sample position, the sum of the constraints' violations in name
  // order. ValueError "constraint violation is empty" without constraints;
  // the array container's shape errors when the lists differ in length.
  std::vector<double> violation_sums() const;
  // The ascending positions whose violation sum passes `is_feasible`.
  std::vector<std::size_t> feasible_positions(double rtol, double atol) const;
};

// |v| * rtol + atol >= |0 - v|, in this order, for a finite v; a NaN or
// infinite sum is never feasible (the comparison alone would pass an
// infinite one: inf >= inf).
inline bool is_feasible(double v, double rtol, double atol) {
  if (!std::isfinite(v)) return false;
  double a = std::fabs(v);
  return a * rtol + atol >= std::fabs(0.0 - v);
}

// "Evaluation(energy=[...], objective=[...], constraint_violations={...},
// penalty={...})", and the full form with all six fields.
std::string short_text(const Evaluation& e);
std::string full_text(const Evaluation& e);

// A compact JSON object of the six fields; NaN and the infinities as null.
void write_json(JsonWriter& out, const Evaluation& e);
// An object of all six fields, or an array of them in order; null reads as
// NaN in the float lists.
Evaluation read_evaluation(JsonReader& in);

}  // namespace legacy
}  // namespace quennic
