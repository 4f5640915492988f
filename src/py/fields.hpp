// Python properties and constructors from the class tables of table/fields.hpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>

#include "py/bind.hpp"
#include "py/convert.hpp"
#include "table/fields.hpp"

namespace kestrune::py {

using table::Access;
using table::Field;
using table::Fields;
using table::for_each_type;
using table::Lit;
using table::Param;
using table::Params;

// The setter of one field; the note names `F::note`.
template <class Cls, class F>
int set_table_field(PyObject* self, PyObject* value, void*) {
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

// The types of those properties, for the stubs, with their wire keys.
template <class F>
constexpr Member field_member() {
  Member m = property_member(F::attr, type_hint<typename F::type>);
  m.key = F::key;
  m.keyed = true;
  if constexpr (requires { F::flag; }) m.flag = F::flag;
  return m;
}
template <class Tuple>
struct FieldTyping;
template <class... Fs>
struct FieldTyping<std::tuple<Fs...>> {
  static constexpr std::size_t visible = ((Fs::access != Access::None ? 1 : 0) + ... + 0);
  static constexpr std::array<Member, visible> members = [] {
    std::array<Member, visible> t{};
    std::size_t k = 0;
    ((Fs::access != Access::None ? (void)(t[k++] = field_member<Fs>()) : (void)0), ...);
    return t;
  }();
};

// Several typing tables as one.
template <std::size_t... N>
constexpr auto join_typing(const std::array<Member, N>&... parts) {
  std::array<Member, (N + ... + 0)> t{};
  std::size_t k = 0;
  ((std::copy(parts.begin(), parts.end(), t.begin() + k), k += parts.size()), ...);
  return t;
}

// ---------------------------------------------------------------- properties from wire layouts

// A field of a layout that Python does not see, named by its member.
template <auto Member>
struct Hidden {};

// A layout row that is a field rather than padding.
template <class Row>
concept LayoutField = requires {
  Row::member;
  Row::name;
};

// The properties of a record from the rows of its layout (`L::rows`, a tuple
// of fields with a `member` and a `name`, and padding): one per field, in
// wire order, named as the layout names it and `A` (read-only or
// read-write), but for the fields hidden.  So a field renamed in the layout
// is renamed in Python too, and a Hidden that names no field does not compile.
template <class Cls, class L, Access A, class... Hide>
struct LayoutGetSet;
template <class Cls, class... Rows, Access A, class... Hide>
  requires(A != Access::None)
struct LayoutGetSet<Cls, std::tuple<Rows...>, A, Hide...> {
  template <class Row, class... H>
  static constexpr bool hidden() {
    if constexpr (LayoutField<Row>) {
      return (std::is_same_v<H, Hidden<Row::member>> || ...);
    } else {
      return false;
    }
  }
  template <class Row>
  static constexpr bool shown() {
    if constexpr (LayoutField<Row>) {
      return !hidden<Row, Hide...>();
    } else {
      return false;  // padding
    }
  }
  template <class H>
  static constexpr bool names_a_field() {
    return (hidden<Rows, H>() || ...);
  }
  static_assert((names_a_field<Hide>() && ...), "a Hidden names no field of the layout");
  static constexpr std::size_t count = ((shown<Rows>() ? 1 : 0) + ... + 0);

  template <class Row>
  static constexpr PyGetSetDef def() {
    const char* name = Row::name.data();  // a literal's view: NUL-terminated
    if constexpr (A == Access::ReadWrite) {
      return {name, &get_field<Cls, Row::member>, &set_field<Cls, Row::member>, nullptr, const_cast<char*>(name)};
    } else {
      return {name, &get_field<Cls, Row::member>, &set_read_only, nullptr, const_cast<char*>(name)};
    }
  }
  template <class Row>
  static constexpr void put(std::array<PyGetSetDef, count + 1>& t, std::size_t& k) {
    if constexpr (shown<Row>()) t[k++] = def<Row>();
  }
  static constexpr std::array<PyGetSetDef, count + 1> table = [] {
    std::array<PyGetSetDef, count + 1> t{};
    std::size_t k = 0;
    (put<Rows>(t, k), ...);
    t[k] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    return t;
  }();

  template <class Row>
  static constexpr void put_typing(std::array<Member, count>& t, std::size_t& k) {
    if constexpr (shown<Row>()) {
      using F = typename member_traits<std::remove_cv_t<decltype(Row::member)>>::field;
      t[k++] = property_member(Row::name.data(), type_hint<F>);
    }
  }
  static constexpr std::array<Member, count> typing = [] {
    std::array<Member, count> t{};
    std::size_t k = 0;
    (put_typing<Rows>(t, k), ...);
    return t;
  }();
};

template <class Cls, class L, Access A, class... Hide>
constexpr const PyGetSetDef* layout_getset = LayoutGetSet<Cls, typename L::rows, A, Hide...>::table.data();
// The types of those properties.
template <class Cls, class L, Access A, class... Hide>
constexpr const auto& layout_typing = LayoutGetSet<Cls, typename L::rows, A, Hide...>::typing;

// Constructor from a Params tuple: each given argument converted in order.
template <class Value, class Tuple>
struct ParamList;
template <class Value, class... Ps>
struct ParamList<Value, std::tuple<Ps...>> {
  static constexpr int count = sizeof...(Ps);
  static constexpr int required = ((Ps::required ? 1 : 0) + ... + 0);
  static constexpr std::array<const char*, sizeof...(Ps) + 1> names{Ps::name..., nullptr};
  // The required parameters come first: the defaults shown are those from `required` on.
  static constexpr std::array<const char*, sizeof...(Ps) + 1> shown{Ps::shown_default..., nullptr};
  static constexpr const char* const* defaults = shown.data() + required;
  static constexpr std::array<const Type*, sizeof...(Ps) + 1> types{
      &type_hint<typename member_traits<std::remove_cv_t<decltype(Ps::member)>>::field>..., nullptr};

  static bool fill(PyObject** a, Value& v) {
    int i = 0;
    bool ok = true;
    ((ok = ok && arg_or(a[i++], Ps::name, v.*(Ps::member))), ...);
    return ok;
  }
};

// The class description of a plain class whose properties come from a field table.
struct RecordOptions {
  const char* doc = "";
  const Signature* signature = nullptr;  // as in ClassOptions
  std::span<const PyType_Slot> slots{};
  const PyMethodDef* methods = nullptr;
  std::span<const ClassAttr> attrs{};
  std::span<const Member> typing{};      // none: the fields' own
  const char* summary = nullptr;         // as in ClassOptions
};

template <class Cls, class FieldsT>
const ClassSpec& record_spec(const char* name, RecordOptions opt = {}) {
  return class_spec<Cls>(name, {.doc = opt.doc,
                                .signature = opt.signature,
                                .slots = opt.slots,
                                .methods = opt.methods,
                                .getset = GetSetTable<Cls, FieldsT>::get(),
                                .attrs = opt.attrs,
                                .typing = opt.typing.empty() ? std::span<const Member>(FieldTyping<FieldsT>::members)
                                                             : opt.typing,
                                .summary = opt.summary});
}

}  // namespace kestrune::py
