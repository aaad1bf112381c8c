/*
 * Tests the dataset code from progress and header texts through digests, cache paths, ZIP
 * expansion and staging directories to the statistics tables. Pure functions are driven by tables
 * of inputs and expected results, while tests that touch files work in a temporary directory of
 * their own. Failures are checked through one helper that demands a ValueError and hands back its
 * message. The ZIP tests build their archives in memory with libarchive, so no fixture files are
 * needed.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/cache.hpp"
#include "dataset/download.hpp"
#include "dataset/library.hpp"
#include "dataset/progress.hpp"
#include "dataset/sha256.hpp"
#include "dataset/statistics.hpp"
#include "dataset/zip.hpp"
#include "error/error.hpp"

namespace quennic::dataset {
namespace {

// The message of the ValueError that `f` throws.
template <class F>
std::string error_of(F&& f) {
  // Only `Error` is caught: an exception of another type leaves the helper and fails the test. A
  // wrong kind is recorded, yet the message is still returned for comparison.
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ValueError);
    return e.message();
  }
  // This failure does not stop the test, so a table of bad inputs is run to its end.
  ADD_FAILURE() << "no error";
  return "";
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quennic-dataset-XXXXXX").string();
    // `mkdtemp` writes the chosen name over the X's, so it needs the string's own writable buffer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Progress, Sizes) {
  // Units step by 1024 and fractions are cut off, not rounded: 301,000,000 bytes are about 287.06
  // MB, and 1,500,000 about 1.43 MB. The largest 64-bit value falls just short of 16 EB and so
  // shows 15.
  const std::pair<std::uint64_t, const char*> rows[] = {
      {0, "0B"},
      {1023, "1023B"},
      {1024, "1KB"},
      {1'500'000, "1MB"},
      {301'000'000, "287MB"},
      {std::uint64_t{1} << 60, "1EB"},
      {UINT64_MAX, "15EB"},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(human_readable_size(bytes), text) << bytes;
}

TEST(Progress, Line) {
  // Each size is padded on the left to five columns, so the line keeps its width as the numbers
  // grow. Here 1,048,576 of 301,000,000 is 0.348 percent, shown as 0.3.
  EXPECT_EQ(progress_text(1'048'576, 301'000'000), "  1MB / 287MB (0.3%)");
  EXPECT_EQ(progress_text(300, 300), " 300B /  300B (100.0%)");
  // Nothing announced and nothing to read: complete, not NaN.
  EXPECT_EQ(progress_text(0, 0), "   0B /    0B (100.0%)");
}

TEST(Download, ContentLength) {
  // A leading plus sign and leading zeros are accepted, and the last row is the largest value that
  // fits.
  const std::pair<const char*, std::uint64_t> good[] = {
      {"42", 42}, {"+42", 42}, {"0", 0}, {"007", 7}, {"18446744073709551615", UINT64_MAX}};
  for (const auto& [text, value] : good) EXPECT_EQ(parse_content_length(text), value) << text;
  // One above the largest value must be refused, not wrapped to 0. In the last row the twentieth
  // digit already overflows, before the letter is reached.
  const std::pair<const char*, const char*> bad[] = {
      {"", "cannot parse integer from empty string"},
      {"+", "invalid digit found in string"},
      {"12a", "invalid digit found in string"},
      {"-1", "invalid digit found in string"},
      {"1 2", "invalid digit found in string"},
      {"18446744073709551616", "number too large to fit in target type"},
      // The first fault met, digit by digit.
      {"99999999999999999999a", "number too large to fit in target type"},
  };
  for (const auto& [text, message] : bad) {
    EXPECT_EQ(error_of([&] { parse_content_length(text); }), message) << text;
  }
}

TEST(Sha256, DigestsAndTheirText) {
  // A literal digest ties the hash function to a known value; the later checks can then compare
  // against its own results.
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(digest_hex(sha256("abc")), abc);
  std::string upper = abc;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(digest_from_hex(upper), sha256("abc"));
  // Right in length but with one character outside the hexadecimal digits, so it fails for that
  // reason alone. The other bad texts have 63, 65 and 0 characters.
  std::string not_hex = abc;
  not_hex[0] = 'g';
  const std::string bad[] = {abc.substr(1), abc + "0", not_hex, ""};
  for (const std::string& text : bad) EXPECT_FALSE(digest_from_hex(text)) << text;
  // Piece by piece, as a download arrives.
  Sha256 pieces;
  // The empty pieces, one before any data and one in the middle, must leave the digest as it is.
  for (std::string_view piece : {"", "a", "", "bc"}) pieces.update(piece);
  EXPECT_EQ(pieces.finish(), sha256("abc"));
  // Equal digests must return quietly; an exception here would fail the test.
  check_sha256_digest(sha256("abc"), sha256("abc"));
  EXPECT_EQ(error_of([&] { check_sha256_digest(sha256("abd"), sha256("abc")); }),
            "The SHA256 digest of the downloaded file does not match the expected value");
}

TEST(Cache, UserDataDirectory) {
  struct Row {
    const char* xdg;
    const char* home;
    const char* passwd;
    std::optional<fs::path> expected;
  };
  // An absolute first path wins outright, while a relative or empty one is passed over. The home
  // directory comes next and the passwd entry last, both with .local/share added, and an empty
  // string counts like a null. With nothing usable left there is no directory.
  const Row rows[] = {
      {"/xdg", "/home/u", "/pw", fs::path("/xdg")},
      {"relative", "/home/u", "/pw", fs::path("/home/u/.local/share")},
      {"", "/home/u", "/pw", fs::path("/home/u/.local/share")},
      {nullptr, nullptr, "/pw", fs::path("/pw/.local/share")},
      {nullptr, "", "/pw", fs::path("/pw/.local/share")},
      {nullptr, nullptr, nullptr, std::nullopt},
      {"rel", "", "", std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(user_data_dir(r.xdg, r.home, r.passwd), r.expected)
        << (r.xdg ? r.xdg : "-") << " " << (r.home ? r.home : "-");
  }
}

TEST(Cache, InstanceNamesAndFiles) {
  TempDir dir;
  // Listed are the names that `instance_file` takes: not "." or "..", nor
  // bytes that are not UTF-8 (no Python str names them).
  for (const char* file : {"x.mps.gz", ".mps.gz", "x.mps", "readme.txt", "y.mps.gz", "..mps.gz",
                           "...mps.gz", "....mps.gz", "bad\xff.mps.gz", "caf\xc3\xa9.mps.gz"}) {
    // The temporary stream is closed at the end of the statement, which leaves an empty file.
    std::ofstream(dir.path() / file) << "";
  }
  // A directory with the suffix is listed like a file: "sub" is among the expected names.
  fs::create_directory(dir.path() / "sub.mps.gz");
  auto names = instance_names(dir.path(), ".mps.gz");
  std::sort(names.begin(), names.end());
  // The suffix is cut off the end, so ".mps.gz" gives the empty name and "....mps.gz" gives "...".
  // "..mps.gz" and "...mps.gz" would give "." and "..", which are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"", "...", "caf\xc3\xa9", "sub", "x", "y"}));
  for (const std::string& name : names) EXPECT_NO_THROW(instance_file(dir.path(), name, ".mps.gz"));
  EXPECT_EQ(error_of([&] { instance_names(dir.path() / "missing", ".mps.gz"); }),
            "No such file or directory (os error 2)");

  EXPECT_EQ(instance_file(dir.path(), "x", ".mps.gz"), dir.path() / "x.mps.gz");
  EXPECT_EQ(instance_file(dir.path(), "", ".qplib"), dir.path() / ".qplib");
  // Leading dots are harmless in a longer name; only the whole names "." and ".." are refused.
  EXPECT_EQ(instance_file(dir.path(), "..x", ".qplib"), dir.path() / "..x.qplib");
  // The explicit length keeps the zero byte inside the name; from a plain literal the string would
  // end at "x" and be a valid name.
  const std::string refused[] = {"../x", "/etc/passwd", "a/b", "..", ".", std::string("x\0y", 3)};
  for (const std::string& name : refused) {
    EXPECT_TRUE(error_of([&] {
                  instance_file(dir.path(), name, ".qplib");
                }).starts_with("not an instance name: "))
        << name;
  }
}

TEST(Zip, EntryFileNames) {
  // Both kinds of slash separate parts, and the last part that is a real name is taken. A trailing
  // ".." is dropped without stepping up, so "x.qplib/.." still gives "x.qplib". In the 12-byte
  // name the text ends at the zero byte, which leaves "a/x.qplib".
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"x.mps.gz", "x.mps.gz"},     {"benchmark/x.mps.gz", "x.mps.gz"},
      {"../../x.qplib", "x.qplib"}, {"/abs/y.qplib", "y.qplib"},
      {"a\\b\\c.qplib", "c.qplib"}, {"x.qplib/..", "x.qplib"},
      {"./x.qplib/.", "x.qplib"},   {std::string("a/x.qplib\0/b", 12), "x.qplib"},
      {"..", std::nullopt},         {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stored, expected] : rows)
    EXPECT_EQ(entry_file_name(stored), expected) << stored;
}

// A ZIP archive (deflate members) of the given entries; a name ending in "/"
// is a directory.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The whole archive has to fit into this 1 MiB buffer, so entries must stay small.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& [name, data] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    bool directory = name.ends_with('/');
    archive_entry_set_filetype(e, directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    if (!directory) archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  // Closing writes the central directory and brings `used` up to date, so it has to come before
  // the bytes are copied out.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed on return and can be read at once.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Directory order is unspecified, so the names are sorted to allow comparison with a fixed list.
// Only the top level is listed, without descending.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Zip, ExpandsFlatAndLaterEntriesWin) {
  TempDir root;
  // Two entries share the file name x.mps.gz, one lacks the wanted suffix, and one has a path that
  // climbs out of the target. The last must land inside the target under its bare name.
  write_file(root.path() / "archive.zip", zip_of({{"a/", ""},
                                                  {"a/x.mps.gz", "first"},
                                                  {"b/x.mps.gz", "second"},
                                                  {"a/readme.txt", "text"},
                                                  {"../../up.mps.gz", "up"},
                                                  {"c/y.mps.gz", "y"}}));
  fs::path into = root.path() / "miplib";
  fs::create_directory(into);
  expand_zip_archive(root.path() / "archive.zip", into, ".mps.gz");
  EXPECT_EQ(listing(into), (std::vector<std::string>{"up.mps.gz", "x.mps.gz", "y.mps.gz"}));
  EXPECT_EQ(read_file(into / "x.mps.gz"), "second");
  // Nothing else may be left beside the target, neither stray entries nor temporary files.
  EXPECT_EQ(listing(root.path()), (std::vector<std::string>{"archive.zip", "miplib"}));
}

TEST(Zip, DamagedArchivesAreErrors) {
  TempDir root;
  std::string zip = zip_of({{"x.qplib", std::string(5000, 'x')}, {"y.qplib", "y"}});
  const std::string broken[] = {
      "not a zip archive",
      zip.substr(0, zip.size() / 2),
      // A damaged member: the last byte of its compressed data, before the
      // data descriptor that follows it.
      [&] {
        std::string z = zip;
        // The first signature belongs to x.qplib, so the byte before it ends that member's data.
        // The XOR is sure to change the byte, and `at` throws if the signature was not found, so
        // the test cannot pass on an undamaged archive.
        z.at(z.find("PK\x07\x08") - 1) ^= 0x55;
        return z;
      }(),
  };
  for (const std::string& bytes : broken) {
    write_file(root.path() / "archive.zip", bytes);
    // Only the kind of the error and a non-empty message are required, not the wording.
    EXPECT_FALSE(error_of([&] {
                   expand_zip_archive(root.path() / "archive.zip", root.path(), ".qplib");
                 }).empty())
        << bytes.size();
  }
  EXPECT_FALSE(error_of([&] {
                 expand_zip_archive(root.path() / "missing.zip", root.path(), ".qplib");
               }).empty());
}

// The name a staging directory of this process starts with.
std::string staging_prefix(const std::string& target) {
  char host[256] = "";
  ::gethostname(host, sizeof host);
  // Host and process number are part of the name, so that a later cleanup can tell whose directory
  // it is.
  return "." + target + ".partial-" + host + "-";
}

TEST(Staging, TakesTheTargetsPlaceOrLeavesNothing) {
  TempDir root;
  fs::path target = root.path() / "qplib";
  {
    // Neither directory is committed in this block, so both must vanish at its end, the first
    // along with the file in it.
    StagingDirectory staging(target);
    EXPECT_EQ(staging.path().filename().string(),
              staging_prefix("qplib") + std::to_string(::getpid()) + "-0");
    write_file(staging.path() / "x.qplib", "x");
    // A second one of the same process takes the next number.
    StagingDirectory other(target);
    EXPECT_EQ(other.path().filename().string(),
              staging_prefix("qplib") + std::to_string(::getpid()) + "-1");
  }
  EXPECT_EQ(listing(root.path()), std::vector<std::string>{});

  StagingDirectory staging(target);
  write_file(staging.path() / "x.qplib", "x");
  // The directory takes the target's name with its content, and no partial directory stays behind.
  staging.commit(target);
  EXPECT_EQ(listing(root.path()), std::vector<std::string>{"qplib"});
  EXPECT_EQ(listing(target), std::vector<std::string>{"x.qplib"});
}

TEST(Staging, AnExistingTargetIsKept) {
  // Another process completed the directory meanwhile.
  TempDir root;
  fs::path target = root.path() / "qplib";
  fs::create_directory(target);
  write_file(target / "theirs.qplib", "");
  {
    StagingDirectory staging(target);
    write_file(staging.path() / "mine.qplib", "");
    // Losing the race is not an error: the commit returns normally and the other process's files
    // stay. The listings come after the block, once the staging directory's destructor has run.
    staging.commit(target);
  }
  EXPECT_EQ(listing(root.path()), (std::vector<std::string>{"qplib"}));
  EXPECT_EQ(listing(target), (std::vector<std::string>{"theirs.qplib"}));
}

TEST(Staging, AbandonedDirectoriesOfGoneProcessesAreRemoved) {
  TempDir root;
  // A process that has ended.
  pid_t gone = ::fork();
  // `_exit` ends the child without running exit handlers or flushing buffers copied from the test
  // process.
  if (gone == 0) ::_exit(0);
  // A failed fork gives -1. The wait that follows reaps the child, since a zombie would still hold
  // its process number and look alive.
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string mine = std::to_string(::getpid());
  const std::string dead = std::to_string(gone);
  const std::string removed[] = {
      staging_prefix("miplib") + dead + "-0",
      staging_prefix("qplib") + dead + "-3",
  };
  // Each name misses one condition for removal. The fourth has no numeric counter, and the fifth
  // has an empty process number.
  const std::string kept[] = {
      staging_prefix("miplib") + mine + "-0",            // a live process
      ".miplib.partial-some-other-host-" + dead + "-0",  // another host's
      staging_prefix("miplib") + dead,                   // not a staging name
      staging_prefix("miplib") + dead + "-x",
      staging_prefix("miplib") + "-0",
      "miplib",
  };
  for (const std::string& name : removed) {
    fs::create_directory(root.path() / name);
    // A file inside shows that removal takes directories that are not empty.
    write_file(root.path() / name / "archive.zip", "partial");
  }
  for (const std::string& name : kept) fs::create_directory(root.path() / name);
  // A file or a link of that name is not a staging directory.
  const std::string file = staging_prefix("qplib") + dead + "-0";
  write_file(root.path() / file, "");
  const std::string link = staging_prefix("qplib") + dead + "-1";
  // The link points at a directory that must survive, and the link itself must stay too.
  fs::create_directory_symlink(root.path() / "miplib", root.path() / link);

  remove_abandoned_staging(root.path());
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  expected.push_back(file);
  expected.push_back(link);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(root.path()), expected);
  // Nothing to do, and a root that is not there: no error.
  remove_abandoned_staging(root.path());
  remove_abandoned_staging(root.path() / "missing");
}

TEST(Statistics, ReadsTheSixCountsByName) {
  StatFields fields = kMiplib.stat_fields;
  // "b" appears twice: the later object replaces the counts but keeps the first one's place, so
  // "b" stays ahead of "a". Unknown fields are skipped whatever their nesting, and the fields of
  // "a" come in reverse to show that names, not positions, decide.
  auto stats = parse_statistics(R"({
  "b": {"variable": 1, "constraint": 2, "binary": 3, "integer": 4, "continuous": 5,
        "non_zero": 6, "extra": [1, {"x": "\u00e9"}, null, true, -1.5e3]},
  "a": {"non_zero": 60, "continuous": 50, "integer": 40, "binary": 30, "constraint": 20,
        "variable": 10},
  "b": {"variable": 7, "constraint": 7, "binary": 7, "integer": 7, "continuous": 7,
        "non_zero": 18446744073709551615}
})",
                                fields);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0].name, "b");
  // The largest 64-bit value has to arrive exactly, which a detour through a double would not
  // allow.
  EXPECT_EQ(stats[0].counts, (std::array<std::uint64_t, 6>{7, 7, 7, 7, 7, UINT64_MAX}));
  EXPECT_EQ(stats[1].name, "a");
  EXPECT_EQ(stats[1].counts, (std::array<std::uint64_t, 6>{10, 20, 30, 40, 50, 60}));
}

TEST(Statistics, Errors) {
  // The JSON reader's own messages; a few show that they pass through.
  StatFields fields = kQplib.stat_fields;
  // All fields but `non_zero`, so the second row fails on that one alone. The first row lacks
  // several and reports the first of them.
  const std::string full =
      R"("variables": 1, "constraints": 1, "binary": 1, "integer": 1, "continuous": 1)";
  const std::pair<std::string, const char*> rows[] = {
      {R"({"a": {"variables": 1}})", "missing field `constraints` at line 1 column 23"},
      {R"({"a": {)" + full + R"(}})", "missing field `non_zero` at line 1 column 85"},
      {"{}\n x", "trailing characters at line 2 column 2"},
      {R"({"a": {"variables": 1.5}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 24"},
      {R"({"a": {"variables": 1, "variables": 2}})",
       "duplicate field `variables` at line 1 column 36"},
      {"[]", "invalid type: sequence, expected a map at line 1 column 1"},
  };
  for (const auto& [text, message] : rows) {
    EXPECT_EQ(error_of([&] { parse_statistics(text, fields); }), message) << text;
  }
}

TEST(Statistics, BuiltInTables) {
  auto miplib = statistics(kMiplib);
  // A fatal check, because the lines below index into the table.
  ASSERT_EQ(miplib.size(), 240u);
  EXPECT_EQ(miplib[0].name, "tr12-30");
  // The counts run variable, constraint, binary, integer, continuous, non-zero, so a mix-up would
  // show in the sum: 360 + 0 + 720 is the 1080 variables.
  EXPECT_EQ(miplib[0].counts, (std::array<std::uint64_t, 6>{1080, 750, 360, 0, 720, 2508}));
  EXPECT_EQ(miplib[1].name, "neos-4722843-widden");
  auto qplib = statistics(kQplib);
  ASSERT_EQ(qplib.size(), 453u);
  EXPECT_EQ(qplib[1].name, "QPLIB_0031");
  EXPECT_EQ(qplib[1].counts, (std::array<std::uint64_t, 6>{60, 32, 30, 0, 30, 150}));
}

}  // namespace
}  // namespace quennic::dataset
