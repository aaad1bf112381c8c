// The constraint namespace: a first batch of distinct ascending subscripts
// takes the path without look-ups; later batches find its instances.
#include <gtest/gtest.h>

#include <vector>

#include "interpreter/constraint_namespace.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

ConstraintDefinitions batch(std::vector<std::vector<double>> subscripts, Expression right) {
  ConstraintDefinitions defs;
  defs.width = subscripts.empty() ? 0 : subscripts[0].size();
  defs.count = subscripts.size();
  for (const auto& s : subscripts) {
    for (double v : s) defs.values.emplace_back(v);
  }
  defs.provenances.push_back({ConstraintSchema{PyConstraintSense::LessThanEq, lit(0), right}});
  return defs;
}

TEST(ConstraintNamespace, FirstAscendingBatchIsFoundByLaterOnes) {
  struct Row {
    const char* name;
    std::vector<std::vector<double>> first;  // registered under "c" first
    std::vector<std::vector<double>> again;  // then this batch
    std::vector<std::uint64_t> ids;          // the ids of `again`
    std::vector<bool> first_in_batch;
  };
  const std::vector<Row> rows = {
      {"ascending-then-overlap",
       {{0, 0}, {0, 1}, {1, 0}},
       {{1, 0}, {2, 0}, {0, 0}},
       {2, 3, 0},
       {true, true, true}},
      {"repeated-in-first", {{1}, {1}, {2}}, {{1}, {2}}, {0, 1}, {true, true}},
      {"descending-first", {{2}, {1}}, {{1}, {2}, {3}}, {1, 0, 2}, {true, true, true}},
      {"repeated-in-again", {{0}, {1}}, {{1}, {1}}, {1, 1}, {true, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ConstraintNamespace ns;
    ns.register_defs("c", batch(r.first, lit(1)));
    auto again = ns.register_defs("c", batch(r.again, lit(1)));
    EXPECT_EQ(again.ids, r.ids);
    EXPECT_EQ(again.first, r.first_in_batch);
    // A changed definition of a registered subscript is refused; nothing moves.
    const std::uint64_t last = ns.last_id();
    EXPECT_TRUE(error_of([&] { ns.register_defs("c", batch({r.again[0]}, lit(2))); }));
    EXPECT_EQ(ns.last_id(), last);
    EXPECT_EQ(ns.register_defs("c", batch(r.again, lit(1))).ids, r.ids);
  }
}

}  // namespace
}  // namespace quennic
