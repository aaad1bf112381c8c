/*
 * Checks how raw bytes become text lines. A ChunkSource hands out views of bytes until an empty
 * one marks the end; GzipSource wraps such a source and is one itself, so LineReader can read from
 * plain or packed input alike. Most tests feed the same bytes in several chunk sizes, because the
 * result must not depend on where a chunk ends. Failures are compared by their message.
 */
#include "readers/input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_test_util.hpp"

namespace quennic::readers {
namespace {

using testing::error_of;
using testing::gzip;

// Hands out its bytes in chunks of a fixed size, so that lines and gzip
// members cross chunk borders.
class SplitSource final : public ChunkSource {
 public:
  SplitSource(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  // The view points into bytes_, so it is valid only while this source lives. Five bytes in chunks
  // of 2 come out as 2, 2, 1 and then an empty view, since pos_ stops at the end of the string.
  std::string_view next() override {
    std::string_view rest = std::string_view(bytes_).substr(pos_);
    std::string_view out = rest.substr(0, chunk_);
    pos_ += out.size();
    return out;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// Each line is copied into its own string before the reader moves on.
std::vector<std::string> lines_of(ChunkSource& source) {
  LineReader reader(source);
  std::vector<std::string> out;
  while (auto line = reader.next()) out.emplace_back(*line);
  return out;
}

std::string gunzip(const std::string& bytes, std::size_t chunk) {
  SplitSource source(bytes, chunk);
  GzipSource text(source);
  std::string out;
  for (std::string_view c = text.next(); !c.empty(); c = text.next()) out += c;
  return out;
}

TEST(LineReader, SplitsAtNewlinesAcrossChunks) {
  const std::string text =
      "ab\r\n\ncd\r\ne\xC3\xA9"
      "f\n last";
  const std::vector<std::string> expected = {"ab", "", "cd",
                                             "e\xC3\xA9"
                                             "f",
                                             " last"};
  // A chunk size of 1 separates "\r" from "\n" and splits the two-byte character. The last line
  // counts although no newline ends it, and its leading space is kept.
  for (std::size_t chunk : {1, 2, 3, 100}) {
    SplitSource source(text, chunk);
    EXPECT_EQ(lines_of(source), expected) << "chunk " << chunk;
  }
}

TEST(LineReader, SkipsAByteOrderMarkAtTheStartOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A mark on the second line or after a space is ordinary text and stays. Input made of the mark
  // alone still gives one empty line.
  const Case cases[] = {
      {bom + "NAME t\n" + bom + "x\n", {"NAME t", bom + "x"}},
      {bom + "\r\nb", {"", "b"}},
      {bom, {""}},
      {" " + bom + "\n", {" " + bom}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {1, 2, 100}) {
      SCOPED_TRACE(c.text + " in chunks of " + std::to_string(chunk));
      SplitSource plain(c.text, chunk);
      EXPECT_EQ(lines_of(plain), c.lines);
      SplitSource packed(gzip(c.text), chunk);
      GzipSource text(packed);
      EXPECT_EQ(lines_of(text), c.lines);
    }
  }
}

TEST(LineReader, RefusesInvalidUtf8WithTheLineNumber) {
  // In order: a byte that UTF-8 never uses, a lead byte without its continuation, an overlong
  // form, a surrogate, and a code point above U+10FFFF.
  const std::string cases[] = {"\xFF", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  for (const std::string& bad : cases) {
    const std::string text = "ok\nok\nx" + bad + "\n";  // the source views it
    MemorySource source(text);
    EXPECT_EQ(error_of([&] { lines_of(source); }), "line 3 is not valid UTF-8");
  }
}

// One line that never ends.
class EndlessSource final : public ChunkSource {
 public:
  std::string_view next() override {
    handed_ += chunk_.size();
    return chunk_;
  }
  std::size_t handed() const { return handed_; }

 private:
  std::string chunk_ = std::string(4096, 'x');
  std::size_t handed_ = 0;
};

TEST(LineReader, RefusesLinesLongerThanTheLongestWithTheLineNumber) {
  const std::string longest(kMaxLineLength, 'x');
  // These sizes are below one line, exactly one longest line, and larger than the whole text.
  for (std::size_t chunk : {std::size_t{1000}, kMaxLineLength, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    // The longest line is read, with or without its "\r".
    SplitSource fits("a\n" + longest + "\r\n" + longest, chunk);
    EXPECT_EQ(lines_of(fits), (std::vector<std::string>{"a", longest, longest}));
    for (const std::string& text :
         {"a\n" + longest + "x\nb\n", "a\n" + longest + "x", "a\n" + longest + "x\r\n"}) {
      SplitSource source(text, chunk);
      EXPECT_EQ(error_of([&] { lines_of(source); }), "line 2 is longer than 65536 bytes");
    }
  }
  // A line that never ends is refused once it is too long: no more of it is
  // held, or read.
  EndlessSource endless;
  EXPECT_EQ(error_of([&] { lines_of(endless); }), "line 1 is longer than 65536 bytes");
  // Sixteen chunks of 4096 bytes make 65536, which is still allowed, so the seventeenth is the
  // last that may be requested.
  EXPECT_LE(endless.handed(), kMaxLineLength + 4096);
}

TEST(GzipSource, DecodesMembersAndRefusesWhatIsNotGzip) {
  const std::string one = gzip("first\n");
  const std::string two = gzip("second\n");
  for (std::size_t chunk : {1, 7, 4096}) {
    EXPECT_EQ(gunzip(one, chunk), "first\n");
    // Further members and zero padding after them.
    EXPECT_EQ(gunzip(one + two + std::string(5, '\0'), chunk), "first\nsecond\n");
  }
  std::string corrupt = one;
  // Byte 12 lies behind the fixed ten-byte gzip header, so the input is still recognized as gzip
  // and fails in decoding instead.
  corrupt[12] ^= 0x55;
  struct Case {
    std::string bytes;
    const char* message;
  };
  // Dropping 3 bytes cuts into the trailer that closes a member, and keeping 5 cuts into the
  // header; both count as truncated.
  const Case cases[] = {
      {"", "the input is not gzip-compressed: it is empty"},
      {"NAME plain\n", "the input is not gzip-compressed"},
      {one.substr(0, one.size() - 3), "the gzip stream is truncated"},
      {one.substr(0, 5), "the gzip stream is truncated"},
      {one + "x", "the gzip stream is followed by data that is not gzip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { gunzip(c.bytes, 3); }), c.message);
  }
  // Only the start of the message is compared, because its end depends on the decoding error.
  EXPECT_EQ(error_of([&] { gunzip(corrupt, 3); }).rfind("the gzip stream is damaged: ", 0), 0u);
}

TEST(FileSource, ReportsTheSystemError) {
  EXPECT_EQ(error_of([] { FileSource("/nonexistent/file.mps.gz"); }),
            "No such file or directory (os error 2)");
  // The explicit length keeps the NUL byte in the name; without it the string would end after "a".
  EXPECT_EQ(error_of([] { FileSource(std::string("a\0b", 3)); }),
            "file name contained an unexpected NUL byte");
  // On Linux a directory can be opened for reading and fails only when read, hence the call to
  // next().
  EXPECT_EQ(error_of([] {
              FileSource dir("/");
              dir.next();
            }),
            "Is a directory (os error 21)");
}

}  // namespace
}  // namespace quennic::readers
