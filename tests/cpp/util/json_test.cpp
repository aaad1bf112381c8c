#include "util/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace quennic {
namespace {

struct JsonCase {
  const char* name;
  std::function<void(JsonWriter&)> write;
  std::string expected;
};

TEST(JsonWriter, Values) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const JsonCase cases[] = {
      {"integral float", [](JsonWriter& w) { w.number(3.0); }, "3"},
      {"negative zero", [](JsonWriter& w) { w.number(-0.0); }, "0"},
      {"large integral float", [](JsonWriter& w) { w.number(1e20); }, "100000000000000000000"},
      {"fraction", [](JsonWriter& w) { w.number(0.1); }, "0.1"},
      {"tiny", [](JsonWriter& w) { w.number(1e-300); }, "1e-300"},
      {"nan", [](JsonWriter& w) { w.number(std::nan("")); }, "null"},
      {"infinity", [](JsonWriter& w) { w.number(-kInf); }, "null"},
      {"integers",
       [](JsonWriter& w) {
         w.begin_array().integer(std::int64_t{-1}).integer(UINT64_MAX).end_array();
       },
       "[-1,18446744073709551615]"},
      {"escapes", [](JsonWriter& w) { w.string("a\"b\\c\n\r\t\x01\x1f\x7f\xc3\xa9"); },
       "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\""},
      {"empty containers",
       [](JsonWriter& w) { w.begin_array().begin_object().end_object().end_array(); }, "[{}]"},
      {"object",
       [](JsonWriter& w) {
         w.begin_object().key("i").number(1).key("j").raw("[1,2]").key("k").boolean(false);
         w.key("n").null().key("s").begin_array().string("x").end_array().end_object();
       },
       R"({"i":1,"j":[1,2],"k":false,"n":null,"s":["x"]})"},
      {"nested arrays",
       [](JsonWriter& w) {
         w.begin_array();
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

}  // namespace
}  // namespace quennic
