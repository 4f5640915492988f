// The class-binding vocabulary every submodule uses: class descriptions for
// hand-written tables, plain class bindings with their ClassOf entry, and
// simple enumerations.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "py/convert.hpp"

namespace kestrune::py {

// ---------------------------------------------------------------- class descriptions

struct ClassOptions {
  const char* doc = "";
  // The constructor's signature: the class doc then starts with the text
  // signature it gives, rendered once with the description.
  const Signature* signature = nullptr;
  destructor dealloc = nullptr;          // nullptr: destroy the value, free the object
  std::span<const PyType_Slot> slots{};  // without terminator
  const PyMethodDef* methods = nullptr;  // nullptr-terminated, or nullptr
  const PyGetSetDef* getset = nullptr;   // nullptr-terminated, or nullptr
  std::span<const ClassAttr> attrs{};
  std::span<const Member> typing{};      // the members' types, for the stubs
  const char* type_params = nullptr;     // and the class's type parameters there
  const char* summary = nullptr;         // and what it is, where `doc` is empty
};

// The description of binding `Cls`: its region layout, its dealloc and its
// one TypeCell.  Built once per class; the arguments of the first call are kept.
template <class Cls>
const ClassSpec& class_spec(const char* name, ClassOptions opt = {}) {
  static TypeCell cell;
  static const ClassSpec s{
      .name = name,
      .doc = opt.signature ? signature_doc(*opt.signature, Receiver::None, opt.doc) : opt.doc,
      .data_size = static_cast<int>(sizeof(RegionOf<Cls>)),
      .dealloc = opt.dealloc ? opt.dealloc : &dealloc<Cls>,
      .slots = opt.slots,
      .methods = opt.methods,
      .getset = opt.getset,
      .attrs = opt.attrs,
      .cell = &cell,
      .signature = opt.signature,
      .typing = opt.typing,
      .type_params = opt.type_params,
      .summary = opt.summary,
  };
  return s;
}

// ---------------------------------------------------------------- simple enumerations

// Traits: Value (an enum class), `name`, `doc`, `members` (array of
// {name, value}), `has_str` (text is the bare member name), `equality`
// (==/!= against members and integers; no hash), optionally `methods`.
// KESTRUNE_ENUM below writes them.
struct EnumOptions {
  bool has_str = false;                  // str() is the bare member name
  bool equality = false;                 // ==/!= against members and integers
  const PyMethodDef* methods = nullptr;  // nullptr-terminated, or nullptr
  std::span<const Member> typing{};      // the methods' types, for the stubs
};

template <class V>
using EnumMember = table::EnumName<V>;

template <class Traits>
struct SimpleEnum {
  using Value = typename Traits::Value;
  static constexpr bool frozen = false;
  static constexpr std::size_t N = Traits::members.size();
  static inline MemberCell cells[N];

  static int index_of(Value v) noexcept {
    for (std::size_t i = 0; i < N; ++i)
      if (Traits::members[i].value == v) return static_cast<int>(i);
    return -1;
  }

  // ctx is the member's cell; its index gives the value.
  static PyObject* make_member(const void* ctx) {
    auto i = static_cast<std::size_t>(static_cast<const MemberCell*>(ctx) - cells);
    PyTypeObject* t = type_object_created(spec());
    if (!t) return nullptr;
    return wrap_as<SimpleEnum>(t, Traits::members[i].value);
  }
  static PyObject* member_attr(const void* ctx) {
    auto* c = const_cast<MemberCell*>(static_cast<const MemberCell*>(ctx));
    return member_object(*c, &make_member, ctx);
  }

  // The shared instance of member `v` (new reference).
  static PyObject* member(Value v) {
    if (!type_of<SimpleEnum>()) return nullptr;
    int i = index_of(v);
    if (i < 0) return raise_internal("enumeration value without a member");
    return member_object(cells[i], &make_member, &cells[i]);
  }

  static Value value_of(PyObject* self) noexcept { return region<SimpleEnum>(self)->value; }

  static const char* member_name(Value v) noexcept {
    int i = index_of(v);
    return i < 0 ? "?" : Traits::members[static_cast<std::size_t>(i)].name;
  }

  static PyObject* repr(PyObject* self) {
    return PyUnicode_FromFormat("%s.%s", Traits::name, member_name(value_of(self)));
  }
  static PyObject* str(PyObject* self) { return PyUnicode_FromString(member_name(value_of(self))); }
  static PyObject* as_int(PyObject* self) {
    return PyLong_FromLong(static_cast<long>(value_of(self)));
  }
  static PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    long a = static_cast<long>(value_of(self));
    long b;
    if (PyObject_TypeCheck(other, Py_TYPE(self)) || (type_of<SimpleEnum>() && PyObject_TypeCheck(other, type_of<SimpleEnum>()))) {
      b = static_cast<long>(value_of(other));
    } else {
      b = PyLong_AsLong(other);
      if (b == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
    }
    if (op == Py_EQ) return PyBool_FromLong(a == b);
    if (op == Py_NE) return PyBool_FromLong(a != b);
    Py_RETURN_NOTIMPLEMENTED;
  }

  static std::span<const ClassAttr> attrs() {
    static const auto a = [] {
      std::array<ClassAttr, N> r{};
      for (std::size_t i = 0; i < N; ++i) r[i] = ClassAttr{Traits::members[i].name, &member_attr, &cells[i]};
      return r;
    }();
    return {a.data(), a.size()};
  }

  static std::span<const PyType_Slot> slots() {
    static const auto packed = [] {
      std::array<PyType_Slot, 4> p{};
      std::size_t k = 0;
      p[k++] = {Py_tp_repr, reinterpret_cast<void*>(&repr)};
      p[k++] = {Py_nb_int, reinterpret_cast<void*>(&as_int)};
      if (Traits::has_str) p[k++] = {Py_tp_str, reinterpret_cast<void*>(&str)};
      if (Traits::equality) p[k++] = {Py_tp_richcompare, reinterpret_cast<void*>(&richcompare)};
      return std::pair{p, k};
    }();
    return {packed.first.data(), packed.second};
  }

  static const PyMethodDef* methods() {
    if constexpr (requires { Traits::methods; }) {
      return Traits::methods;
    } else {
      return nullptr;
    }
  }

  static const ClassSpec& spec();
};

// The comparison an enumeration with `equality` has: == with any object,
// and no hash (Python's None for a class that compares without one).
inline constexpr Type kObjectType = text_type("object");
inline constexpr const char* kEqParams[] = {"value"};
inline constexpr const Type* kEqTypes[] = {&kObjectType};
inline constexpr Signature kEqSig{"__eq__()", kEqParams, 1, 1, nullptr, 1, kEqTypes};
inline constexpr Member kEqualityTyping[] = {
    method_member("__eq__", kBoolType, &kEqSig,
                  "Whether `value` is this member, or an int of the member's value; a member has no hash."),
    attribute_member("__hash__", kNoneType),
};

// The members as class attributes of their class, the integer conversion
// (slots() gives every enumeration nb_int, none nb_index), the comparison of
// one with `equality`, then the methods' types (Traits::typing, optional).
template <class Traits>
inline constexpr auto kEnumTyping = [] {
  using E = SimpleEnum<Traits>;
  constexpr std::span<const Member> extra = traits_typing<Traits>();
  constexpr std::span<const Member> equality =
      Traits::equality ? std::span<const Member>(kEqualityTyping) : std::span<const Member>();
  std::array<Member, E::N + 1 + equality.size() + extra.size()> t{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < E::N; ++i) t[k++] = attribute_member(Traits::members[i].name, class_type<E>);
  t[k++] = method_member("__int__", kIntType, nullptr, "The member's value: int() of a member gives it.");
  for (const Member& m : equality) t[k++] = m;
  for (const Member& m : extra) t[k++] = m;
  return t;
}();

template <class Traits>
const ClassSpec& SimpleEnum<Traits>::spec() {
  return class_spec<SimpleEnum>(Traits::name, {.doc = Traits::doc,
                                               .slots = slots(),
                                               .methods = methods(),
                                               .attrs = attrs(),
                                               .typing = kEnumTyping<Traits>});
}

}  // namespace kestrune::py

// Values of type V convert through binding Cls; used inside namespace kestrune::py.
#define KESTRUNE_CLASS_OF(V, Cls) \
  template <>                     \
  struct ClassOf<V> {             \
    using type = Cls;             \
  };

// Simple enumeration `Name` (the Python class name) over enum class E from
// `Table`, an array of table::EnumName<E> in class-attribute order (shared
// with the Python-free texts of the enumeration): defines Name##Traits and
// Name##Enum.  `Options` is a py::EnumOptions (`{}` for none; parenthesised
// when it holds a comma).
#define KESTRUNE_ENUM_TABLE(Name, E, Doc, Options, Table)                        \
  struct Name##Traits {                                                          \
    using Value = E;                                                             \
    static constexpr const char* name = #Name;                                   \
    static constexpr const char* doc = Doc;                                      \
    static constexpr auto members = Table;                                       \
    static constexpr ::kestrune::py::EnumOptions options = Options;              \
    static constexpr bool has_str = options.has_str;                             \
    static constexpr bool equality = options.equality;                           \
    static constexpr const PyMethodDef* methods = options.methods;               \
    static constexpr std::span<const ::kestrune::py::Member> typing = options.typing; \
  };                                                                             \
  using Name##Enum = ::kestrune::py::SimpleEnum<Name##Traits>;

// The same with the members written in place as {"Name", E::Value} pairs.
#define KESTRUNE_ENUM(Name, E, Doc, Options, ...) \
  KESTRUNE_ENUM_TABLE(Name, E, Doc, Options, (std::to_array<::kestrune::py::EnumMember<E>>({__VA_ARGS__})))
