// Binary wire messages described as tables.  A message is a plain struct and
// one Layout listing its fields in wire order; encoding, decoding and the
// debug text all come from that one table, for either byte order:
//
//   struct Pose { float x, y, z; };
//   using PoseLayout = wire::Layout<"Pose", wire::F<"x", &Pose::x>, wire::F<"y", &Pose::y>,
//                                   wire::F<"z", &Pose::z>>;
//   [[maybe_unused]] constexpr PoseLayout wire_layout(const Pose&) { return {}; }  // names the layout
//
//   struct Status { std::uint32_t seq; std::array<float, 9> joints; Pose pose; };
//   using StatusLayout = wire::Layout<"Status", wire::F<"seq", &Status::seq>, wire::Pad<4>,
//                                     wire::F<"joints", &Status::joints>, wire::F<"pose", &Status::pose>>;
//   [[maybe_unused]] constexpr StatusLayout wire_layout(const Status&) { return {}; }
//
//   wire::encode<ByteOrder::Big>(msg, out);   wire::decode<ByteOrder::Big>(bytes, msg);
//   wire::debug_text(msg);   // "Status { seq: 7, joints: [0.0, ...], pose: Pose { x: 1.0, ... } }"
//   wire::plain_text(msg);   // "Status { seq: 7, joints: [0.0, ...], pose: Pose { x: 1, ... } }"
//
// `wire_layout` is never called, only its type is looked at; it is found by
// argument-dependent lookup, so it goes in the namespace of the struct (in
// an unnamed one too: written this way neither GCC nor Clang warns).  A field
// holds a WireScalar, a std::array of field types, or a struct with its own
// layout; wire::Rows lists once the fields several layouts share.  Every
// size is fixed, so a decode checks the length once, before reading anything.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/number.hpp"
#include "base/struct_text.hpp"
#include "table/fields.hpp"

namespace kestrune::wire {

using table::Lit;

namespace detail {

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

struct LayoutTag {};

}  // namespace detail

// A struct with a layout.
template <class T>
concept Record = requires(const T& t) {
  requires std::is_base_of_v<detail::LayoutTag, decltype(wire_layout(t))>;
};

template <class T>
using layout_of = decltype(wire_layout(std::declval<const T&>()));

template <class T>
struct Codec;

// How the text of a record writes its numbers.  Debug: every float with a
// fraction or an exponent ("1.0", "1e16"); Plain: a float field as plain
// text ("1", "0.5"), while lists keep the debug form.
enum class TextStyle : unsigned char { Debug, Plain };

// What a field may hold.
template <class T>
concept Field = WireScalar<T> || detail::IsArray<T>::value || Record<T>;

template <WireScalar T>
struct Codec<T> {
  static constexpr std::size_t size = sizeof(T);
  template <ByteOrder O>
  static void store(std::uint8_t* p, const T& v) noexcept {
    store_bytes<O, T>(p, v);
  }
  template <ByteOrder O>
  static void load(const std::uint8_t* p, T& v) noexcept {
    v = load_bytes<O, T>(p);
  }
  template <TextStyle S = TextStyle::Debug>
  static void text(std::string& out, const T& v) {
    char buf[48];
    if constexpr (std::is_same_v<T, float> && S == TextStyle::Plain) {
      number::write_f32_plain(out, v);
    } else if constexpr (std::is_same_v<T, float>) {
      number::write_f32_debug(out, v);
    } else if constexpr (std::is_same_v<T, double>) {
      number::write_f64_debug(out, v);
    } else if constexpr (std::is_signed_v<T>) {
      // Pointer and length: the iterator-pair append trips a GCC 12 -Wrestrict false positive.
      const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr;
      out.append(buf, static_cast<std::size_t>(end - buf));
    } else {
      const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(v)).ptr;
      out.append(buf, static_cast<std::size_t>(end - buf));
    }
  }
};

template <class E, std::size_t N>
  requires Field<E>
struct Codec<std::array<E, N>> {
  static constexpr std::size_t size = N * Codec<E>::size;
  template <ByteOrder O>
  static void store(std::uint8_t* p, const std::array<E, N>& v) noexcept {
    for (std::size_t i = 0; i < N; ++i) Codec<E>::template store<O>(p + i * Codec<E>::size, v[i]);
  }
  template <ByteOrder O>
  static void load(const std::uint8_t* p, std::array<E, N>& v) noexcept {
    for (std::size_t i = 0; i < N; ++i) Codec<E>::template load<O>(p + i * Codec<E>::size, v[i]);
  }
  template <TextStyle = TextStyle::Debug>
  static void text(std::string& out, const std::array<E, N>& v) {
    append_list(out, v, [](std::string& o, const E& e) { Codec<E>::template text<TextStyle::Debug>(o, e); });
  }
};

template <Record T>
struct Codec<T> {
  using L = layout_of<T>;
  static constexpr std::size_t size = L::size;
  template <ByteOrder O>
  static void store(std::uint8_t* p, const T& v) noexcept {
    L::template store<O>(p, v);
  }
  template <ByteOrder O>
  static void load(const std::uint8_t* p, T& v) noexcept {
    L::template load<O>(p, v);
  }
  template <TextStyle S = TextStyle::Debug>
  static void text(std::string& out, const T& v) {
    L::template text<S>(out, v);
  }
};

// One field: its name in the debug text and the member it carries.
template <Lit Name, auto Member>
struct F {
  using owner = typename table::member_traits<decltype(Member)>::owner;
  using type = typename table::member_traits<decltype(Member)>::field;
  static_assert(Field<type>, "a wire field holds a number, a std::array of fields, or a struct with a wire_layout");
  static constexpr std::string_view name = Name.view();
  static constexpr auto member = Member;
  static constexpr std::size_t size = Codec<type>::size;

  template <ByteOrder O, class R>
  static void store(std::uint8_t* p, const R& r) noexcept {
    Codec<type>::template store<O>(p, r.*Member);
  }
  template <ByteOrder O, class R>
  static void load(const std::uint8_t* p, R& r) noexcept {
    Codec<type>::template load<O>(p, r.*Member);
  }
  template <TextStyle S, class R>
  static void text(std::string& out, const R& r, bool& first) {
    out += first ? " " : ", ";
    first = false;
    out += name;
    out += ": ";
    Codec<type>::template text<S>(out, r.*Member);
  }
};

// N bytes the message does not use: zeros on encode, skipped on decode,
// left out of the debug text.
template <std::size_t N>
struct Pad {
  static constexpr std::size_t size = N;
  template <ByteOrder O, class R>
  static void store(std::uint8_t* p, const R&) noexcept {
    if constexpr (N > 0) std::memset(p, 0, N);
  }
  template <ByteOrder O, class R>
  static void load(const std::uint8_t*, R&) noexcept {}
  template <TextStyle, class R>
  static void text(std::string&, const R&, bool&) {}
};

// Fields and padding that several layouts share, in wire order, written
// once: a layout takes them as one item (a header, say).
template <class... Items>
struct Rows {
  static constexpr std::size_t size = (Items::size + ... + 0);
  template <ByteOrder O, class R>
  static void store(std::uint8_t* p, const R& r) noexcept {
    ((Items::template store<O>(p, r), p += Items::size), ...);
  }
  template <ByteOrder O, class R>
  static void load(const std::uint8_t* p, R& r) noexcept {
    ((Items::template load<O>(p, r), p += Items::size), ...);
  }
  template <TextStyle S, class R>
  static void text(std::string& out, const R& r, bool& first) {
    (Items::template text<S>(out, r, first), ...);
  }
};

namespace detail {
template <class Item, class R>
inline constexpr bool kFieldOf = true;
template <Lit Name, auto Member, class R>
inline constexpr bool kFieldOf<F<Name, Member>, R> = std::is_base_of_v<typename F<Name, Member>::owner, R>;
template <class... Items, class R>
inline constexpr bool kFieldOf<Rows<Items...>, R> = (kFieldOf<Items, R> && ...);

// The rows of an item, those of a Rows group in its place.
template <class Item>
struct RowList {
  using type = std::tuple<Item>;
};
template <class... Items>
struct RowList<Rows<Items...>> {
  using type = decltype(std::tuple_cat(std::declval<typename RowList<Items>::type>()...));
};
}  // namespace detail

// The wire form of one struct: its name in the debug text, then its fields
// and padding in wire order, packed without gaps.
template <Lit Name, class... Items>
struct Layout : detail::LayoutTag {
  // Every field and padding in wire order, groups spread out.
  using rows = decltype(std::tuple_cat(std::declval<typename detail::RowList<Items>::type>()...));
  static constexpr std::string_view name = Name.view();
  static constexpr std::size_t size = (Items::size + ... + 0);

  template <ByteOrder O, class R>
  static void store(std::uint8_t* p, const R& r) noexcept {
    check<R>();
    ((Items::template store<O>(p, r), p += Items::size), ...);
  }
  template <ByteOrder O, class R>
  static void load(const std::uint8_t* p, R& r) noexcept {
    check<R>();
    ((Items::template load<O>(p, r), p += Items::size), ...);
  }
  template <TextStyle S = TextStyle::Debug, class R>
  static void text(std::string& out, const R& r) {
    check<R>();
    out += name;
    bool first = true;
    out += " {";
    (Items::template text<S>(out, r, first), ...);
    out += first ? "}" : " }";
  }

 private:
  template <class R>
  static constexpr void check() {
    static_assert((detail::kFieldOf<Items, R> && ...), "a field of this layout is a member of another struct");
  }
};

// Bytes of a record on the wire.
template <Record T>
inline constexpr std::size_t size_v = Codec<T>::size;

// Appends the record to the writer (fails it when a fixed buffer is too small).
template <ByteOrder O, Record T>
void write(ByteWriter<O>& w, const T& msg) {
  if (std::uint8_t* p = w.room(size_v<T>)) Codec<T>::template store<O>(p, msg);
}

// Reads the record from the reader; when fewer bytes remain, fails the
// reader and leaves `msg` as it was.
template <ByteOrder O, Record T>
bool read(ByteReader<O>& r, T& msg) noexcept {
  const auto b = r.bytes(size_v<T>);
  if (!r.ok()) return false;
  Codec<T>::template load<O>(b.data(), msg);
  return true;
}

// Writes the record at the start of `out`; false, with nothing written, when it does not fit.
template <ByteOrder O, Record T>
bool encode(const T& msg, std::span<std::uint8_t> out) noexcept {
  if (out.size() < size_v<T>) return false;
  Codec<T>::template store<O>(out.data(), msg);
  return true;
}

// Appends the record to `out`.
template <ByteOrder O, Record T>
void encode(const T& msg, std::vector<std::uint8_t>& out) {
  const std::size_t at = out.size();
  out.resize(at + size_v<T>);
  Codec<T>::template store<O>(out.data() + at, msg);
}

// Reads the record from the start of `in`; bytes after it are not looked at.
// False, with `msg` as it was, when `in` is shorter than the record.
template <ByteOrder O, Record T>
bool decode(std::span<const std::uint8_t> in, T& msg) noexcept {
  if (in.size() < size_v<T>) return false;
  Codec<T>::template load<O>(in.data(), msg);
  return true;
}

// "Name { field: value, ... }"; arrays as "[a, b]", floats always with a fraction or exponent.
template <Record T>
std::string debug_text(const T& msg) {
  std::string out;
  Codec<T>::template text<TextStyle::Debug>(out, msg);
  return out;
}

// The same with the float fields in plain text ("1", "0.5"), the lists as above.
template <Record T>
std::string plain_text(const T& msg) {
  std::string out;
  Codec<T>::template text<TextStyle::Plain>(out, msg);
  return out;
}

}  // namespace kestrune::wire
