// Classes described as tables: one Field per attribute (name, member, wire
// key, access), one Param per constructor parameter.  Nothing here needs the
// interpreter, so the wire codecs and the Python classes share the tables.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>

namespace kestrune::table {

// A string literal usable as a template argument.
template <std::size_t N>
struct Lit {
  char s[N];
  constexpr Lit(const char (&a)[N]) {
    for (std::size_t i = 0; i < N; ++i) s[i] = a[i];
  }
  constexpr std::string_view view() const { return {s, N - 1}; }
};

template <class M>
struct member_traits;
template <class C, class F>
struct member_traits<F C::*> {
  using owner = C;
  using field = F;
};

// How Python sees an attribute; None keeps a wire-only member out of the class.
enum class Access : unsigned char { ReadWrite, ReadOnly, None };

// One attribute; `Note` names the value in a setter's error note.  A protocol
// adds its own wire rules by deriving from it.
template <Lit Attr, auto Member, Lit Key, Access A = Access::ReadWrite, Lit Note = Attr>
struct Field {
  static constexpr const char* attr = Attr.s;
  static constexpr auto member = Member;
  static constexpr const char* key = Key.s;
  static constexpr Access access = A;
  static constexpr const char* note = Note.s;
  using type = typename member_traits<decltype(Member)>::field;
};

// A constructor parameter filling `Member`.  One with a default (the text
// its signature shows: "None", "False") keeps the record's value when absent.
template <Lit Name, auto Member, Lit Default = "">
struct Param {
  static constexpr const char* name = Name.s;
  static constexpr auto member = Member;
  static constexpr bool required = Default.view().empty();
  static constexpr const char* shown_default = Default.s;
};

// One member of an enumeration: the name the texts and Python show, and its value.
template <class V>
struct EnumName {
  const char* name;
  V value;
};

// The name of `v` in `table`, or "?" for a value without a member.
template <class Table, class V>
constexpr const char* name_in(const Table& table, V v) noexcept {
  for (const auto& m : table)
    if (m.value == v) return m.name;
  return "?";
}

template <class... Fs>
using Fields = std::tuple<Fs...>;
template <class... Ps>
using Params = std::tuple<Ps...>;

// Calls f.template operator()<F>() for each field type in order.
template <class Tuple, class Fn>
constexpr void for_each_type(Fn&& fn) {
  [&]<class... Ts>(std::tuple<Ts...>*) { (fn.template operator()<Ts>(), ...); }(static_cast<Tuple*>(nullptr));
}

}  // namespace kestrune::table
