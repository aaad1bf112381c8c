// Random (version-4) UUIDs.
#pragma once

#include <string>

namespace quennic {

// A fresh random UUID in its 36-character lower-case hyphenated form
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y one of 8, 9, a, b).
std::string new_uuid_v4();

}  // namespace quennic
