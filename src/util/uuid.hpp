// Random (version-4) UUIDs.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace quennic {

// A fresh random UUID in its 36-character lower-case hyphenated form
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y one of 8, 9, a, b).
std::string new_uuid_v4();

// Fresh random UUIDs in the same form for a writer that needs many: the
// random source is read in blocks, so that the ids of a large model cost few
// system calls. The bytes of a block serve one source only.
class Uuid4Source {
 public:
  std::string next();

 private:
  std::array<unsigned char, 16 * 32> block_{};
  std::size_t used_ = block_.size();
};

}  // namespace quennic
