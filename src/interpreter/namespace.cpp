#include "interpreter/namespace.hpp"

#include <limits>

#include "error/error.hpp"
#include "interpreter/instance_data.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {
[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

std::string subscript_debug(std::span<const std::uint64_t> s) {
  return "Subscript(" + index_list_text(s) + ")";
}
std::string shape_debug(std::span<const std::uint64_t> s) {
  return "Shape(" + index_list_text(s) + ")";
}

std::optional<std::vector<std::uint64_t>> IdRange::as_subscript(std::uint64_t id) const {
  if (id < start || id >= end) return std::nullopt;
  std::uint64_t offset = id - start;
  std::vector<std::uint64_t> digits(shape.size());
  for (std::size_t k = shape.size(); k-- > 0;) {
    digits[k] = offset % shape[k];
    offset /= shape[k];
  }
  return digits;
}

std::optional<std::size_t> Namespace::find(const std::string& name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

const IdRange& Namespace::get(const std::string& name) const {
  auto i = find(name);
  if (!i) fail("Unknown decision variable name '" + name + "'");
  return entries_[*i].range;
}

std::uint64_t Namespace::id_of(const std::string& name, const IdRange& range,
                               std::span<const std::uint64_t> subscript) {
  const Shape& shape = range.shape;
  bool ok = subscript.size() == shape.size();
  std::uint64_t offset = 0;
  for (std::size_t k = 0; ok && k < shape.size(); ++k) {
    if (subscript[k] >= shape[k]) ok = false;
    offset = offset * shape[k] + subscript[k];
  }
  if (!ok) {
    fail("Subscript for decision variable '" + name +
         "' out of range: " + subscript_debug(subscript) + " not in " + shape_debug(shape));
  }
  return range.start + offset;
}

std::uint64_t Namespace::name_to_id(const std::string& name,
                                    std::span<const std::uint64_t> subscript) const {
  return id_of(name, get(name), subscript);
}

std::size_t Namespace::register_variable(const std::string& name, DecisionVarKind kind,
                                         Shape shape) {
  if (by_name_.count(name)) fail("Decision variable '" + name + "' is already registered");
  std::uint64_t size = 1;
  bool overflow = false;
  for (std::uint64_t s : shape) {
    if (s != 0 && size > UINT64_MAX / s) overflow = true;
    size *= s;
  }
  for (std::uint64_t s : shape) {
    if (s == 0) overflow = false, size = 0;
  }
  if (overflow || size > UINT64_MAX - last_id_) {
    fail("Decision variable '" + name + "' of " + shape_debug(shape) +
         " has more entries than 64-bit ids can number");
  }
  IdRange range{last_id_, last_id_ + size, kind, std::move(shape)};
  last_id_ = range.end;
  entries_.push_back({name, std::move(range)});
  by_name_.emplace(name, entries_.size() - 1);
  return entries_.size() - 1;
}

void Namespace::set_bounds(std::uint64_t id, double lower, double upper) {
  if (id >= bounds_.size()) {
    // Grow geometrically, but never past the ids handed out.
    std::uint64_t n = std::max<std::uint64_t>(id + 1, std::min(last_id_, bounds_.size() * 2));
    bounds_.resize(n);
    has_bounds_.resize(n);
  }
  bounds_[id] = {lower, upper};
  has_bounds_[id] = true;
}

void Namespace::bounds_of(std::uint64_t id, DecisionVarKind kind, double& lower,
                          double& upper) const {
  if (id < bounds_.size() && has_bounds_[id]) {
    lower = bounds_[id].first;
    upper = bounds_[id].second;
  } else if (kind == DecisionVarKind::Binary) {
    lower = 0.0;
    upper = 1.0;
  } else {
    lower = -kInf;
    upper = kInf;
  }
}

OmmxDecisionVariable Namespace::as_ommx(std::uint64_t id, const Entry& entry) const {
  OmmxDecisionVariable v;
  v.id = id;
  v.kind = entry.range.kind;
  bounds_of(id, v.kind, v.lower, v.upper);
  v.name = entry.name;
  auto subscript = entry.range.as_subscript(id);
  for (std::uint64_t s : *subscript) v.subscripts.push_back(static_cast<std::int64_t>(s));
  return v;
}

OmmxDecisionVariable Namespace::get_by_id(std::uint64_t id) const {
  for (const Entry& e : entries_) {
    if (id >= e.range.start && id < e.range.end) return as_ommx(id, e);
  }
  fail("Unknown decision variable ID " + std::to_string(id));
}

OmmxDecisionVariable Namespace::get_by_name(const std::string& name,
                                            std::span<const std::uint64_t> subscript) const {
  auto i = find(name);
  if (!i) fail("Unknown decision variable name '" + name + "'");
  const Entry& e = entries_[*i];
  return as_ommx(id_of(name, e.range, subscript), e);
}

std::string Namespace::debug() const {
  std::string out = "Namespace { last_id: " + std::to_string(last_id_) + ", id_ranges: {";
  bool first = true;
  for (const Entry& e : entries_) {
    if (!first) out += ", ";
    first = false;
    out += quoted(e.name) + ": IdRange { range: " + std::to_string(e.range.start) + ".." +
           std::to_string(e.range.end) + ", kind: " + std::string(kind_text(e.range.kind)) +
           ", shape: " + shape_debug(e.range.shape) + " }";
  }
  out += "}, bounds: {";
  first = true;
  for (std::size_t id = 0; id < bounds_.size(); ++id) {
    if (!has_bounds_[id]) continue;
    if (!first) out += ", ";
    first = false;
    out += "DecisionVarId(" + std::to_string(id) + "): (" + float_debug_text(bounds_[id].first) +
           ", " + float_debug_text(bounds_[id].second) + ")";
  }
  return out + "} }";
}

}  // namespace quennic
