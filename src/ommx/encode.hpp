// Encoding of OMMX records as OMMX v1 protobuf messages.
#pragma once

#include <string>

#include "ommx/decision_variables.hpp"
#include "ommx/records.hpp"

namespace quennic {

std::string encode_function(const Function& f);
std::string encode_constraint(const OmmxConstraint& c);
std::string encode_decision_variable(const OmmxDecisionVariable& v);
// The instance with every entry of `variables` as its decision variables.
std::string encode_instance(const OmmxInstance& instance, const DecisionVariables& variables);

}  // namespace quennic
