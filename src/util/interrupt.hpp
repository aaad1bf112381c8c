// Polling for an interrupt (Ctrl-C) in the long loops of the core. The
// binding layer installs the check (it asks Python for pending signals and
// throws the KeyboardInterrupt); the core only counts steps and calls it
// every few thousand of them.
#pragma once

#include <cstdint>

namespace quennic {

// Throws to abandon the work when an interrupt is pending.
using InterruptCheck = void (*)();

class InterruptPoll {
 public:
  explicit InterruptPoll(InterruptCheck check = nullptr) : check_(check) {}
  void set_check(InterruptCheck check) { check_ = check; }
  InterruptCheck check() const { return check_; }

  // One step of a loop.
  void step() {
    if (--countdown_ == 0) fire();
  }

 private:
  static constexpr std::uint32_t kSteps = 4096;
  void fire() {
    countdown_ = kSteps;
    if (check_) check_();
  }

  InterruptCheck check_;
  std::uint32_t countdown_ = kSteps;
};

}  // namespace quennic
