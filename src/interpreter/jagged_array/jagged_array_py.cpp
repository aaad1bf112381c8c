/*
 * Exposes the jagged array to Python. Construction reads a Python object recursively into the
 * native tree and lets JaggedArray::try_from settle its depth; lookups turn the index argument
 * into unsigned integers, ask the native array, and turn an empty answer into IndexError. The
 * method and slot functions run their bodies inside guarded, and init_jagged_array ties them to
 * the class.
 */
#include "interpreter/jagged_array/jagged_array_py.hpp"

#include <vector>

#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {
namespace {

// Python takes the part before the "--" line as the signature shown by help() and inspect, so that
// layout has to stay.
constexpr const char* kDoc =
    "JaggedArray(obj)\n--\n\n"
    "Jagged array, a multi-dimensional array where each element can be an array of different "
    "length.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> arr = qn.JaggedArray([[[1, 2], [3, 4, 5]], [[6]]])\n"
    ">>> arr.dim\n"
    "3\n"
    ">>> arr[0, 1, 2]\n"
    "5.0\n"
    ">>> arr[1, 0, 0]\n"
    "6.0\n"
    ">>> arr[0, 0, 2]\n"
    "Traceback (most recent call last):\n"
    "    ...\n"
    "IndexError: Invalid index\n"
    ">>> arr[0, 0]\n"
    "Traceback (most recent call last):\n"
    "    ...\n"
    "IndexError: Invalid index\n"
    ">>> arr.size_at([])\n"
    "2\n"
    ">>> arr.size_at([0])\n"
    "2\n"
    ">>> arr.size_at([1])\n"
    "1\n"
    ">>> arr.size_at([0, 0])\n"
    "2\n"
    ">>> arr.size_at([0, 1])\n"
    "3\n"
    ">>> arr.size_at([1, 0])\n"
    "1\n"
    "```\n";

[[noreturn]] void refuse(PyObject* refusal, const std::string& what) {
  throw_python(refusal, "invalid type: " + what + ", expected a scalar or nested list of scalars");
}

NestedVec read(PyObject* obj, PyObject* refusal) {
  check_stack();
  if (PyDict_Check(obj)) refuse(refusal, "map");
  if (PyList_Check(obj) || PyTuple_Check(obj)) {
    Py_ssize_t n = PySequence_Fast_GET_SIZE(obj);
    PyObject** items = PySequence_Fast_ITEMS(obj);
    NestedVec::List list;
    list.reserve(static_cast<std::size_t>(n));
    // Lists and tuples may be mixed at any level, and an empty one becomes an empty list node.
    // Nothing is said about depth here; [1, [2]] reads well and is refused later by try_from.
    for (Py_ssize_t i = 0; i < n; ++i) list.push_back(read(items[i], refusal));
    return NestedVec(std::move(list));
  }
  if (PyUnicode_Check(obj)) refuse(refusal, "string " + quoted(to_string(obj)));
  // bool is a subclass of int in Python, so this test must precede the int one, or True would be
  // read as 1.0.
  if (PyBool_Check(obj)) refuse(refusal, obj == Py_True ? "boolean `true`" : "boolean `false`");
  // Integers end up as doubles, so those beyond 2^53 may be rounded: 9007199254740993 becomes
  // 9007199254740992.0.
  if (PyLong_Check(obj)) return NestedVec(static_cast<double>(to_i64(obj)));
  if (PyFloat_Check(obj)) return NestedVec(PyFloat_AS_DOUBLE(obj));
  if (obj == Py_None) refuse(refusal, "Option value");
  refuse(refusal, "object of type `" + std::string(Py_TYPE(obj)->tp_name) + "`");
}

// The `index` argument: a sequence (not a str) of non-negative ints.
std::vector<std::uint64_t> read_index(PyObject* obj) {
  return convert_arg("index", [&] {
    // A str passes this test and is left to to_sequence.
    if (!PyUnicode_Check(obj) && !PySequence_Check(obj)) class_error(obj, "Sequence").raise();
    nb::object seq = to_sequence(obj);
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
    PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
    std::vector<std::uint64_t> out;
    for (Py_ssize_t i = 0; i < n; ++i) {
      // Objects with __index__, such as NumPy integers, are accepted as well; a float has none and
      // is refused.
      if (!PyLong_Check(items[i]) && !PyIndex_Check(items[i])) {
        class_error(items[i], "int").raise();
      }
      out.push_back(to_u64(items[i]));
    }
    return out;
  });
}

[[noreturn]] void invalid_index() {
  throw_python(PyExc_IndexError, "Invalid index");
}

// Python passes arr[0, 1] as the tuple (0, 1), but arr[0] as a bare int, which read_index refuses
// as no sequence. A one-dimensional array is therefore subscripted as arr[0,] or arr[[0]].
PyObject* get_item(PyObject* self, PyObject* index) {
  return guarded([&] {
    auto idx = read_index(index);
    auto v = payload<PyJaggedArray>(self).value.get(idx);
    if (!v) invalid_index();
    return PyFloat_FromDouble(*v);
  });
}

const char* kIndexKw[] = {"index", nullptr};

PyObject* get_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* index = nullptr;
    parse_args(args, kwargs, "O:get", kIndexKw, &index);
    // Shares the subscript path, so arr.get([0, 1]) and arr[0, 1] give the same result.
    return get_item(self, index);
  });
}

PyObject* size_at_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* index = nullptr;
    parse_args(args, kwargs, "O:size_at", kIndexKw, &index);
    auto idx = read_index(index);
    auto n = payload<PyJaggedArray>(self).value.size_at(idx);
    if (!n) invalid_index();
    return PyLong_FromUnsignedLongLong(*n);
  });
}

PyObject* str_slot(PyObject* self) {
  return guarded([&] {
    std::string s = debug_text(payload<PyJaggedArray>(self).value);
    return to_str(s);
  });
}

PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return guarded([&]() -> PyObject* {
    // Ordering is not defined; with NotImplemented Python goes on to try the other operand.
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    // The class test must come first, since payload reads `other` as a jagged array. An object of
    // another class is simply unequal.
    bool equal = is_instance(other, ClassId::JaggedArray) &&
                 payload<PyJaggedArray>(self).value == payload<PyJaggedArray>(other).value;
    // For != on unequal arrays both sides are false, which gives True.
    return PyBool_FromLong((op == Py_EQ) == equal);
  });
}

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"obj", nullptr};
    PyObject* obj = nullptr;
    parse_args(args, kwargs, "O:JaggedArray", kwlist, &obj);
    // A bare number is accepted too: it has dim 0, and get([]) returns it.
    return jagged_to_python(JaggedArray::try_from(nested_from_python(obj)));
  });
}

// The all-null entry ends the table; Python reads the methods up to it.
PyMethodDef kMethods[] = {
    {"get", keywords_function(&get_method), METH_VARARGS | METH_KEYWORDS,
     "get($self, index)\n--\n\n"},
    {"size_at", keywords_function(&size_at_method), METH_VARARGS | METH_KEYWORDS,
     "size_at($self, index)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

NestedVec nested_from_python(PyObject* obj, PyObject* refusal) {
  return read(obj, refusal);
}

PyObject* jagged_to_python(JaggedArray value) {
  return new_instance(ClassId::JaggedArray, PyJaggedArray{std::move(value)});
}

void init_jagged_array() {
  Slots slots;
  slots.constructor(&construct)
      .methods(kMethods)
      .unhashable()
      .add(Py_mp_subscript, reinterpret_cast<void*>(&get_item))
      .add(Py_tp_str, reinterpret_cast<void*>(&str_slot))
      .add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare));
  auto cls = make_class<PyJaggedArray>(ClassId::JaggedArray, kDoc, slots);
  cls.def_prop_ro("dim", [](const PyJaggedArray& self) { return self.value.dim; });
}

}  // namespace quennic
