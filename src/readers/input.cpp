/*
 * Turns raw bytes into checked lines by pulling: `LineReader` asks its source for a chunk, a
 * `GzipSource` in between asks the compressed source for its own, and `FileSource` reads from the
 * system. A file or gzip chunk is a view into a buffer that the next call overwrites, so a
 * consumer uses up or copies a chunk before it asks for another. An empty chunk means the end, so
 * a source may not return one earlier.
 */
#include "readers/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "error/error.hpp"
#include "util/utf8.hpp"

namespace quennic::readers {
namespace {

constexpr std::size_t kChunk = 1 << 16;

// U+FEFF in UTF-8, which some editors write at the start of a text file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::ValueError, std::move(message));
}

// The system's text of an error number: "No such file or directory (os error 2)".
[[noreturn]] void fail_os(int error) {
  char text[256];
  // This is the GNU `strerror_r`, which returns the text and may leave the buffer unused, so the
  // returned pointer is the one to read.
  const char* description = strerror_r(error, text, sizeof text);
  fail(std::string(description) + " (os error " + std::to_string(error) + ")");
}

[[noreturn]] void too_long(std::uint64_t line) {
  fail("line " + std::to_string(line) + " is longer than " + std::to_string(kMaxLineLength) +
       " bytes");
}

}  // namespace

// ---- FileSource ------------------------------------------------------------

FileSource::FileSource(const std::string& path) {
  // `open` stops at the first NUL, so without this check a path `a\0b` would open `a`.
  if (path.find('\0') != std::string::npos) fail("file name contained an unexpected NUL byte");
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) fail_os(errno);
  struct stat st;
  // For a pipe `st_size` does not tell how much can be read, so the size stays unknown, as it does
  // when `fstat` fails.
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
  buffer_.resize(kChunk);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::string_view FileSource::next() {
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) fail_os(errno);
  return {buffer_.data(), static_cast<std::size_t>(n)};
}

// ---- GzipSource ------------------------------------------------------------

GzipSource::GzipSource(ChunkSource& compressed) : in_(compressed) {
  // 16 + MAX_WBITS: the gzip wrapper only.
  int rc = inflateInit2(&stream_, 16 + MAX_WBITS);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) fail("the gzip decoder could not be started");
  buffer_.resize(kChunk);
}

GzipSource::~GzipSource() {
  inflateEnd(&stream_);
}

// zlib reads the chunk in place, so this may only be called once `avail_in` is 0: `in_` may reuse
// the memory.
bool GzipSource::fill() {
  std::string_view chunk = in_.next();
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
  stream_.avail_in = static_cast<uInt>(chunk.size());
  return !chunk.empty();
}

std::string_view GzipSource::next() {
  static_assert(kChunk <= 0xFFFFFFFFu);
  while (!finished_) {
    if (stream_.avail_in == 0 && !fill()) {
      finished_ = true;
      if (!started_) fail("the input is not gzip-compressed: it is empty");
      if (!member_done_) fail("the gzip stream is truncated");
      break;
    }
    if (member_done_) {
      // After a member: zero padding, or the next member.
      while (stream_.avail_in > 0 && *stream_.next_in == 0) {
        ++stream_.next_in;
        --stream_.avail_in;
      }
      // Padding may run into the next chunk; `member_done_` stays set, so an end of input there is
      // still a proper end.
      if (stream_.avail_in == 0) continue;
      if (*stream_.next_in != 0x1f) fail("the gzip stream is followed by data that is not gzip");
      inflateReset(&stream_);
      member_done_ = false;
    }
    if (!started_) {
      started_ = true;
      const unsigned char* p = stream_.next_in;
      if (p[0] != 0x1f || (stream_.avail_in > 1 && p[1] != 0x8b)) {
        fail("the input is not gzip-compressed");
      }
    }
    stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    stream_.avail_out = static_cast<uInt>(buffer_.size());
    int rc = inflate(&stream_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      member_done_ = true;
    } else if (rc == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      fail(std::string("the gzip stream is damaged: ") +
           (stream_.msg ? stream_.msg : "invalid data"));
    }
    std::size_t produced = buffer_.size() - stream_.avail_out;
    // A pass that read only header bytes produces nothing; returning then would look like the end
    // of the input, so the loop goes on.
    if (produced > 0) return {buffer_.data(), produced};
  }
  return {};
}

// ---- LineReader ------------------------------------------------------------

std::optional<std::string_view> LineReader::next() {
  carry_.clear();
  while (true) {
    const void* nl = chunk_.empty() ? nullptr : std::memchr(chunk_.data(), '\n', chunk_.size());
    if (nl) {
      std::size_t n = static_cast<const char*>(nl) - chunk_.data();
      std::string_view line = chunk_.substr(0, n);
      chunk_.remove_prefix(n + 1);
      if (carry_.empty()) return finish(line);
      // The extra byte leaves room for a "\r": 65536 bytes and a "\r" pass here, and `finish`
      // measures again once it is dropped. `line_` has not counted this line yet, hence the + 1.
      if (carry_.size() + line.size() > kMaxLineLength + 1) too_long(line_ + 1);
      carry_.append(line);
      return finish(carry_);
    }
    // A line that runs on: its "\r" aside, no more than the longest line is
    // kept of it.
    if (carry_.size() + chunk_.size() > kMaxLineLength + 1) too_long(line_ + 1);
    carry_.append(chunk_);
    chunk_ = {};
    if (end_) break;
    chunk_ = source_.next();
    end_ = chunk_.empty();
  }
  // Text that ends in "\n" leaves nothing here, so `a\n` gives one line and no empty second one.
  if (carry_.empty()) return std::nullopt;
  return finish(carry_);
}

// The byte-order mark and the "\r" go before the length is measured, and counting first gives the
// failures the right number. Only one "\r" is dropped, so `a\r\r\n` gives `a\r`.
std::string_view LineReader::finish(std::string_view line) {
  ++line_;
  if (line_ == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxLineLength) too_long(line_);
  if (!is_utf8(line)) fail("line " + std::to_string(line_) + " is not valid UTF-8");
  return line;
}

std::string at_line(std::string_view message, std::uint64_t line) {
  std::string text(message);
  text += " (at line ";
  text += std::to_string(line);
  text += ')';
  return text;
}

}  // namespace quennic::readers
