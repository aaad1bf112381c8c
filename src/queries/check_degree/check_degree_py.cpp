/*
 * Exposes the degree predicates to Python as functions of one argument, `expr`. One template
 * supplies the body for all of them: it parses the call, converts the object to an `Expression`,
 * runs the predicate and returns a Python bool. The method tables at the end pair each predicate
 * with its format string and docstring.
 */
#include "model/expression/expression_py.hpp"
#include "model/problem/problem_py.hpp"
#include "queries/check_degree/check_degree.hpp"

namespace quennic {

namespace {

// The null entry ends the list, which CPython's keyword parsing relies on.
const char* kKwlist[] = {"expr", nullptr};

// `O` takes one required object, and the text after the colon is the function name used in
// argument errors. These are named arrays because a string literal cannot be a template argument.
constexpr char kLinear[] = "O:is_linear";
constexpr char kQuadratic[] = "O:is_quadratic";
constexpr char kHigherOrder[] = "O:is_higher_order";
constexpr char kDynamic[] = "O:is_dynamic_degree";

template <bool (*Predicate)(const Expression&), const char* Format>
PyObject* degree_check(PyObject*, PyObject* args, PyObject* kwargs) {
  // The body runs inside `guarded` because the conversion and the predicate report failure by C++
  // exceptions, which must not unwind into the interpreter's C code.
  return guarded([&] {
    PyObject* obj = nullptr;
    parse_args(args, kwargs, Format, kKwlist, &obj);
    Expression e = convert_arg("expr", [&] { return expression_argument(obj); });
    return PyBool_FromLong(Predicate(e));
  });
}

template <bool (*Predicate)(const Expression&), const char* Format>
PyCFunction function() {
  // Each pair of template arguments yields a separate function, so the predicate is fixed at
  // compile time and the unused first parameter need not carry it.
  return keywords_function(&degree_check<Predicate, Format>);
}

}  // namespace

// The flags must stay `METH_VARARGS | METH_KEYWORDS`, as the function takes three parameters. The
// docstring's first line up to `--` is what CPython reads as the signature.
PyMethodDef is_linear_def = {
    "is_linear", function<is_linear, kLinear>(), METH_VARARGS | METH_KEYWORDS,
    "is_linear(expr)\n--\n\n"
    "Return true if the given expression is linear.\n\n"
    "Args\n"
    "-----\n"
    "- `expr`: An expression of the `quennic` package, or a number.\n\n"
    "Returns\n"
    "-------\n"
    "- `bool`: True if the largest degree in the decision variables is 1.\n"};

PyMethodDef is_quadratic_def = {
    "is_quadratic", function<is_quadratic, kQuadratic>(), METH_VARARGS | METH_KEYWORDS,
    "is_quadratic(expr)\n--\n\n"
    "Return true if the given expression is quadratic.\n\n"
    "Args\n"
    "-----\n"
    "- `expr`: An expression of the `quennic` package, or a number.\n\n"
    "Returns\n"
    "-------\n"
    "- `bool`: True if the largest degree in the decision variables is 2.\n"};

PyMethodDef is_higher_order_def = {
    "is_higher_order", function<is_higher_order, kHigherOrder>(), METH_VARARGS | METH_KEYWORDS,
    "is_higher_order(expr)\n--\n\n"
    "Return true if the degree of the given expression is higher than 2.\n\n"
    "Args\n"
    "-----\n"
    "- `expr`: An expression of the `quennic` package, or a number.\n\n"
    "Returns\n"
    "-------\n"
    "- `bool`: True if the largest degree in the decision variables is above 2.\n"};

// When this returns true for an expression, the other three functions return false for it.
PyMethodDef is_dynamic_degree_def = {
    "is_dynamic_degree", function<is_dynamic_degree, kDynamic>(), METH_VARARGS | METH_KEYWORDS,
    "is_dynamic_degree(expr)\n--\n\n"
    "Return true if degree of the expression is not determined statically.\n\n"
    "Args\n"
    "-----\n"
    "- `expr`: An expression of the `quennic` package, or a number.\n\n"
    "Returns\n"
    "-------\n"
    "- `bool`: True if the degree depends on instance data.\n\n"
    "Examples\n"
    "--------\n"
    "The degree of a product over an element of a placeholder is known only once the\n"
    "placeholder's value is given:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> d = qn.Placeholder(\"d\", ndim=1)\n"
    ">>> x = qn.BinaryVar(\"x\", shape=[d.len_at(0)])\n"
    ">>> i = qn.Element(\"i\", belong_to=d)\n"
    ">>> qn.is_dynamic_degree(qn.prod(i, x[i]))\n"
    "True\n"
    "```\n"};

}  // namespace quennic
