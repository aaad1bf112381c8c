// The runner: applies rules to an e-graph iteration by iteration (search
// every rule, apply every admitted match, rebuild) until saturation or a
// limit, and records each iteration.
#pragma once

#include <chrono>
#include <cstddef>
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
    while (true) {
      if (auto reason = check_limits(true)) return stop(*reason);
      const std::size_t i = iterations_.size();
      const std::size_t nodes = egraph_.total_size(), classes = egraph_.class_count(),
                        unions = egraph_.union_count();
      Iteration it;
      std::optional<StopReason> cut;

      auto t0 = Clock::now();
      // Searching adds nothing, and the scheduler bounds the matches of a
      // rule, so the limits are checked once the search is done.
      for (std::size_t r = 0; r < rules.size(); ++r) {
        found[r].clear();
        if (scheduler_.is_banned(r, i)) continue;
        rules[r].search(egraph_, scheduler_.search_limit(r), found[r]);
        if (scheduler_.admit(r, i, found[r].size())) {
          it.matches += found[r].size();
        } else {
          found[r].clear();
          ++it.banned;
        }
      }
      cut = check_limits(false);
      auto t1 = Clock::now();
      for (std::size_t r = 0; r < rules.size() && !cut; ++r) {
        if (found[r].empty()) continue;
        it.applied += rules[r].apply(egraph_, found[r]);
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
