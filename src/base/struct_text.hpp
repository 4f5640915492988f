// The text of a record written field by field, "Name { a: 1, b: true }" and
// its kin: the name, an opening, "field: value" items joined by ", ", and the
// closing that goes with the opening; and the text of a list, "[a, b]".
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/number.hpp"

namespace kestrune {

// The brackets around the items, with the spaces each text form puts inside.
struct Brackets {
  std::string_view open, close;
};
inline constexpr Brackets kBraces{" { ", " }"};        // "Name { a: 1 }"
inline constexpr Brackets kParens{"(", ")"};           // "Name(a: 1)"
inline constexpr Brackets kSpacedParens{" ( ", " )"};  // "Name ( a: 1 )"

// The name and the opening at once, an item per add(), the closing at
// close(), which hands the text over.  Meant for at least one item.
class StructText {
 public:
  StructText(std::string_view name, Brackets brackets) : out_(name), close_(brackets.close) {
    out_ += brackets.open;
  }

  // A bool as "true"/"false", an integer in decimal, a text as it is, or a
  // writer called with the string to append the value to.  Floats go
  // through a writer: which of the number forms they take is the caller's.
  template <class V>
  StructText& add(std::string_view name, const V& value) {
    out_ += first_ ? "" : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    if constexpr (std::is_same_v<V, bool>) {
      out_ += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
      number::write_i64(out_, value);
    } else if constexpr (std::is_integral_v<V>) {
      number::write_u64(out_, value);
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
      out_ += std::string_view(value);
    } else {
      static_assert(std::invocable<const V&, std::string&>, "a value is a bool, an integer, a text or a writer");
      value(out_);
    }
    return *this;
  }

  std::string close() {
    out_ += close_;
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string_view close_;
  bool first_ = true;
};

// "[a, b, c]": each item written by `put(out, item)`.
template <class Range, class Put>
void append_list(std::string& out, const Range& items, Put&& put) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    put(out, item);
  }
  out += ']';
}

}  // namespace kestrune
