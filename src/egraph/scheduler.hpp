// The backoff scheduler: a rule that matches more often than its threshold
// in one iteration is not applied and is banned for a while; threshold and
// ban length double with every ban of that rule.
#pragma once

#include <cstddef>
#include <vector>

namespace quennic::egraph {

class BackoffScheduler {
 public:
  BackoffScheduler(std::size_t match_limit = 1000, std::size_t ban_length = 5)
      : match_limit_(match_limit), ban_length_(ban_length) {}

  // Forgets every rule's history; `rules` rules follow.
  void reset(std::size_t rules);
  bool is_banned(std::size_t rule, std::size_t iteration) const;
  // How many matches to look for: one more than the rule's threshold.
  std::size_t search_limit(std::size_t rule) const;
  // Whether `matches` matches of the rule may be applied at `iteration`;
  // bans the rule when they exceed its threshold.
  bool admit(std::size_t rule, std::size_t iteration, std::size_t matches);
  // At the end of an iteration that changed nothing: true when no rule is
  // banned; otherwise shortens every ban so that the earliest ends now, and
  // gives false.
  bool can_stop(std::size_t iteration);

 private:
  struct Stats {
    std::size_t banned_until = 0;
    std::size_t times_banned = 0;
  };
  std::size_t threshold(const Stats& s) const;

  std::size_t match_limit_;
  std::size_t ban_length_;
  std::vector<Stats> stats_;
};

}  // namespace quennic::egraph
