// The protobuf wire format written by hand into one growing buffer: varints,
// fixed 64-bit doubles, strings and length-delimited nested messages.
//
// Fields follow proto3: a plain scalar field equal to its default (zero bits)
// is left out; the callers write fields with presence (oneof members,
// `optional` fields, sub-messages) with the `*_always` forms.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace quennic {

// Where a writer's bytes live: one block that the writer grows. The default
// keeps it on the heap; the binding layer supplies a Python bytes object, so
// the bytes handed to the OMMX reader are never copied.
class ByteStore {
 public:
  // The block grown to at least `capacity` bytes, its content kept.
  virtual char* grow(std::size_t capacity) = 0;

 protected:
  ~ByteStore() = default;
};

// A heap block (realloc grows large blocks in place).
class HeapBytes final : public ByteStore {
 public:
  HeapBytes() = default;
  HeapBytes(const HeapBytes&) = delete;
  HeapBytes& operator=(const HeapBytes&) = delete;
  ~HeapBytes() { std::free(data_); }
  char* grow(std::size_t capacity) override;

 private:
  char* data_ = nullptr;
};

class WireWriter {
 public:
  // A message may not grow past this many bytes (the protobuf limit of one
  // message): MemoryError, naming the message as `message_name` says ("the
  // OMMX message is larger than ...").
  static constexpr std::size_t kMaxBytes = (std::size_t{1} << 31) - 1;

  explicit WireWriter(ByteStore& store, std::string_view message_name = "protobuf message")
      : store_(store), message_name_(message_name) {}
  WireWriter(const WireWriter&) = delete;
  WireWriter& operator=(const WireWriter&) = delete;

  // Room is taken up to this many bytes past the limit, so that room made
  // for a run of values near the limit (at most 40 KiB at once) is not
  // refused before its values are known: a message that ends past the
  // limit is refused when finished.
  static constexpr std::size_t kRoomPastLimit = std::size_t{64} << 10;

  std::size_t size() const { return size_; }
  // The size of the finished message: MemoryError past the limit.
  std::size_t finished_size() const {
    if (size_ > kMaxBytes) too_large();
    return size_;
  }
  // The finished message's bytes (as `finished_size`).
  std::string_view bytes() const { return {data_, finished_size()}; }
  // Room for `n` more bytes, taken at once.
  void reserve(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
  }

  void varint(std::uint64_t v) {
    reserve(10);
    while (v >= 0x80) {
      data_[size_++] = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    data_[size_++] = static_cast<char>(v);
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
    append(s.data(), s.size());
  }
  void string_field(std::uint32_t field, std::string_view s) {
    if (!s.empty()) string_always(field, s);
  }
  // The varints of `value(i)` for i below `n`, written without a check of
  // room per value.
  template <class Value>
  void varints(std::size_t n, Value value) {
    constexpr std::size_t kRun = 4096;
    for (std::size_t from = 0; from < n; from += kRun) {
      const std::size_t to = std::min(n, from + kRun);
      reserve(10 * (to - from));
      char* out = data_ + size_;
      for (std::size_t i = from; i < to; ++i) {
        std::uint64_t v = value(i);
        for (; v >= 0x80; v >>= 7) *out++ = static_cast<char>(v | 0x80);
        *out++ = static_cast<char>(v);
      }
      size_ = static_cast<std::size_t>(out - data_);
    }
  }
  // The fixed 64-bit values `value(i)` for i below `n`, room made at once.
  template <class Value>
  void fixed64s(std::size_t n, Value value) {
    reserve(8 * n);
    char* out = data_ + size_;
    for (std::size_t i = 0; i < n; ++i, out += 8) {
      const std::uint64_t v = value(i);
      std::memcpy(out, &v, 8);  // little-endian on the supported platforms
    }
    size_ += 8 * n;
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
    reserve(1);
    data_[size_++] = '\0';
    return size_;
  }
  void close(std::size_t at) {
    const std::size_t length = size_ - at;
    if (length < 0x80) {
      data_[at - 1] = static_cast<char>(length);
      return;
    }
    close_long(at);
  }
  // The same with room for the length of `expected` bytes of content, for
  // content known to be long: nothing moves when the length takes as many
  // bytes. `close` takes the same `expected`.
  std::size_t open(std::uint32_t field, std::size_t expected) {
    if (expected < 0x80) return open(field);
    tag(field, 2);
    const unsigned room = varint_size(expected);
    reserve(room);
    size_ += room;
    return size_;
  }
  void close(std::size_t at, std::size_t expected) {
    if (expected < 0x80) {
      close(at);
      return;
    }
    close_sized(at, varint_size(expected));
  }

  // The bytes that `varint(v)` writes.
  static unsigned varint_size(std::uint64_t v) {
    return static_cast<unsigned>(std::bit_width(v | 1) + 6) / 7;
  }

  void fixed64(std::uint64_t v) {
    reserve(8);
    std::memcpy(data_ + size_, &v, 8);  // little-endian on the supported platforms
    size_ += 8;
  }
  void append(const char* p, std::size_t n) {
    reserve(n);
    if (n) std::memcpy(data_ + size_, p, n);
    size_ += n;
  }

 private:
  void grow(std::size_t n);
  [[noreturn]] void too_large() const;
  // `close` of content of 128 bytes or more.
  void close_long(std::size_t at);
  // `close` with `room` bytes left for the length.
  void close_sized(std::size_t at, unsigned room);

  ByteStore& store_;
  std::string_view message_name_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quennic
