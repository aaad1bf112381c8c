// The core entries that load a file from a path or from its bytes: the
// same model and data either way (the dataset classes load cached files
// through them).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loaders/mps_model.hpp"
#include "loaders/qplib_model.hpp"
#include "model/print/model_print.hpp"
#include "readers/reader_test_util.hpp"

namespace quennic {
namespace {

using testing::read_file;
using testing::testdata;

std::string shown(const PyProblem& p) {
  std::string out = latex(p);
  for (const auto& [name, c] : p.constraints()) {
    out += '\n';
    out += display(c);
  }
  return out;
}

TEST(Loaders, PathAndBytesGiveTheSameMpsModel) {
  const auto dir = testdata() / "mps";
  for (const char* name : {"dsbmip.mps.gz", "e226.mps.gz", "issue-2446.mps.gz"}) {
    SCOPED_TRACE(name);
    mps::LoadedMps from_path = mps::load_mps_file((dir / name).string());
    mps::LoadedMps from_bytes = mps::load_mps_bytes(read_file(dir / name));
    EXPECT_EQ(shown(from_path.problem), shown(from_bytes.problem));
    EXPECT_EQ(from_path.data.b, from_bytes.data.b);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(from_path.data.kinds[k].rows.values, from_bytes.data.kinds[k].rows.values);
      EXPECT_EQ(from_path.data.kinds[k].upper, from_bytes.data.kinds[k].upper);
    }
  }
  // e226's objective keeps the constant of its objective row.
  mps::LoadedMps e226 = mps::load_mps_file((dir / "e226.mps.gz").string());
  EXPECT_EQ(e226.data.objective_constant, 7.113);
}

TEST(Loaders, PathAndTextGiveTheSameQplibModel) {
  const auto dir = testdata() / "qplib";
  for (const char* name : {"ALLINIT.qplib", "QPLIB_0067.qplib"}) {
    SCOPED_TRACE(name);
    qplib::LoadedQplib from_path = qplib::load_qplib_file((dir / name).string());
    qplib::LoadedQplib from_text = qplib::load_qplib_text(read_file(dir / name));
    EXPECT_EQ(shown(from_path.problem), shown(from_text.problem));
    EXPECT_EQ(from_path.data.q0.pairs[0].values, from_text.data.q0.pairs[0].values);
    EXPECT_EQ(from_path.data.constr_c_l, from_text.data.constr_c_l);
  }
}

TEST(Loaders, RowsWithoutTermsStayConstantConstraintsOrDropOut) {
  // A row without terms that 0 meets is a constant constraint beside rows
  // with terms, and drops out where no row has a term (a constraint must
  // hold a variable, and an MPS model follows); one that 0 does not meet is
  // refused by the reader. QPLIB: one variable, two constraints with the
  // lower sides `lower` (a default, and 0 for constraint 2), and a term in
  // constraint 2 when `term`.
  auto qplib_text = [](bool term, const std::string& lower) {
    return std::string("t\nLCL\nminimize\n1\n2\n0\n0\n0\n") + (term ? "1\n2 1 1\n" : "0\n") +
           "1e20\n" + lower + "\n1e20\n0\n0\n0\n1\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";
  };
  for (bool term : {false, true}) {
    SCOPED_TRACE(term);
    const qplib::LoadedQplib loaded = qplib::load_qplib_text(qplib_text(term, "-1\n1\n2 0"));
    EXPECT_EQ(loaded.data.gte_idx, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(loaded.problem.constraints().size(), term ? 1u : 0u);
    try {
      qplib::load_qplib_text(qplib_text(term, "1\n1\n2 0"));
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ValueError);
      EXPECT_EQ(e.message(),
                "constraint 1 has no terms, so 0 must meet its lower side: 1 (at line " +
                    std::string(term ? "12)" : "11)"));
    }
  }
  // MPS: the row r without coefficients, and s without them but in the
  // last case, with and without a column.
  for (const char* columns : {"COLUMNS\n", "COLUMNS\n x o 1\n", "COLUMNS\n x o 1 s 1\n"}) {
    SCOPED_TRACE(columns);
    const std::string text = std::string("ROWS\n N o\n E r\n L s\nRHS\n R s 1\n") + columns;
    const mps::LoadedMps loaded = mps::load_mps_bytes(testing::gzip(text));
    EXPECT_EQ(loaded.data.eq_idx, std::vector<std::uint64_t>{1});
    const bool term = !loaded.data.kinds[2].rows.values.empty();
    EXPECT_EQ(loaded.problem.constraints().size(), term ? 3u : 0u);
    try {
      mps::load_mps_bytes(testing::gzip(text + "RHS\n R r 2\n"));
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ValueError);
      // The line of R r 2, after the lines of `text` and RHS.
      const auto line = std::count(text.begin(), text.end(), '\n') + 2;
      EXPECT_EQ(e.message(),
                "0 must meet a row without coefficients: r (at line " + std::to_string(line) + ")");
    }
  }
}

// The interrupt check of a long loop: Ctrl-C, as the binding reports it.
struct Interrupted {};
void interrupt() {
  throw Interrupted{};
}

TEST(Loaders, LongLoopsPollTheInterruptCheck) {
  // 10^4 rows or constraints with a term each: every loop outlasts the
  // polling period.
  constexpr int kRows = 10000;
  std::string mps_text = "ROWS\n N o\n";
  for (int r = 0; r < kRows; ++r) mps_text += " L r" + std::to_string(r) + "\n";
  mps_text += "COLUMNS\n";
  for (int r = 0; r < kRows; ++r) mps_text += " x r" + std::to_string(r) + " 1\n";
  std::string qplib_text = "t\nLCL\nminimize\n1\n" + std::to_string(kRows) + "\n0\n0\n0\n" +
                           std::to_string(kRows) + "\n";
  for (int r = 1; r <= kRows; ++r) qplib_text += std::to_string(r) + " 1 1\n";
  qplib_text += "1e20\n1\n0\n1e20\n0\n0\n0\n1\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";

  readers::MemorySource mps_source(mps_text);
  const mps::Mps mps = mps::read_mps_text(mps_source);
  const qplib::QplibFile file = qplib::read_qplib_text(qplib_text);
  EXPECT_THROW(
      {
        readers::MemorySource source(mps_text);
        mps::read_mps_text(source, &interrupt);
      },
      Interrupted);
  EXPECT_THROW(mps::InstanceData::from_mps(mps, &interrupt), Interrupted);
  EXPECT_THROW(
      {
        readers::MemorySource source(qplib_text);
        qplib::read_qplib(source, &interrupt);
      },
      Interrupted);
  EXPECT_THROW(qplib::InstanceData::gen_instance_data(file, &interrupt), Interrupted);
}

}  // namespace
}  // namespace quennic
