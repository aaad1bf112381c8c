// Record classes: Python classes whose objects each hold one C++ record,
// declared instead of written slot by slot. A declaration names the record
// type, its fields (name, attribute value, how an argument is read), the
// docstring, the text forms and the methods; the frame makes from it the
// constructor, the attribute table, the `str` and `repr` slots, and the
// objects that hold records (`record_to_python`, `record_from_python`).
//
//   struct ViolationSpec {
//     using Record = PyViolation;
//     static constexpr const char* doc = "Violation(name, ...)\n--\n\n";
//     static constexpr RecordField<PyViolation> fields[] = {
//         field_of<&PyViolation::name, StrConv>("name").required(), ...};
//     static std::string str(const PyViolation& v);   // optional
//     static std::string repr(const PyViolation& v);  // optional
//     static PyMethodDef methods[];                   // optional
//     static void slots(Slots& slots);                // optional: further slots
//     static constexpr newfunc construct = ...;       // optional: a constructor
//                                                     // of its own
//   };
//   RecordClass<ViolationSpec>::init();
//
// A docstring or method table made when the class is, rather than written
// out, comes from a function: `static const char* doc()`,
// `static PyMethodDef* methods()`.
//
// The class of a record type is declared once, beside its binding header:
//   template <> inline constexpr ClassId record_class<PyViolation> = ClassId::Violation;
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/frame.hpp"

namespace quennic {

// ---- records and the objects holding them --------------------------------

// The class whose objects hold records of type R (no class: Count).
template <class R>
inline constexpr ClassId record_class = ClassId::Count;

// A new object of R's class holding `value` (copied or moved in).
template <class T, class R = std::remove_cvref_t<T>>
PyObject* record_to_python(T&& value) {
  static_assert(record_class<R> != ClassId::Count, "no class holds this record type");
  return new_instance(record_class<R>, std::forward<T>(value));
}

// The record that an object of R's class holds; TypeError "'int' object
// cannot be converted to 'Violation'" for any other object.
template <class R>
R& record_from_python(PyObject* obj) {
  static_assert(record_class<R> != ClassId::Count, "no class holds this record type");
  if (!is_instance(obj, record_class<R>)) class_error(obj, class_name(record_class<R>)).raise();
  return payload<R>(obj);
}

// The record of an object of R's class, or null for any other object.
template <class R>
R* record_if(PyObject* obj) {
  return is_instance(obj, record_class<R>) ? &payload<R>(obj) : nullptr;
}

// The body of an attribute setter: deleting raises AttributeError "can't
// delete attribute"; `set(value)` runs guarded. 0 on success, -1 on error.
template <class F>
int set_attribute(PyObject* value, F&& set) {
  return guarded(-1, [&] {
    if (value == nullptr) throw_python(PyExc_AttributeError, "can't delete attribute");
    set(value);
    return 0;
  });
}

// ---- fields --------------------------------------------------------------

// How the constructor takes a field.
enum class Param : std::uint8_t {
  None,         // not at all
  Required,     // by position or keyword
  Optional,     // by position or keyword, or left out
  KeywordOnly,  // by keyword, or left out
};

// The arguments whose reading is skipped, leaving the field as the record's
// default constructor made it.
enum class Skip : std::uint8_t {
  Missing,        // left out
  MissingOrNone,  // left out or None
  Never,          // none: `read` gets nullptr for an argument left out
};

template <class R>
struct RecordField {
  const char* name;
  // The attribute's value (a new reference); nullptr: no attribute.
  PyObject* (*get)(const R&) = nullptr;
  // Reads the constructor's argument into the record. A TypeError it raises
  // becomes "argument 'name': ..." with the original as its cause.
  void (*read)(R&, PyObject*) = nullptr;
  Param param = Param::None;
  Skip skip = Skip::Missing;
  // Reads a value assigned to the attribute, its errors as `read`'s;
  // nullptr: a read-only attribute.
  void (*set)(R&, PyObject*) = nullptr;
  const char* doc = nullptr;
  // The constructor runs `read` outside the renaming of its TypeErrors (a
  // reader that names the argument itself where it should).
  bool verbatim = false;

  constexpr RecordField required() const { return with(&RecordField::param, Param::Required); }
  constexpr RecordField optional() const { return with(&RecordField::param, Param::Optional); }
  constexpr RecordField keyword_only() const {
    return with(&RecordField::param, Param::KeywordOnly);
  }
  constexpr RecordField unless_none() const {
    return with(&RecordField::skip, Skip::MissingOrNone);
  }
  constexpr RecordField always_read() const { return with(&RecordField::skip, Skip::Never); }
  // Assignable, read as the constructor reads it.
  constexpr RecordField settable() const { return with(&RecordField::set, read); }
  constexpr RecordField settable(void (*by)(R&, PyObject*)) const {
    return with(&RecordField::set, by);
  }
  constexpr RecordField described(const char* text) const { return with(&RecordField::doc, text); }
  constexpr RecordField read_verbatim() const { return with(&RecordField::verbatim, true); }
  constexpr RecordField no_attribute() const { return with(&RecordField::get, nullptr); }

 private:
  template <class M, class V>
  constexpr RecordField with(M RecordField::*member, V value) const {
    RecordField f = *this;
    f.*member = value;
    return f;
  }
};

// The record type of a data member pointer.
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
};

// A field stored in the data member `Member`, converted by `Conv`:
// `static PyObject* to_python(const T&)` (a new reference) and, for a field
// the constructor or a setter reads, `static T from_python(PyObject*)`.
template <auto Member, class Conv>
constexpr RecordField<typename MemberOf<decltype(Member)>::Record> field_of(const char* name) {
  using R = typename MemberOf<decltype(Member)>::Record;
  RecordField<R> f{
      .name = name,
      .get = [](const R& r) -> PyObject* { return Conv::to_python(r.*Member); },
  };
  if constexpr (requires(PyObject * obj) { Conv::from_python(obj); }) {
    f.read = [](R& r, PyObject* obj) { r.*Member = Conv::from_python(obj); };
  }
  return f;
}

// ---- converters of common fields -----------------------------------------

// A str.
struct StrConv {
  static PyObject* to_python(const std::string& s) { return to_str(s); }
  static std::string from_python(PyObject* obj) { return to_string(obj); }
};

// A float read by `float()`.
struct FloatConv {
  static PyObject* to_python(double v) { return PyFloat_FromDouble(v); }
  static double from_python(PyObject* obj) { return to_f64(obj); }
};

// An optional float: None when absent; None reads as absent, anything else
// by `float()`.
struct OptFloatConv {
  static PyObject* to_python(const std::optional<double>& v) {
    if (v) return PyFloat_FromDouble(*v);
    Py_RETURN_NONE;
  }
  static std::optional<double> from_python(PyObject* obj) {
    if (absent(obj)) return std::nullopt;
    return to_f64(obj);
  }
};

// A field holding a record of another record class, copied both ways.
template <class T>
struct RecordOf {
  static PyObject* to_python(const T& v) { return record_to_python(v); }
  static const T& from_python(PyObject* obj) { return record_from_python<T>(obj); }
};

// ---- dict forms ------------------------------------------------------------

inline constexpr char kDictName[] = "dict";

// The methods `to_dict($self)` and `from_dict(dict)` of the record class of R
// from its dict form: `ToDict(record)` writes it, `FromDict(dict)` reads it.
// `from_dict` refuses an argument that is no dict with TypeError
// "argument 'dict': 'int' object cannot be converted to '<DictName>'".
template <class R, PyObject* (*ToDict)(const R&), R (*FromDict)(PyObject*),
          const char* DictName = kDictName>
struct DictForm {
  static PyObject* to_dict(PyObject* self, PyObject*) {
    return guarded([&] { return ToDict(payload<R>(self)); });
  }
  static PyObject* from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      static const char* kwlist[] = {"dict", nullptr};
      PyObject* dict = nullptr;
      parse_args(args, kwargs, "O:from_dict", kwlist, &dict);
      if (!PyDict_Check(dict)) convert_arg("dict", [&] { class_error(dict, DictName).raise(); });
      return record_to_python(FromDict(dict));
    });
  }
  static PyMethodDef to_dict_def(const char* doc) { return {"to_dict", to_dict, METH_NOARGS, doc}; }
  static PyMethodDef from_dict_def(const char* doc) {
    return {"from_dict", keywords_function(&from_dict), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
            doc};
  }
};

// ---- the class -----------------------------------------------------------

template <class Spec>
class RecordClass {
 public:
  using R = typename Spec::Record;
  static constexpr ClassId id = record_class<R>;
  static_assert(id != ClassId::Count, "no class holds this record type");

  // Creates and registers the class.
  static nb::class_<R> init() {
    Slots slots;
    if constexpr (requires { Spec::construct; }) {
      slots.constructor(Spec::construct);
    } else if constexpr (kParams > 0) {
      slots.constructor(&construct);
    } else {
      slots.no_constructor();
    }
    if constexpr (requires { Spec::methods(); }) {
      slots.methods(Spec::methods());
    } else if constexpr (requires { Spec::methods; }) {
      slots.methods(Spec::methods);
    }
    if constexpr (requires(const R& r) { Spec::str(r); }) {
      slots.add(Py_tp_str, reinterpret_cast<void*>(&str_slot));
    }
    if constexpr (requires(const R& r) { Spec::repr(r); }) {
      slots.add(Py_tp_repr, reinterpret_cast<void*>(&repr_slot));
    }
    if constexpr (requires(Slots & s) { Spec::slots(s); }) Spec::slots(slots);
    slots.add(Py_tp_getset, getset());
    if constexpr (requires { Spec::doc(); }) {
      return make_class<R>(id, Spec::doc(), slots);
    } else {
      return make_class<R>(id, Spec::doc, slots);
    }
  }

 private:
  static constexpr auto& kFields = Spec::fields;
  static constexpr std::size_t kParams = [] {
    std::size_t n = 0;
    for (const auto& f : kFields) n += f.param != Param::None;
    return n;
  }();
  static constexpr std::size_t kMaxParams = 8;
  static_assert(kParams <= kMaxParams);

  using FieldT = RecordField<R>;

  // The PyArg format and keyword list of the constructor: "OO|O$OO:Name".
  struct Signature {
    std::string format;
    std::array<const char*, kMaxParams + 1> kwlist{};
  };
  static const Signature& signature() {
    static const Signature sig = [] {
      Signature s;
      std::size_t k = 0;
      bool optional = false, keyword = false;
      for (const FieldT& f : kFields) {
        if (f.param == Param::None) continue;
        if (f.param != Param::Required && !optional) {
          s.format += '|';
          optional = true;
        }
        if (f.param == Param::KeywordOnly && !keyword) {
          s.format += '$';
          keyword = true;
        }
        s.format += 'O';
        s.kwlist[k++] = f.name;
      }
      s.format += ':';
      s.format += class_name(id);
      return s;
    }();
    return sig;
  }

  // The position among the constructor's parameters of field I.
  static constexpr std::size_t param_index(std::size_t i) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < i; ++j) k += kFields[j].param != Param::None;
    return k;
  }

  // Reads the argument of field I, if it is a parameter, into `r` (the
  // field known at compile time, so that its reader is inlined).
  template <std::size_t I>
  static void read_param(R& r, const std::array<PyObject*, kMaxParams>& given) {
    constexpr const FieldT& f = kFields[I];
    if constexpr (f.param != Param::None) {
      PyObject* arg = given[param_index(I)];
      if constexpr (f.skip == Skip::Missing) {
        if (arg == nullptr) return;
      } else if constexpr (f.skip == Skip::MissingOrNone) {
        if (absent(arg)) return;
      }
      if constexpr (f.verbatim) {
        f.read(r, arg);
      } else {
        convert_arg(f.name, [&] { f.read(r, arg); });
      }
    }
  }

  static PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      const Signature& sig = signature();
      std::array<PyObject*, kMaxParams> given{};
      parse_args(args, kwargs, sig.format.c_str(), sig.kwlist.data(), &given[0], &given[1],
                 &given[2], &given[3], &given[4], &given[5], &given[6], &given[7]);
      R r;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (read_param<I>(r, given), ...);
      }
      (std::make_index_sequence<std::size(kFields)>{});
      return record_to_python(std::move(r));
    });
  }

  static const FieldT& field(void* closure) { return *static_cast<const FieldT*>(closure); }

  static PyObject* get(PyObject* self, void* closure) {
    return guarded([&] { return field(closure).get(payload<R>(self)); });
  }
  static int set(PyObject* self, PyObject* value, void* closure) {
    const FieldT& f = field(closure);
    return set_attribute(
        value, [&](PyObject* v) { convert_arg(f.name, [&] { f.set(payload<R>(self), v); }); });
  }

  // The attributes: one per field with a value, in field order.
  static PyGetSetDef* getset() {
    static std::vector<PyGetSetDef> table = [] {
      std::vector<PyGetSetDef> t;
      for (const FieldT& f : kFields) {
        if (f.get == nullptr) continue;
        t.push_back({f.name, &get, f.set ? &set : nullptr, f.doc,
                     const_cast<void*>(static_cast<const void*>(&f))});
      }
      t.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
      return t;
    }();
    return table.data();
  }

  static PyObject* str_slot(PyObject* self) {
    return guarded([&] { return to_str(Spec::str(payload<R>(self))); });
  }
  static PyObject* repr_slot(PyObject* self) {
    return guarded([&] { return to_str(Spec::repr(payload<R>(self))); });
  }
};

}  // namespace quennic
