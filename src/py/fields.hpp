// Classes described as tables: one Field per attribute (Python name, member,
// wire key, how it is written), one Param per constructor parameter.  The same
// tables drive the Python properties and the JSON forms.
#pragma once

#include <cstddef>
#include <tuple>

#include "py/convert.hpp"

namespace kestrune::py {

// A string literal usable as a template argument.
template <std::size_t N>
struct Lit {
  char s[N];
  constexpr Lit(const char (&a)[N]) {
    for (std::size_t i = 0; i < N; ++i) s[i] = a[i];
  }
};

// How a field appears in JSON.
enum class Wire : unsigned char {
  Plain,    // "Key": value; an absent optional leaves the key out
  Flag,     // bool: "Key": "ON" when true, key left out when false
  Flatten,  // a record whose own keys go directly into the enclosing object
  Hidden,   // carried but never written (no key)
};

enum class Access : unsigned char { ReadWrite, ReadOnly, None };

template <Lit Attr, auto Member, Lit Key, Wire W = Wire::Plain, Access A = Access::ReadWrite, Lit Note = Attr>
struct Field {
  static constexpr const char* attr = Attr.s;
  static constexpr auto member = Member;
  static constexpr const char* key = Key.s;
  static constexpr Wire wire = W;
  static constexpr Access access = A;
  static constexpr const char* note = Note.s;
  using type = typename member_traits<decltype(Member)>::field;
};

// A constructor parameter filling `Member`; optional ones keep the record's default when absent.
template <Lit Name, auto Member, bool Required = true>
struct Param {
  static constexpr const char* name = Name.s;
  static constexpr auto member = Member;
  static constexpr bool required = Required;
};

template <class... Fs>
using Fields = std::tuple<Fs...>;
template <class... Ps>
using Params = std::tuple<Ps...>;

// The setter of one field; the note names `F::note`.
template <class Cls, class F>
int set_table_field(PyObject* self, PyObject* value, void*) noexcept {
  if (!value) {
    raise_no_deleter();
    return -1;
  }
  return guarded<int>([&]() -> int {
    typename F::type tmp{};
    if (!arg(value, F::note, tmp)) return -1;
    auto* r = region<Cls>(self);
    ExclusiveBorrow b(r->borrow());
    if (!b) return -1;
    r->value.*(F::member) = std::move(tmp);
    return 0;
  });
}

template <class Cls, class F>
constexpr PyGetSetDef getset_of() {
  if constexpr (F::access == Access::ReadWrite) {
    return {F::attr, &get_field<Cls, F::member>, &set_table_field<Cls, F>, nullptr, const_cast<char*>(F::attr)};
  } else {
    return {F::attr, &get_field<Cls, F::member>, &set_read_only, nullptr, const_cast<char*>(F::attr)};
  }
}

// The property table of the fields that Python sees, nullptr-terminated.
template <class Cls, class Tuple>
struct GetSetTable;
template <class Cls, class... Fs>
struct GetSetTable<Cls, std::tuple<Fs...>> {
  static constexpr std::size_t visible = ((Fs::access != Access::None ? 1 : 0) + ... + 0);
  static const PyGetSetDef* get() {
    if constexpr (visible == 0) {
      return nullptr;
    } else {
      static const auto table = [] {
        std::array<PyGetSetDef, visible + 1> t{};
        std::size_t k = 0;
        ((Fs::access != Access::None ? (void)(t[k++] = getset_of<Cls, Fs>()) : (void)0), ...);
        t[k] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        return t;
      }();
      return table.data();
    }
  }
};

// Constructor from a Params tuple: each given argument converted in order.
template <class Value, class Tuple>
struct ParamList;
template <class Value, class... Ps>
struct ParamList<Value, std::tuple<Ps...>> {
  static constexpr int count = sizeof...(Ps);
  static constexpr int required = ((Ps::required ? 1 : 0) + ... + 0);
  static constexpr std::array<const char*, sizeof...(Ps) + 1> names{Ps::name..., nullptr};

  static bool fill(PyObject** a, Value& v) {
    int i = 0;
    bool ok = true;
    ((ok = ok && arg_or(a[i++], Ps::name, v.*(Ps::member))), ...);
    return ok;
  }
};

// Calls f.template operator()<F>() for each field type in order.
template <class Tuple, class Fn>
constexpr void for_each_type(Fn&& fn) {
  [&]<class... Ts>(std::tuple<Ts...>*) { (fn.template operator()<Ts>(), ...); }(static_cast<Tuple*>(nullptr));
}

}  // namespace kestrune::py

namespace kestrune::py {

// The class description of a plain class whose properties come from a field table.
// Built once per class; the arguments of the first call are kept.
struct RecordOptions {
  const char* doc = "";
  std::span<const PyType_Slot> slots{};
  const PyMethodDef* methods = nullptr;
  std::span<const ClassAttr> attrs{};
};

template <class Cls, class FieldsT>
const ClassSpec& record_spec(const char* name, RecordOptions opt = {}) {
  static TypeCell cell;
  static const ClassSpec s{
      .name = name,
      .doc = opt.doc,
      .data_size = static_cast<int>(sizeof(RegionOf<Cls>)),
      .dealloc = &dealloc<Cls>,
      .slots = opt.slots,
      .methods = opt.methods,
      .getset = GetSetTable<Cls, FieldsT>::get(),
      .attrs = opt.attrs,
      .cell = &cell,
  };
  return s;
}

}  // namespace kestrune::py
