/*
 * Converts between the two data types and their exact, case-sensitive names; a name that one
 * function gives is read back by the other as the same member.
 */
#include "model/expression/operand/data_type.hpp"

#include <string>

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic {

std::string_view data_type_name(PyDataType t) {
  return t == PyDataType::FLOAT ? "FLOAT" : "INTEGER";
}

PyDataType parse_data_type(std::string_view name) {
  if (name == "FLOAT") return PyDataType::FLOAT;
  // No trimming or case folding is done, so "integer" raises.
  if (name == "INTEGER") return PyDataType::INTEGER;
  raise(ErrorKind::ValueError,
        "Could not parse: " + quoted(name) + "; expected: " + quoted("FLOAT, INTEGER"));
}

}  // namespace quennic
