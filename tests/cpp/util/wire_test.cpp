#include "util/wire.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

#include "error/error.hpp"

namespace quennic {
namespace {

// A store of a little more than 2 GiB of address space in which every 1 MiB
// shows the same 1 MiB of memory, so that a writer can fill it without
// taking the memory. It refuses a larger block as a capped address space
// would, and keeps the largest block asked for.
class AliasedBytes final : public ByteStore {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  static constexpr std::size_t kSpan = WireWriter::kMaxBytes + 1 + kChunk;

  AliasedBytes() {
    fd_ = memfd_create("wire_test", 0);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(ftruncate(fd_, kChunk), 0);
    void* base =
        mmap(nullptr, kSpan, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    EXPECT_NE(base, MAP_FAILED);
    base_ = static_cast<char*>(base);
    for (std::size_t at = 0; at < kSpan; at += kChunk) {
      EXPECT_NE(mmap(base_ + at, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd_, 0),
                MAP_FAILED);
    }
  }
  AliasedBytes(const AliasedBytes&) = delete;
  AliasedBytes& operator=(const AliasedBytes&) = delete;
  ~AliasedBytes() {
    munmap(base_, kSpan);
    close(fd_);
  }

  char* grow(std::size_t capacity) override {
    largest = std::max(largest, capacity);
    if (capacity > kSpan) throw std::bad_alloc();
    return base_;
  }

  std::size_t largest = 0;

 private:
  int fd_ = -1;
  char* base_ = nullptr;
};

// Writes with `write` until the writer refuses; returns the error's message.
template <class Write>
std::string refusal(WireWriter& w, Write write) {
  try {
    for (;;) write(w);
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::MemoryError);
    return e.message();
  }
}

TEST(WireWriter, GrowsUpToTheLimitAndNoFurther) {
  // Filled to just below the limit, then one byte at a time: the room for
  // the last varints is taken near the limit, where twice the block would
  // pass the address space.
  AliasedBytes store;
  WireWriter w(store, "OMMX message");
  const std::string chunk(AliasedBytes::kChunk, 'x');
  while (w.size() + chunk.size() < WireWriter::kMaxBytes) w.append(chunk.data(), chunk.size());
  EXPECT_EQ(refusal(w, [](WireWriter& out) { out.varint(1); }),
            "the OMMX message is larger than the 2 GiB protobuf limit");
  EXPECT_GT(w.size(), WireWriter::kMaxBytes);
  EXPECT_LE(store.largest, WireWriter::kMaxBytes + WireWriter::kRoomPastLimit);
}

TEST(WireWriter, AMessageIsMeasuredWhenFinished) {
  // A run of values near the limit gets its room; the finished message is
  // refused only where it ends past the limit.
  AliasedBytes store;
  WireWriter w(store, "OMMX message");
  const std::string chunk(AliasedBytes::kChunk, 'x');
  while (w.size() + chunk.size() < WireWriter::kMaxBytes) w.append(chunk.data(), chunk.size());
  w.append(chunk.data(), WireWriter::kMaxBytes - 100 - w.size());
  w.varints(100, [](std::size_t) { return 1; });
  EXPECT_EQ(w.finished_size(), WireWriter::kMaxBytes);
  w.varint(1);
  EXPECT_EQ(refusal(w, [](WireWriter& out) { out.finished_size(); }),
            "the OMMX message is larger than the 2 GiB protobuf limit");
}

TEST(WireWriter, RefusesWhatPassesTheLimitBeforeGrowing) {
  AliasedBytes store;
  WireWriter w(store);
  const std::string chunk(AliasedBytes::kChunk, 'x');
  w.append(chunk.data(), chunk.size());
  const std::size_t asked = store.largest;
  EXPECT_EQ(refusal(w, [](WireWriter& out) { out.reserve(WireWriter::kMaxBytes); }),
            "the protobuf message is larger than the 2 GiB protobuf limit");
  EXPECT_EQ(store.largest, asked);
}

}  // namespace
}  // namespace quennic
