/*
 * Converts a legacy sample set, stored as columns over all samples, into one record per sample.
 * from_legacy() first refuses sets whose columns would lose data, then builds the samples in
 * order, calling variable_values() and evaluation() for each index. These check the remaining
 * columns as they reach them and raise ValueError on a gap, so a failure yields no partial set.
 * Each sample is given the variable layout of the one before it to share.
 */
#include "sample_set/from_legacy.hpp"

#include <string>

#include "error/error.hpp"
#include "util/uuid.hpp"

namespace quennic {
namespace {

[[noreturn]] void inconsistent(const std::string& what) {
  raise(ErrorKind::ValueError, "inconsistent legacy sample set: " + what);
}

std::string sample_text(std::size_t i) {
  return "sample " + std::to_string(i);
}

// Column `name` of `columns` at sample i.
double column_at(const legacy::FloatColumns& columns, const std::string& name, std::size_t i,
                 const char* what) {
  // at() finds the column because the callers take `name` from a loop over the same `columns`;
  // only its length is in doubt.
  const auto& column = columns.at(name);
  if (i >= column.size()) {
    inconsistent(std::string(what) + " `" + name + "` has no value for " + sample_text(i));
  }
  return column[i];
}

// The values of a sparse entry (a later equal key replacing the earlier
// value), its shape and the kind CONTINUOUS.
PyVarValue sparse_values(const std::string& name, const legacy::CooFormat& coo, std::size_t i) {
  const std::size_t count = coo.non_zero_values.size();
  check_indices(coo.shape, "shape size");
  TupleMap::Builder values;
  // A scalar has no axes and is stored as one entry under the empty key. Without a non-zero value
  // it still gets an entry, 0.0, so that the variable keeps its value.
  if (coo.shape.empty()) {
    // An array cannot have length zero, hence one unused element behind a key of length 0.
    std::uint64_t none[1] = {};
    values.add(TupleKey(none, 0), count ? coo.non_zero_values[0] : 0.0);
  } else {
    // Checked before the loop below, which reads the first `count` indices of every axis without a
    // bounds test. A longer axis passes and its surplus is ignored.
    for (const auto& axis : coo.non_zero_indices) {
      if (axis.size() < count) {
        inconsistent("variable `" + name + "` of " + sample_text(i) + " has " +
                     std::to_string(count) + " values but an axis of " +
                     std::to_string(axis.size()) + " indices");
      }
    }
    values.reserve(count, count * coo.non_zero_indices.size());
    std::vector<std::uint64_t> key(coo.non_zero_indices.size());
    for (std::size_t k = 0; k < count; ++k) {
      // The indices are stored per axis and are gathered here per value: axes {0, 2} and {1, 3}
      // with values {5, 7} give (0, 1): 5 and (2, 3): 7.
      for (std::size_t a = 0; a < key.size(); ++a) key[a] = coo.non_zero_indices[a][k];
      check_indices(key, "index");
      values.add(key, coo.non_zero_values[k]);
    }
  }
  return {name, std::move(values).finish(), coo.shape, PyVarType::CONTINUOUS};
}

// The variables of sample i, sharing the layout of `like` when they are the
// same.
VarValueMap variable_values(const legacy::Record& r, std::size_t i,
                            std::shared_ptr<const VarLayout> like) {
  VarValueMap::Builder out(std::move(like));
  if (const auto* dense = std::get_if<legacy::DenseSolution>(&r.solution)) {
    for (const auto& [name, entries] : *dense) {
      // from_legacy() has refused variables with entries for only some of the samples, so what is
      // skipped here has no entries at all.
      if (i >= entries.size()) continue;
      const legacy::ArrayFormat& a = entries[i];
      check_indices(a.shape, "shape size");
      out.add_array(name, a.shape, a.data, PyVarType::CONTINUOUS);
    }
  } else {
    for (const auto& [name, entries] : std::get<legacy::SparseSolution>(r.solution)) {
      if (i < entries.size()) out.add(name, sparse_values(name, entries[i], i));
    }
  }
  return std::move(out).finish();
}

PyEvaluation evaluation(const legacy::Evaluation& e, std::size_t i) {
  PyEvaluation out;
  // Not bounds-checked: `i` has to be below the size of the objective, which the loop in
  // from_legacy() ensures.
  out.objective = e.objective[i];
  if (i >= e.constraint_values.size()) {
    inconsistent("the constraint values have no entry for " + sample_text(i));
  }
  const legacy::FloatColumns& values = e.constraint_values[i];
  // The violation table decides which constraints exist. Each needs its forall rows and its values
  // in this sample under the same name, while names found only in those other tables are not
  // looked at.
  for (const auto& [name, violations] : e.constraint_violations) {
    auto forall = e.constraint_forall.find(name);
    if (forall == e.constraint_forall.end()) {
      inconsistent("constraint `" + name + "` has no forall rows");
    }
    auto value = values.find(name);
    if (value == values.end()) {
      inconsistent("constraint `" + name + "` has no values in " + sample_text(i));
    }
    const legacy::ForallRows& rows = forall->second;
    const std::vector<double>& vals = value->second;
    // Every value belongs to the instance of its forall row.
    if (vals.size() > rows.size()) {
      inconsistent("constraint `" + name + "` has " + std::to_string(vals.size()) + " values in " +
                   sample_text(i) + " but " + std::to_string(rows.size()) + " forall rows");
    }
    TupleMap::Builder expr;
    // Pairs by position: rows (0) and (1) with values 0.5 and 0 give {(0,): 0.5, (1,): 0}. Fewer
    // values than rows are accepted, and the rows left over get no entry.
    for (std::size_t k = 0; k < vals.size(); ++k) {
      check_indices(rows[k], "index");
      expr.add(rows[k], vals[k]);
    }
    out.constraints.emplace(
        name, PyViolation{name, column_at(e.constraint_violations, name, i, "constraint"),
                          std::move(expr).finish()});
  }
  for (const auto& [name, column] : e.penalty) {
    // Penalties carry only a total here, so their expression values stay empty.
    out.penalties.emplace(name, PyViolation{name, column_at(e.penalty, name, i, "penalty"), {}});
  }
  return out;
}

}  // namespace

PySampleSet from_legacy(const legacy::SampleSet& old, InfoMap set_info) {
  const legacy::Evaluation& e = old.evaluation;
  // The objective sets the number of samples to build; the other columns are measured against it.
  // With nothing held and no objective, the result is a set without samples that still carries
  // `set_info`.
  const std::size_t n = e.objective.size();
  // Samples beyond the objective would be lost: they are refused. The set
  // holds as many samples as its longest per-sample column, as everywhere
  // else (joining, the feasibility filters).
  if (std::size_t held = old.size(); held > n) {
    std::string evaluated = n == 0 ? "no evaluation (its objective is empty)"
                                   : "objective values for only " + std::to_string(n);
    raise(ErrorKind::ValueError, "the legacy sample set holds " + std::to_string(held) +
                                     " samples but " + evaluated +
                                     ": they cannot be converted without objective values");
  }
  // So would a variable's solutions in the samples beyond its entries; a
  // variable without entries is one the samples lack, as the legacy filters
  // take it.
  std::visit(
      [&](const auto& solution) {
        for (const auto& [name, entries] : solution) {
          // With n = 3, a variable with two entries is refused, one with none is let through and
          // is absent from every sample.
          if (!entries.empty() && entries.size() < n) {
            raise(ErrorKind::ValueError, "the legacy sample set holds " + std::to_string(n) +
                                             " samples but solutions of the variable `" + name +
                                             "` for only " + std::to_string(entries.size()) +
                                             ": they cannot be converted without solutions of `" +
                                             name + "`");
          }
        }
      },
      old.record.solution);
  // Only `data` and `set_info` are filled in below; the other fields stay as empty() made them.
  PySampleSet out = PySampleSet::empty();
  out.set_info = std::move(set_info);
  out.data.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= old.record.num_occurrences.size()) {
      inconsistent("the occurrence counts have no entry for " + sample_text(i));
    }
    PySample s;
    // Ids are made anew, so converting the same set twice gives samples with different run ids.
    s.run_id = new_uuid_v4();
    s.num_occurrences = checked_occurrences(old.record.num_occurrences[i]);
    // `s` is not in the vector yet, so back() is the sample before it; at i = 0 the vector is
    // empty and back() must not be called.
    s.var_values =
        variable_values(old.record, i, i == 0 ? nullptr : out.data.back().var_values.layout());
    s.eval = evaluation(e, i);
    out.data.push_back(std::move(s));
  }
  return out;
}

}  // namespace quennic
