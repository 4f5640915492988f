// JSON forms of RMI packets, generated from the classes' field tables: one
// writer for the compact wire line and the pretty text form.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#include "json/number.hpp"
#include "py/fields.hpp"
#include "rmi/proto/values.hpp"

namespace kestrune::rmi {

// Appends JSON to `out`: compact (no blanks) or pretty (two-space indents,
// ": " after keys, no trailing newline).  Single-precision values are widened
// to double in the compact form and written as themselves in the pretty form.
class JsonOut {
 public:
  JsonOut(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  bool pretty() const { return pretty_; }

  void begin_object() {
    out_ += '{';
    ++depth_;
    first_ = true;
  }
  void end_object() {
    --depth_;
    if (pretty_ && !first_) {
      newline();
    }
    out_ += '}';
    first_ = false;
  }
  void key(const char* k) {
    if (!first_) out_ += ',';
    first_ = false;
    if (pretty_) newline();
    string(k);
    out_ += pretty_ ? ": " : ":";
  }
  void null() { out_ += "null"; }
  void raw(const char* s) { out_ += s; }
  void u64(std::uint64_t v) { json::write_u64(out_, v); }
  void i64(std::int64_t v) { json::write_i64(out_, v); }
  void f32(float v) {
    if (pretty_) {
      json::write_f32_pretty(out_, v);
    } else {
      json::write_f64(out_, static_cast<double>(v));
    }
  }
  void string(std::string_view s);
  // The value that follows a key begins a nested object: keep the object state.
  template <class F>
  void nested_object(F&& body) {
    begin_object();
    body();
    end_object();
  }

 private:
  void newline() {
    out_ += '\n';
    for (int i = 0; i < depth_; ++i) out_ += "  ";
  }
  std::string& out_;
  bool pretty_;
  int depth_ = 0;
  bool first_ = true;
};

// ---------------------------------------------------------------- value forms

template <class T>
struct RecordFields;  // nested records: their field table
template <>
struct RecordFields<Configuration> {
  using type = wire::ConfigurationFields;
};
template <>
struct RecordFields<Position> {
  using type = wire::PositionFields;
};
template <>
struct RecordFields<FrameData> {
  using type = wire::FrameFields;
};
template <>
struct RecordFields<JointAnglesValue> {
  using type = wire::JointAnglesFields;
};
template <>
struct RecordFields<LocalConditionBlock> {
  using type = wire::LcbFields;
};
template <>
struct RecordFields<OffsetRegisterNumbers> {
  using type = wire::OffsetFields;
};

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
  if constexpr (F::wire == py::Wire::Hidden) {
    return;
  } else if constexpr (F::wire == py::Wire::Flag) {
    if (x) {
      w.key(F::key);
      w.string("ON");
    }
  } else if constexpr (F::wire == py::Wire::Flatten) {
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
  py::for_each_type<Fields>([&]<class F>() { write_field<F, Request>(w, v); });
}

template <class Fields, class V>
void write_fields(JsonOut& w, const V& v) {
  write_fields_as<Fields, false>(w, v);
}

// ---------------------------------------------------------------- families

// Descs: the class descriptors of a family, one per variant in order.
template <class... Descs>
struct DescList {};

template <bool Request, class... Descs, class Family>
void write_family(JsonOut& w, DescList<Descs...>, const char* tag, const char* const* names, const Family& f) {
  w.begin_object();
  w.key(tag);
  w.string(names[f.index()]);
  std::visit(
      [&]<class Rec>(const Rec& rec) {
        (
            [&] {
              if constexpr (std::is_same_v<typename Descs::Value, Rec>) write_fields_as<typename Descs::fields, Request>(w, rec);
            }(),
            ...);
      },
      f);
  w.end_object();
}

}  // namespace kestrune::rmi
