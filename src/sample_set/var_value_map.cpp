/*
 * Packs the entries of a sample's variables into flat arrays and shares the description of the
 * variables between maps. Builder opens a variable with add_var, which compares it to the one at
 * the same position in `like_`, then appends its entries with add_entry; finish settles the layout
 * and trims the arrays. Reading goes the other way, operator[] cutting one variable's view out of
 * the arrays.
 */
#include "sample_set/var_value_map.hpp"

#include <cassert>

namespace quennic {

VarValueView VarValueMap::operator[](std::size_t i) const {
  const VarLayout::Var& var = layout_->vars[i];
  // `var_ends_` counts entries, `key_ends_` counts indices. With x holding (0,) and (2,) and y
  // holding (1, 1), they are 2, 3 and 1, 2, 4; for y both `first` and `start` are 2, so its key is
  // the indices at 2 and 3.
  std::size_t first = i == 0 ? 0 : var_ends_[i - 1];
  std::size_t start = first == 0 ? 0 : key_ends_[first - 1];
  TupleMapView values(indices_.data(), key_ends_.data() + first, values_.data() + first,
                      var_ends_[i] - first, start);
  return {var.name, values, var.shape, var.var_type};
}

VarValueMap VarValueMap::from_records(const std::map<std::string, PyVarValue>& records,
                                      std::shared_ptr<const VarLayout> like) {
  Builder out(std::move(like));
  // std::map iterates over unique keys in ascending order, as add_var asserts.
  for (const auto& [key, record] : records) out.add(key, record);
  return std::move(out).finish();
}

void VarValueMap::share_layout(const VarValueMap& other) {
  if (layout_ && other.layout_ && layout_ != other.layout_ && *layout_ == *other.layout_) {
    layout_ = other.layout_;
  }
}

bool operator==(const VarValueMap& a, const VarValueMap& b) {
  bool same_layout = a.layout_ == b.layout_ || (a.layout_ && b.layout_ && *a.layout_ == *b.layout_);
  return same_layout && a.var_ends_ == b.var_ends_ && a.key_ends_ == b.key_ends_ &&
         a.indices_ == b.indices_ && a.values_ == b.values_;
}

void VarValueMap::Builder::add_var(std::string_view key, std::string_view name,
                                   std::span<const std::uint64_t> shape, PyVarType var_type) {
  const std::size_t i = out_.var_ends_.size();
  // While `own_` is empty, the variables so far equal the first i of `like_`, so the previous key
  // can be read there.
  assert(i == 0 || std::string_view(own_ ? own_->vars.back().key : like_->vars[i - 1].key) < key);
  if (!own_) {
    if (like_ && i < like_->vars.size()) {
      const VarLayout::Var& v = like_->vars[i];
      if (v.key == key && v.name == name && v.var_type == var_type &&
          std::equal(v.shape.begin(), v.shape.end(), shape.begin(), shape.end())) {
        // The end is set to the variable's beginning and add_entry moves it on, so a variable
        // without entries has an empty range.
        out_.var_ends_.push_back(out_.values_.size());
        return;
      }
    }
    // The first variable that differs: the ones before it are those of `like_`.
    own_.emplace();
    // With i at 0 there is nothing to copy, and `like_` may be null.
    if (i > 0) own_->vars.assign(like_->vars.begin(), like_->vars.begin() + i);
  }
  own_->vars.push_back(
      {std::string(key), std::string(name), {shape.begin(), shape.end()}, var_type});
  out_.var_ends_.push_back(out_.values_.size());
}

void VarValueMap::Builder::add_entry(TupleKey key, double value) {
  out_.indices_.insert(out_.indices_.end(), key.begin(), key.end());
  out_.key_ends_.push_back(out_.indices_.size());
  out_.values_.push_back(value);
  ++out_.var_ends_.back();
}

void VarValueMap::Builder::add(std::string_view key, const VarValueView& v) {
  add_var(key, v.name, v.shape, v.var_type);
  for (std::size_t k = 0; k < v.values.size(); ++k) add_entry(v.values.key(k), v.values.value(k));
}

void VarValueMap::Builder::add_array(std::string_view key, std::span<const std::uint64_t> shape,
                                     std::span<const double> data, PyVarType var_type) {
  add_var(key, key, shape, var_type);
  for_each_nonzero(shape, data, [&](TupleKey index, double v) { add_entry(index, v); });
}

VarValueMap VarValueMap::Builder::finish() && {
  const std::size_t count = out_.var_ends_.size();
  // Without `own_` the variables are those of `like_` or its first ones; with no variables at all
  // the layout stays null.
  if (own_) {
    out_.layout_ = std::make_shared<const VarLayout>(std::move(*own_));
  } else if (count > 0 && count == like_->vars.size()) {
    out_.layout_ = std::move(like_);
  } else if (count > 0) {
    // Fewer variables than `like_`: its first ones.
    VarLayout prefix;
    prefix.vars.assign(like_->vars.begin(), like_->vars.begin() + count);
    out_.layout_ = std::make_shared<const VarLayout>(std::move(prefix));
  }
  // The arrays grew by doubling: a set holds many samples, each kept tight.
  out_.var_ends_.shrink_to_fit();
  out_.key_ends_.shrink_to_fit();
  out_.indices_.shrink_to_fit();
  out_.values_.shrink_to_fit();
  return std::move(out_);
}

}  // namespace quennic
