// The values of a sample's decision variables, keyed by name in byte order.
//
// A set may hold many samples of the same variables: their names, shapes and
// kinds (the layout) are kept once and shared by the samples that have them,
// and each sample keeps only its entries, the keys and values of all its
// variables one after the other in four flat arrays. A sample of 1,000 scalar
// variables then costs 24 bytes a value instead of a map node, two strings and
// a few small arrays per variable. The layout never changes once made, so
// sharing it leaves every sample a value of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sample_set/var_value.hpp"

namespace quennic {

struct VarLayout {
  struct Var {
    std::string key;   // the key in the sample's map
    std::string name;  // the record's own name (need not equal the key)
    std::vector<std::uint64_t> shape;
    PyVarType var_type = PyVarType::CONTINUOUS;

    bool operator==(const Var&) const = default;
  };
  std::vector<Var> vars;  // in key order, keys unique

  bool operator==(const VarLayout&) const = default;
};

class VarValueMap {
 public:
  VarValueMap() = default;

  std::size_t size() const { return var_ends_.size(); }
  bool empty() const { return var_ends_.empty(); }
  const std::string& key(std::size_t i) const { return layout_->vars[i].key; }
  // Variable i in key order, viewed in place.
  VarValueView operator[](std::size_t i) const;
  // A record holding a copy of variable i.
  PyVarValue record(std::size_t i) const { return PyVarValue::from_view((*this)[i]); }

  // The map of the records, keyed by their keys in the sample.
  static VarValueMap from_records(const std::map<std::string, PyVarValue>& records,
                                  std::shared_ptr<const VarLayout> like = nullptr);

  // The layout of the variables (null when there are none), to be shared by
  // the next sample built with the same variables.
  const std::shared_ptr<const VarLayout>& layout() const { return layout_; }

  // Takes over the layout of `other` when it is equal to this map's own, so
  // that samples of the same variables made apart keep one layout.
  void share_layout(const VarValueMap& other);

  // The same keys, records of the same names, shapes and kinds, and the same
  // entries with values equal as floats (NaN unequal to itself).
  friend bool operator==(const VarValueMap& a, const VarValueMap& b);

  // (key, view) pairs in key order.
  class Iterator {
   public:
    using value_type = std::pair<const std::string&, VarValueView>;
    using difference_type = std::ptrdiff_t;
    Iterator(const VarValueMap* map, std::size_t i) : map_(map), i_(i) {}
    value_type operator*() const { return {map_->key(i_), (*map_)[i_]}; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const VarValueMap* map_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  // Builds a map from its variables given in strictly increasing key order.
  class Builder;

 private:
  std::shared_ptr<const VarLayout> layout_;
  std::vector<std::size_t> var_ends_;   // where each variable's entries end
  std::vector<std::size_t> key_ends_;   // where each entry's key ends in `indices_`
  std::vector<std::uint64_t> indices_;  // the keys, one after the other
  std::vector<double> values_;          // one per entry
};

// The layout of `like` (a sample built before, typically of the same set) is
// taken over when the variables turn out to be the same.
class VarValueMap::Builder {
 public:
  explicit Builder(std::shared_ptr<const VarLayout> like = nullptr) : like_(std::move(like)) {}

  void add(std::string_view key, const VarValueView& v);
  // The non-zero elements of a dense array, its name being the key.
  void add_array(std::string_view key, std::span<const std::uint64_t> shape,
                 std::span<const double> data, PyVarType var_type);
  VarValueMap finish() &&;

 private:
  void add_var(std::string_view key, std::string_view name, std::span<const std::uint64_t> shape,
               PyVarType var_type);
  void add_entry(TupleKey key, double value);

  std::shared_ptr<const VarLayout> like_;
  // The variables so far, once they differ from those of `like_`.
  std::optional<VarLayout> own_;
  VarValueMap out_;
};

}  // namespace quennic
