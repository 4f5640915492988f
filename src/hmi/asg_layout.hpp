// The layouts of the ASG value records, little-endian and fixed width: one
// row per field gives its decoding, encoding, text and Python property.  A
// decode reads field by field through the reader of asg.cpp, whose every
// field checks its own length, so a short record names the field it ends in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/bytes.hpp"
#include "base/number.hpp"
#include "base/struct_text.hpp"
#include "base/utf8.hpp"
#include "hmi/asg.hpp"
#include "table/fields.hpp"

namespace kestrune::hmi::asg_layout {

using table::Lit;
using Writer = ByteWriter<ByteOrder::Little>;

// ------------------------------------------------------------ field codecs
//
// Each codec reads (through any reader with the field readers of asg.cpp),
// writes and writes the text of one field type.

struct F32 {
  using type = float;
  // Must equal the bytes that read takes and write puts: Layout adds these sizes up, and the
  // checks at the end compare the sums with the record sizes.
  static constexpr std::size_t size = 4;
  template <class R> static bool read(R& r, float& v) { return r.f32(v); }
  static void write(Writer& w, float v) { w.put(v); }
  static void text(std::string& out, float v) { number::write_f32_plain(out, v); }
};

struct I16 {
  using type = std::int16_t;
  static constexpr std::size_t size = 2;
  template <class R> static bool read(R& r, std::int16_t& v) { return r.i16(v); }
  static void write(Writer& w, std::int16_t v) { w.put(v); }
  static void text(std::string& out, std::int16_t v) { number::write_i64(out, v); }
};

struct Flag {
  using type = bool;
  static constexpr std::size_t size = 1;
  template <class R> static bool read(R& r, bool& v) { return r.flag(v); }
  // The type is named because the 1 or 0 is an int, which would put four bytes instead of one.
  static void write(Writer& w, bool v) { w.put<std::uint8_t>(v ? 1 : 0); }
  static void text(std::string& out, bool v) { out += v ? "true" : "false"; }
};

// An enumeration carried as a 16-bit code (`Raw` picks the reader and so
// its message); a code outside the set fails without an event.
template <class E, class Raw, bool (*Valid)(std::uint16_t) noexcept>
struct Code {
  using type = E;
  static constexpr std::size_t size = 2;
  template <class R>
  static bool read(R& r, E& v) {
    Raw raw = 0;
    // The type of raw selects the num overload, so severity, read as int16_t, reports a short run
    // as i16 and the other codes as u16.
    if (!r.num(raw)) return false;
    // A negative raw wraps to a large code, -1 to 65535, and Valid then turns it down.
    const auto code = static_cast<std::uint16_t>(raw);
    // v is set after this test, so a decoded enumeration holds a code that Valid accepts.
    if (!Valid(code)) return false;
    v = static_cast<E>(code);
    return true;
  }
  static void write(Writer& w, E v) { w.put(static_cast<std::uint16_t>(v)); }
  static void text(std::string& out, E v) { out += member_name(v); }
};

template <std::size_t N>
struct Text {
  using type = std::string;
  static constexpr std::size_t size = N;
  template <class R> static bool read(R& r, std::string& v) { return r.template text<N>(v); }
  static void write(Writer& w, const std::string& v) {
    // cut_utf8 keeps s within N bytes, so N - s.size() cannot wrap. "MAIN" in a 16-byte field is 4
    // bytes and 12 zeros; a text of exactly N bytes gets no closing zero, which decode_text allows
    // for.
    const std::string_view s = cut_utf8(v, N);
    w.put_bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    w.zeros(N - s.size());
  }
  static void text(std::string& out, const std::string& v) { out += v; }
};

template <std::size_t N>
struct U16Array {
  using type = std::array<std::uint16_t, N>;
  static constexpr std::size_t size = 2 * N;
  template <class R>
  static bool read(R& r, type& v) {
    // Stops at the first element that does not fit; the elements before it stay set, but unpack
    // discards the whole record.
    for (auto& x : v)
      if (!r.u16(x)) return false;
    return true;
  }
  static void write(Writer& w, const type& v) {
    for (auto x : v) w.put(x);
  }
  static void text(std::string& out, const type& v) {
    append_list(out, v, [](std::string& o, auto x) { number::write_u64(o, x); });
  }
};

// A nested record with a layout of its own.
template <class L>
struct Nested {
  using type = typename L::Owner;
  static constexpr std::size_t size = L::size;
  // Goes on with the caller's reader, so the nested record starts where the field before it ended.
  template <class R> static bool read(R& r, type& v) { return L::read(r, v); }
  static void write(Writer& w, const type& v) { L::write(w, v); }
  static void text(std::string& out, const type& v) { L::text(out, v); }
};

// ------------------------------------------------------------ layouts

template <Lit Name, auto Member, class C>
struct F {
  using Owner = typename table::member_traits<decltype(Member)>::owner;
  static constexpr std::string_view name = Name.view();
  static constexpr auto member = Member;
  // Pairing a member with a codec of another type, such as I16 with a float member, fails to
  // compile here instead of converting silently on a write.
  static_assert(std::is_same_v<typename table::member_traits<decltype(Member)>::field, typename C::type>);
  static constexpr std::size_t size = C::size;
  template <class R> static bool read(R& r, Owner& o) { return C::read(r, o.*Member); }
  static void write(Writer& w, const Owner& o) { C::write(w, o.*Member); }
  // `first` is shared by the rows of one record: Layout::text starts it as true and the first
  // visible row clears it, so ", " stands between fields and not before them.
  static void text(std::string& out, const Owner& o, bool& first) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    C::text(out, o.*Member);
  }
};

// A byte no field reads: skipped through the flag reader (so a run that
// ends there fails like the flag after it), written as zero.
struct SkipByte {
  // Counted in the size because the byte is on the wire: in CartesianLayout it is byte 50, which
  // puts is_valid at byte 51.
  static constexpr std::size_t size = 1;
  template <class R, class O>
  static bool read(R& r, O&) {
    bool ignored = false;
    return r.flag(ignored);
  }
  template <class O>
  static void write(Writer& w, const O&) {
    w.zeros(1);
  }
  // Leaves `first` untouched, so the skipped byte brings no stray separator into the text.
  template <class O>
  static void text(std::string&, const O&, bool&) {}
};

// A record: its fields in wire order; the text is "Name { a: 1, b: 2 }".
template <class O, Lit Name, class... Fs>
struct Layout {
  using Owner = O;
  using rows = std::tuple<Fs...>;
  // The fold adds the sizes in bytes; for CartesianLayout 9 * 4 + 4 * 2 + 3 * 2 + 1 + 1 = 52.
  static constexpr std::size_t size = (Fs::size + ...);
  // The && fold runs in row order and stops at the first failure, so one decode logs at most one
  // event and o is left partly filled.
  template <class R> static bool read(R& r, O& o) { return (Fs::read(r, o) && ...); }
  // The comma fold keeps row order, and so each field's place on the wire.
  static void write(Writer& w, const O& o) { (Fs::write(w, o), ...); }
  static void text(std::string& out, const O& o) {
    out += Name.view();
    out += " { ";
    bool first = true;
    (Fs::text(out, o, first), ...);
    out += " }";
  }
};

// Both tests accept 0, which partial_unpack needs: it decodes fields outside its slice from zero
// bytes, and a refused zero would fail the whole slice.
constexpr bool is_bit_code(std::uint16_t c) noexcept { return c <= 1; }
constexpr bool is_state_code(std::uint16_t c) noexcept { return c <= 2; }

using C = CartesianValue;
using CartesianLayout =
    Layout<C, "CartesianData", F<"x", &C::x, F32>, F<"y", &C::y, F32>, F<"z", &C::z, F32>, F<"w", &C::w, F32>,
           F<"p", &C::p, F32>, F<"r", &C::r, F32>, F<"e1", &C::e1, F32>, F<"e2", &C::e2, F32>,
           F<"e3", &C::e3, F32>, F<"flip", &C::flip, Code<FlipState, std::uint16_t, is_bit_code>>,
           F<"lr", &C::lr, Code<LeftRight, std::uint16_t, is_bit_code>>,
           F<"ud", &C::ud, Code<UpDown, std::uint16_t, is_bit_code>>,
           F<"fb", &C::fb, Code<FrontBack, std::uint16_t, is_bit_code>>, F<"turn4", &C::turn4, I16>,
           F<"turn5", &C::turn5, I16>, F<"turn6", &C::turn6, I16>, SkipByte, F<"is_valid", &C::is_valid, Flag>>;

using J = JointValue;
using JointLayout =
    Layout<J, "JointData", F<"j1", &J::j1, F32>, F<"j2", &J::j2, F32>, F<"j3", &J::j3, F32>, F<"j4", &J::j4, F32>,
           F<"j5", &J::j5, F32>, F<"j6", &J::j6, F32>, F<"j7", &J::j7, F32>, F<"j8", &J::j8, F32>,
           F<"j9", &J::j9, F32>, SkipByte, F<"is_valid", &J::is_valid, Flag>>;

using Fr = FrameValue;
using FrameLayout = Layout<Fr, "FrameData", F<"uf", &Fr::uf, I16>, F<"ut", &Fr::ut, I16>,
                           F<"reserved", &Fr::reserved, U16Array<3>>>;

using P = PositionValue;
using PositionLayout =
    Layout<P, "PositionData", F<"cartesian", &P::cartesian, Nested<CartesianLayout>>,
           F<"joint", &P::joint, Nested<JointLayout>>, F<"frame", &P::frame, Nested<FrameLayout>>>;

using Tm = TimeValue;
using TimeLayout = Layout<Tm, "TimeData", F<"year", &Tm::year, I16>, F<"month", &Tm::month, I16>,
                          F<"day", &Tm::day, I16>, F<"hour", &Tm::hour, I16>, F<"minute", &Tm::minute, I16>,
                          F<"second", &Tm::second, I16>>;

using A = AlarmValue;
using AlarmLayout =
    Layout<A, "AlarmData", F<"id", &A::id, I16>, F<"number", &A::number, I16>, F<"cause_id", &A::cause_id, I16>,
           F<"cause_cnt", &A::cause_cnt, I16>,
           F<"severity", &A::severity, Code<AlarmSeverity, std::int16_t, is_alarm_severity_code>>,
           F<"time", &A::time, Nested<TimeLayout>>, F<"msg", &A::msg, Text<80>>,
           F<"cause_msg", &A::cause_msg, Text<80>>, F<"severity_msg", &A::severity_msg, Text<18>>>;

using S = ProgramStatusValue;
using ProgramLayout =
    Layout<S, "ProgramStatus", F<"name", &S::name, Text<16>>, F<"line_number", &S::line_number, I16>,
           F<"state", &S::state, Code<ProgramState, std::uint16_t, is_state_code>>,
           F<"parent_name", &S::parent_name, Text<16>>>;

// record_size and partial_unpack use the constants while decoding follows the rows, so the two
// must agree. Position is 52 + 38 + 10 = 100, Alarm 10 + 12 + 80 + 80 + 18 = 200, Program 16 + 2 +
// 2 + 16 = 36.
static_assert(PositionLayout::size == kPositionRecordSize);
static_assert(AlarmLayout::size == kAlarmRecordSize);
static_assert(ProgramLayout::size == kProgramRecordSize);
// Six 16-bit fields; AlarmLayout nests these 12 bytes after severity.
static_assert(TimeLayout::size == 12);

}  // namespace kestrune::hmi::asg_layout
