/*
 * Pins the exact text JsonWriter produces and what JsonReader accepts, skips and refuses, chiefly
 * through tables of inputs and expected texts. Each writer row starts from a fresh JsonWriter, so
 * comma state cannot leak between rows. Reader rows go through read_ab, which parses a two-member
 * struct and flattens it to plain text, so one string comparison covers both members; the refusal
 * test calls it too and compares the thrown Error. Nesting depth is checked separately, on
 * unbalanced text as well.
 */
#include "util/json.hpp"

#include <gtest/gtest.h>

#include "error/error.hpp"
#include "util/json_reader.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/text.hpp"

namespace quennic {
namespace {

struct JsonCase {
  const char* name;
  std::function<void(JsonWriter&)> write;
  std::string expected;
};

// number() drops the fraction of an integral double and the sign of zero. Large integral values
// get their exact digits, so 1e23 prints as 99999999999999991611392, the double nearest to it,
// while fractions get the shortest digits. NaN and infinities have no JSON form and become null.
TEST(JsonWriter, Values) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const JsonCase cases[] = {
      {"integral float", [](JsonWriter& w) { w.number(3.0); }, "3"},
      {"negative zero", [](JsonWriter& w) { w.number(-0.0); }, "0"},
      {"large integral float", [](JsonWriter& w) { w.number(1e20); }, "100000000000000000000"},
      {"fraction", [](JsonWriter& w) { w.number(0.1); }, "0.1"},
      {"tiny", [](JsonWriter& w) { w.number(1e-300); }, "1e-300"},
      {"exponent without padding", [](JsonWriter& w) { w.number(1.5e-7); }, "1.5e-7"},
      {"shortest fraction", [](JsonWriter& w) { w.number(0.001); }, "0.001"},
      {"integral beyond 2^53", [](JsonWriter& w) { w.number(1e23); }, "99999999999999991611392"},
      {"nan", [](JsonWriter& w) { w.number(std::nan("")); }, "null"},
      {"infinity", [](JsonWriter& w) { w.number(-kInf); }, "null"},
      {"integers",
       [](JsonWriter& w) {
         // UINT64_MAX is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold, so
         // its digits show that integer() keeps the unsigned type.
         w.begin_array().integer(std::int64_t{-1}).integer(UINT64_MAX).end_array();
       },
       "[-1,18446744073709551615]"},
      {"escapes", [](JsonWriter& w) { w.string("a\"b\\c\n\r\t\x01\x1f\x7f\xc3\xa9"); },
       "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\""},
      {"empty containers",
       [](JsonWriter& w) { w.begin_array().begin_object().end_object().end_array(); }, "[{}]"},
      {"object",
       [](JsonWriter& w) {
         // raw() inserts its text unchanged but still counts as the member's value: the next key
         // gets its comma.
         w.begin_object().key("i").number(1).key("j").raw("[1,2]").key("k").boolean(false);
         w.key("n").null().key("s").begin_array().string("x").end_array().end_object();
       },
       R"({"i":1,"j":[1,2],"k":false,"n":null,"s":["x"]})"},
      {"nested arrays",
       [](JsonWriter& w) {
         w.begin_array();
         // The second round shows that closing an inner array restores the outer one's state, so a
         // comma separates the two.
         for (int i = 0; i < 2; ++i) w.begin_array().number(i).number(0.5).end_array();
         w.end_array();
       },
       "[[0,0.5],[1,0.5]]"},
  };
  for (const JsonCase& c : cases) {
    JsonWriter w;
    c.write(w);
    EXPECT_EQ(w.text(), c.expected) << c.name;
  }
}

// Unlike number(), floating() keeps ".0" and the sign of zero, so the text still reads as a float.
// The rows bracket both switches to exponents: 1e15 is positional and 1e16 is not; 0.00001 is
// positional and 1e-6 is not.
TEST(JsonWriter, FloatsKeepAFractionAndSwitchToExponents) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {2.5, "2.5"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-3.25e100, "-3.25e100"},
      {0.1, "0.1"},
      {std::nan(""), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (auto [value, expected] : cases) {
    JsonWriter w;
    w.floating(value);
    EXPECT_EQ(w.text(), expected) << expected;
    // Non-finite values were written as null, on which std::stod would throw. The comparison
    // cannot tell -0.0 from 0.0, so the sign rests on the text check above.
    if (std::isfinite(value)) {
      EXPECT_EQ(std::stod(w.text()), value) << expected;
    }
  }
}

// Reads the text as an object with the members "a" (a u64) and "b" (a list
// of floats, null as NaN), or the array of the two.
std::string read_ab(std::string_view text) {
  JsonReader in(text);
  std::uint64_t a = 0;
  std::vector<double> b;
  // The callback's index follows this order, which is also the element order of the array form.
  static constexpr std::string_view kNames[] = {"a", "b"};
  // Leaving out "b" is allowed in the object form and yields an empty list; the array form still
  // needs both elements, so "[1]" is refused.
  static constexpr bool kRequired[] = {true, false};
  in.read_struct("struct AB", kNames, kRequired, [&](std::size_t i) {
    if (i == 0) {
      a = in.read_u64();
      return;
    }
    in.begin_array();
    while (in.has_next()) b.push_back(in.read_f64_or_nan());
  });
  // Without this call, text after the value, as in `{"a":1} x`, would go unnoticed.
  in.finish();
  std::string out = std::to_string(a);
  for (double x : b) {
    out += ' ';
    // This form keeps the sign of zero and spells out NaN, so a null element and an underflowed
    // -1e-400 stay visible as "NaN" and "-0".
    append_float_text(out, x);
  }
  return out;
}

// Members may come in either order, and unknown ones are skipped whatever they nest. A number too
// small for a double becomes a signed zero, whereas one too large is an error in the next test.
TEST(JsonReader, ReadsStructsAsObjectsOrArrays) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"a":3,"b":[1,2.5,null]})", "3 1 2.5 NaN"},
      {" [ 18446744073709551615 , [ ] ] \n", "18446744073709551615"},
      {R"({"x":{"y":[[[{}]]],"z":"\"\u00e9\ud83d\ude00"},"a":0})", "0"},
      {R"({"b":[-1e-400],"a":1})", "1 -0"},
      {R"({"b":[1E2,-0],"a":1})", "1 100 -0"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(read_ab(text), expected) << text;
}

// Lines count from 1, and a wrong value is reported at the character after it: in `{"a":1.5}` the
// number ends at column 8 and the error names column 9. With nothing following, as for `"ab"`, the
// last column is named, and empty text gives column 0.
TEST(JsonReader, RefusesWithTheReasonAndThePosition) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"b":[]})", "missing field `a` at line 1 column 8"},
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 12"},
      {"[1]", "invalid length 1, expected struct AB with 2 elements at line 1 column 3"},
      {"[1,[],3]", "invalid length 3, expected struct AB with 2 elements at line 1 column 8"},
      {"{\n\"a\":-1}", "invalid value: integer `-1`, expected u64 at line 2 column 7"},
      {R"({"a":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 9"},
      {R"({"a":"x"})", "invalid type: string \"x\", expected u64 at line 1 column 9"},
      {R"({"a":1,"b":[true]})", "invalid type: boolean `true`, expected f64 at line 1 column 17"},
      {R"("ab")", "invalid type: string \"ab\", expected struct AB at line 1 column 4"},
      {R"({"a":1} x)", "trailing characters at line 1 column 9"},
      {R"({"a":1,"b":[1,]})", "trailing comma at line 1 column 15"},
      {R"({"a":1e999})", "number out of range at line 1 column 11"},
      {R"({"a":01})", "expected `,` or `}` at line 1 column 7"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"z":"\ud800"})", "unexpected end of hex escape at line 1 column 13"},
  };
  for (auto [text, expected] : cases) {
    try {
      read_ab(text);
      // Reached when the text is accepted; it records the failure without leaving the loop, so
      // later rows still run.
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ValueError) << text;
      EXPECT_EQ(e.message(), expected) << text;
    }
  }
}

TEST(JsonReader, SkipsDeepNestingWithoutRecursion) {
  // The million brackets belong to the unknown member "x", so they take the skipping path. Reading
  // "a" afterwards shows that skipping stopped at the matching bracket.
  std::string text =
      R"({"x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + R"(,"a":7})";
  EXPECT_EQ(read_ab(text), "7");
}

// The result is the deepest level reached, and the text need not be balanced: in "]]][[" the stray
// closers do not take the count below zero, so the answer is 2. An escaped quote keeps a string
// open, while an escaped backslash before a quote lets it close.
TEST(JsonNestingDepth, CountsArraysAndObjectsOutsideStrings) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"1", 0},
      {"[]", 1},
      {R"([[1],{"a":[2]}])", 3},
      {R"("[[[")", 0},
      {R"(["\"[[", 1])", 1},
      {R"({"a\\":[1]})", 2},
      {R"(["\\\"[["])", 1},
      {"[[[", 3},
      {"]]][[", 2},
      {R"(["[[)", 1},
  };
  for (auto [text, depth] : cases) EXPECT_EQ(json_nesting_depth(text), depth) << text;
  EXPECT_EQ(json_nesting_depth(std::string(1'000'000, '[')), 1'000'000u);
}

}  // namespace
}  // namespace quennic
