#include "readers/qplib.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reader_test_util.hpp"

namespace quennic::qplib {
namespace {

using testing::error_of;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A QGQ file with every section, one line per entry; a test changes single
// lines by their 1-based number (an empty line is skipped by the reader).
const std::vector<std::string> kBase = {
    "test",             // 1 name
    "QGQ",              // 2 problem type
    "minimize",         // 3
    "4 # variables",    // 4
    "2 # constraints",  // 5
    "3",                // 6 objective quadratic entries
    "1 1 2.0",          // 7
    "2 1 -1.0",         // 8
    "4 3 6.0",          // 9
    "0.5",              // 10 default linear coefficient
    "2",                // 11
    "2 -1",             // 12
    "4 3",              // 13
    "1.5",              // 14 constant
    "2",                // 15 constraint quadratic entries
    "1 1 2 4.0",        // 16
    "2 3 3 1.0",        // 17
    "3",                // 18 constraint linear entries
    "1 1 1.0",          // 19
    "1 3 2.0",          // 20
    "2 4 -1.0",         // 21
    "1e20 infinity",    // 22
    "-1e20",            // 23 default lower side
    "1",                // 24
    "2 0.5",            // 25
    "1e20",             // 26 default upper side
    "1",                // 27
    "1 10",             // 28
    "0",                // 29 default lower bound
    "1",                // 30
    "4 -5",             // 31
    "1",                // 32 default upper bound
    "1",                // 33
    "4 5",              // 34
    "0",                // 35 default variable type
    "2",                // 36
    "1 1",              // 37
    "4 1",              // 38
    "0.0",              // 39 x0
    "1",                // 40
    "2 0.25",           // 41
    "0",                // 42 y0
    "1",                // 43
    "1 3",              // 44
    "0",                // 45 z0
    "1",                // 46
    "3 -2",             // 47
    "1",                // 48 variable names
    "3 third",          // 49
    "1",                // 50 constraint names
    "2 second",         // 51
};

std::string text(std::vector<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}
// The base file with lines replaced: {line number, new text}.
std::string with(std::initializer_list<std::pair<std::size_t, std::string>> changes) {
  std::vector<std::string> lines = kBase;
  for (const auto& [number, line] : changes) lines.at(number - 1) = line;
  return text(lines);
}

TEST(QplibReader, ReadsEverySection) {
  QplibFile f = read_qplib_text(text(kBase));
  EXPECT_EQ(f.name, "test");
  EXPECT_EQ(f.problem_type.objective, 3);
  EXPECT_EQ(f.problem_type.variables, variables::kGeneral);
  EXPECT_EQ(f.problem_type.constraints, 5);
  EXPECT_EQ(f.sense, ObjSense::Minimize);
  EXPECT_EQ(f.num_vars, 4u);
  EXPECT_EQ(f.num_constrs, 2u);
  ASSERT_EQ(f.objective_quadratic.size(), 3u);
  EXPECT_EQ(f.objective_quadratic[1].first, 1u);
  EXPECT_EQ(f.objective_quadratic[1].second, 0u);
  EXPECT_EQ(f.objective_quadratic[1].value, -1.0);
  EXPECT_EQ(f.objective_linear_default, 0.5);
  ASSERT_EQ(f.objective_linear.size(), 2u);
  EXPECT_EQ(f.objective_linear[1].index, 3u);
  EXPECT_EQ(f.objective_constant, 1.5);
  ASSERT_EQ(f.constraint_quadratic.size(), 2u);
  EXPECT_EQ(f.constraint_quadratic[1].constraint, 1u);
  EXPECT_EQ(f.constraint_quadratic[1].term.first, 2u);
  ASSERT_EQ(f.constraint_linear.size(), 3u);
  EXPECT_EQ(f.constraint_linear[2].constraint, 1u);
  EXPECT_EQ(f.constraint_linear[2].term.index, 3u);
  EXPECT_EQ(f.infinity, 1e20);
  // Sides at the infinity are no sides.
  EXPECT_EQ(f.constraint_lower.indices, std::vector<std::uint64_t>{1});
  EXPECT_EQ(f.constraint_lower.values, std::vector<double>{0.5});
  EXPECT_EQ(f.constraint_upper.indices, std::vector<std::uint64_t>{0});
  EXPECT_EQ(f.constraint_upper.values, std::vector<double>{10});
  EXPECT_EQ(f.lower_bounds, (std::vector<double>{0, 0, 0, -5}));
  EXPECT_EQ(f.upper_bounds, (std::vector<double>{1, 1, 1, 5}));
  // The integer variable with bounds 0 and 1 is binary.
  EXPECT_EQ(f.var_types, (std::vector<VarType>{VarType::Binary, VarType::Continuous,
                                               VarType::Continuous, VarType::Integer}));
  ASSERT_EQ(f.x0.size(), 1u);
  EXPECT_EQ(f.x0[0].index, 1u);
  EXPECT_EQ(f.x0[0].value, 0.25);
  ASSERT_EQ(f.y0.size(), 1u);
  EXPECT_EQ(f.y0[0].index, 0u);
  ASSERT_EQ(f.z0.size(), 1u);
  EXPECT_EQ(f.z0[0].index, 2u);
  ASSERT_EQ(f.variable_names.size(), 1u);
  EXPECT_EQ(f.variable_names[0].index, 2u);
  EXPECT_EQ(f.variable_names[0].name, "third");
  ASSERT_EQ(f.constraint_names.size(), 1u);
  EXPECT_EQ(f.constraint_names[0].name, "second");
}

TEST(QplibReader, CommentsBlankLinesAndFieldSeparators) {
  // Comment and blank lines anywhere count for line numbers only; fields may
  // be separated by runs of white space, and a comment ends an entry line.
  std::vector<std::string> lines = kBase;
  lines.insert(lines.begin() + 6, "  % between a count and its entries");
  lines.insert(lines.begin(), "! a comment");
  lines.insert(lines.begin() + 1, "   ");
  lines.at(39) = "1  1 # two spaces";
  lines.at(40) = "\t4\t1";
  QplibFile f = read_qplib_text(text(lines));
  EXPECT_EQ(f.objective_quadratic.size(), 3u);
  EXPECT_EQ(f.var_types[0], VarType::Binary);
  EXPECT_EQ(f.var_types[3], VarType::Integer);
  lines.at(4) = "max";
  EXPECT_EQ(error_of([&] { read_qplib_text(text(lines)); }), "Invalid OBJSENSE: max (at line 5)");
}

TEST(QplibReader, RepeatedEntriesKeepTheLastValue) {
  QplibFile f = read_qplib_text(with({{13, "2 7"}}));
  ASSERT_EQ(f.objective_linear.size(), 1u);
  EXPECT_EQ(f.objective_linear[0].value, 7.0);
}

struct TypeCase {
  std::string type;
  ProblemType codes;
};

// A file of the problem type with two variables and one constraint, holding
// exactly the sections the type has; the last one read is a name section.
std::string file_of_type(const std::string& type) {
  auto letter = [&](std::size_t k) { return static_cast<char>(std::toupper(type[k])); };
  const bool quadratic_objective = letter(0) != 'L';
  const char v = letter(1);
  const bool rows = std::string("LDCQ").find(letter(2)) != std::string::npos;
  const bool quadratic_rows = std::string("DCQ").find(letter(2)) != std::string::npos;
  std::vector<std::string> l = {"t", type, "maximize", "2"};
  if (rows) l.push_back("1");
  if (quadratic_objective) l.insert(l.end(), {"1", "2 1 3"});
  l.insert(l.end(), {"0", "0", "0"});
  if (quadratic_rows) l.insert(l.end(), {"1", "1 1 2 1"});
  if (rows) l.insert(l.end(), {"1", "1 2 1"});
  l.push_back("1e30");
  if (rows) l.insert(l.end(), {"-1e30", "0", "4", "0"});
  if (v != 'B') l.insert(l.end(), {"0", "0", "3", "0"});
  if (v == 'M' || v == 'G') l.insert(l.end(), {"0", "1", "1 1"});
  l.insert(l.end(), {"0", "0"});
  if (rows) l.insert(l.end(), {"0", "0"});
  l.insert(l.end(), {"0", "0", "1", "2 y"});
  if (rows) l.insert(l.end(), {"1", "1 c"});
  return text(l);
}

TEST(QplibReader, ProblemTypeLetters) {
  const TypeCase cases[] = {
      {"qbn", {3, 1, 0}}, {"QBNX", {3, 1, 0}}, {"LCL", {0, 0, 2}},
      {"DMB", {1, 2, 1}}, {"CIC", {2, 3, 4}},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.type);
    ProblemType t = read_qplib_text(file_of_type(c.type)).problem_type;
    EXPECT_EQ(t.objective, c.codes.objective);
    EXPECT_EQ(t.variables, c.codes.variables);
    EXPECT_EQ(t.constraints, c.codes.constraints);
  }
  for (const char* bad : {"QB", "QXN", "QBZ", "ZBN", "Q\xC3\xA9N"}) {
    EXPECT_EQ(error_of([&] { read_qplib_text(std::string("x\n") + bad + "\n"); }),
              std::string("Invalid problem type: ") + bad + " (at line 2)");
  }
}

TEST(QplibReader, EachProblemTypeReadsItsSections) {
  for (const char* type : {"LCN", "LCB", "QBN", "QBL", "QCB", "QCL", "LIL", "DMD", "CGC", "QGQ"}) {
    SCOPED_TRACE(type);
    QplibFile f = read_qplib_text(file_of_type(type));
    const ProblemType t = f.problem_type;
    EXPECT_EQ(f.sense, ObjSense::Maximize);
    EXPECT_EQ(f.num_constrs, t.has_constraints() ? 1u : 0u);
    EXPECT_EQ(f.objective_quadratic.size(), t.quadratic_objective() ? 1u : 0u);
    EXPECT_EQ(f.constraint_quadratic.size(), t.quadratic_constraints() ? 1u : 0u);
    EXPECT_EQ(f.constraint_linear.size(), t.has_constraints() ? 1u : 0u);
    EXPECT_EQ(f.constraint_upper.values,
              t.has_constraints() ? std::vector<double>{4} : std::vector<double>{});
    EXPECT_TRUE(f.constraint_lower.values.empty());
    ASSERT_EQ(f.variable_names.size(), 1u);
    EXPECT_EQ(f.variable_names[0].name, "y");
    EXPECT_EQ(f.constraint_names.size(), t.has_constraints() ? 1u : 0u);
    const VarType kinds[] = {VarType::Continuous, VarType::Binary, VarType::Continuous,
                             VarType::Integer, VarType::Continuous};
    EXPECT_EQ(f.var_types[1], kinds[t.variables]);
    if (t.variables == variables::kMixed || t.variables == variables::kGeneral) {
      EXPECT_EQ(f.var_types[0], VarType::Integer);
    }
    if (t.variables == variables::kBinary) {
      EXPECT_EQ(f.upper_bounds, (std::vector<double>{1, 1}));
    } else {
      EXPECT_EQ(f.upper_bounds, (std::vector<double>{3, 3}));
    }
  }
}

struct ErrorCase {
  std::initializer_list<std::pair<std::size_t, std::string>> changes;
  std::string message;
};

TEST(QplibReader, ErrorsCarryTheLineNumber) {
  const std::string format = " did not match expected formatting";
  const ErrorCase cases[] = {
      {{{2, "QB"}}, "Invalid problem type: QB (at line 2)"},
      {{{3, "max"}}, "Invalid OBJSENSE: max (at line 3)"},
      {{{4, "four"}}, "invalid digit found in string (at line 4)"},
      {{{4, "-4"}}, "invalid digit found in string (at line 4)"},
      {{{5, "99999999999999999999"}}, "number too large to fit in target type (at line 5)"},
      {{{6, "-1"}}, "invalid digit found in string (at line 6)"},
      {{{7, "1 1"}}, "Line 7" + format},
      {{{7, "1 1 # 2.0"}}, "Line 7" + format},
      {{{7, "1 1 x"}}, "invalid float literal (at line 7)"},
      {{{10, "1,5"}}, "invalid float literal (at line 10)"},
      {{{24, "1.5"}}, "invalid digit found in string (at line 24)"},
      {{{24, "2147483648"}}, "number too large to fit in target type (at line 24)"},
      {{{35, "x"}}, "Invalid variable type: x (at line 35)"},
      {{{37, "1 3"}}, "Invalid variable type: 3 (at line 37)"},
      // 1-based indices: 0 and indices beyond the declared sizes, in every
      // section.
      {{{7, "0 1 2.0"}}, "Line 7" + format},
      {{{8, "2 5 -1.0"}}, "Line 8" + format},
      {{{12, "0 -1"}}, "Line 12" + format},
      {{{13, "5 3"}}, "Line 13" + format},
      {{{16, "3 1 2 4.0"}}, "Line 16" + format},
      {{{17, "2 3 5 1.0"}}, "Line 17" + format},
      {{{19, "0 1 1.0"}}, "Line 19" + format},
      {{{20, "1 5 2.0"}}, "Line 20" + format},
      {{{25, "3 0.5"}}, "Line 25" + format},
      {{{31, "0 -5"}}, "Line 31" + format},
      {{{38, "5 1"}}, "Line 38" + format},
      {{{41, "5 0.25"}}, "Line 41" + format},
      {{{44, "3 3"}}, "Line 44" + format},
      {{{47, "0 -2"}}, "Line 47" + format},
      {{{49, "5 third"}}, "Line 49" + format},
      {{{51, "0 second"}}, "Line 51" + format},
      {{{20, "1 3 \xFF"}}, "line 20 is not valid UTF-8"},
      // Numbers no model can hold: NaN anywhere, and an infinite coefficient
      // or objective constant (infinite bounds and sides keep their meaning).
      {{{7, "1 1 nan"}}, "NaN is not a valid value: nan (at line 7)"},
      {{{10, "NAN"}}, "NaN is not a valid value: NAN (at line 10)"},
      {{{17, "2 3 3 -nan"}}, "NaN is not a valid value: -nan (at line 17)"},
      {{{21, "2 4 NaN"}}, "NaN is not a valid value: NaN (at line 21)"},
      {{{22, "nan"}}, "NaN is not a valid value: nan (at line 22)"},
      // An infinity that is not positive: with 0, every side at 0 would be
      // dropped; with -1, no value would be infinite.
      {{{22, "0"}}, "the infinity must be positive: 0 (at line 22)"},
      {{{22, "-0.0 infinity"}}, "the infinity must be positive: -0.0 (at line 22)"},
      {{{22, "-1"}}, "the infinity must be positive: -1 (at line 22)"},
      {{{22, "-inf"}}, "the infinity must be positive: -inf (at line 22)"},
      {{{25, "2 nan"}}, "NaN is not a valid value: nan (at line 25)"},
      {{{34, "4 nan"}}, "NaN is not a valid value: nan (at line 34)"},
      {{{41, "2 nan"}}, "NaN is not a valid value: nan (at line 41)"},
      {{{9, "4 3 1e400"}}, "a coefficient must be finite: 1e400 (at line 9)"},
      {{{10, "-inf"}}, "a coefficient must be finite: -inf (at line 10)"},
      {{{13, "4 infinity"}}, "a coefficient must be finite: infinity (at line 13)"},
      {{{14, "1e999"}}, "a coefficient must be finite: 1e999 (at line 14)"},
      {{{16, "1 1 2 -1e400"}}, "a coefficient must be finite: -1e400 (at line 16)"},
      {{{19, "1 1 inf"}}, "a coefficient must be finite: inf (at line 19)"},
      // Text of the file is quoted up to 64 bytes.
      {{{2, "Q" + std::string(70, 'X')}},
       "Invalid problem type: Q" + std::string(63, 'X') + "... (at line 2)"},
  };
  for (const ErrorCase& c : cases) {
    std::string input = with(c.changes);
    SCOPED_TRACE(input.substr(0, 60));
    EXPECT_EQ(error_of([&] { read_qplib_text(input); }), c.message);
  }
  // A file that ends early: the number of its lines.
  std::vector<std::string> cut(kBase.begin(), kBase.begin() + 30);
  cut.push_back("");
  EXPECT_EQ(error_of([&] { read_qplib_text(text(cut)); }), "Unexpected end of file at line 31");
}

TEST(QplibReader, RefusesDeclaredSizesTheFileCannotHold) {
  const std::string small = "x\nLCN\nminimize\n1000000000000\n";
  EXPECT_EQ(error_of([&] { read_qplib_text(small); }),
            "the declared number of variables (1000000000000) is more than a file of " +
                std::to_string(small.size()) + " bytes can hold (at line 4)");
  std::string file = with({{5, "1000000000"}});
  EXPECT_EQ(error_of([&] { read_qplib_text(file); }),
            "the declared number of constraints (1000000000) is more than a file of " +
                std::to_string(file.size()) + " bytes can hold (at line 5)");
  // Entry counts are not allocated for: a huge count ends with the file.
  EXPECT_EQ(error_of([&] {
              read_qplib_text(with({{6, "1000000000000000"}}));
            }),
            "Line 10 did not match expected formatting");
}

TEST(QplibReader, NegativeCountsOfDenseListsReadNoEntries) {
  QplibFile f = read_qplib_text(with({{24, "-1"}, {25, ""}, {30, "0"}, {31, ""}}));
  EXPECT_TRUE(f.constraint_lower.values.empty());
  EXPECT_EQ(f.lower_bounds[3], 0.0);
}

TEST(QplibReader, InfinityThresholdKeepsEachValueItsSign) {
  QplibFile f = read_qplib_text(with({
      {25, "2 -1e25"},  // a lower side below -t: no side
      {28, "1 2e20"},   // an upper side above +t: no side
      {29, "-1e20"},    // lower bounds at -t
      {31, "4 -1e21"},  // a lower bound below -t
      {32, "2e20"},     // upper bounds above +t
      {34, "4 1e20"},   // an upper bound at +t
  }));
  EXPECT_TRUE(f.constraint_lower.values.empty());
  EXPECT_TRUE(f.constraint_upper.values.empty());
  EXPECT_EQ(f.lower_bounds, (std::vector<double>{-kInf, -kInf, -kInf, -kInf}));
  EXPECT_EQ(f.upper_bounds, (std::vector<double>{kInf, kInf, kInf, kInf}));
  // Infinite bounds and sides as written, and an infinite starting point.
  QplibFile h =
      read_qplib_text(with({{28, "1 inf"}, {31, "4 -inf"}, {34, "4 1e400"}, {41, "2 inf"}}));
  EXPECT_TRUE(h.constraint_upper.values.empty());
  EXPECT_EQ(h.lower_bounds[3], -kInf);
  EXPECT_EQ(h.upper_bounds[3], kInf);
  EXPECT_EQ(h.x0[0].value, kInf);
  // With +inf as the file's infinity, every finite value is kept as it is.
  QplibFile g = read_qplib_text(with({{22, "inf"}, {29, "-1e300"}, {32, "1e300"}}));
  EXPECT_EQ(g.constraint_lower.indices, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(g.constraint_lower.values, (std::vector<double>{-1e20, 0.5}));
  EXPECT_EQ(g.constraint_upper.indices, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(g.constraint_upper.values, (std::vector<double>{10, 1e20}));
  EXPECT_EQ(g.lower_bounds, (std::vector<double>{-1e300, -1e300, -1e300, -5}));
  EXPECT_EQ(g.upper_bounds, (std::vector<double>{1e300, 1e300, 1e300, 5}));
  // ... and an infinite side bounds nothing.
  EXPECT_TRUE(read_qplib_text(with({{22, "inf"}, {23, "-inf"}, {25, "2 -inf"}}))
                  .constraint_lower.values.empty());
}

TEST(QplibReader, RefusesSidesAndBoundsThatNoPointMeets) {
  // A lower side or bound at or above +t, or an upper one at or below -t, at
  // the line that gives it: an entry's, or the default's where no entry
  // replaces it.
  const ErrorCase cases[] = {
      {{{25, "2 1e20"}}, "constraint 2 cannot have the lower side inf: 1e20 (at line 25)"},
      {{{25, "2 1e21"}}, "constraint 2 cannot have the lower side inf: 1e21 (at line 25)"},
      {{{25, "2 inf"}}, "constraint 2 cannot have the lower side inf: inf (at line 25)"},
      {{{23, "1e20"}}, "constraint 1 cannot have the lower side inf: 1e20 (at line 23)"},
      {{{23, "1e20"}, {25, "1 0.5"}},
       "constraint 2 cannot have the lower side inf: 1e20 (at line 23)"},
      {{{28, "1 -1e20"}}, "constraint 1 cannot have the upper side -inf: -1e20 (at line 28)"},
      {{{26, "-Infinity"}}, "constraint 2 cannot have the upper side -inf: -Infinity (at line 26)"},
      {{{31, "4 1e20"}}, "variable 4 cannot have the lower bound inf: 1e20 (at line 31)"},
      {{{29, "5e20"}}, "variable 1 cannot have the lower bound inf: 5e20 (at line 29)"},
      {{{34, "4 -1e400"}}, "variable 4 cannot have the upper bound -inf: -1e400 (at line 34)"},
      {{{32, "-1e20"}}, "variable 1 cannot have the upper bound -inf: -1e20 (at line 32)"},
  };
  for (const ErrorCase& c : cases) {
    std::string input = with(c.changes);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(error_of([&] { read_qplib_text(input); }), c.message);
  }
  // A default that every entry replaces is never used.
  QplibFile f = read_qplib_text(with({{23, "1e20"}, {24, "2"}, {25, "1 0.5\n2 0.25"}}));
  EXPECT_EQ(f.constraint_lower.values, (std::vector<double>{0.5, 0.25}));
  // Sides that bound nothing stay free.
  QplibFile g = read_qplib_text(with({{23, "-inf"}, {25, "2 -1e21"}, {28, "1 1e21"}}));
  EXPECT_TRUE(g.constraint_lower.values.empty());
  EXPECT_TRUE(g.constraint_upper.values.empty());
}

TEST(QplibReader, SidesOfAConstraintWithoutTermsMustAdmit0) {
  // Constraint 2 without its quadratic (line 17) and linear (line 21)
  // entries is the constant 0: the sides in force must admit 0, else they
  // are refused at the line that gives them (an entry's or the default's).
  const std::vector<std::pair<std::size_t, std::string>> termless = {
      {15, "1"}, {17, ""}, {18, "2"}, {21, ""}};
  struct Case {
    std::vector<std::pair<std::size_t, std::string>> changes;
    std::string message;  // "" where the file is read
  };
  const std::string lower = "constraint 2 has no terms, so 0 must meet its lower side: ";
  const std::string upper = "constraint 2 has no terms, so 0 must meet its upper side: ";
  const Case cases[] = {
      {{}, lower + "0.5 (at line 25)"},
      {{{25, "2 0"}}, ""},
      {{{25, "2 -3"}, {26, "-1"}}, upper + "-1 (at line 26)"},
      {{{25, "2 -3"}, {28, "2 -1e-300"}}, upper + "-1e-300 (at line 28)"},
      {{{25, "2 -1e20"}}, ""},
      // A default that constraint 2 keeps, or that an entry replaces.
      {{{23, "1"}, {25, "1 -5"}}, lower + "1 (at line 23)"},
      {{{23, "1"}, {25, "2 0"}}, ""},
      // Only the value in force is judged: the last entry.
      {{{24, "2"}, {25, "2 5\n2 0"}}, ""},
      {{{24, "2"}, {25, "2 0\n2 5"}}, lower + "5 (at line 26)"},
      // A side that no point meets is refused as such.
      {{{25, "2 1e20"}}, "constraint 2 cannot have the lower side inf: 1e20 (at line 25)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = kBase;
    for (const auto& [number, line] : termless) lines.at(number - 1) = line;
    for (const auto& [number, line] : c.changes) lines.at(number - 1) = line;
    const std::string input = text(lines);
    SCOPED_TRACE(input);
    EXPECT_EQ(error_of([&] { read_qplib_text(input); }), c.message);
  }
  // A quadratic or a linear term alone is a term: the side 0.5 stands.
  for (const auto& one_term : {with({{18, "2"}, {21, ""}}), with({{15, "1"}, {17, ""}})}) {
    EXPECT_EQ(read_qplib_text(one_term).constraint_lower.values, std::vector<double>{0.5});
  }
  // A file whose constraints all lack terms reads when 0 meets them.
  // Its lower sides: the default (line 11), and 0 for constraint 2.
  auto all_termless = [](const std::string& lower) {
    return "x\nLCL\nminimize\n1\n2\n0\n0\n0\n0\n1e20\n" + lower +
           "\n1\n2 0\n1e20\n1\n1 0\n0\n0\n1\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";
  };
  QplibFile f = read_qplib_text(all_termless("-1"));
  EXPECT_EQ(f.constraint_lower.values, (std::vector<double>{-1, 0}));
  EXPECT_EQ(f.constraint_upper.values, std::vector<double>{0});
  EXPECT_EQ(error_of([&] { read_qplib_text(all_termless("0.25")); }),
            "constraint 1 has no terms, so 0 must meet its lower side: 0.25 (at line 11)");
}

struct KindCase {
  const char* type;  // variable 4's type in the file
  const char* lower;
  const char* upper;
  VarType kind;
  double low;
  double high;
};

TEST(QplibReader, KindsFollowTheBounds) {
  const KindCase cases[] = {
      {"1", "0", "1", VarType::Binary, 0, 1},
      {"1", "-0.0", "1", VarType::Binary, 0, 1},
      {"1", "0", "2", VarType::Integer, 0, 2},
      {"1", "-1", "1", VarType::Integer, -1, 1},
      // Fixed integers keep their bounds.
      {"1", "1", "1", VarType::Integer, 1, 1},
      {"1", "0", "0", VarType::Integer, 0, 0},
      // A binary keeps the bounds that narrow it.
      {"2", "0", "1", VarType::Binary, 0, 1},
      {"2", "-3", "1e30", VarType::Binary, -3, kInf},
      {"2", "0", "0", VarType::Integer, 0, 0},
      {"2", "1", "5", VarType::Integer, 1, 1},
      {"0", "0", "1", VarType::Continuous, 0, 1},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.lower + " " + c.upper);
    QplibFile f = read_qplib_text(with({{22, "1e30"},
                                        {31, std::string("4 ") + c.lower},
                                        {34, std::string("4 ") + c.upper},
                                        {38, std::string("4 ") + c.type}}));
    EXPECT_EQ(f.var_types[3], c.kind);
    EXPECT_EQ(f.lower_bounds[3], c.low);
    EXPECT_EQ(f.upper_bounds[3], c.high);
  }
}

TEST(QplibReader, ReadsTheRealFiles) {
  const auto dir = testing::testdata() / "qplib";
  QplibFile allinit = read_qplib_file((dir / "ALLINIT.qplib").string());
  EXPECT_EQ(allinit.num_vars, 5u);
  EXPECT_EQ(allinit.num_constrs, 2u);
  EXPECT_EQ(allinit.var_types[3], VarType::Integer);
  EXPECT_EQ(allinit.var_types[4], VarType::Binary);
  EXPECT_EQ(allinit.constraint_lower.values, (std::vector<double>{1, 1}));
  EXPECT_TRUE(allinit.constraint_upper.values.empty());
  // Without constraints the file ends after the variable names.
  QplibFile band = read_qplib_file((dir / "BQPBAND.qplib").string());
  EXPECT_EQ(band.num_constrs, 0u);
  EXPECT_EQ(band.objective_quadratic.size(), 9u);
  QplibFile qkp = read_qplib_file((dir / "QPLIB_0067.qplib").string());
  EXPECT_EQ(qkp.var_types, std::vector<VarType>(80, VarType::Binary));
  EXPECT_EQ(qkp.objective_quadratic.size(), 2844u);
  EXPECT_EQ(qkp.infinity, kInf);
  EXPECT_TRUE(qkp.constraint_lower.values.empty());
  EXPECT_EQ(qkp.constraint_upper.values, std::vector<double>{1555});
  for (const char* name : {"LPBAND.qplib", "QPBAND.qplib"}) {
    QplibFile f = read_qplib_file((dir / name).string());
    EXPECT_EQ(f.num_vars, 5u);
    EXPECT_EQ(f.constraint_linear.size(), 4u);
  }
}

}  // namespace
}  // namespace quennic::qplib
