#include "readers/mps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "reader_test_util.hpp"
#include "readers/text.hpp"

namespace quennic::mps {
namespace {

using testing::error_of;
using testing::gzip;

constexpr double kInf = std::numeric_limits<double>::infinity();

Mps read(const std::string& text) {
  readers::MemorySource source(text);
  return read_mps_text(source);
}

const Column& column(const Mps& mps, const std::string& name) {
  for (const Column& c : mps.columns) {
    if (c.name == name) return c;
  }
  throw std::runtime_error("no column " + name);
}
const Row& row(const Mps& mps, const std::string& name) {
  for (const Row& r : mps.rows) {
    if (r.full_name() == name) return r;
  }
  throw std::runtime_error("no row " + name);
}
std::vector<std::string> names(const Mps& mps, ColumnKind kind) {
  std::vector<std::string> out;
  for (std::uint32_t id : mps.kinds[static_cast<std::size_t>(kind)]) {
    out.push_back(mps.columns[id].name);
  }
  return out;
}
// (column name, value) of a row's coefficients.
std::vector<std::pair<std::string, double>> coefficients(const Mps& mps, std::size_t r) {
  std::vector<std::pair<std::string, double>> out;
  for (const Coefficient& c : mps.row_coefficients(r)) {
    out.emplace_back(mps.columns[c.column].name, c.value);
  }
  return out;
}

const char* const kSmall =
    "* a comment\n"
    "NAME          small model  \n"
    "ROWS\n"
    " N  obj\n"
    " E  r1\n"
    " L  r2\n"
    " G  r3\n"
    " N  free\n"
    "COLUMNS\n"
    "    x  obj  1.5  r1  2\n"
    "    x  r2  -1\n"
    "    MARKER  'MARKER'  'INTORG'\n"
    "    y  r1  3  free  7\n"
    "    y  obj  -4\n"
    "    MARKER  'MARKER'  'INTEND'\n"
    "    z  r3  1.\n"
    "RHS\n"
    "    RHS  r1  4  obj  -2.5\n"
    "    RHS  r3  -.5\n"
    "BOUNDS\n"
    " UP BND  y  10\n"
    " LO BND  z  -1\n"
    "ENDATA\n";

TEST(MpsReader, ReadsEverySectionOfASmallModel) {
  Mps mps = read(kSmall);
  EXPECT_EQ(mps.name, "small model");
  EXPECT_EQ(mps.sense, ObjSense::Min);
  EXPECT_EQ(mps.objective_name, "obj");
  ASSERT_EQ(mps.rows.size(), 5u);
  EXPECT_TRUE(row(mps, "r1").equal);
  EXPECT_TRUE(row(mps, "r2").less);
  EXPECT_TRUE(row(mps, "r3").greater);
  const Row& free_row = row(mps, "free");
  EXPECT_FALSE(free_row.equal || free_row.less || free_row.greater);
  EXPECT_EQ(coefficients(mps, 1),
            (std::vector<std::pair<std::string, double>>{{"x", 2}, {"y", 3}}));
  EXPECT_EQ(coefficients(mps, 4), (std::vector<std::pair<std::string, double>>{{"y", 7}}));
  EXPECT_TRUE(coefficients(mps, 0).empty());
  EXPECT_EQ(column(mps, "x").objective, 1.5);
  EXPECT_EQ(column(mps, "y").objective, -4.0);
  EXPECT_EQ(column(mps, "z").objective, std::nullopt);
  EXPECT_EQ(names(mps, ColumnKind::Real), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(names(mps, ColumnKind::Integer), (std::vector<std::string>{"y"}));
  EXPECT_EQ(row(mps, "r1").rhs, 4.0);
  EXPECT_EQ(row(mps, "r3").rhs, -0.5);
  EXPECT_EQ(row(mps, "r2").rhs, std::nullopt);
  // The objective row's RHS is minus the objective's constant.
  EXPECT_EQ(mps.objective_constant, 2.5);
  EXPECT_EQ(column(mps, "y").upper, 10.0);
  EXPECT_EQ(column(mps, "z").lower, -1.0);
  // The same bytes gzip-compressed read alike.
  Mps packed = read_mps_bytes(gzip(kSmall));
  EXPECT_EQ(packed.rows.size(), mps.rows.size());
  EXPECT_EQ(packed.coefficients.size(), mps.coefficients.size());
  EXPECT_EQ(packed.objective_constant, 2.5);
}

// A column x, continuous or inside integer markers, with some bound lines.
Mps with_bounds(bool integer, const std::string& bounds) {
  std::string text = "ROWS\n N obj\n E r\nCOLUMNS\n";
  if (integer) text += " M 'MARKER' 'INTORG'\n";
  text += " x r 1\n";
  if (integer) text += " M 'MARKER' 'INTEND'\n";
  return read(text + "BOUNDS\n" + bounds);
}

struct BoundCase {
  const char* name;
  bool integer;
  const char* bounds;
  ColumnKind kind;
  std::optional<double> lower;
  std::optional<double> upper;
};

TEST(MpsReader, BoundTypesAndTheKindsTheyLeave) {
  const BoundCase cases[] = {
      {"LO", false, " LO B x -2\n", ColumnKind::Real, -2.0, std::nullopt},
      {"UP", false, " UP B x 4\n", ColumnKind::Real, std::nullopt, 4.0},
      {"FX", false, " FX B x 3\n", ColumnKind::Real, 3.0, 3.0},
      {"MI", false, " MI B x\n", ColumnKind::Real, -kInf, std::nullopt},
      {"MI keeps UP", false, " MI B x\n UP B x 5\n", ColumnKind::Real, -kInf, 5.0},
      {"PL", false, " PL B x\n", ColumnKind::Real, std::nullopt, std::nullopt},
      {"FR", false, " FR B x\n", ColumnKind::Real, -kInf, std::nullopt},
      {"later bound wins", false, " UP B x 4\n UP B x 6\n", ColumnKind::Real, std::nullopt, 6.0},
      {"continuous UP 1", false, " UP B x 1\n", ColumnKind::Real, std::nullopt, 1.0},
      {"integer UP 1", true, " UP B x 1\n", ColumnKind::Binary, std::nullopt, 1.0},
      {"integer LO 0 UP 1", true, " LO B x 0\n UP B x 1\n", ColumnKind::Binary, 0.0, 1.0},
      {"integer LO -1 UP 1", true, " LO B x -1\n UP B x 1\n", ColumnKind::Integer, -1.0, 1.0},
      {"integer UP 2", true, " UP B x 2\n", ColumnKind::Integer, std::nullopt, 2.0},
      {"BV", false, " BV B x\n", ColumnKind::Binary, std::nullopt, std::nullopt},
      {"BV in markers", true, " BV B x\n", ColumnKind::Binary, std::nullopt, std::nullopt},
      {"UI", false, " UI B x 7\n", ColumnKind::Integer, std::nullopt, 7.0},
      {"LI", false, " LI B x 2\n", ColumnKind::Integer, 2.0, std::nullopt},
      {"UI 1 makes a binary", false, " UI B x 1\n", ColumnKind::Binary, std::nullopt, 1.0},
      // A binary column keeps the bounds of a binary when UI or LI makes it
      // an integer column, and never is both.
      {"BV then UI", false, " BV B x\n UI B x 5\n", ColumnKind::Integer, 0.0, 5.0},
      {"BV then LI 0", false, " BV B x\n LI B x 0\n", ColumnKind::Binary, 0.0, 1.0},
      {"BV then LI 1", false, " BV B x\n LI B x 1\n", ColumnKind::Integer, 1.0, 1.0},
      // Bounds that fix a binary keep it fixed: an integer column with them.
      {"BV then FX 0", false, " BV B x\n FX B x 0\n", ColumnKind::Integer, 0.0, 0.0},
      {"BV then FX 1", false, " BV B x\n FX B x 1\n", ColumnKind::Integer, 1.0, 1.0},
      {"BV then UP 5", false, " BV B x\n UP B x 5\n", ColumnKind::Binary, std::nullopt, 5.0},
      {"BV with LO -3", false, " LO B x -3\n BV B x\n", ColumnKind::Binary, -3.0, std::nullopt},
      // Fixed integer columns stay integer with their bounds.
      {"integer FX 1", true, " FX B x 1\n", ColumnKind::Integer, 1.0, 1.0},
      {"integer FX 0", true, " FX B x 0\n", ColumnKind::Integer, 0.0, 0.0},
      // An integer column that no BOUNDS line names is bounded by 0 and 1: a
      // binary. A line of any type that names it keeps the defaults.
      {"integer, no bound", true, "", ColumnKind::Binary, 0.0, 1.0},
      {"integer, another column's bound", true, " UP B y 5\n", ColumnKind::Binary, 0.0, 1.0},
      {"integer PL", true, " PL B x\n", ColumnKind::Integer, std::nullopt, std::nullopt},
      {"integer LO 0", true, " LO B x 0\n", ColumnKind::Integer, 0.0, std::nullopt},
      {"integer LO 2", true, " LO B x 2\n", ColumnKind::Integer, 2.0, std::nullopt},
      {"integer MI", true, " MI B x\n", ColumnKind::Integer, -kInf, std::nullopt},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mps mps = with_bounds(c.integer, c.bounds);
    const Column& x = column(mps, "x");
    EXPECT_EQ(x.kind, c.kind);
    EXPECT_EQ(x.lower, c.lower);
    EXPECT_EQ(x.upper, c.upper);
    // Exactly one kind list holds the column.
    std::size_t lists = 0;
    for (const auto& list : mps.kinds) lists += std::count(list.begin(), list.end(), 0u);
    EXPECT_EQ(lists, 1u);
  }
}

TEST(MpsReader, KindPositionsFollowTheSwapRemovals) {
  // a, b, c, d are integer; BV moves b out, d takes its place.
  Mps mps = read(
      "ROWS\n N o\nCOLUMNS\n M 'MARKER' 'INTORG'\n a o 1\n b o 1\n c o 1\n d o 1\n"
      " M 'MARKER' 'INTEND'\n e o 1\nBOUNDS\n PL B a\n PL B c\n PL B d\n BV B b\n UP B e 9\n");
  EXPECT_EQ(names(mps, ColumnKind::Integer), (std::vector<std::string>{"a", "d", "c"}));
  EXPECT_EQ(names(mps, ColumnKind::Binary), (std::vector<std::string>{"b"}));
  EXPECT_EQ(column(mps, "d").position, 1u);
  // A column listed both inside and outside the markers has one kind: the
  // one where COLUMNS first names it.
  Mps twice = read(
      "ROWS\n N o\n E r\nCOLUMNS\n M 'MARKER' 'INTORG'\n x r 1\n M 'MARKER' 'INTEND'\n"
      " y r 1\n x o 2\nBOUNDS\n UP B x 5\n");
  EXPECT_EQ(names(twice, ColumnKind::Integer), (std::vector<std::string>{"x"}));
  EXPECT_EQ(names(twice, ColumnKind::Real), (std::vector<std::string>{"y"}));
}

TEST(MpsReader, RepeatedCoefficientsReplaceTheEarlierOne) {
  Mps mps = read("ROWS\n N o\n E r\n E s\nCOLUMNS\n x r 1 s 2\n x r 3\n y r 4\n x s 5\n y r 6\n");
  EXPECT_EQ(coefficients(mps, 1),
            (std::vector<std::pair<std::string, double>>{{"x", 3}, {"y", 6}}));
  EXPECT_EQ(coefficients(mps, 2), (std::vector<std::pair<std::string, double>>{{"x", 5}}));
}

struct RangeCase {
  const char* type;
  double rhs;
  double range;
  // The row's kinds after the split, then the range row's kinds and RHS.
  bool row_less, row_greater;
  bool range_less, range_greater;
  std::optional<double> range_rhs;
};

TEST(MpsReader, RangesSplitEachRowSense) {
  const RangeCase cases[] = {
      {"E", 5, 2, false, true, true, false, 7.0},
      {"E", 5, -2, true, false, false, true, 3.0},
      {"G", 5, 2, false, true, true, false, 7.0},
      {"G", 5, -2, false, true, true, false, 7.0},
      {"L", 5, 2, true, false, false, true, 3.0},
      {"L", 5, -2, true, false, false, true, 3.0},
      {"N", 5, 2, false, false, false, false, std::nullopt},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.range));
    Mps mps = read(std::string("ROWS\n N o\n ") + c.type + " r\nCOLUMNS\n x r 2 o 1\nRHS\n R r " +
                   std::to_string(c.rhs) + "\nRANGES\n RNG r " + std::to_string(c.range) + "\n");
    ASSERT_EQ(mps.rows.size(), 3u);
    const Row& base = mps.rows[1];
    const Row& range = mps.rows[2];
    EXPECT_EQ(range.full_name(), "r_");
    EXPECT_FALSE(base.equal);
    EXPECT_EQ(base.less, c.row_less);
    EXPECT_EQ(base.greater, c.row_greater);
    EXPECT_EQ(base.rhs, c.rhs);
    EXPECT_EQ(range.less, c.range_less);
    EXPECT_EQ(range.greater, c.range_greater);
    EXPECT_EQ(range.rhs, c.range_rhs);
    EXPECT_EQ(coefficients(mps, 2), coefficients(mps, 1));
  }
}

std::vector<std::string> row_names(const Mps& mps) {
  std::vector<std::string> out;
  for (const Row& r : mps.rows) out.push_back(r.full_name());
  return out;
}

TEST(MpsReader, RangeRowsTakeTheFirstFreeName) {
  struct Case {
    const char* rows;
    const char* ranges;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {" E r\n", " R r 1\n R r 2\n R r 3\n", {"o", "r", "r_", "r__", "r___"}},
      // Names that other rows have are passed over.
      {" E r\n E r_\n E r___\n",
       " R r 1\n R r 2\n R r 3\n",
       {"o", "r", "r_", "r___", "r__", "r____", "r_____"}},
      // A row whose name ends in "_" shares the names of its stem.
      {" E r\n E r_\n", " R r_ 1\n R r 1\n R r_ 1\n", {"o", "r", "r_", "r__", "r___", "r____"}},
      // A range row can be named and ranged in turn; a name of the stem that
      // no row has is still unknown.
      {" E r\n", " R r 1\n R r_ 1\n", {"o", "r", "r_", "r__"}},
      {" E _\n E __\n", " R _ 1\n R __ 1\n", {"o", "_", "__", "___", "____"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rows) + c.ranges);
    EXPECT_EQ(row_names(read(std::string("ROWS\n N o\n") + c.rows + "COLUMNS\n x o 1\nRANGES\n" +
                             c.ranges)),
              c.names);
  }
  EXPECT_EQ(error_of([] { read("ROWS\n N o\n E r\nCOLUMNS\n x r 1\nRANGES\n R r 1\n R r__ 1\n"); }),
            "Unknown row name: r__ (at line 8)");
  // A right-hand side given for a range row's name before RANGES made it
  // reaches that row when its row is free.
  Mps orphan = read("ROWS\n N o\n N f\nRHS\n R f_ 4\nRANGES\n R f 1\n");
  EXPECT_EQ(row(orphan, "f_").rhs, 4.0);
}

TEST(MpsReader, RangesDoNotDependOnTheOrderOfTheSections) {
  // The right-hand side and the coefficients a ranged row has at the end of
  // the file reach its range row, wherever RANGES stands.
  const std::string rows = "ROWS\n N o\n E e\n G g\n L l\n";
  const std::string columns = "COLUMNS\n x e 2 g 3\n x l 4 o 1\n y e -1\n";
  const std::string rhs = "RHS\n R e 5 g 6\n R l 7\n";
  const std::string ranges = "RANGES\n S e 2 g 3\n S l 4 e -1\n";
  const Mps usual = read(rows + columns + rhs + ranges);
  ASSERT_EQ(usual.rows.size(), 8u);
  EXPECT_EQ(row(usual, "e_").rhs, 7.0);
  EXPECT_EQ(row(usual, "l_").rhs, 3.0);
  for (const std::string& text : {rows + columns + ranges + rhs, rows + ranges + rhs + columns,
                                  rows + ranges + columns + rhs}) {
    SCOPED_TRACE(text);
    const Mps mps = read(text);
    ASSERT_EQ(mps.rows.size(), usual.rows.size());
    for (std::size_t r = 0; r < mps.rows.size(); ++r) {
      const Row& a = mps.rows[r];
      const Row& b = usual.rows[r];
      EXPECT_EQ(a.full_name(), b.full_name());
      EXPECT_EQ(std::tuple(a.equal, a.less, a.greater, a.rhs),
                std::tuple(b.equal, b.less, b.greater, b.rhs))
          << a.full_name();
      EXPECT_EQ(coefficients(mps, r), coefficients(usual, r)) << a.full_name();
    }
  }
}

TEST(MpsReader, FreeFormatQuirks) {
  // OBJSENSE alone or with its sense; NAME may be empty; lines may end in
  // CRLF and blank lines may hold white space; headers may come again after
  // ENDATA.
  Mps a = read("NAME\nOBJSENSE\n    MAX\nROWS\n N o\r\n \t \nCOLUMNS\n x o 1\n");
  EXPECT_EQ(a.sense, ObjSense::Max);
  EXPECT_EQ(a.name, "");
  EXPECT_EQ(read("OBJSENSE MAX\n").sense, ObjSense::Max);
  EXPECT_EQ(read("OBJSENSE    MIN  \n").sense, ObjSense::Min);
  Mps again = read("ROWS\n N o\nENDATA\nCOLUMNS\n x o 1\nENDATA\n");
  EXPECT_EQ(again.columns.size(), 1u);
  // A data line under ENDATA ends the reading: what follows is not read.
  Mps stop = read("ROWS\n N o\nENDATA\n anything at all\nGARBAGE\n");
  EXPECT_EQ(stop.rows.size(), 1u);
  // So does a header after ENDATA that names no section (the branching
  // priorities that some MIPLIB files append), and every line after it.
  for (const char* tail :
       {"IMPORTANCES\n x 1\n", "IMPORTANCES\n x 1\nROWS\n E late\n",
        "COLUMNS\n y o 2\nIMPORTANCES\nRHS\n R o nan\n", "\tIMPORTANCES\nENDATA\n"}) {
    SCOPED_TRACE(tail);
    Mps tailed = read(std::string("ROWS\n N o\nCOLUMNS\n x o 1\nENDATA\n") + tail);
    EXPECT_EQ(row_names(tailed), std::vector<std::string>{"o"});
    EXPECT_EQ(tailed.columns.size(), std::string(tail).starts_with("COLUMNS") ? 2u : 1u);
    EXPECT_EQ(tailed.objective_constant, 0.0);
  }
  // An RHS set name, a value for an undeclared row, and a row declared after
  // its RHS.
  Mps rhs = read("ROWS\n N o\nRHS\n R1 late 3\nROWS\n E late\nCOLUMNS\n x late 1\n");
  EXPECT_EQ(rhs.rows[1].rhs, 3.0);
}

TEST(MpsReader, SectionsThatStateMoreOfTheProblemAreRefusedAfterEndata) {
  // The extended formats' sections of quadratic and conic terms, sets,
  // indicator, general and piecewise-linear constraints, lazy rows and cuts,
  // the objective's name and scenarios: refused as before ENDATA, also with
  // fields after the keyword and after a NAME line that starts a second part
  // (an LP, then its QUADOBJ block, as COIN-OR's share2qp).
  const std::string model = "NAME lp\nROWS\n N o\n L c\nCOLUMNS\n x o 1 c 1\nRHS\n R c 4\n";
  for (const char* header : {"QUADOBJ",      "QMATRIX",
                             "QSECTION",     "QSECTION      o",
                             "QCMATRIX   c", "CSECTION cone 0.0 QUAD",
                             "SOS",          "SETS",
                             "INDICATORS",   "GENCONS",
                             "PWLOBJ",       "PWLNAM",
                             "PWLCON",       "LAZYCONS",
                             "USERCUTS",     "MODELCUTS",
                             "DELAYEDROWS",  "OBJNAME",
                             "SCENARIOS",    "\tQUADOBJ"}) {
    SCOPED_TRACE(header);
    const std::string text = std::string(header) + "\n    x  x  2\nENDATA\n";
    const std::string shown = std::string(readers::trim(header));
    EXPECT_EQ(error_of([&] { read(model + text); }),
              "Invalid header line: " + shown + " (at line 9)");
    EXPECT_EQ(error_of([&] { read(model + "ENDATA\n" + text); }),
              "Invalid header line: " + shown + " (at line 10)");
    EXPECT_EQ(error_of([&] { read(model + "ENDATA\nNAME lp\n* the objective\n" + text); }),
              "Invalid header line: " + shown + " (at line 12)");
  }
  // Other blocks end the reading there: a keyword is matched whole and in
  // upper case.
  for (const char* header : {"IMPORTANCES", "BASIS", "quadobj", "QUADOBJS", "SOS2"}) {
    SCOPED_TRACE(header);
    Mps mps = read(model + "ENDATA\n" + header + "\n    x  x  2\nQUADOBJ\n    x  x  2\n");
    EXPECT_EQ(mps.rows.size(), 2u);
    EXPECT_EQ(mps.coefficients.size(), 1u);
  }
}

struct ErrorCase {
  const char* text;
  const char* message;
};

TEST(MpsReader, ErrorsCarryTheLineNumber) {
  const ErrorCase cases[] = {
      {"  data before a header\n", "Invalid header line:   data before a header (at line 1)"},
      {"ROWS\n N o\nrows\n", "Invalid header line: rows (at line 3)"},
      {"ROWS\n N o\nIMPORTANCES\n x 1\nENDATA\n", "Invalid header line: IMPORTANCES (at line 3)"},
      {"ROWS\n\tN o\n", "Invalid header line: N o (at line 2)"},
      {"OBJSENSE MAXIMIZE\n", "Invalid OBJSENSE: MAXIMIZE (at line 1)"},
      {"OBJSENSE\n\n MAXIMIZE\n", "Invalid OBJSENSE: MAXIMIZE (at line 3)"},
      {"ROWS\n X r\n", "Invalid row type: X (at line 2)"},
      {"ROWS\n N\n", "a ROWS line must hold a row type and a row name, not 1 field (at line 2)"},
      // A fixed-format name with a space (netlib's forplan) is three fields.
      {"ROWS\n N o\n E  DEDO3 1R\n",
       "a ROWS line must hold a row type and a row name, not 3 fields (at line 3)"},
      {"ROWS\n N o\nCOLUMNS\n x o 1 o\n",
       "assertion failed: fields.len() == 3 || fields.len() == 5 (at line 4)"},
      {"ROWS\n N o\nCOLUMNS\n x nope 1\n", "Unknown row name: nope (at line 4)"},
      {"ROWS\n N o\nCOLUMNS\n x o 1.5d0\n", "invalid float literal (at line 4)"},
      {"ROWS\n N o\nCOLUMNS\n M 'MARKER' 'INTXXX'\n",
       "Invalid marker in COLUMN section: 'INTXXX' (at line 4)"},
      {"ROWS\n N o\nRHS\n R o\n",
       "assertion failed: fields.len() == 3 || fields.len() == 5 (at line 4)"},
      {"ROWS\n E r\nRANGES\n R r 0\n", "RANGES with 0.0 is not supported (at line 4)"},
      {"ROWS\n E r\nRANGES\n R s 1\n", "Unknown row name: s (at line 4)"},
      {"BOUNDS\n SC B x 1\n", "Invalid bound type: SC (at line 2)"},
      {"BOUNDS\n UPP B x 1\n", "Invalid bound type: UPP (at line 2)"},
      {"BOUNDS\n UP B x\n", "a BOUNDS line of type UP needs a column and a value (at line 2)"},
      // Every bound type needs its column, also those that take no value: a
      // PL line without one would leave an integer column a binary.
      {"BOUNDS\n BV B\n", "a BOUNDS line of type BV needs a column (at line 2)"},
      {"BOUNDS\n MI y\n", "a BOUNDS line of type MI needs a column (at line 2)"},
      {"BOUNDS\n FR y\n", "a BOUNDS line of type FR needs a column (at line 2)"},
      {"ROWS\n N o\nCOLUMNS\n M 'MARKER' 'INTORG'\n y o 1\n M 'MARKER' 'INTEND'\nBOUNDS\n PL y\n",
       "a BOUNDS line of type PL needs a column (at line 8)"},
      {"BOUNDS\n UP B x one\n", "invalid float literal (at line 2)"},
      {"ROWS\n N o\n\xC3(\n", "line 3 is not valid UTF-8"},
      // Numbers no model can hold: NaN anywhere, and an infinite coefficient
      // (or objective constant).
      {"ROWS\n N o\nCOLUMNS\n x o nan\n", "NaN is not a valid value: nan (at line 4)"},
      {"ROWS\n N o\n E r\nCOLUMNS\n x o 1 r -NaN\n", "NaN is not a valid value: -NaN (at line 5)"},
      {"ROWS\n E r\nRHS\n R r nan\n", "NaN is not a valid value: nan (at line 4)"},
      {"ROWS\n E r\nRANGES\n R r nan\n", "NaN is not a valid value: nan (at line 4)"},
      {"BOUNDS\n UP B x nan\n", "NaN is not a valid value: nan (at line 2)"},
      {"ROWS\n N o\n E r\nCOLUMNS\n x r 1e309\n",
       "a coefficient must be finite: 1e309 (at line 5)"},
      {"ROWS\n N o\nCOLUMNS\n x o -inf\n", "a coefficient must be finite: -inf (at line 4)"},
      {"ROWS\n N o\nRHS\n R o Infinity\n", "a coefficient must be finite: Infinity (at line 4)"},
      // Text of the file is quoted up to 64 bytes, whole characters.
      {"ROWS\n N o\nCOLUMNS\n x r234567890123456789012345678901234567890123456789012345678901234 "
       "1\n",
       "Unknown row name: r234567890123456789012345678901234567890123456789012345678901234 "
       "(at line 4)"},
      {"ROWS\n N o\nCOLUMNS\n x r2345678901234567890123456789012345678901234567890123456789012345 "
       "1\n",
       "Unknown row name: r234567890123456789012345678901234567890123456789012345678901234... "
       "(at line 4)"},
      {"ROWS\n N o\nCOLUMNS\n x "
       "r\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 1\n",
       "Unknown row name: "
       "r\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9... (at line 4)"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of([&] { read(c.text); }), c.message);
  }
}

struct EmptyRowCase {
  const char* rows;
  const char* sides;  // RHS and RANGES sections
  // The refusal, or "" where 0 meets the row.
  const char* message;
};

TEST(MpsReader, ARowWithoutCoefficientsMustBeMetBy0) {
  // Such a row is the constant 0, whether the file has columns or none: one
  // that 0 does not meet is refused, naming the row (a range row by its row)
  // at the line that gave the side; others are kept.
  const EmptyRowCase cases[] = {
      {" E r\n", "RHS\n R r 5\n", "0 must meet a row without coefficients: r (at line 5)"},
      {" E r\n", "RHS\n R r 0\n", ""},
      {" E r\n", "", ""},
      {" L r\n", "RHS\n R r -1\n", "0 must meet a row without coefficients: r (at line 5)"},
      {" L r\n", "RHS\n R r 1\n", ""},
      {" G r\n", "RHS\n R r 1e-300\n", "0 must meet a row without coefficients: r (at line 5)"},
      {" G r\n", "RHS\n R r -1\n", ""},
      // N rows and the objective row bound nothing.
      {" N r\n", "RHS\n R r 5 o 3\n", ""},
      // A side that bounds nothing is dropped, leaving the row free.
      {" L r\n", "RHS\n R r inf\n", ""},
      {" G r\n", "RHS\n R r -inf\n", ""},
      // A side that no value meets is refused as such.
      {" E r\n", "RHS\n R r inf\n", "an E row cannot have the right-hand side inf: r (at line 5)"},
      // Ranges: the row keeps the side r, the range row takes the other.
      {" E r\n", "RHS\n R r 5\nRANGES\n R r -10\n", ""},
      {" E r\n", "RHS\n R r 5\nRANGES\n R r 2\n",
       "0 must meet a row without coefficients: r (at line 5)"},
      {" L r\n", "RHS\n R r 5\nRANGES\n R r 3\n",
       "0 must meet a row without coefficients: r (at line 7)"},
      {" G r\n", "RHS\n R r -5\nRANGES\n R r 2\n",
       "0 must meet a row without coefficients: r (at line 7)"},
      {" G r\n", "RHS\n R r 1\nRANGES\n R r inf\n",
       "0 must meet a row without coefficients: r (at line 5)"},
      {" L r\n", "RHS\n R r 1\nRANGES\n R r inf\n", ""},
      {" N r\n", "RHS\n R r 5\nRANGES\n R r 2\n", ""},
      // A row declared with two types is the first of E, L and G.
      {" G r\n L r\n", "RHS\n R r 1\n", ""},
      {" G r\n L r\n", "RHS\n R r -1\n", "0 must meet a row without coefficients: r (at line 6)"},
      // The first row that 0 does not meet is named.
      {" L a\n E b\n G c\n", "RHS\n R a 1 b 2\n R c 3\n",
       "0 must meet a row without coefficients: b (at line 7)"},
  };
  for (const EmptyRowCase& c : cases) {
    for (const char* columns : {"COLUMNS\n", "COLUMNS\n x o 1\n"}) {
      SCOPED_TRACE(std::string(c.rows) + c.sides + columns);
      const std::string text = std::string("ROWS\n N o\n") + c.rows + c.sides + columns;
      EXPECT_EQ(error_of([&] { read(text); }), c.message);
    }
  }
  // A coefficient of 0 is a coefficient: the row is kept with it.
  Mps zero = read("ROWS\n N o\n E r\nRHS\n R r 5\nCOLUMNS\n x r 0\n");
  EXPECT_EQ(coefficients(zero, 1), (std::vector<std::pair<std::string, double>>{{"x", 0}}));
  // Rows that 0 meets stay rows, coefficients or not.
  Mps kept = read("ROWS\n N o\n L a\n E b\nRHS\n R a 1\nCOLUMNS\n x o 1\n");
  EXPECT_EQ(row_names(kept), (std::vector<std::string>{"o", "a", "b"}));
  EXPECT_TRUE(row(kept, "b").equal);
}

TEST(MpsReader, AnObjectiveRowNamedLikeARangeRowIsTheObjective) {
  // RANGES names r's range row r_; ROWS then declares r_, the objective.
  Mps mps = read("ROWS\n E r\nRANGES\n R r 1\nROWS\n N r_\nCOLUMNS\n x r 2\n x r_ 5\n");
  EXPECT_EQ(mps.objective_name, "r_");
  EXPECT_EQ(column(mps, "x").objective, 5.0);
  using Terms = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(coefficients(mps, 0), (Terms{{"x", 2}}));
  EXPECT_EQ(coefficients(mps, 1), (Terms{{"x", 2}}));
  // A declared name that ends in "_" is the objective's whole name too.
  Mps declared = read("ROWS\n E o\n N o__\nCOLUMNS\n x o 1 o__ 3\n");
  EXPECT_EQ(declared.objective_name, "o__");
  EXPECT_EQ(column(declared, "x").objective, 3.0);
  EXPECT_EQ(coefficients(declared, 0), (Terms{{"x", 1}}));
}

struct TwoTypesCase {
  const char* first;
  const char* second;
  double range;
  // The row's kinds after the split, then the range row's kinds and RHS.
  bool row_less, row_greater;
  bool range_less, range_greater;
  double range_rhs;
};

TEST(MpsReader, ARowDeclaredWithTwoTypesIsReadAsTheFirstOfELG) {
  // The instance data takes a row's first type of E, L and G; RANGES splits
  // the row as that type, and the row keeps only the side r.
  const TwoTypesCase cases[] = {
      {"G", "L", 2, true, false, false, true, 2.0},
      {"L", "G", -2, true, false, false, true, 2.0},
      {"L", "E", 2, false, true, true, false, 6.0},
      {"G", "E", -2, true, false, false, true, 2.0},
  };
  for (const TwoTypesCase& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second + " " + std::to_string(c.range));
    Mps mps = read(std::string("ROWS\n N o\n ") + c.first + " c\n " + c.second +
                   " c\nCOLUMNS\n x o 1 c 1\nRHS\n R c 4\nRANGES\n R c " + std::to_string(c.range) +
                   "\n");
    ASSERT_EQ(mps.rows.size(), 3u);
    const Row& base = mps.rows[1];
    const Row& range = mps.rows[2];
    EXPECT_EQ(std::tuple(base.equal, base.less, base.greater),
              std::tuple(false, c.row_less, c.row_greater));
    EXPECT_EQ(base.rhs, 4.0);
    EXPECT_EQ(std::tuple(range.equal, range.less, range.greater),
              std::tuple(false, c.range_less, c.range_greater));
    EXPECT_EQ(range.rhs, c.range_rhs);
  }
}

TEST(MpsReader, AnInfiniteObjectiveConstantIsRefusedAtItsLine) {
  const ErrorCase cases[] = {
      // RHS before ROWS.
      {"NAME t\nRHS\n rhs obj inf\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\nENDATA\n",
       "a coefficient must be finite: inf (at line 3)"},
      {"RHS\n R o -1e400\nROWS\n N o\n", "a coefficient must be finite: -1e400 (at line 2)"},
      // The row had another type when RHS gave its side.
      {"ROWS\n L o\nRHS\n R o inf\nROWS\n N o\n", "a coefficient must be finite: inf (at line 4)"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of([&] { read(c.text); }), c.message);
  }
  // Finite constants, and an infinite side of a further N row, are read.
  EXPECT_EQ(read("RHS\n R o 2\nROWS\n N o\n").objective_constant, -2.0);
  EXPECT_EQ(read("ROWS\n N o\n N f\nRHS\n R f inf\n").objective_constant, 0.0);
  // The objective row is a range row: the side a range gives it is no
  // constant, infinite (or overflowing to inf) or not.
  EXPECT_EQ(read("ROWS\n G r\nRANGES\n R r inf\nROWS\n N r_\n").objective_constant, 0.0);
  EXPECT_EQ(read("ROWS\n E r\nRANGES\n R r 1\nROWS\n N r_\n").objective_constant, 0.0);
  EXPECT_EQ(read("ROWS\n G r\nRHS\n R r 1e308\nRANGES\n R r 1e308\nROWS\n N r_\nCOLUMNS\n x r 1\n")
                .objective_constant,
            0.0);
}

TEST(MpsReader, RangeCopiesAreBoundedByTheFileSize) {
  // Every RANGES entry copies a row of 40 coefficients: the copies soon
  // outgrow the file, which would let a small compressed file fill memory.
  std::string text = "ROWS\n N o\n L r\nCOLUMNS\n";
  for (int k = 0; k < 40; ++k) text += " c" + std::to_string(k) + " r 1\n";
  text += "RANGES\n";
  std::string ranges = text;
  for (int k = 0; k < 40; ++k) ranges += " R r 1 r 1\n";
  EXPECT_EQ(error_of([&] { read(ranges); }),
            "RANGES copy more coefficients than the file can hold (at line 56)");
  // Ranges on many short rows copy little.
  std::string rows = "ROWS\n N o\n";
  for (int k = 0; k < 40; ++k) rows += " L r" + std::to_string(k) + "\n";
  rows += "COLUMNS\n";
  for (int k = 0; k < 40; ++k) rows += " x r" + std::to_string(k) + " 1\n";
  rows += "RANGES\n";
  for (int k = 0; k < 40; ++k) rows += " R r" + std::to_string(k) + " 2\n";
  EXPECT_EQ(read(rows).rows.size(), 81u);
}

TEST(MpsReader, RefusesInputThatIsNotACompleteGzipStream) {
  const std::string packed = gzip(kSmall);
  EXPECT_EQ(error_of([&] { read_mps_bytes(kSmall); }), "the input is not gzip-compressed");
  EXPECT_EQ(error_of([&] { read_mps_bytes(""); }), "the input is not gzip-compressed: it is empty");
  EXPECT_EQ(error_of([&] { read_mps_bytes(packed.substr(0, packed.size() / 2)); }),
            "the gzip stream is truncated");
}

TEST(MpsReader, RefusesADamagedStreamWhateverFollowsEndata) {
  // The lines after ENDATA are not read, from a data line or from a block
  // that the format does not define on, but the stream is decoded to its
  // end: far more of them than one chunk. Stored (level 0), a changed byte
  // of the compressed stream changes the text, which only the checksum at
  // the end finds.
  for (const char* tail : {"    tail\n", "IMPORTANCES\n    x  1\n"}) {
    SCOPED_TRACE(tail);
    std::string text = std::string(kSmall) + tail;
    for (int k = 0; k < 10000; ++k) text += "more text after the end of the model\n";
    std::string packed = gzip(text, 0);
    EXPECT_EQ(read_mps_bytes(packed).rows.size(), 5u);
    EXPECT_EQ(error_of([&] { read_mps_bytes(packed.substr(0, packed.size() - 1000)); }),
              "the gzip stream is truncated");
    const std::size_t at = packed.find("RHS  r1  4");
    ASSERT_NE(at, std::string::npos);
    packed[at + 9] = '5';
    EXPECT_EQ(error_of([&] { read_mps_bytes(packed); }),
              "the gzip stream is damaged: incorrect data check");
  }
}

// Counts of the real files, as their headers state them.
struct FileCase {
  const char* file;
  std::size_t rows;  // ROWS lines plus range rows
  std::size_t columns;
  std::size_t binary;
  std::size_t integer;
  std::size_t nonzeros;  // coefficients outside the objective row
};

TEST(MpsReader, ReadsTheRealFiles) {
  const auto dir = testing::testdata() / "mps";
  const FileCase cases[] = {
      {"p0033.mps.gz", 17, 33, 33, 0, 98},
      {"flugpl.mps.gz", 19, 18, 0, 11, 46},
      {"vpm2.mps.gz", 235, 378, 168, 0, 917},
      {"e226.mps.gz", 224, 282, 0, 0, 2578},
      {"ej.mps.gz", 2, 3, 0, 3, 3},
      // 1182 constraints, 673 N rows and 51 range rows, which copy 102
      // coefficients.
      {"dsbmip.mps.gz", 1906, 1886, 160, 32, 8700 + 102},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    Mps mps = read_mps_file((dir / c.file).string());
    EXPECT_EQ(mps.rows.size(), c.rows);
    EXPECT_EQ(mps.columns.size(), c.columns);
    EXPECT_EQ(mps.kinds[0].size(), c.binary);
    EXPECT_EQ(mps.kinds[1].size(), c.integer);
    EXPECT_EQ(mps.kinds[0].size() + mps.kinds[1].size() + mps.kinds[2].size(), c.columns);
    EXPECT_EQ(mps.coefficients.size(), c.nonzeros);
  }
}

}  // namespace
}  // namespace quennic::mps
