/*
 * Carries errors, values and class objects between CPython and the core. Failures travel as C++
 * exceptions: throwing nb::python_error takes the pending Python error along, and set_python_error
 * makes a caught exception the current error again. Reads that may be refused let only the named
 * refusals pass and can keep the reason as a ConvError, which field and union errors build on and
 * raise() turns into a chained Python exception. Classes share one table indexed by ClassId, which
 * register_class must fill before class_type gives a type that instances or modules can use.
 */
#include <cstdarg>
#include <utility>

#include "frame/frame.hpp"

namespace quennic {

namespace {

// The str of a message: its whole text, NULs included; a byte that is not
// UTF-8 shows as "\xNN".
PyObject* message_text(std::string_view message) {
  // The explicit size carries the text past a NUL. Decoding strictly would replace the reported
  // error with a UnicodeDecodeError; here a byte 0xFF comes out as the four characters \xff.
  return PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                              "backslashreplace");
}

// Sets the Python error of `type` with `message`.
void set_error_text(PyObject* type, std::string_view message) {
  PyObject* text = message_text(message);
  // The error set by the failed decoding stays current in place of the requested one.
  if (text == nullptr) return;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

// A new exception instance of `type` with `message`.
PyObject* new_exception_instance(PyObject* type, const std::string& message) {
  PyObject* text = message_text(message);
  if (text == nullptr) return nullptr;
  // The type may be a caller's own class, so this can run Python code and fail; null then goes
  // back with that error set.
  PyObject* exc = PyObject_CallOneArg(type, text);
  Py_DECREF(text);
  return exc;
}

}  // namespace

// ---- exceptions ----------------------------------------------------------

namespace {

PyObject* new_exception(const char* qualname, const char* doc, PyObject* base) {
  PyObject* t = PyErr_NewExceptionWithDoc(qualname, doc, base, nullptr);
  // Throwing here leaves the caller's static pointer null, so the next request for the type tries
  // again.
  if (t == nullptr) throw nb::python_error();
  return t;
}

}  // namespace

PyObject* exception_type(ErrorKind kind) {
  // Created once per process and kept for its lifetime.
  static PyObject* modeling = nullptr;
  static PyObject* interpreter = nullptr;
  static PyObject* serialization = nullptr;
  static PyObject* deserialization = nullptr;
  switch (kind) {
    case ErrorKind::ModelingError:
      if (!modeling)
        modeling = new_exception("quennic.ModelingError", "Error while creating a model.",
                                 PyExc_Exception);
      return modeling;
    case ErrorKind::InterpreterError:
      // Based on RuntimeError, so Python code catching RuntimeError catches it too; the other
      // three created types derive straight from Exception.
      if (!interpreter)
        interpreter = new_exception("quennic.InterpreterError",
                                    "Error while interpreting the model.", PyExc_RuntimeError);
      return interpreter;
    case ErrorKind::ProtobufSerializationError:
      if (!serialization)
        serialization = new_exception("quennic.ProtobufSerializationError",
                                      "Failed to encode the object to a buffer.", PyExc_Exception);
      return serialization;
    case ErrorKind::ProtobufDeserializationError:
      if (!deserialization)
        deserialization =
            new_exception("quennic.ProtobufDeserializationError",
                          "Failed to decode the buffer to an instance.", PyExc_Exception);
      return deserialization;
    case ErrorKind::TypeError:
      return PyExc_TypeError;
    case ErrorKind::ValueError:
      return PyExc_ValueError;
    case ErrorKind::IndexError:
      return PyExc_IndexError;
    case ErrorKind::KeyError:
      return PyExc_KeyError;
    case ErrorKind::OverflowError:
      return PyExc_OverflowError;
    case ErrorKind::ZeroDivisionError:
      return PyExc_ZeroDivisionError;
    case ErrorKind::RuntimeError:
      return PyExc_RuntimeError;
    case ErrorKind::RecursionError:
      return PyExc_RecursionError;
    case ErrorKind::MemoryError:
      return PyExc_MemoryError;
  }
  // Reached only for a value outside the enumerators, since every one of them returns above.
  return PyExc_RuntimeError;
}

void set_python_error(const Error& e) {
  PyObject* type = nullptr;
  // guarded calls this inside a catch handler of a noexcept function, where an exception leaving
  // it would end the process.
  try {
    type = exception_type(e.kind());
  } catch (nb::python_error& failed) {
    // Creating the module's own type failed (out of memory): that error is
    // the one raised.
    failed.restore();
    return;
  }
  set_error_text(type, e.message());
}

void set_python_error(nb::python_error& e) {
  PyObject* value = e.value().ptr();
  if (Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(PyExc_MemoryError)) {
    // Reading the field directly runs no Python code and needs no new object while memory is
    // short.
    PyObject* args = reinterpret_cast<PyBaseExceptionObject*>(value)->args;
    if (args == nullptr || PyTuple_GET_SIZE(args) == 0) {
      set_memory_error();
      return;
    }
  }
  e.restore();
}

// guarded calls this whenever a result equals its failure value, which can happen with no error
// set; PyErr_Occurred is then null and nothing changes.
void name_memory_error() {
  // Only CPython's own MemoryError is renamed: any other error stays set as
  // it is, without being fetched.
  if (PyErr_Occurred() != PyExc_MemoryError) return;
  // The constructor takes the current error out of the interpreter, and set_python_error puts one
  // back, reworded or as it was.
  nb::python_error e;
  set_python_error(e);
}

void set_memory_error() {
  PyErr_SetString(PyExc_MemoryError,
                  "cannot allocate the memory this call needs: more than the memory available "
                  "holds");
}

namespace {

// Whether `matches(type)` holds for one exception type of the refusals
// `kinds`.
template <class Matches>
bool matches_refusal(Refusal kinds, Matches&& matches) {
  // Buffer has two rows, so one flag covers two exception types. Matching follows except clauses
  // and accepts subclasses: a UnicodeEncodeError is a ValueError, so it passes as Buffer as well
  // as Encoding.
  const std::pair<Refusal, PyObject*> types[] = {
      {Refusal::Type, PyExc_TypeError},
      {Refusal::Attribute, PyExc_AttributeError},
      {Refusal::Key, PyExc_KeyError},
      {Refusal::Overflow, PyExc_OverflowError},
      {Refusal::Buffer, PyExc_BufferError},
      {Refusal::Buffer, PyExc_ValueError},
      {Refusal::Encoding, PyExc_UnicodeEncodeError},
      {Refusal::Import, PyExc_ImportError},
  };
  for (const auto& [kind, type] : types) {
    // The flags are single bits: Type | Overflow is 1 | 8 = 9, so the Type row is tried (9 & 1 =
    // 1) and the Key row is skipped (9 & 4 = 0).
    if ((static_cast<unsigned>(kinds) & static_cast<unsigned>(kind)) != 0 && matches(type)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_refusal(const nb::python_error& e, Refusal kinds) {
  return matches_refusal(kinds, [&](PyObject* type) { return e.matches(type); });
}

void pass_unless_refusal(Refusal kinds) {
  if (!matches_refusal(kinds, [](PyObject* type) { return PyErr_ExceptionMatches(type) != 0; })) {
    // The throw moves the error out of the interpreter into the C++ exception, whereas a refusal
    // stays set there.
    throw nb::python_error();
  }
}

void clear_refusal(Refusal kinds) {
  // The check has to come first: clearing at once would also swallow a KeyboardInterrupt or
  // MemoryError.
  pass_unless_refusal(kinds);
  PyErr_Clear();
}

void throw_python_error() {
  throw nb::python_error();
}

void check_signals() {
  // A nonzero result means that a signal handler raised, so its error is already set for the throw
  // to take.
  if (PyErr_CheckSignals() != 0) throw nb::python_error();
}

void throw_python(PyObject* type, const std::string& message) {
  // Either the requested error or the one from building its text is set afterwards, so the throw
  // has an error to take.
  set_error_text(type, message);
  throw nb::python_error();
}

// ---- conversion errors ---------------------------------------------------

std::string ConvError::chain_text() const {
  // Needs a type: a default-made ConvError holds none and must be filled before its text is asked
  // for. Only the part of the name after the last dot is kept, so "a.b.C" prints as "C".
  std::string out = reinterpret_cast<PyTypeObject*>(type.ptr())->tp_name;
  if (auto dot = out.rfind('.'); dot != std::string::npos) out = out.substr(dot + 1);
  out += ": ";
  out += message;
  if (cause) {
    out += ", caused by ";
    out += cause->chain_text();
  }
  return out;
}

namespace {

// Creates the outer exception first and then its causes by recursion. A failure at any depth drops
// what was built and returns null with the Python error set.
PyObject* make_exception(const ConvError& e) {
  PyObject* exc = new_exception_instance(e.type.ptr(), e.message);
  if (exc == nullptr) return nullptr;
  if (e.cause) {
    PyObject* cause = make_exception(*e.cause);
    if (cause == nullptr) {
      Py_DECREF(exc);
      return nullptr;
    }
    PyException_SetCause(exc, cause);  // steals the reference
  }
  return exc;
}

}  // namespace

void ConvError::raise() const {
  PyObject* exc = make_exception(*this);
  if (exc == nullptr) throw nb::python_error();
  // The type comes from the instance because calling a class may return an object of another type;
  // with a mismatch CPython would try to build a second exception from this one.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
  Py_DECREF(exc);
  throw nb::python_error();
}

ConvError class_error(PyObject* obj, std::string_view class_name) {
  std::string msg = "'";
  msg += Py_TYPE(obj)->tp_name;
  // The cut at the last dot also removes the opening quote, so it is put back: "'numpy.ndarray"
  // becomes "'ndarray".
  if (auto dot = msg.rfind('.'); dot != std::string::npos) msg = "'" + msg.substr(dot + 1);
  msg += "' object cannot be converted to '";
  msg += class_name;
  msg += "'";
  return ConvError{PyExc_TypeError, std::move(msg), nullptr};
}

namespace {

// The text of an exception; an error of its `__str__` is raised. A text
// without a UTF-8 form is left out.
std::string exception_text(PyObject* value) {
  nb::object s = nb::steal(PyObject_Str(value));
  if (!s) throw nb::python_error();
  Py_ssize_t n;
  // The buffer belongs to the str object, so the text is copied while `s` still holds it.
  const char* c = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
  if (c == nullptr) {
    clear_refusal(Refusal::Encoding);
    return {};
  }
  return std::string(c, n);
}

}  // namespace

ConvError fetch_conv_error() {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  // Before this call the value may be null or a bare argument instead of an exception instance.
  // The call may replace the pointers, so ownership is taken only afterwards.
  PyErr_NormalizeException(&type, &value, &tb);
  nb::object held_type = nb::steal(type), held_value = nb::steal(value), held_tb = nb::steal(tb);
  // Only the type and text are kept; the traceback and an existing `__cause__` are dropped. With
  // no Python error set, the result is a TypeError with an empty message.
  ConvError e{type ? type : PyExc_TypeError, "", nullptr};
  if (value) e.message = exception_text(value);
  return e;
}

ConvError union_error(std::string_view union_name, const std::vector<Variant>& variants) {
  std::string msg = "failed to extract enum ";
  msg += union_name;
  msg += " ('";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i) msg += " | ";
    msg += variants[i].name;
  }
  msg += "')";
  for (auto& v : variants) {
    // The reasons, with their own chains, become lines of the message; the union error itself
    // carries no cause.
    msg += "\n- variant " + v.name + " (" + v.name + "): " + v.error.chain_text();
  }
  return ConvError{PyExc_TypeError, std::move(msg), nullptr};
}

ConvError field_error(std::string_view label, ConvError inner) {
  // The outer error is a TypeError whatever the inner type is, so convert_arg still recognizes it
  // and adds the argument's name.
  return ConvError{PyExc_TypeError, "failed to extract field " + std::string(label),
                   std::make_shared<ConvError>(std::move(inner))};
}

void raise_argument_error(const char* name) {
  // A TypeError is set: re-raise it with the argument's name, chaining it.
  // An error that has a cause already only wraps it ("failed to extract field
  // TupleMap.0", caused by the reason): the argument's error takes its place
  // and that cause, instead of repeating its text one level further down.
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  nb::object held_type = nb::steal(type), held_tb = nb::steal(tb);
  nb::object cause = nb::steal(value);
  // The fetch hands the traceback over separately; attaching it keeps it visible when this
  // exception becomes the cause.
  if (tb) PyException_SetTraceback(value, tb);
  std::string msg = std::string("argument '") + name + "': " + exception_text(value);
  nb::object exc = nb::steal(new_exception_instance(PyExc_TypeError, msg));
  if (!exc) throw nb::python_error();
  // With an error E caused by C, the new exception carries E's text but has C as its cause. The
  // assignment may free E, so its text is read before this and `value` must not be used after it.
  if (PyObject* inner = PyException_GetCause(value)) cause = nb::steal(inner);
  PyException_SetCause(exc.ptr(), cause.release().ptr());  // steals the reference
  PyErr_SetObject(PyExc_TypeError, exc.ptr());
  throw nb::python_error();
}

// ---- argument binding ----------------------------------------------------

void parse_args(PyObject* args, PyObject* kwargs, const char* format, const char* const* kwlist,
                ...) {
  va_list va;
  va_start(va, kwlist);
  // The result is kept in a variable so that va_end runs before the throw.
  int ok = PyArg_VaParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(kwlist), va);
  va_end(va);
  if (!ok) throw nb::python_error();
}

// ---- numbers -------------------------------------------------------------

namespace {

// The reads themselves: false with the Python error set when they fail.
bool index_i64(PyObject* o, std::int64_t& out) {
  // A float such as 2.0 is refused with a TypeError instead of being truncated, while True reads
  // as 1.
  nb::object index = nb::steal(PyNumber_Index(o));
  if (!index) return false;
  long long v = PyLong_AsLongLong(index.ptr());
  // -1 is both a valid value and the failure mark, so the pending error decides: the int -1
  // succeeds, 2**63 fails with an OverflowError. An error already set on entry would make a valid
  // -1 look failed.
  if (v == -1 && PyErr_Occurred()) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

bool index_u64(PyObject* o, std::uint64_t& out) {
  nb::object index = nb::steal(PyNumber_Index(o));
  if (!index) return false;
  unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
  // The failure mark here is 2**64 - 1, itself a valid value. A negative int fails with an
  // OverflowError, which read_with treats as a refusal.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out = static_cast<std::uint64_t>(v);
  return true;
}

bool float_f64(PyObject* o, double& out) {
  // An exact float is read directly and cannot fail; for an int such as 10**400, PyFloat_AsDouble
  // sets an OverflowError.
  out = PyFloat_CheckExact(o) ? PyFloat_AS_DOUBLE(o) : PyFloat_AsDouble(o);
  return !(out == -1.0 && PyErr_Occurred());
}

template <class T>
std::optional<T> read_with(bool (*read)(PyObject*, T&), PyObject* o, ConvError* why) {
  T v;
  if (read(o, v)) return v;
  // A value without `__index__` or `__float__`, or a number wider than the
  // read's: the refusal goes to `why`, or is dropped.
  pass_unless_refusal(Refusal::Type | Refusal::Overflow);
  // Both branches leave no Python error set, so the caller can try another form straight away.
  if (why) {
    *why = fetch_conv_error();
  } else {
    PyErr_Clear();
  }
  return std::nullopt;
}

template <class T>
T raise_with(bool (*read)(PyObject*, T&), PyObject* o) {
  T v;
  if (!read(o, v)) throw nb::python_error();
  return v;
}

}  // namespace

std::optional<std::int64_t> read_i64(PyObject* o, ConvError* why) {
  // Objects without __index__ fail without building the TypeError, unless
  // the caller asks why.
  if (!why && !PyIndex_Check(o)) return std::nullopt;
  return read_with(&index_i64, o, why);
}
std::optional<std::uint64_t> read_u64(PyObject* o, ConvError* why) {
  return read_with(&index_u64, o, why);
}
std::optional<double> read_f64(PyObject* o, ConvError* why) {
  return read_with(&float_f64, o, why);
}

std::int64_t to_i64(PyObject* o) {
  return raise_with(&index_i64, o);
}
std::uint64_t to_u64(PyObject* o) {
  return raise_with(&index_u64, o);
}
double to_f64(PyObject* o) {
  return raise_with(&float_f64, o);
}

// ---- texts and sequences ---------------------------------------------------

PyObject* to_str(std::string_view s) {
  // Decodes strictly, unlike message_text: text that is not valid UTF-8 throws a
  // UnicodeDecodeError.
  PyObject* o = PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  if (o == nullptr) throw nb::python_error();
  return o;
}

std::string to_string(PyObject* o) {
  if (!PyUnicode_Check(o)) class_error(o, "str").raise();
  Py_ssize_t n;
  const char* c = PyUnicode_AsUTF8AndSize(o, &n);
  // A str with a lone surrogate has no UTF-8 form and leaves here as a UnicodeEncodeError, not a
  // TypeError.
  if (c == nullptr) throw nb::python_error();
  return std::string(c, n);
}

std::optional<std::string> to_opt_string(PyObject* o) {
  if (absent(o)) return std::nullopt;
  return to_string(o);
}

bool to_bool(PyObject* o) {
  if (!PyBool_Check(o)) class_error(o, "bool").raise();
  // True is a single object, so comparing pointers is enough.
  return o == Py_True;
}

nb::object to_sequence(PyObject* o) {
  // A str would pass the sequence check below and be split into its characters, so it is refused
  // first.
  if (PyUnicode_Check(o)) throw_python(PyExc_TypeError, "a str cannot be read as a list");
  // Sets, dicts and generators fail this check, although a tuple could be made from them.
  if (!PySequence_Check(o)) class_error(o, "Sequence").raise();
  // A tuple holds its items: converting them may run Python code that
  // changes the original list.
  nb::object items = nb::steal(PySequence_Tuple(o));
  if (!items) throw nb::python_error();
  return items;
}

// ---- classes -------------------------------------------------------------

namespace {

struct ClassInfo {
  const char* name;
  ClassModule module;
};

// Expanded from the same list as ClassId, so a class's row number is its id: DataType is row 0,
// NumberLit row 1.
constexpr ClassInfo kClasses[] = {
#define QUENNIC_CLASS_INFO(id, name, module) {name, ClassModule::module},
    QUENNIC_CLASSES(QUENNIC_CLASS_INFO)
#undef QUENNIC_CLASS_INFO
};
static_assert(std::size(kClasses) == static_cast<std::size_t>(ClassId::Count));

// Indexed by the value of ClassModule, so the order must stay Top, Experimental, Dataset.
constexpr const char* kModuleNames[] = {"quennic", "quennic.experimental", "quennic.dataset"};

// Filled once, when the modules create their classes.
PyTypeObject* g_types[static_cast<std::size_t>(ClassId::Count)] = {};

// Sits in tp_new, so a call of the class fails before an instance exists; new_instance allocates
// through nanobind and does not pass here.
PyObject* no_constructor_new(PyTypeObject* type, PyObject*, PyObject*) {
  const char* name = type->tp_name;
  if (const char* dot = std::strrchr(name, '.')) name = dot + 1;
  PyErr_Format(PyExc_TypeError, "No constructor defined for %s", name);
  return nullptr;
}

// Calling a class runs tp_init after tp_new with the same arguments. The class's own tp_new has
// dealt with them by then, so they are accepted unread.
int noop_init(PyObject*, PyObject*, PyObject*) {
  return 0;
}

}  // namespace

const char* class_name(ClassId id) {
  return kClasses[static_cast<std::size_t>(id)].name;
}
const char* class_module_name(ClassId id) {
  return kModuleNames[static_cast<std::size_t>(kClasses[static_cast<std::size_t>(id)].module)];
}
PyTypeObject* class_type(ClassId id) {
  // Null until register_class has run for this id; is_instance is then false for any object.
  return g_types[static_cast<std::size_t>(id)];
}
void register_class(ClassId id, PyTypeObject* type) {
  // The registry owns a reference: a class lives as long as the process,
  // also before a module holds it (or when none does), whatever the cyclic
  // collector does meanwhile.
  Py_INCREF(type);
  g_types[static_cast<std::size_t>(id)] = type;
}

std::optional<ClassId> class_of(PyObject* obj) {
  PyTypeObject* t = Py_TYPE(obj);
  // Compares type pointers across the whole table; entries not yet registered are null and match
  // no object.
  for (std::size_t i = 0; i < static_cast<std::size_t>(ClassId::Count); ++i) {
    if (g_types[i] == t) return static_cast<ClassId>(i);
  }
  return std::nullopt;
}

nb::object class_scope(ClassId id) {
  return new_module(class_module_name(id));
}

Slots& Slots::no_constructor() {
  add(Py_tp_new, reinterpret_cast<void*>(no_constructor_new));
  return add(Py_tp_init, reinterpret_cast<void*>(noop_init));
}

Slots& Slots::constructor(newfunc new_fn) {
  add(Py_tp_new, reinterpret_cast<void*>(new_fn));
  return add(Py_tp_init, reinterpret_cast<void*>(noop_init));
}

const PyType_Slot* Slots::finish() {
  auto* out = new PyType_Slot[slots_.size() + 1];  // kept for the type's lifetime
  std::copy(slots_.begin(), slots_.end(), out);
  // Slot number 0 ends the list for CPython: three slots give an array of four, with the end at
  // index 3.
  out[slots_.size()] = {0, nullptr};
  return out;
}

int refuse_bool(PyObject* self) {
  const char* name = Py_TYPE(self)->tp_name;
  if (const char* dot = std::strrchr(name, '.')) name = dot + 1;
  PyErr_Format(PyExc_TypeError,
               "Converting %s to boolean is unsupported to avoid ambiguity and unexpected "
               "behavior.",
               name);
  // -1 tells CPython that an error is set; 0 or 1 would be taken as False or True.
  return -1;
}

// ---- modules -------------------------------------------------------------

nb::object new_module(const char* name) {
  nb::object m = nb::steal(PyModule_New(name));
  if (!m) throw nb::python_error();
  return m;
}

void add_to_module(PyObject* module, const char* name, PyObject* obj) {
  if (PyObject_SetAttrString(module, name, obj) != 0) throw nb::python_error();
  nb::object all = nb::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // The first name added to a module finds no `__all__`; only that AttributeError is cleared,
    // and the list is then created.
    clear_refusal(Refusal::Attribute);
    all = nb::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.ptr()) != 0) {
      throw nb::python_error();
    }
  }
  nb::object n = nb::steal(PyUnicode_FromString(name));
  // Names are listed in the order of the calls without a check for duplicates, so binding a name
  // twice lists it twice.
  if (!n || PyList_Append(all.ptr(), n.ptr()) != 0) throw nb::python_error();
}

PyObject* make_function(PyMethodDef* def) {
  // The function object keeps the pointer to `def` and copies nothing, so the definition must
  // outlive it.
  PyObject* f = PyCFunction_NewEx(def, nullptr, nullptr);
  if (f == nullptr) throw nb::python_error();
  return f;
}

void add_classes(PyObject* module, std::span<const ClassEntry> classes) {
  for (const ClassEntry& c : classes) {
    if (!c.init) continue;
    // Must register the type under c.id, because the next line reads it back from the registry.
    c.init();
    add_to_module(module, class_name(c.id), reinterpret_cast<PyObject*>(class_type(c.id)));
  }
}

void add_functions(PyObject* module, std::span<const FunctionEntry> functions) {
  for (const FunctionEntry& f : functions) {
    if (!f.def) continue;
    // The module takes its own reference when the name is bound; this one is dropped at the end of
    // each round.
    nb::object fn = nb::steal(make_function(f.def));
    add_to_module(module, f.name, fn.ptr());
  }
}

// ---- Python packages ---------------------------------------------------------

PyObject* import_package(PyPackage package) {
  // Indexed by the value of PyPackage, so both must keep the same order.
  static constexpr const char* kNames[] = {"numpy", "ommx.v1", "orjson", "pandas", "sys"};
  // Imported once and kept for the life of the process, under the GIL.
  static PyObject* modules[std::size(kNames)] = {};
  auto i = static_cast<std::size_t>(package);
  if (modules[i] == nullptr) {
    // For the dotted "ommx.v1" this gives the submodule, not the top package. The array owns the
    // reference, so callers must not release it.
    modules[i] = PyImport_ImportModule(kNames[i]);
    if (modules[i] == nullptr) throw nb::python_error();
  }
  return modules[i];
}

}  // namespace quennic
