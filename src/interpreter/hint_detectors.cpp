/*
 * Maps a hint name to its detector function, with one-hot as the fallback.
 */
#include "hints/one_hot.hpp"
#include "interpreter/constraint_hints.hpp"

namespace quennic {

HintDetector detector_of(HintName name) {
  switch (name) {
    case HintName::OneHot:
      return &hints::detect_one_hot;
  }
  return &hints::detect_one_hot;
}

}  // namespace quennic
