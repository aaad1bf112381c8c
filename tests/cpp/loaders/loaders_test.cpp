// The core entries that load a file from a path or from its bytes: the
// same model and data either way (the dataset classes load cached files
// through them).
#include <gtest/gtest.h>

#include <string>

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

TEST(Loaders, AConstraintWithoutTermsIsAModelingError) {
  // One constraint row with a lower side but no term: its family's left side
  // holds no decision variable.
  const std::string text =
      "t\nLCL\nminimize\n1\n1\n0\n0\n0\n0\n1e20\n1\n0\n1e20\n0\n0\n0\n1\n0\n"
      "0\n0\n0\n0\n0\n0\n0\n0\n";
  try {
    qplib::load_qplib_text(text);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ModelingError);
    EXPECT_EQ(e.message(), "Constraint expression does not contain a decision variable");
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
