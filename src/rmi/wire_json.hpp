// JSON forms of RMI packets, generated from the records' field tables: one
// walk for the compact wire line and the pretty text form, one for reading.
#pragma once

#include <cstring>
#include <limits>
#include <optional>
#include <tuple>
#include <string>
#include <type_traits>
#include <variant>

#include "base/number.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "rmi/records/fields.hpp"
#include "rmi/records/values.hpp"

namespace kestrune::rmi {

// The RMI code writes through the generic writer under this name.
using JsonOut = json::Writer;

// ---------------------------------------------------------------- value forms

const char* wire_text(OnOff v) noexcept;
const char* wire_text(LcbType v) noexcept;
const char* wire_text(SpeedType v) noexcept;
const char* wire_text(TermType v) noexcept;
const char* wire_text(ApplicationType v) noexcept;
const char* wire_text(PalletizingMode v) noexcept;

template <class Fields, class V>
void write_fields(JsonOut& w, const V& v);

template <class T>
void write_value(JsonOut& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.raw(v ? "true" : "false");
  } else if constexpr (std::is_same_v<T, PortType>) {
    w.u64(static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_enum_v<T>) {
    w.string(wire_text(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.i64(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.u64(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.f32(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else {
    w.nested_object([&] { write_fields<typename RecordFields<T>::type>(w, v); });
  }
}

constexpr bool same_text(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// One field by its presence rule; `request` marks a request record, whose
// "SequenceID" of 0 (not yet numbered) is written as null.
template <class F, bool Request, class V>
void write_field(JsonOut& w, const V& v) {
  using T = typename F::type;
  const T& x = v.*(F::member);
  if constexpr (F::wire == Wire::Hidden) {
    return;
  } else if constexpr (F::wire == Wire::Flag) {
    if (x) {
      w.key(F::key);
      w.string("ON");
    }
  } else if constexpr (F::wire == Wire::Flatten) {
    if constexpr (requires { x.has_value(); }) {
      if (x) write_fields<typename RecordFields<typename T::value_type>::type>(w, *x);
    } else {
      write_fields<typename RecordFields<T>::type>(w, x);
    }
  } else if constexpr (requires { x.has_value(); }) {
    if (x) {
      w.key(F::key);
      write_value(w, *x);
    }
  } else if constexpr (Request && same_text(F::key, "SequenceID")) {
    w.key(F::key);
    if (x == 0) {
      w.null();
    } else {
      w.u64(x);
    }
  } else {
    w.key(F::key);
    write_value(w, x);
  }
}

template <class Fields, bool Request = false, class V>
void write_fields_as(JsonOut& w, const V& v) {
  table::for_each_type<Fields>([&]<class F>() { write_field<F, Request>(w, v); });
}

template <class Fields, class V>
void write_fields(JsonOut& w, const V& v) {
  write_fields_as<Fields, false>(w, v);
}

// ---------------------------------------------------------------- families

// A family as one object: the tag member naming the held record, then its fields.
template <bool Request, class Family>
void write_family(JsonOut& w, const char* tag, const char* const* names, const Family& f) {
  w.begin_object();
  w.key(tag);
  w.string(names[f.index()]);
  std::visit(
      [&](const auto& rec) {
        using Rec = std::decay_t<decltype(rec)>;
        write_fields_as<typename RecordFields<Rec>::type, Request>(w, rec);
      },
      f);
  w.end_object();
}

// ---------------------------------------------------------------- reading

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class Fields, class V>
bool read_record(json::Value v, V& out);

// One value by its field type; false refuses it (the reason reaches nobody).
template <class T>
bool read_value(json::Value v, T& out) {
  using json::Kind;
  if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    typename T::value_type x{};
    if (!read_value(v, x)) return false;
    out = std::move(x);
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    if (!v.is_number()) return false;
    out = v.to_float();
    return true;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (v.kind() == Kind::Unsigned) {
      std::uint64_t u = v.as_unsigned();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
      out = static_cast<T>(u);
      return true;
    }
    if constexpr (std::is_signed_v<T>) {
      if (v.kind() == Kind::Signed) {
        std::int64_t i = v.as_signed();
        if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return false;
        out = static_cast<T>(i);
        return true;
      }
    }
    return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return false;
    out = v.decoded();
    return true;
  } else {
    return read_record<typename RecordFields<T>::type>(v, out);
  }
}

// Fields of a table from an object's members (any order, unknown keys
// skipped, none twice, every non-optional one present) or from an array of
// exactly as many values; `skip` names a member to pass over (the tag).
template <class... Fs, class V>
bool read_fields(json::Value v, V& out, std::tuple<Fs...>*, const char* skip, std::size_t skip_elements) {
  constexpr std::size_t n = sizeof...(Fs);
  if (v.is_array()) {
    if (v.size() != n + skip_elements) return false;
    auto it = v.elements().begin();
    for (std::size_t i = 0; i < skip_elements; ++i) ++it;
    bool ok = true;
    ((ok = ok && read_value(*it, out.*(Fs::member)), ++it), ...);
    return ok;
  }
  if (!v.is_object()) return false;
  [[maybe_unused]] bool seen[n + 1] = {};
  bool ok = true;
  std::size_t extra = 0;
  for (json::Member m : v.members()) {
    json::Value k = m.key();
    if (skip && k.equals(skip)) continue;
    [[maybe_unused]] std::size_t i = 0;
    bool matched = false;
    (
        [&] {
          if (!matched && ok && k.equals(Fs::key)) {
            matched = true;
            if (seen[i]) {
              ok = false;
            } else {
              seen[i] = true;
              ok = read_value(m.value(), out.*(Fs::member));
            }
          }
          ++i;
        }(),
        ...);
    if (!ok) return false;
    if (!matched) ++extra;
  }
  [[maybe_unused]] std::size_t i = 0;
  ((ok = ok && (seen[i] || is_optional<typename Fs::type>::value), ++i), ...);
  // A kind without members (the terminate notice) accepts nothing beside its tag.
  if constexpr (n == 0) ok = ok && extra == 0;
  return ok;
}

template <class Fields, class V>
bool read_record(json::Value v, V& out) {
  return read_fields(v, out, static_cast<Fields*>(nullptr), nullptr, 0);
}

template <class Family, std::size_t I = 0>
void read_kind(json::Value v, std::size_t kind, const char* tag, Family& out, bool& ok) {
  if (I == kind) {
    using Rec = std::variant_alternative_t<I, Family>;
    Rec rec{};
    ok = read_fields(v, rec, static_cast<typename RecordFields<Rec>::type*>(nullptr), v.is_object() ? tag : nullptr,
                     v.is_array() ? 1 : 0);
    if (ok) out = Family(std::in_place_index<I>, std::move(rec));
  } else if constexpr (I + 1 < std::variant_size_v<Family>) {
    read_kind<Family, I + 1>(v, kind, tag, out, ok);
  }
}

// A family from one buffered line: the tag member `tag` (or the first element
// of an array) names the kind by wire name or by index.
template <class Family>
bool read_family(json::Value v, const char* tag, const char* const* names, Family& out) {
  constexpr std::size_t n = std::variant_size_v<Family>;
  json::Value tag_value;
  if (v.is_object()) {
    bool found = false;
    for (json::Member m : v.members()) {
      if (m.key().equals(tag)) {
        if (found) return false;
        found = true;
        tag_value = m.value();
      }
    }
    if (!found) return false;
  } else if (v.is_array()) {
    if (v.size() == 0) return false;
    tag_value = *v.elements().begin();
  } else {
    return false;
  }
  std::size_t kind = n;
  if (tag_value.is_string()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (tag_value.equals(names[i])) {
        kind = i;
        break;
      }
    }
  } else if (tag_value.kind() == json::Kind::Unsigned && tag_value.as_unsigned() < n) {
    kind = static_cast<std::size_t>(tag_value.as_unsigned());
  }
  if (kind >= n) return false;
  bool ok = false;
  read_kind(v, kind, tag, out, ok);
  return ok;
}

}  // namespace kestrune::rmi
