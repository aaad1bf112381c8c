/*
 * Implements the Python function `extract_nodes`, which lists the nodes of a model whose class was
 * asked for. The class argument is first turned into a list of type pointers held by a
 * `Collector`. `NodeExtractor` then walks the object and offers each node to the collector, which
 * wraps the wanted ones as Python objects and appends them to its list. The list is handed to the
 * caller once the walk is over.
 */
#include <string>
#include <vector>

#include "model/problem/problem_py.hpp"
#include "queries/extract_nodes/extract_nodes.hpp"
#include "queries/extract_nodes/model_object_py.hpp"

namespace quennic {

namespace {

// Keeps a new object for each offered node whose class is requested.
class Collector {
 public:
  explicit Collector(std::vector<PyTypeObject*> requested) : requested_(std::move(requested)) {
    found_ = nb::steal(PyList_New(0));
    if (!found_) throw nb::python_error();
  }

  // Through the walker this receives number literals, array lengths and operations; the other
  // kinds arrive by the overloads for their records. The class is tested first, so no Python
  // object is made for a node nobody asked for.
  void offer(const Expression& e) {
    if (wants(expression_class(e))) push(to_python(e));
  }
  void offer(const PyPlaceholder& p) {
    if (wants(ClassId::Placeholder)) push(to_python(Expression(p)));
  }
  void offer(const PyElement& el) {
    if (wants(ClassId::Element)) push(to_python(Expression(el)));
  }
  // Decision variables have several Python classes, so the class is looked up from the wrapped
  // expression instead of being a fixed `ClassId`.
  void offer(const DecisionVar& d) { offer(Expression(d)); }
  void offer(const PySubscript& s) {
    if (wants(ClassId::Subscript)) push(to_python(Expression(s)));
  }
  void offer(const ComparisonOp& c) { offer(ConditionalExpr(c)); }
  void offer(const LogicalOp& l) { offer(ConditionalExpr(l)); }
  void offer(const ConditionalExpr& c) {
    if (wants(condition_class(c))) push(to_python(c));
  }

  // Gives up ownership of the list and leaves `found_` empty, so this must come last, after the
  // walk.
  PyObject* release() { return found_.release().ptr(); }

 private:
  bool wants(ClassId id) const {
    PyTypeObject* t = class_type(id);
    if (t == nullptr) return false;
    for (PyTypeObject* r : requested_) {
      // Compares type pointers, so a request for a base class does not match nodes of its
      // subclasses.
      if (r == t) return true;
    }
    return false;
  }
  void push(PyObject* obj) {
    // Takes over the new reference. `PyList_Append` adds its own, so the one held by `o` is
    // dropped at the end of the scope, also when the append fails.
    nb::object o = nb::steal(obj);
    if (!o || PyList_Append(found_.ptr(), o.ptr()) != 0) throw nb::python_error();
  }

  // Borrowed pointers: the call's arguments keep the classes alive while the collector is in use.
  std::vector<PyTypeObject*> requested_;
  nb::object found_;
};

// A class, or a tuple of classes.
std::vector<PyTypeObject*> classes_from_python(PyObject* obj) {
  if (PyType_Check(obj)) return {reinterpret_cast<PyTypeObject*>(obj)};
  if (!PyTuple_Check(obj)) {
    raise(ErrorKind::TypeError,
          "2nd arg of extract_node() must be a type or tuple of types, but the given type is " +
              type_name(obj));
  }
  // An empty tuple gives an empty list of classes, with which nothing matches and the result is an
  // empty list.
  std::vector<PyTypeObject*> out;
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(obj); ++k) {
    PyObject* item = PyTuple_GET_ITEM(obj, k);
    if (!PyType_Check(item)) {
      std::string name;
      try {
        name = type_name(item);
      } catch (nb::python_error& e) {
        // Reading `__name__` can itself fail. Only a type or attribute error is replaced by a
        // placeholder name; other errors, such as an interrupt, go on to the caller.
        if (!is_refusal(e, Refusal::Type | Refusal::Attribute)) throw;
        name = "unknown type";
      }
      raise(ErrorKind::TypeError, "the type of obj (= " + name + ") is unsupported");
    }
    out.push_back(reinterpret_cast<PyTypeObject*>(item));
  }
  return out;
}

const char* kKwlist[] = {"obj", "class_or_tuple", nullptr};

PyObject* extract_nodes(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *obj = nullptr, *classes = nullptr;
    parse_args(args, kwargs, "OO:extract_nodes", kKwlist, &obj, &classes);
    Collector collector(
        convert_arg("class_or_tuple", [&] { return classes_from_python(classes); }));
    // The walker keeps a reference to the collector, which therefore has to be declared first and
    // outlive it.
    NodeExtractor<Collector> walker(collector);
    walk_model_object(walker, obj);
    return collector.release();
  });
}

}  // namespace

PyMethodDef extract_nodes_def = {
    "extract_nodes",
    keywords_function(&extract_nodes),
    METH_VARARGS | METH_KEYWORDS,
    "extract_nodes(obj, class_or_tuple)\n--\n\n"
    "Extracts the nodes of the given types from a model, in depth-first order.\n\n"
    "Every occurrence of a matching node is returned as a new object; the model is not\n"
    "changed. A node matches when its class is exactly one of the requested classes.\n\n"
    "Args\n"
    "-----\n"
    "- `obj`: An expression of the `quennic` package, or a `Problem`, `Constraint`,\n"
    "  `CustomPenaltyTerm` or list of forall objects.\n"
    "- `class_or_tuple` (`type | tuple[type, ...]`): The type, or the tuple of types, of\n"
    "  the nodes to extract.\n\n"
    "Returns\n"
    "-------\n"
    "- `list`: The nodes of the given types, in the order a depth-first walk meets them.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> a = qn.Placeholder(\"a\")\n"
    ">>> b = qn.Placeholder(\"b\")\n"
    ">>> qn.extract_nodes(a + b, qn.Placeholder)\n"
    "[Placeholder(name='a', ndim=0), Placeholder(name='b', ndim=0)]\n"
    "```\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> a = qn.Placeholder(\"a\")\n"
    ">>> b = qn.Placeholder(\"b\")\n"
    ">>> x = qn.BinaryVar(\"x\")\n"
    ">>> y = qn.BinaryVar(\"y\")\n"
    ">>> [str(n) for n in qn.extract_nodes(a * x + b * y + 123, (qn.BinaryVar, qn.Placeholder))]\n"
    "['a', 'x', 'b', 'y']\n"
    "```\n",
};

}  // namespace quennic
