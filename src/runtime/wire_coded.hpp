// Wire fields that read as names in the debug text: an enumeration carried
// as its code, and a set of flags carried as its bits.  Both plug into the
// layouts of runtime/wire.hpp as records of their own:
//
//   enum class Kind : std::uint16_t { A = 0, B = 1, Unknown = 8 };
//   inline constexpr wire::Named<Kind> kKinds[] = {{"A", Kind::A}, {"B", Kind::B}, {"Unknown", Kind::Unknown}};
//   [[maybe_unused]] constexpr wire::Coded<Kind, kKinds, Kind::Unknown> wire_layout(const Kind&) { return {}; }
//
//   struct Flags { std::uint16_t bits; };
//   inline constexpr wire::Named<std::uint16_t> kFlagNames[] = {{"ONE", 0x1}, {"HIGH", 0xF000}};
//   [[maybe_unused]] constexpr wire::FlagSet<"Flags", &Flags::bits, kFlagNames> wire_layout(const Flags&) { return {}; }
//
// A code without a member decodes as the catch-all, which encodes as its own
// code; a flag set keeps every bit it was given.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/bytes.hpp"
#include "runtime/wire.hpp"

namespace kestrune::wire {

template <class V>
struct Named {
  std::string_view name;
  V value;
};

template <class E, const auto& Members, E CatchAll>
  requires std::is_enum_v<E> && WireScalar<std::underlying_type_t<E>>
struct Coded : detail::LayoutTag {
  using Code = std::underlying_type_t<E>;
  static constexpr std::size_t size = sizeof(Code);

  static constexpr E from_code(Code c) noexcept {
    for (const auto& m : Members)
      if (static_cast<Code>(m.value) == c) return m.value;
    return CatchAll;
  }
  static constexpr std::string_view name_of(E e) noexcept {
    for (const auto& m : Members)
      if (m.value == e) return m.name;
    return name_of(CatchAll);
  }

  template <ByteOrder O>
  static void store(std::uint8_t* p, const E& e) noexcept {
    store_bytes<O, Code>(p, static_cast<Code>(e));
  }
  template <ByteOrder O>
  static void load(const std::uint8_t* p, E& e) noexcept {
    e = from_code(load_bytes<O, Code>(p));
  }
  template <TextStyle = TextStyle::Debug>
  static void text(std::string& out, const E& e) {
    out += name_of(e);
  }
};

// "Name(A | B | 0x30)": the named flags whose bits are all set and that
// still cover bits not shown yet, in table order, then the rest in hex;
// "Name(0x0)" when no bit is set.
template <Lit Name, auto Bits, const auto& Flags>
struct FlagSet : detail::LayoutTag {
  using Owner = typename table::member_traits<decltype(Bits)>::owner;
  using U = typename table::member_traits<decltype(Bits)>::field;
  static_assert(std::is_unsigned_v<U> && WireScalar<U>);
  static constexpr std::size_t size = sizeof(U);

  template <ByteOrder O>
  static void store(std::uint8_t* p, const Owner& v) noexcept {
    store_bytes<O, U>(p, v.*Bits);
  }
  template <ByteOrder O>
  static void load(const std::uint8_t* p, Owner& v) noexcept {
    v.*Bits = load_bytes<O, U>(p);
  }
  template <TextStyle = TextStyle::Debug>
  static void text(std::string& out, const Owner& v) {
    const U bits = v.*Bits;
    U left = bits;
    bool first = true;
    out += Name.view();
    out += '(';
    for (const auto& f : Flags) {
      if (left == 0) break;
      const U fb = static_cast<U>(f.value);
      if (fb == 0 || (bits & fb) != fb || (left & fb) == 0) continue;
      if (!first) out += " | ";
      first = false;
      out += f.name;
      left = static_cast<U>(left & ~fb);
    }
    if (left != 0 || first) {
      if (!first) out += " | ";
      char buf[2 * sizeof(U) + 1];
      out += "0x";
      out.append(buf, std::to_chars(buf, buf + sizeof buf, left, 16).ptr);
    }
    out += ')';
  }
};

}  // namespace kestrune::wire
