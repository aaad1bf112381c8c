// Encoding of OMMX records as OMMX v1 protobuf messages, written directly in
// the wire format.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ommx/decision_variables.hpp"
#include "ommx/records.hpp"
#include "util/interrupt.hpp"
#include "util/wire.hpp"

namespace quennic {

std::string encode_function(const Function& f);
std::string encode_constraint(const OmmxConstraint& c);
std::string encode_decision_variable(const OmmxDecisionVariable& v);

// An OMMX Instance written while it is evaluated, so that no record of a
// constraint outlives its encoding: the description first, then the
// objective and the constraints as they come, and the decision variables,
// the sense and the hints when the evaluation is done (protobuf readers take
// the fields of a message in any order).
class InstanceWriter {
 public:
  // Writes into `store`.
  InstanceWriter(ByteStore& store, std::string_view name, std::string_view created_by);
  void objective(const Function& f);
  void constraint(const OmmxConstraint& c);
  // Completes the instance with every entry of `variables` as its decision
  // variables and returns its size in bytes. MemoryError, before anything is
  // written, when the variables alone would pass the protobuf limit.
  std::size_t finish(int sense, const DecisionVariables& variables,
                     std::span<const OmmxOneHot> one_hots, InterruptPoll& poll) &&;

 private:
  WireWriter out_;
};

}  // namespace quennic
