/*
 * Describes a Python record class of five optional time fields: SystemTimeSpec bundles the record
 * type, docstring, field list and text form, and init_system_time hands it to RecordClass for
 * setup.
 */
#include "sample_set/classes_py.hpp"

namespace quennic {
namespace {

struct SystemTimeSpec {
  using Record = PySystemTime;
  // The line `--` followed by a blank one is what CPython looks for to read the part before it as
  // the class's `__text_signature__`.
  static constexpr const char* doc =
      "SystemTime(posting_time=None, request_queuing_time=None, fetching_problem_time=None, "
      "fetching_result_time=None, deserialize_time=None)\n--\n\n";
  static constexpr RecordField<PySystemTime> fields[] = {
      field_of<&PySystemTime::posting_time, OptFloatConv>("posting_time").optional(),
      field_of<&PySystemTime::request_queuing_time, OptFloatConv>("request_queuing_time")
          .optional(),
      field_of<&PySystemTime::fetching_problem_time, OptFloatConv>("fetching_problem_time")
          .optional(),
      field_of<&PySystemTime::fetching_result_time, OptFloatConv>("fetching_result_time")
          .optional(),
      field_of<&PySystemTime::deserialize_time, OptFloatConv>("deserialize_time").optional(),
  };
  static std::string repr(const PySystemTime& t) { return text_of(t); }
};

}  // namespace

void init_system_time() {
  RecordClass<SystemTimeSpec>::init();
}

}  // namespace quennic
