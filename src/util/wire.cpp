/*
 * Holds the slow paths of the writer: growing the block, refusing a message past the limit, and
 * closing nested fields whose length does not fit the room left for it. Positions are kept as
 * offsets, because growing may move the block.
 */
#include "util/wire.hpp"

#include <algorithm>
#include <new>

#include "error/error.hpp"

namespace quennic {

// On failure `realloc` leaves the old block alone, and `data_` still owns it.
char* HeapBytes::grow(std::size_t capacity) {
  char* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (!grown) throw std::bad_alloc();
  data_ = grown;
  return data_;
}

void WireWriter::too_large() const {
  raise(ErrorKind::MemoryError,
        "the " + std::string(message_name_) + " is larger than the 2 GiB protobuf limit");
}

void WireWriter::grow(std::size_t n) {
  // The doubling stops at the most room a message may take, so a message
  // near the limit never asks for twice its size.
  constexpr std::size_t kMostRoom = kMaxBytes + kRoomPastLimit;
  // Testing `n` alone first keeps the sum from wrapping around.
  if (n > kMaxBytes || size_ + n > kMostRoom) {
    too_large();
  }
  const std::size_t capacity =
      std::min(std::max({size_ + n, 2 * capacity_, std::size_t{256}}), kMostRoom);
  data_ = store_.grow(capacity);
  capacity_ = capacity;
}

void WireWriter::close_long(std::size_t at) {
  const std::size_t length = size_ - at;
  if (size_ > kMaxBytes) {
    too_large();
  }
  char buf[10];
  std::size_t n = 0;
  for (std::uint64_t v = length;; v >>= 7) {
    if (v < 0x80) {
      buf[n++] = static_cast<char>(v);
      break;
    }
    buf[n++] = static_cast<char>(v | 0x80);
  }
  // One byte was left for the length: make room for the rest.
  reserve(n - 1);
  // For 300 bytes the length is AC 02, so the content moves up by one; the ranges overlap, hence
  // `memmove`.
  std::memmove(data_ + at + n - 1, data_ + at, length);
  size_ += n - 1;
  std::memcpy(data_ + at - 1, buf, n);
}

void WireWriter::close_sized(std::size_t at, unsigned room) {
  const std::size_t length = size_ - at;
  if (size_ > kMaxBytes) {
    too_large();
  }
  const unsigned need = varint_size(length);
  if (need > room) {
    reserve(need - room);
    std::memmove(data_ + at + (need - room), data_ + at, length);
    size_ += need - room;
  } else if (need < room) {
    std::memmove(data_ + at - (room - need), data_ + at, length);
    size_ -= room - need;
  }
  // Whichever way the content moved, this is the byte after the tag.
  char* out = data_ + size_ - length - need;
  std::uint64_t v = length;
  for (; v >= 0x80; v >>= 7) *out++ = static_cast<char>(v | 0x80);
  *out = static_cast<char>(v);
}

}  // namespace quennic
