// The binding frame: the one layer between CPython and the core. Every class
// and module function of the package is built with these helpers.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "frame/classes.hpp"

namespace quennic {

namespace nb = nanobind;

// ---- exceptions ----------------------------------------------------------

// The Python exception type of an error kind (the module's own four types are
// created on first use).
PyObject* exception_type(ErrorKind kind);

// Sets the Python error for a C++ exception caught at the boundary. Every
// message reaches Python whole, NULs included; a byte that is not UTF-8 shows
// as "\xNN".
void set_python_error(const Error& e);
// Sets the Python error for a Python exception caught at the boundary.
// CPython's own MemoryError of a failed allocation (of exactly that type,
// without arguments) becomes the MemoryError of an allocation the system
// refused; any other exception, a subclass of MemoryError included, is set
// as it is, with its traceback.
void set_python_error(nb::python_error& e);
// The same for the current Python error, where one is set.
void name_memory_error();
// Sets the MemoryError of an allocation the system refused.
void set_memory_error();

// Runs `f` and turns every C++ exception into the current Python exception.
// Returns `fail` when `f` threw. Every raw slot and method body runs inside;
// CPython's own MemoryError leaves it only with a message.
template <class R, class F>
R guarded(R fail, F&& f) noexcept {
  try {
    R out = f();
    if (out == fail) name_memory_error();
    return out;
  } catch (const Error& e) {
    set_python_error(e);
  } catch (nb::python_error& e) {
    set_python_error(e);
  } catch (const std::bad_alloc&) {
    // An allocation the system refused, an address-space limit included.
    set_memory_error();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  }
  return fail;
}
template <class F>
PyObject* guarded(F&& f) noexcept {
  return guarded<PyObject*>(nullptr, std::forward<F>(f));
}

// Throws the current Python error (one must be set).
[[noreturn]] void throw_python_error();
// The interrupt check the core polls in its long loops: raises the pending
// signal's exception (KeyboardInterrupt for Ctrl-C).
void check_signals();
// Raises a new Python exception of `type` with `message` (whole, as above).
[[noreturn]] void throw_python(PyObject* type, const std::string& message);

// ---- refusals ------------------------------------------------------------

// The Python errors by which a conversion that tries one form after another
// learns that the value is not of the form it tried, and may try the next.
// Each site names those that mean so where it stands: TypeError for a value
// of another type, AttributeError or KeyError for a look-up that finds
// nothing, OverflowError where the next form holds wider numbers, ... Any
// other error (MemoryError, RecursionError, KeyboardInterrupt, an exception
// class of the caller's own) says nothing of the value's form: it reaches the
// caller as raised, with its traceback.
enum class Refusal : unsigned {
  Type = 1u << 0,       // TypeError
  Attribute = 1u << 1,  // AttributeError
  Key = 1u << 2,        // KeyError
  Overflow = 1u << 3,   // OverflowError
  // An export the buffer protocol refuses: BufferError, or the ValueError of
  // an item type that no buffer format describes (NumPy's datetimes).
  Buffer = 1u << 4,
  Encoding = 1u << 5,  // UnicodeEncodeError: a str without a UTF-8 form
  Import = 1u << 6,    // ImportError: a package that is not installed
};
constexpr Refusal operator|(Refusal a, Refusal b) {
  return static_cast<Refusal>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Whether a caught error is one of the refusals `kinds`.
bool is_refusal(const nb::python_error& e, Refusal kinds);
// The current Python error (one must be set) stays set when it is one of the
// refusals `kinds`, for the caller to clear or to fetch as its reason; any
// other error is thrown.
void pass_unless_refusal(Refusal kinds);
// The same, clearing the refusal.
void clear_refusal(Refusal kinds);

// ---- conversion errors ---------------------------------------------------

// A failed conversion, with the chain of causes that the union messages
// print. It becomes a Python exception (with `__cause__` set) when raised.
struct ConvError {
  ConvError() = default;
  ConvError(PyObject* type, std::string message, std::shared_ptr<ConvError> cause)
      : type(nb::borrow(type)), message(std::move(message)), cause(std::move(cause)) {}

  // Held: the exception class may be one the caller made, which nothing else
  // keeps alive.
  nb::object type;
  std::string message;
  std::shared_ptr<ConvError> cause;

  // "TypeError: message, caused by TypeError: ..."
  std::string chain_text() const;
  [[noreturn]] void raise() const;
};

// "'int' object cannot be converted to 'Placeholder'"
ConvError class_error(PyObject* obj, std::string_view class_name);
// The error of the current Python exception (which is cleared).
ConvError fetch_conv_error();

// One alternative of a union that failed.
struct Variant {
  std::string name;
  ConvError error;
};
// "failed to extract enum Index ('Single | Sequence')\n- variant Single (Single): ..."
ConvError union_error(std::string_view union_name, const std::vector<Variant>& variants);
// "failed to extract field Index::Single.0", caused by `inner`.
ConvError field_error(std::string_view label, ConvError inner);

// Runs the conversion of one named argument: a TypeError raised by `f` is
// re-raised as "argument 'name': message" with the original as its cause.
template <class F>
auto convert_arg(const char* name, F&& f) -> decltype(f());
[[noreturn]] void raise_argument_error(const char* name);

// ---- argument binding ----------------------------------------------------

// Parses (args, kwargs) against `kwlist` with a PyArg format ("O|$OO:name");
// the outputs are borrowed references, nullptr when not given. Raises
// CPython's own TypeErrors for missing, surplus or unknown arguments.
void parse_args(PyObject* args, PyObject* kwargs, const char* format, const char* const* kwlist,
                ...);

// Missing or None.
inline bool absent(PyObject* o) {
  return o == nullptr || o == Py_None;
}

// ---- numbers ---------------------------------------------------------------

// The readers of Python numbers, used by every binding. A read refused with a
// TypeError or OverflowError gives nothing and clears the Python error,
// handing it to `why` when the caller wants it (for a union's message); any
// other error is raised.
//
// An int by the index protocol (`__index__`) in 64 signed bits.
std::optional<std::int64_t> read_i64(PyObject* o, ConvError* why = nullptr);
// An int by the index protocol in 64 unsigned bits (a negative int fails).
std::optional<std::uint64_t> read_u64(PyObject* o, ConvError* why = nullptr);
// What `float(o)` gives: a float, or what `__float__` or `__index__` returns.
std::optional<double> read_f64(PyObject* o, ConvError* why = nullptr);

// The same reads raising what the read raised (TypeError, OverflowError, ...).
std::int64_t to_i64(PyObject* o);
std::uint64_t to_u64(PyObject* o);
double to_f64(PyObject* o);

// ---- texts and sequences ---------------------------------------------------

// A new Python str of UTF-8 text.
PyObject* to_str(std::string_view s);
// A Python str; TypeError otherwise.
std::string to_string(PyObject* o);
// None/absent gives nothing, else a str.
std::optional<std::string> to_opt_string(PyObject* o);
// Exactly a bool; TypeError otherwise.
bool to_bool(PyObject* o);
// A Python sequence that is not a str, as a new tuple of its items (safe to
// walk while converting the items runs Python code).
nb::object to_sequence(PyObject* o);

// A new dict of `map`'s str keys (the whole text, NULs included) to
// `make(value)` (a new reference), in map order.
template <class Map, class Make>
PyObject* str_dict(const Map& map, Make&& make) {
  nb::object out = nb::steal(PyDict_New());
  if (!out) throw nb::python_error();
  for (const auto& [key, value] : map) {
    nb::object k = nb::steal(to_str(key));
    nb::object v = nb::steal(make(value));
    if (!v || PyDict_SetItem(out.ptr(), k.ptr(), v.ptr()) != 0) throw nb::python_error();
  }
  return out.release().ptr();
}

// Pauses Python's cyclic garbage collector while many new objects that form
// no cycles are made (lists and tuples of numbers), so that it does not walk
// the growing heap again and again; the previous state comes back on leaving.
class GcPause {
 public:
  GcPause() : was_enabled_(PyGC_Disable() == 1) {}
  ~GcPause() {
    if (was_enabled_) PyGC_Enable();
  }
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;

 private:
  bool was_enabled_;
};

// ---- Python packages ---------------------------------------------------------

// The Python packages the bindings call into.
enum class PyPackage : std::uint8_t { Numpy, OmmxV1, Orjson, Pandas, Sys };

// The package's module, imported on first use and kept for the life of the
// process (a borrowed reference). A failed import raises its error and is
// tried again on the next call.
PyObject* import_package(PyPackage package);

// ---- classes -------------------------------------------------------------

// Builds the slot list of a class: the no-op init that a custom tp_new needs,
// and the slots the class adds.
class Slots {
 public:
  // Sets a slot, replacing an earlier function for it.
  Slots& add(int slot, void* fn) {
    for (auto& s : slots_) {
      if (s.slot == slot) {
        s.pfunc = fn;
        return *this;
      }
    }
    slots_.push_back({slot, fn});
    return *this;
  }
  // Sets a slot unless the class has already set its own.
  Slots& add_default(int slot, void* fn) {
    for (auto& s : slots_) {
      if (s.slot == slot) return *this;
    }
    slots_.push_back({slot, fn});
    return *this;
  }
  // A class without constructor: "No constructor defined for X".
  Slots& no_constructor();
  // A constructor: `new_fn` builds the instance with `alloc_instance`.
  Slots& constructor(newfunc new_fn);
  Slots& methods(PyMethodDef* defs) { return add(Py_tp_methods, defs); }
  Slots& unhashable() {
    return add(Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented));
  }
  // A permanent, zero-terminated copy for the type.
  const PyType_Slot* finish();

 private:
  std::vector<PyType_Slot> slots_;
};

// A new module object named like the module a class reports, for creating the
// class in: nanobind takes the class's dotted name from it.
nb::object class_scope(ClassId id);

// Creates and registers the class of `id`: final, reporting its registry
// module and name.
template <class T>
nb::class_<T> make_class(ClassId id, const char* doc, Slots& slots) {
  nb::class_<T> cls(class_scope(id), class_name(id), doc, nb::type_slots(slots.finish()),
                    nb::is_final());
  register_class(id, reinterpret_cast<PyTypeObject*>(cls.ptr()));
  return cls;
}

// A new instance of a class holding `value` (moved in), without calling the
// constructor.
template <class T>
PyObject* new_instance(ClassId id, T&& value) {
  nb::object inst = nb::inst_alloc(reinterpret_cast<PyObject*>(class_type(id)));
  new (nb::inst_ptr<std::decay_t<T>>(inst)) std::decay_t<T>(std::forward<T>(value));
  nb::inst_mark_ready(inst);
  return inst.release().ptr();
}
// The C++ value of an instance known to be of its class.
template <class T>
T& payload(PyObject* obj) {
  return *nb::inst_ptr<T>(obj);
}

// A read-only attribute without docstring whose value `Get` computes (a new
// reference); for a class's PyGetSetDef table.
template <PyObject* (*Get)(PyObject* self)>
constexpr PyGetSetDef attribute(const char* name) {
  return {name,
          [](PyObject* self, void*) -> PyObject* { return guarded([&] { return Get(self); }); },
          nullptr, nullptr, nullptr};
}

// The truth-value refusal: "Converting X to boolean is unsupported ...".
int refuse_bool(PyObject* self);

// ---- modules -------------------------------------------------------------

// A plain module object: its bare name, no docstring, not in sys.modules.
nb::object new_module(const char* name);
// Binds `obj` as attribute `name` of `module` and appends the name to its
// `__all__`.
void add_to_module(PyObject* module, const char* name, PyObject* obj);
// A function taking (self, args, kwargs) as the PyCFunction of a
// METH_VARARGS | METH_KEYWORDS method definition.
template <class F>
PyCFunction keywords_function(F* f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// A module function with a text signature in its doc; `__module__` is None.
PyObject* make_function(PyMethodDef* def);

// What a module adds, in its order. An entry without its `init` or `def` is
// not built yet and is skipped.
struct ClassEntry {
  ClassId id;
  void (*init)();
};
struct FunctionEntry {
  const char* name;
  PyMethodDef* def;
};
// Creates each class (in the module its registry entry names) and binds it
// into `module` under its Python name.
void add_classes(PyObject* module, std::span<const ClassEntry> classes);
// Creates each function and binds it into `module` under its name.
void add_functions(PyObject* module, std::span<const FunctionEntry> functions);

// ---- template definitions ------------------------------------------------

template <class F>
auto convert_arg(const char* name, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::TypeError) throw;
    set_python_error(e);
  } catch (nb::python_error& e) {
    if (!e.matches(PyExc_TypeError)) throw;
    e.restore();
  }
  raise_argument_error(name);
}

}  // namespace quennic
