// The runner: applies rules to an e-graph iteration by iteration (search
// every rule, apply every admitted match, rebuild) until saturation or a
// limit, and records each iteration.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "egraph/egraph.hpp"
#include "egraph/rewrite.hpp"
#include "egraph/scheduler.hpp"

namespace quennic::egraph {

enum class StopReason : std::uint8_t { Saturated, IterationLimit, NodeLimit, TimeLimit };
// "Saturated", "IterationLimit", "NodeLimit", "TimeLimit".
std::string_view stop_reason_name(StopReason r);

struct RunLimits {
  std::size_t iterations = 30;
  std::size_t nodes = 10'000;
  std::chrono::duration<double> time{1.0};
};

struct Iteration {
  std::size_t nodes = 0;    // distinct nodes after the rebuild
  std::size_t classes = 0;  // classes after the rebuild
  std::size_t matches = 0;  // admitted matches
  std::size_t applied = 0;  // unions the rules made
  std::size_t rebuild_unions = 0;
  std::size_t banned = 0;  // rules banned in this iteration
  double search_seconds = 0;
  double apply_seconds = 0;
  double rebuild_seconds = 0;
};

template <class EG>
class Runner {
 public:
  explicit Runner(EG egraph = EG()) : egraph_(std::move(egraph)) {}

  Runner& with_limits(RunLimits limits) {
    limits_ = limits;
    return *this;
  }
  Runner& with_scheduler(BackoffScheduler scheduler) {
    scheduler_ = scheduler;
    return *this;
  }
  // Checks the e-graph's invariants after every rebuild (on by default in
  // debug builds); a broken one raises EngineError.
  Runner& with_invariant_checks(bool on) {
    check_invariants_ = on;
    return *this;
  }

  StopReason run(const std::vector<Rewrite<EG>>& rules) {
    using Clock = std::chrono::steady_clock;
    start_ = Clock::now();
    scheduler_.reset(rules.size());
    egraph_.rebuild();
    std::vector<std::vector<Match>> found(rules.size());
    std::vector<RuleState> state(rules.size());
    std::size_t depth = 0;
    for (const Rewrite<EG>& rule : rules) depth = std::max(depth, rule.depth());
    while (true) {
      if (auto reason = check_limits(true)) return stop(*reason);
      const std::size_t i = iterations_.size();
      const std::size_t nodes = egraph_.total_size(), classes = egraph_.class_count(),
                        unions = egraph_.union_count();
      Iteration it;
      std::optional<StopReason> cut;

      auto t0 = Clock::now();
      deep_stamps(depth);
      const std::uint32_t epoch = egraph_.epoch();
      // Searching adds nothing, and the scheduler bounds the matches of a
      // rule, so the limits are checked once the search is done.
      for (std::size_t r = 0; r < rules.size(); ++r) {
        found[r].clear();
        if (scheduler_.is_banned(r, i)) continue;
        const std::size_t count = search(rules[r], state[r], scheduler_.search_limit(r), found[r]);
        if (scheduler_.admit(r, i, count)) {
          it.matches += count;
        } else {
          found[r].clear();
          state[r].applied = false;
          ++it.banned;
        }
      }
      egraph_.advance_epoch();
      cut = check_limits(false);
      auto t1 = Clock::now();
      for (std::size_t r = 0; r < rules.size() && !cut; ++r) {
        if (scheduler_.is_banned(r, i)) continue;
        it.applied += rules[r].apply(egraph_, found[r]);
        state[r].applied = true;
        state[r].epoch = epoch;
        cut = check_limits(false);
      }
      auto t2 = Clock::now();
      it.rebuild_unions = egraph_.rebuild();
      if (check_invariants_) egraph_.check_invariants();
      auto t3 = Clock::now();
      it.search_seconds = std::chrono::duration<double>(t1 - t0).count();
      it.apply_seconds = std::chrono::duration<double>(t2 - t1).count();
      it.rebuild_seconds = std::chrono::duration<double>(t3 - t2).count();
      it.nodes = egraph_.total_size();
      it.classes = egraph_.class_count();
      iterations_.push_back(it);
      if (cut) return stop(*cut);
      const bool changed = egraph_.total_size() != nodes || egraph_.class_count() != classes ||
                           egraph_.union_count() != unions;
      if (!changed && scheduler_.can_stop(i)) return stop(StopReason::Saturated);
    }
  }

  EG& egraph() { return egraph_; }
  const EG& egraph() const { return egraph_; }
  const std::vector<Iteration>& iterations() const { return iterations_; }
  std::optional<StopReason> stop_reason() const { return stop_reason_; }

 private:
  // What the last search of a rule found, class by class. When `applied`
  // holds, every match of that search has been applied, so a match that
  // reads nothing changed since (`epoch`) would add nothing and unite
  // nothing again: a class whose deep stamp is not newer has the same
  // matches as then and only their number is needed, and in the other
  // classes only the matches that read something newer are applied.
  struct RuleState {
    bool applied = false;
    std::uint32_t epoch = 0;
    std::vector<std::pair<Id, std::size_t>> counts;  // by ascending class
  };

  // Lists the classes, and for every depth d up to `depth` the newest stamp
  // of the classes that a match of depth d rooted at a class reads: the
  // class itself, and for d > 1 the classes of its nodes' children at depth
  // d - 1.
  void deep_stamps(std::size_t depth) {
    class_ids_ = egraph_.class_ids();
    const std::vector<Id>& ids = class_ids_;
    const std::size_t size = ids.empty() ? 0 : ids.back() + 1;
    deep_.resize(std::max<std::size_t>(depth, 1) + 1);
    deep_[1].assign(size, 0);
    for (Id c : ids) deep_[1][c] = egraph_.stamp(c);
    for (std::size_t d = 2; d <= depth; ++d) {
      deep_[d] = deep_[1];
      for (Id c : ids) {
        std::uint32_t& newest = deep_[d][c];
        for (const auto& node : egraph_[c].nodes) {
          for (Id child : node.children()) newest = std::max(newest, deep_[d - 1][child]);
        }
      }
    }
  }

  // Appends the matches of `rule` that may be new to `found` and gives the
  // number of all its matches (up to `limit`, like a full search).
  std::size_t search(const Rewrite<EG>& rule, RuleState& state, std::size_t limit,
                     std::vector<Match>& found) {
    const auto& pattern = rule.lhs();
    const std::vector<Id>* candidates = &class_ids_;
    if (auto op = pattern.root_op()) candidates = &egraph_.classes_with_op(*op);
    const std::vector<std::uint32_t>& deep = deep_[std::max<std::size_t>(rule.depth(), 1)];
    std::vector<std::pair<Id, std::size_t>>& counts = counts_;
    counts.clear();
    auto old = state.counts.begin();
    std::size_t total = 0;
    for (Id c : *candidates) {
      if (total >= limit) break;
      std::size_t n;
      if (state.applied && deep[c] <= state.epoch) {
        while (old != state.counts.end() && old->first < c) ++old;
        n = old != state.counts.end() && old->first == c ? old->second : 0;
        if (n > limit - total) n = limit - total;
      } else if (state.applied) {
        // Only the matches that read something changed since the last
        // search are kept: the others have been applied. A condition reads
        // the data of the classes bound to variables and of the matched
        // class.
        n = pattern.search_eclass_since(egraph_, c, limit - total, state.epoch,
                                        rule.has_condition(), found, scratch_);
      } else {
        const std::size_t before = found.size();
        pattern.search_eclass(egraph_, c, before + (limit - total), found, scratch_);
        n = found.size() - before;
      }
      if (n > 0) counts.emplace_back(c, n);
      total += n;
    }
    state.counts.swap(counts);
    return total;
  }

  // Every limit in one place; the iteration limit only between iterations.
  std::optional<StopReason> check_limits(bool between_iterations) const {
    if (between_iterations && iterations_.size() >= limits_.iterations) {
      return StopReason::IterationLimit;
    }
    if (egraph_.total_size() > limits_.nodes) return StopReason::NodeLimit;
    if (std::chrono::steady_clock::now() - start_ > limits_.time) return StopReason::TimeLimit;
    return std::nullopt;
  }
  StopReason stop(StopReason r) {
    stop_reason_ = r;
    return r;
  }

  EG egraph_;
  // Per depth, per class id: see deep_stamps.
  std::vector<std::vector<std::uint32_t>> deep_;
  // Scratch of an iteration's search: the classes, a rule's counts, the
  // matcher's work list.
  std::vector<Id> class_ids_;
  std::vector<std::pair<Id, std::size_t>> counts_;
  typename Pattern<typename EG::Node>::Scratch scratch_;
  RunLimits limits_;
  BackoffScheduler scheduler_;
  std::vector<Iteration> iterations_;
  std::optional<StopReason> stop_reason_;
  std::chrono::steady_clock::time_point start_;
#ifdef NDEBUG
  bool check_invariants_ = false;
#else
  bool check_invariants_ = true;
#endif
};

}  // namespace quennic::egraph
