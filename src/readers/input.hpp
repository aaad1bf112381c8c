// The readers' input: bytes from memory or a file, gzip decompression, and
// lines. Every failure throws `Error` (ValueError) with a message that says
// what is wrong.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quennic::readers {

// A source of bytes read one chunk at a time.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // The next chunk, empty at the end of the input. A view stays valid until
  // the next call.
  virtual std::string_view next() = 0;
  // The size of the whole input in bytes, when known.
  virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
};

// Bytes held by the caller, handed out as one chunk.
class MemorySource final : public ChunkSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::string_view next() override {
    std::string_view chunk = done_ ? std::string_view() : bytes_;
    done_ = true;
    return chunk;
  }
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  bool done_ = false;
};

// A file opened for reading only. Opening and reading fail with the system's
// text, as in "No such file or directory (os error 2)"; a path holding a NUL
// byte with "file name contained an unexpected NUL byte".
class FileSource final : public ChunkSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::string_view next() override;
  std::optional<std::uint64_t> size() const override { return size_; }

 private:
  int fd_ = -1;
  std::optional<std::uint64_t> size_;
  std::vector<char> buffer_;
};

// The decompressed bytes of a gzip stream (all its members). Input that is
// not gzip, a damaged stream and a stream that ends early are errors.
class GzipSource final : public ChunkSource {
 public:
  explicit GzipSource(ChunkSource& compressed);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;
  std::string_view next() override;

 private:
  // Makes input available; false at the end of the compressed bytes.
  bool fill();

  ChunkSource& in_;
  z_stream stream_{};
  std::vector<char> buffer_;
  bool member_done_ = false;  // between two members
  bool finished_ = false;
  bool started_ = false;
};

// The longest line the readers take, in bytes (its "\r\n" not counted): far
// above the lines of any real MPS or QPLIB file, which are under 100 bytes.
inline constexpr std::size_t kMaxLineLength = std::size_t{1} << 16;

// The lines of a source: a line ends at "\n", and a "\r" before it is
// dropped; a last line without "\n" counts. A UTF-8 byte-order mark at the
// start of the first line is skipped. Lines that are not valid UTF-8,
// and lines longer than `kMaxLineLength`, are refused with their number; no
// more than that is ever held of a line.
class LineReader {
 public:
  explicit LineReader(ChunkSource& source) : source_(source) {}
  // The next line, or nothing at the end. The view stays valid until the
  // next call.
  std::optional<std::string_view> next();
  // The number of lines read so far (the last one returned).
  std::uint64_t line_number() const { return line_; }

 private:
  std::string_view finish(std::string_view line);

  ChunkSource& source_;
  std::string_view chunk_;
  std::string carry_;
  std::uint64_t line_ = 0;
  bool end_ = false;
};

// "<message> (at line N)"
std::string at_line(std::string_view message, std::uint64_t line);

}  // namespace quennic::readers
