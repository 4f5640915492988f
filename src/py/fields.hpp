// Python properties and constructors from the class tables of table/fields.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <tuple>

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
};

template <class Cls, class FieldsT>
const ClassSpec& record_spec(const char* name, RecordOptions opt = {}) {
  return class_spec<Cls>(name, {.doc = opt.doc,
                                .signature = opt.signature,
                                .slots = opt.slots,
                                .methods = opt.methods,
                                .getset = GetSetTable<Cls, FieldsT>::get(),
                                .attrs = opt.attrs});
}

}  // namespace kestrune::py
