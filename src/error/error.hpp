// The one error type of the core: a Python exception kind and a message.
// The binding layer turns it into the Python exception at the boundary.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace quennic {

enum class ErrorKind : unsigned char {
  ModelingError,
  InterpreterError,
  ProtobufSerializationError,
  ProtobufDeserializationError,
  TypeError,
  ValueError,
  IndexError,
  KeyError,
  OverflowError,
  ZeroDivisionError,
  RuntimeError,
  RecursionError,
  MemoryError,
};

class Error : public std::exception {
 public:
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  ErrorKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorKind kind_;
  std::string message_;
};

[[noreturn]] inline void raise(ErrorKind kind, std::string message) {
  throw Error(kind, std::move(message));
}
[[noreturn]] inline void modeling_error(std::string message) {
  throw Error(ErrorKind::ModelingError, std::move(message));
}

}  // namespace quennic
