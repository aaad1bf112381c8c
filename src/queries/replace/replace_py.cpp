/*
 * Binds the rebuilding walk to Python as the function `replace`, which checks its arguments, wraps
 * the callable in a `PyReplacer` and hands that to an `ExprReplacer`. For each offer the node
 * becomes a Python object, the callable is called with it, and the result is converted back. A
 * failed call or conversion travels as a C++ exception up to `guarded`, except in the two `try_`
 * offers, where `dropping_failure` turns ordinary failures into an empty result.
 */
#include <utility>

#include "model/expression/expression_py.hpp"
#include "model/problem/problem_py.hpp"
#include "queries/replace/replace.hpp"

namespace quennic {

namespace {

// Offers each node to a Python callable as a new object and reads back what
// it returns.
class PyReplacer final : public Replacer {
 public:
  // The callable is borrowed: no reference is taken, so the caller must keep it alive while the
  // walk runs.
  explicit PyReplacer(PyObject* callable) : callable_(callable) {}

  Expression expression(const Expression& node) override {
    nb::object result = call(to_python(node));
    return expression_from_python(result.ptr());
  }
  std::optional<Expression> try_expression(const Expression& node) override {
    return dropping_failure([&] { return expression(node); });
  }
  std::optional<ConditionalExpr> try_condition(const ConditionalExpr& node) override {
    return dropping_failure([&] {
      nb::object result = call(to_python(node));
      return condition_from_python(result.ptr());
    });
  }
  PyElement element(const PyElement& node) override {
    // The class must be kept here: an element may only become another element, and any other
    // result raises, which ends the walk.
    return held<PyElement>(call(to_python(Expression(node))), ClassId::Element);
  }
  PyPlaceholder placeholder(const PyPlaceholder& node) override {
    return held<PyPlaceholder>(call(to_python(Expression(node))), ClassId::Placeholder);
  }
  PySubscript subscript(const PySubscript& node) override {
    return held<PySubscript>(call(to_python(Expression(node))), ClassId::Subscript);
  }
  DecisionVar decision_var(const DecisionVar& node) override {
    nb::object result = call(to_python(Expression(node)));
    // The replacement may be of another kind than the node, so a binary variable may become an
    // integer one.
    for (ClassId id : {ClassId::BinaryVar, ClassId::IntegerVar, ClassId::ContinuousVar,
                       ClassId::SemiIntegerVar, ClassId::SemiContinuousVar}) {
      if (is_instance(result.ptr(), id)) return held_expression(result.ptr()).get<DecisionVar>();
    }
    raise(ErrorKind::TypeError, "failed to convert into decision var");
  }

 private:
  // Calls the replacer with the new object `arg` (a new reference).
  nb::object call(PyObject* arg) {
    // Owning `arg` before the check releases it on each way out, also when the call below raises.
    // Null means that building the object failed with a Python error set, which `python_error`
    // takes over.
    nb::object a = nb::steal(arg);
    if (!a) throw nb::python_error();
    nb::object result = nb::steal(PyObject_CallOneArg(callable_, a.ptr()));
    if (!result) throw nb::python_error();
    return result;
  }

  // The offer's result, or nothing when it failed as an offer may: the
  // replacer raised an Exception, or its result did not convert.
  // KeyboardInterrupt and other BaseExceptions, MemoryError and
  // RecursionError end the walk.
  template <class F>
  static auto dropping_failure(F&& offer) -> std::optional<decltype(offer())> {
    try {
      return offer();
    } catch (nb::python_error& e) {
      // KeyboardInterrupt does not derive from Exception, so the first test catches it;
      // MemoryError and RecursionError do, so they are named. `python_error` has already taken the
      // error from the interpreter, so dropping it leaves none pending for the next offer.
      if (!e.matches(PyExc_Exception) || e.matches(PyExc_MemoryError) ||
          e.matches(PyExc_RecursionError)) {
        throw;
      }
    } catch (const Error& e) {
      if (e.kind() == ErrorKind::MemoryError || e.kind() == ErrorKind::RecursionError) throw;
    }
    return std::nullopt;
  }

  template <class Record>
  static Record held(const nb::object& result, ClassId id) {
    if (!is_instance(result.ptr(), id)) class_error(result.ptr(), class_name(id)).raise();
    return held_expression(result.ptr()).get<Record>();
  }

  PyObject* callable_;
};

const char* kKwlist[] = {"target", "replacer", nullptr};

PyObject* replace(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *target = nullptr, *replacer = nullptr;
    parse_args(args, kwargs, "OO:replace", kKwlist, &target, &replacer);
    // Checked before the walk, because the TypeError from calling a non-callable would be dropped
    // by `try_expression` like other failures.
    convert_arg("replacer", [&] {
      if (!PyCallable_Check(replacer)) raise(ErrorKind::TypeError, "replacer must be callable");
    });
    PyReplacer callbacks(replacer);
    ExprReplacer walker(callbacks);
    if (auto e = try_expression_from_python(target)) return to_python(walker.replace_expr(*e));
    if (is_instance(target, ClassId::Problem)) {
      PyProblem p = payload<PyProblem>(target);
      return record_to_python(walker.replace_problem(p));
    }
    raise(ErrorKind::TypeError, "argument 'target' must be an expression or a Problem");
  });
}

}  // namespace

// CPython takes the text before the `--` line as the signature. The entry has static storage
// because function objects keep a pointer to it.
PyMethodDef replace_def = {
    "replace",
    keywords_function(&replace),
    METH_VARARGS | METH_KEYWORDS,
    "replace(target, replacer)\n--\n\n"
    "Replaces the nodes of an expression or a problem with what a function returns.\n\n"
    "`replacer` is called with each node, a node before its children; what it returns\n"
    "takes the node's place. The walk goes down into a node's children only when the\n"
    "replacer returns the node it was given. On a `Problem`, the objective, every\n"
    "constraint and every custom penalty term are covered, with their forall fields.\n"
    "The result is a new object; `target` is not changed.\n\n"
    "Args\n"
    "-----\n"
    "- `target`: An expression of the `quennic` package, or a `Problem`.\n"
    "- `replacer` (`Callable`): A function that takes one expression node and returns an\n"
    "  expression node.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> a = qn.Placeholder(\"a\")\n"
    ">>> b = qn.Placeholder(\"b\")\n"
    ">>> print(qn.replace(a + 2, lambda node: b if qn.is_same(node, a) else node))\n"
    "b + 2\n"
    "```\n\n"
    "Raises\n"
    "------\n"
    "- `TypeError`: if `target` is neither an expression nor a `Problem`, or `replacer` is\n"
    "  not callable.\n\n"
    "Note\n"
    "----\n"
    "The replacer takes one expression node and returns an expression node.\n",
};

}  // namespace quennic
