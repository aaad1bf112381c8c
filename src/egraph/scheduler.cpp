/*
 * Keeps one ban record per rule: admit writes it, is_banned and threshold read it, and can_stop
 * shortens it. reset must size the records first, since at() throws for a rule beyond them.
 * Doubling saturates instead of wrapping.
 */
#include "egraph/scheduler.hpp"

#include <algorithm>
#include <limits>

namespace quennic::egraph {

namespace {
// x << n, saturating.
std::size_t shifted(std::size_t x, std::size_t n) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // The width test comes first because a shift by the full width or more is undefined.
  if (n >= std::numeric_limits<std::size_t>::digits || x > (kMax >> n)) return kMax;
  return x << n;
}
}  // namespace

void BackoffScheduler::reset(std::size_t rules) {
  stats_.assign(rules, Stats{});
}

bool BackoffScheduler::is_banned(std::size_t rule, std::size_t iteration) const {
  return iteration < stats_.at(rule).banned_until;
}

std::size_t BackoffScheduler::threshold(const Stats& s) const {
  return shifted(match_limit_, s.times_banned);
}

std::size_t BackoffScheduler::search_limit(std::size_t rule) const {
  std::size_t t = threshold(stats_.at(rule));
  // The one extra match lets admit tell an exceeded threshold from one exactly met.
  return t == std::numeric_limits<std::size_t>::max() ? t : t + 1;
}

bool BackoffScheduler::admit(std::size_t rule, std::size_t iteration, std::size_t matches) {
  Stats& s = stats_.at(rule);
  if (matches <= threshold(s)) return true;
  std::size_t length = shifted(ban_length_, s.times_banned);
  // With the default length 5, a first excess at iteration 3 gives 8, so iterations 4 to 7 are
  // skipped too.
  s.banned_until = length > std::numeric_limits<std::size_t>::max() - iteration
                       ? std::numeric_limits<std::size_t>::max()
                       : iteration + length;
  ++s.times_banned;
  return false;
}

bool BackoffScheduler::can_stop(std::size_t iteration) {
  bool banned = false;
  std::size_t earliest = std::numeric_limits<std::size_t>::max();
  for (const Stats& s : stats_) {
    if (s.banned_until > iteration) {
      banned = true;
      earliest = std::min(earliest, s.banned_until);
    }
  }
  if (!banned) return true;
  // At iteration 7, bans until 10 and 12 become 7 and 9: the first rule runs at 8, the second at
  // 9.
  const std::size_t delta = earliest - iteration;
  for (Stats& s : stats_) {
    if (s.banned_until > iteration) s.banned_until -= delta;
  }
  return false;
}

}  // namespace quennic::egraph
