#pragma once

#include <cstdint>
#include <string_view>

namespace quennic {

// The data type of a placeholder or a number literal.
enum class PyDataType : std::uint8_t { FLOAT = 0, INTEGER = 1 };

// "FLOAT" or "INTEGER".
std::string_view data_type_name(PyDataType t);
// Reads a member from its exact name; ValueError otherwise.
PyDataType parse_data_type(std::string_view name);

}  // namespace quennic
