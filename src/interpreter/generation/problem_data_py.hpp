// The data methods of the Python class Problem: `get_problem_schema`,
// `generate_random_dataset` and `generate_random_instance`.
#pragma once

#include "frame/frame.hpp"
#include "interpreter/generation/instance_data.hpp"

namespace quennic {

// Adds the three methods to the class Problem, whose objects hold a
// PyProblem; called once, right after the class is created.
void add_problem_data_methods(nb::handle problem_class);

// A hint dict {"size": range, "value": range}; a missing or None entry keeps
// its default. TypeError "Unsupported type for instance data hint: ..." for
// anything but a dict.
InstanceDataHint hint_from_python(PyObject* obj);

}  // namespace quennic
