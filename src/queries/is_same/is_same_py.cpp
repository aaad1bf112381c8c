/*
 * Implements the Python function `is_same`. The two arguments are first compared as single model
 * objects; if that pairing is unsupported, both are iterated and compared position by position
 * with the same helper. A difference in value returns False, while kinds that cannot be compared
 * and iterables of unequal length raise a TypeError.
 */
#include <string>

#include "model/problem/problem_py.hpp"
#include "queries/extract_nodes/model_object_py.hpp"
#include "queries/is_same/is_same.hpp"

namespace quennic {

namespace {

// `Unsupported` is kept apart from `Different` because it leads on to the iterable comparison, or
// to a TypeError for an item within one.
enum class Answer { Different, Same, Unsupported };

Answer answer(bool same) {
  return same ? Answer::Same : Answer::Different;
}

// The record of an object of one of the operand or decision-variable classes.
template <class Record>
const Record* held_record(PyObject* obj, ClassId id) {
  // Null for an object of another class. The callers below dereference the result at once, which
  // holds only because they pass the class id already found for both objects.
  if (!is_instance(obj, id)) return nullptr;
  return held_expression(obj).get_if<Record>();
}

// Tries the kinds in a fixed order; the first that both objects are decides.
Answer comp_single_obj(PyObject* src, PyObject* dst) {
  for (ClassId id : {ClassId::Problem, ClassId::Constraint, ClassId::CustomPenaltyTerm}) {
    if (!is_instance(src, id) || !is_instance(dst, id)) continue;
    switch (id) {
      case ClassId::Problem:
        return answer(is_same(payload<PyProblem>(src), payload<PyProblem>(dst)));
      case ClassId::Constraint:
        return answer(is_same(payload<PyConstraint>(src), payload<PyConstraint>(dst)));
      default:
        return answer(
            is_same(payload<PyCustomPenaltyTerm>(src), payload<PyCustomPenaltyTerm>(dst)));
    }
  }
  // Both sides must convert for this to decide, and their classes may differ: two expressions of
  // unlike kinds are then `Different`, not `Unsupported`. If only one converts, the checks below
  // go on.
  if (auto a = try_expression_from_python(src)) {
    if (auto b = try_expression_from_python(dst)) return answer(*a == *b);
  }
  auto sid = class_of(src), did = class_of(dst);
  // The two condition classes need not match, so a comparison set against a logical operation gets
  // an answer here instead of reaching the class check below.
  if (sid && did && is_condition_class(*sid) && is_condition_class(*did)) {
    return answer(held_condition(src) == held_condition(dst));
  }
  // `sid != did` also holds when only `dst` has no class, so past this line both are set and
  // equal.
  if (!sid || sid != did) return Answer::Unsupported;
  // Reached only when at least one of the two did not convert to an expression above, so these
  // cases compare the held records directly.
  switch (*sid) {
    case ClassId::Placeholder:
      return answer(*held_record<PyPlaceholder>(src, *sid) ==
                    *held_record<PyPlaceholder>(dst, *sid));
    case ClassId::Element:
      return answer(*held_record<PyElement>(src, *sid) == *held_record<PyElement>(dst, *sid));
    case ClassId::Range:
      return answer(payload<PyRange>(src) == payload<PyRange>(dst));
    case ClassId::BinaryVar:
    case ClassId::IntegerVar:
    case ClassId::ContinuousVar:
    case ClassId::SemiIntegerVar:
    case ClassId::SemiContinuousVar:
      return answer(*held_record<DecisionVar>(src, *sid) == *held_record<DecisionVar>(dst, *sid));
    case ClassId::Subscript:
      return answer(*held_record<PySubscript>(src, *sid) == *held_record<PySubscript>(dst, *sid));
    default:
      return Answer::Unsupported;
  }
}

// `k` counts from zero. Reading a type's name can fail, in which case that error is raised in
// place of this one.
std::string format_type_error_position(Py_ssize_t k, PyObject* a, PyObject* b) {
  std::string pos = std::to_string(k);
  return "type at position " + pos + " of src, dst iterables (src[" + pos + "] = " + type_name(a) +
         ",  dst[i] = " + type_name(b) + ") differ or are unsupported";
}

const char* kKwlist[] = {"src", "dst", nullptr};

PyObject* py_is_same(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    PyObject *src = nullptr, *dst = nullptr;
    parse_args(args, kwargs, "OO:is_same", kKwlist, &src, &dst);
    // `Unsupported` leaves the switch without a result, and the arguments are then tried as
    // iterables.
    switch (comp_single_obj(src, dst)) {
      case Answer::Same:
        Py_RETURN_TRUE;
      case Answer::Different:
        Py_RETURN_FALSE;
      case Answer::Unsupported:
        break;
    }
    // Objects that are not iterable (a TypeError) are compared by type below.
    nb::object si = nb::steal(PyObject_GetIter(src));
    // The pending error has to be dealt with before `src` is left and `PyObject_GetIter` is called
    // again, as the Python API must not be entered with an exception set.
    if (!si) clear_refusal(Refusal::Type);
    nb::object di = nb::steal(PyObject_GetIter(dst));
    if (!di) clear_refusal(Refusal::Type);
    // One argument that cannot be iterated is enough to end here, and both ways out raise. The
    // type comparison only chooses the message.
    if (!si || !di) {
      PyObject* st = reinterpret_cast<PyObject*>(Py_TYPE(src));
      PyObject* dt = reinterpret_cast<PyObject*>(Py_TYPE(dst));
      // Comparing types can run a metaclass's own `__eq__`, hence the negative result for an
      // error.
      int equal = PyObject_RichCompareBool(st, dt, Py_EQ);
      if (equal < 0) throw nb::python_error();
      if (!equal) {
        raise(ErrorKind::TypeError, "the type of src (= " + type_name(src) +
                                        ") is different from the type of dst (= " + type_name(dst) +
                                        ")");
      }
      raise(ErrorKind::TypeError, "Type of src (=" + type_name(src) +
                                      ") and/or dst (=" + type_name(dst) + ") not supported");
    }
    // Advances both iterators together. A `str` is iterable too, so two non-empty strings get this
    // far and fail at position 0 as unsupported.
    for (Py_ssize_t k = 0;; ++k) {
      nb::object a = nb::steal(PyIter_Next(si.ptr()));
      // `PyIter_Next` returns null both at the end and on an error; only the pending exception
      // tells them apart.
      if (!a && PyErr_Occurred()) throw nb::python_error();
      nb::object b = nb::steal(PyIter_Next(di.ptr()));
      if (!b && PyErr_Occurred()) throw nb::python_error();
      if (a && b) {
        switch (comp_single_obj(a.ptr(), b.ptr())) {
          case Answer::Same:
            // Continues the `for` loop, not the switch, so `k` moves on to the next pair.
            continue;
          case Answer::Different:
            // The first differing pair settles the answer, so a later length mismatch or
            // unsupported item is not reported.
            Py_RETURN_FALSE;
          case Answer::Unsupported:
            raise(ErrorKind::TypeError, format_type_error_position(k, a.ptr(), b.ptr()));
        }
      }
      // Exactly one iterator has ended at this point if either test holds. If neither does, both
      // ended together and every pair was the same, which includes two empty iterables.
      if (a) raise(ErrorKind::TypeError, "Iterables were not of the same size, src is longer");
      if (b) raise(ErrorKind::TypeError, "Iterables were not of the same size, dst is longer");
      Py_RETURN_TRUE;
    }
  });
}

}  // namespace

PyMethodDef is_same_def = {
    "is_same",
    keywords_function(&py_is_same),
    METH_VARARGS | METH_KEYWORDS,
    "is_same(src, dst)\n--\n\n"
    "Checks whether two objects of the model are the same.\n\n"
    "Two objects are the same when they are of one kind and have the same names,\n"
    "structure and values. Two iterables of model objects are compared position by\n"
    "position.\n\n"
    "Args\n"
    "-----\n"
    "- `src`: An object of the `quennic` package, or an iterable of them.\n"
    "- `dst`: An object of the `quennic` package, or an iterable of them.\n\n"
    "Returns\n"
    "-------\n"
    "- `bool`: True if the two are the same object of the model, False otherwise.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> qn.is_same(qn.Placeholder(\"a\"), qn.Placeholder(\"a\"))\n"
    "True\n"
    ">>> qn.is_same(qn.Placeholder(\"a\"), qn.Placeholder(\"a\", ndim=1))\n"
    "False\n"
    "```\n\n"
    "Raises\n"
    "------\n"
    "- `TypeError`: if the two are of different types that are not iterable, or of a type\n"
    "  the package does not define (a `str`, for example).\n\n"
    "Note\n"
    "----\n"
    "`description` and `latex` are not checked.\n",
};

}  // namespace quennic
