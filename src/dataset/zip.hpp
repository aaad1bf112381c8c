// Expanding a downloaded ZIP archive (libarchive: stored, deflate, bzip2 and
// zstd members) into a library's instance directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quennic::dataset {

// The file name an entry is written under: the last component of its stored
// name read as a relative path (cut at a NUL byte, "\" read as "/", the root
// and the "." and ".." components dropped). Nothing when no component is
// left.
std::optional<std::string> entry_file_name(std::string_view stored_name);

// Writes every file entry of the ZIP archive in the file `archive` whose file
// name is UTF-8 and ends with `suffix` flat into the existing directory
// `into`, a later entry replacing an earlier one of the same name. ValueError
// with the ZIP reader's or the system's text.
void expand_zip_archive(const std::filesystem::path& archive, const std::filesystem::path& into,
                        std::string_view suffix);

}  // namespace quennic::dataset
