// The protobuf wire format written by hand into one growing buffer: varints,
// fixed 64-bit doubles, strings and length-delimited nested messages.
//
// Fields follow proto3: a plain scalar field equal to its default (zero bits)
// is left out; the callers write fields with presence (oneof members,
// `optional` fields, sub-messages) with the `*_always` forms.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace quennic {

class WireWriter {
 public:
  // A message may not grow past this many bytes (the protobuf limit of one
  // message): MemoryError.
  static constexpr std::size_t kMaxBytes = (std::size_t{1} << 31) - 1;

  std::size_t size() const { return out_.size(); }
  // The bytes written; the writer is left empty.
  std::string take() && { return std::move(out_); }
  const std::string& bytes() const { return out_; }
  void clear() { out_.clear(); }
  void reserve(std::size_t n) { out_.reserve(n); }

  void varint(std::uint64_t v) {
    char buf[10];
    std::size_t n = 0;
    while (v >= 0x80) {
      buf[n++] = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out_.append(buf, n);
  }
  void tag(std::uint32_t field, std::uint32_t wire_type) { varint((field << 3) | wire_type); }

  void uint64_field(std::uint32_t field, std::uint64_t v) {
    if (v != 0) uint64_always(field, v);
  }
  void uint64_always(std::uint32_t field, std::uint64_t v) {
    tag(field, 0);
    varint(v);
  }
  void double_field(std::uint32_t field, double v) {
    if (std::bit_cast<std::uint64_t>(v) != 0) double_always(field, v);
  }
  void double_always(std::uint32_t field, double v) {
    tag(field, 1);
    fixed64(std::bit_cast<std::uint64_t>(v));
  }
  void string_always(std::uint32_t field, std::string_view s) {
    tag(field, 2);
    varint(s.size());
    out_.append(s);
  }
  void string_field(std::uint32_t field, std::string_view s) {
    if (!s.empty()) string_always(field, s);
  }
  // A packed repeated varint field (left out when empty).
  template <class T>
  void packed_varints(std::uint32_t field, std::span<const T> values) {
    if (values.empty()) return;
    std::size_t at = open(field);
    for (T v : values) varint(static_cast<std::uint64_t>(v));
    close(at);
  }

  // A length-delimited field whose content follows: `open` writes the tag and
  // leaves room for the length, `close` (with the position `open` returned)
  // writes the length, moving the content when the length takes more than
  // one byte. Opened fields nest and close innermost first.
  std::size_t open(std::uint32_t field) {
    tag(field, 2);
    out_.push_back('\0');
    return out_.size();
  }
  void close(std::size_t at);

  void fixed64(std::uint64_t v) {
    char buf[8];
    std::memcpy(buf, &v, 8);  // little-endian on the supported platforms
    out_.append(buf, 8);
  }

 private:
  std::string out_;
};

}  // namespace quennic
