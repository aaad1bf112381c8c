// The float text of every text form, and the random UUIDs of sample sets.
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "util/uuid.hpp"

namespace quennic {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// No exponent appears at either extreme: 5e-324 is written with 323 zeros before its 5. The
// shortest digits that identify the double are padded with zeros, so 1e23 is a 1 and 23 zeros, not
// the double's exact value.
TEST(FloatText, ShortestDigitsPositionally) {
  const std::pair<double, std::string> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {2.5e6, "2500000"},
      {1e-7, "0.0000001"},
      {1e21, "1" + std::string(21, '0')},
      {1e23, "1" + std::string(23, '0')},
      {1e300, "1" + std::string(300, '0')},
      {-1.5e300, "-15" + std::string(299, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
      {kNaN, "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(float_text(value), expected) << expected;
}

TEST(Uuid, Version4Text) {
  std::string a = new_uuid_v4(), b = new_uuid_v4();
  // Stops the test on a wrong length, before the fixed positions below are indexed.
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[8], '-');
  EXPECT_EQ(a[14], '4');
  // The variant's two leading bits are 10, which leaves 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

}  // namespace
}  // namespace quennic
