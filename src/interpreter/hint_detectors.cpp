#include "interpreter/constraint_hints.hpp"

namespace quennic {

namespace {
// The one-hot detector is not built yet: it finds nothing.
std::optional<OneHotParams> detect_one_hot(const PyConstraint&) {
  return std::nullopt;
}
}  // namespace

HintDetector detector_of(HintName name) {
  switch (name) {
    case HintName::OneHot:
      return &detect_one_hot;
  }
  return &detect_one_hot;
}

}  // namespace quennic
