// Complex enumerations: a std::variant shown to Python as an enumeration
// class (no constructor, subclassable, one class attribute per variant) and
// one frozen variant class per alternative, derived from it.
#pragma once

#include <array>
#include <utility>
#include <variant>

#include "py/convert.hpp"

namespace kestrune::py {

// Traits: `Value` (a std::variant whose alternatives all convert through
// ClassOf), `name`, `variants` (names in declaration order) and optionally
// `getset` (read-only getters of the enumeration class).
template <class Traits>
struct ComplexEnum {
  using Value = typename Traits::Value;
  static constexpr bool frozen = true;
  static constexpr std::size_t N = std::variant_size_v<Value>;
  // Only the count is checked. Names pair with alternatives by position, so reordering one list
  // without the other gives a class the wrong payload type.
  static_assert(Traits::variants.size() == N);
  static inline TypeCell cell;

  template <std::size_t I>
  struct Variant {
    using Value = typename ComplexEnum::Value;
    static constexpr bool frozen = true;
    using Payload = std::variant_alternative_t<I, Value>;
    static inline TypeCell cell;

    // Builds the variant's name followed by ".__new__()" at compile time. The suffix takes 10
    // characters and one zero must remain as terminator, so a variant name may have at most 53
    // characters.
    static constexpr std::array<char, 64> display = [] {
      std::array<char, 64> d{};
      std::size_t k = 0;
      for (const char* p = Traits::variants[I]; *p; ++p) d[k++] = *p;
      for (const char* p = ".__new__()"; *p; ++p) d[k++] = *p;
      return d;
    }();
    static constexpr const char* params[] = {"_0"};
    static constexpr const Type* types[] = {&type_hint<Payload>};
    static constexpr Signature sig{display.data(), params, 1, 1, nullptr, 0, types};
    static constexpr Member typing[] = {property_member("_0", type_hint<Payload>)};

    // Converts the single argument to the payload type, which must be default-constructible
    // because arg fills an existing object. An empty result means the conversion failed, and
    // tp_new_fn then returns nullptr.
    static std::optional<Value> make(PyObject** a) {
      Payload p{};
      if (!arg(a[0], "_0", p)) return std::nullopt;
      // Constructing by index rather than by type keeps two alternatives with the same payload
      // type apart.
      return Value(std::in_place_index<I>, std::move(p));
    }

    static PyObject* tp_new_fn(PyTypeObject* sub, PyObject* args, PyObject* kwargs) {
      return guarded<PyObject*>([&]() -> PyObject* {
        PyObject* a[1];
        if (!parse_args(sig, args, kwargs, a)) return nullptr;
        std::optional<Value> v = make(a);
        if (!v) return nullptr;
        // The object is wrapped as the enumeration's region but with the type Python asked for, so
        // the base class's getters can read it too.
        return wrap_as<ComplexEnum>(sub, std::move(*v));
      });
    }

    static PyObject* payload(PyObject* self) {
      const Value& v = region<ComplexEnum>(self)->value;
      // into_py picks the class by the value's index and make builds alternative I, so class and
      // value agree. The test keeps that rule explicit and reports a mismatch as a Python error
      // before std::get could throw.
      if (v.index() != I) return raise_internal("internal error: a variant class holds another variant");
      return Conv<Payload>::to_py(std::get<I>(v));
    }
    static PyObject* get0(PyObject* self, void*) {
      return guarded<PyObject*>([&] { return payload(self); });
    }
    static Py_ssize_t length(PyObject*) { return 1; }
    // Indexing behaves like a one-element tuple for index 0 only. Negative indexes are not wrapped
    // here: obj[-1] fails in the unsigned conversion with OverflowError, while obj[1] gives
    // IndexError.
    static PyObject* subscript(PyObject* self, PyObject* idx) {
      return guarded<PyObject*>([&]() -> PyObject* {
        std::uint64_t i = 0;
        PyObject* index = PyNumber_Index(idx);
        if (!index) {
          add_note("idx");
          return nullptr;
        }
        i = PyLong_AsUnsignedLongLong(index);
        Py_DECREF(index);
        // The all-ones value is both the error return and a legitimate result for 2**64 - 1, so
        // PyErr_Occurred tells them apart. The legitimate value goes on to the IndexError below.
        if (i == static_cast<std::uint64_t>(-1) && PyErr_Occurred()) {
          add_note("idx");
          return nullptr;
        }
        if (i != 0) {
          PyErr_SetString(PyExc_IndexError, "tuple index out of range");
          return nullptr;
        }
        return payload(self);
      });
    }
    // Sequence adaptor, so variant objects iterate and unpack.
    static PyObject* item(PyObject* self, Py_ssize_t i) {
      // Iteration asks for item 0, then item 1. The IndexError that subscript raises for 1 is what
      // ends the loop, so that exception type must stay.
      PyObject* n = PyLong_FromSsize_t(i);
      if (!n) return nullptr;
      PyObject* r = subscript(self, n);
      Py_DECREF(n);
      return r;
    }

    // Lets a class pattern with one positional subpattern match against `_0`.
    static PyObject* make_match_args(const void*) { return Py_BuildValue("(s)", "_0"); }

    // The class adds no storage of its own (data_size 0) and reads the value from the region its
    // base declares, which is why it shares the base's dealloc. Taking the base here runs
    // ComplexEnum::spec() inside this static's initialisation, so that function must not call back
    // into a variant's spec().
    static const ClassSpec& spec() {
      static const PyType_Slot slots[] = {
          {Py_tp_new, reinterpret_cast<void*>(&tp_new_fn)},
          {Py_sq_length, reinterpret_cast<void*>(&length)},
          {Py_mp_length, reinterpret_cast<void*>(&length)},
          {Py_mp_subscript, reinterpret_cast<void*>(&subscript)},
          {Py_sq_item, reinterpret_cast<void*>(&item)},
      };
      static const PyGetSetDef getset[] = {
          {"_0", &get0, &set_read_only, nullptr, const_cast<char*>("_0")},
          {nullptr, nullptr, nullptr, nullptr, nullptr},
      };
      static const ClassAttr attrs[] = {
          {"__match_args__", &make_match_args, nullptr},
      };
      static const ClassSpec s{
          .name = Traits::variants[I],
          .doc = signature_doc(sig, Receiver::None),
          .base = &ComplexEnum::spec(),
          .subclassable = false,
          .data_size = 0,
          .dealloc = &dealloc<ComplexEnum>,
          .slots = slots,
          .getset = getset,
          .attrs = attrs,
          .outer = Traits::name,
          .cell = &cell,
          .signature = &sig,
          .typing = typing,
      };
      return s;
    }
  };

  template <std::size_t... I>
  static constexpr std::array<const ClassSpec& (*)(), N> variant_specs(std::index_sequence<I...>) {
    return {&Variant<I>::spec...};
  }
  // Function pointers indexed like the variant's alternatives, so a value's index() selects its
  // class directly. Nothing is called until a class is needed.
  static constexpr auto kVariantSpecs = variant_specs(std::make_index_sequence<N>{});

  // The variant classes, then the getters' types (Traits::typing, optional).
  template <std::size_t... I>
  static constexpr auto typing_of(std::index_sequence<I...>) {
    constexpr std::span<const Member> extra = traits_typing<Traits>();
    std::array<Member, N + extra.size()> t{
        Member{Member::Kind::Nested, Traits::variants[I], &class_type<Variant<I>>}...};
    // With three variants and two getters, the variants fill slots 0 to 2 and the getters slots 3
    // and 4.
    for (std::size_t i = 0; i < extra.size(); ++i) t[N + i] = extra[i];
    return t;
  }
  static constexpr auto kTyping = typing_of(std::make_index_sequence<N>{});

  // Class attribute: the variant class itself.
  static PyObject* make_variant_attr(const void* ctx) {
    // ctx is not a real pointer but the variant's index, stored there by spec(); for the first
    // variant it is null.
    auto i = reinterpret_cast<std::uintptr_t>(ctx);
    PyTypeObject* t = type_object_of(kVariantSpecs[i]());
    return t ? Py_NewRef(reinterpret_cast<PyObject*>(t)) : nullptr;
  }

  // A new object of the variant class matching the value's variant.
  static PyObject* into_py(Value v) {
    // The class is chosen before v is moved from, since the index is read from v.
    PyTypeObject* t = type_object_or_fatal(kVariantSpecs[v.index()]());
    if (!t) return nullptr;
    return wrap_as<ComplexEnum>(t, std::move(v));
  }

  static const ClassSpec& spec() {
    static const auto attrs = [] {
      std::array<ClassAttr, N> a{};
      // Only names and indexes are stored. The variant classes are looked up later by
      // make_variant_attr, which keeps this initialisation from re-entering a variant's spec()
      // while that one waits for its base.
      for (std::size_t i = 0; i < N; ++i)
        a[i] = ClassAttr{Traits::variants[i], &make_variant_attr, reinterpret_cast<const void*>(i)};
      return a;
    }();
    static const ClassSpec s{
        .name = Traits::name,
        .doc = "",
        .base = nullptr,
        .subclassable = true,
        .data_size = static_cast<int>(sizeof(RegionOf<ComplexEnum>)),
        .dealloc = &dealloc<ComplexEnum>,
        .getset = getset_table(),
        .attrs = {attrs.data(), attrs.size()},
        .cell = &cell,
        .typing = kTyping,
    };
    return s;
  }

  // Getters are optional in the traits. Without them the branch naming Traits::getset is discarded
  // at compile time and the spec gets no table.
  static const PyGetSetDef* getset_table() {
    if constexpr (requires { Traits::getset; }) {
      return Traits::getset;
    } else {
      return nullptr;
    }
  }

  // The held value of self (any variant class).
  static const Value& value_of(PyObject* self) noexcept { return region<ComplexEnum>(self)->value; }
};

}  // namespace kestrune::py
