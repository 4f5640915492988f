/*
 * Turns little-endian register bytes into typed values and back, and builds the text of values and
 * entries. Each record is described once, as a Layout of F fields, and that list drives reading,
 * writing and text, so the three stay in step. Decoding runs from full_unpack or an unpack_
 * function through a Reader, which checks the remaining length before each field; partial_unpack
 * places a window of bytes in a zeroed record and then takes the same path. encode_record runs the
 * codecs the other way. The variant index and the AsgTag value must agree in both directions.
 */
#include "hmi/proto/asg.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "json/number.hpp"
#include "runtime/bytes.hpp"
#include "runtime/log.hpp"
#include "runtime/utf8.hpp"
#include "table/fields.hpp"

namespace kestrune::hmi {

namespace {

using table::Lit;
using Writer = ByteWriter<ByteOrder::Little>;

// Every failed decode here ends in this one kind of error; which field was too short is told by
// the log, not by the result.
HmiError malformed() { return HmiError::of(HmiErrorKind::MalformedResponse); }

// A view, not a copy: the bytes must outlive it.
std::string_view chars(std::span<const std::uint8_t> b) noexcept {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// A text field: the bytes before the first zero, malformed UTF-8 replaced.
std::string decode_text(std::span<const std::uint8_t> field) {
  // A field with no zero byte is taken whole, since find then gives field.end(): a name that fills
  // all 16 bytes needs no terminator. Bytes after the first zero are ignored, whatever they hold.
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  std::string out;
  append_utf8_replaced(out, chars(field.first(static_cast<std::size_t>(end - field.begin()))));
  return out;
}

// True means refused and already logged, so callers just return their own failure. The window must
// fit both the source and the record: 4 bytes at offset 78 of an 80-byte record are refused, as 82
// > 80, while offset 76 passes.
bool partial_refused(std::size_t view, std::size_t src_len, std::size_t offset, std::size_t record) {
  if (view <= src_len && offset + view <= record) return false;
  KLOG(log::Level::Error, kAsgTarget, "Malformed response: cannot partial unpack", log::unum("view_size", view),
       log::unum("src_len", src_len), log::unum("start_offset", offset));
  return true;
}

// The field readers: each checks its own length against what remains and
// logs its own event, so a short run names the first field that did not fit.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) noexcept : r_(in) {}

  bool i32(std::int32_t& v) { return scalar(v, "Malformed response: expected at least 4 bytes for i32"); }
  bool f32(float& v) { return scalar(v, "Malformed response: expected at least 4 bytes for f32"); }
  bool i16(std::int16_t& v) { return scalar(v, "Malformed response: expected at least 2 bytes for i16"); }
  bool u16(std::uint16_t& v) { return scalar(v, "Malformed response: expected at least 2 bytes for u16"); }
  bool flag(bool& v) {
    std::uint8_t b = 0;
    if (!scalar(b, "Malformed response: expected at least 1 byte for bool")) return false;
    // A received 2 also counts as true, and Flag::write then sends it back as 1.
    v = b != 0;
    return true;
  }

  // The 80-byte field reads directly; the shorter ones go through the
  // partial unpack of String at offset 0, whose refusal is their event.
  template <std::size_t N>
  bool text(std::string& v) {
    // With N at most 80, the record half of the check at offset 0 cannot fail, so a refusal of a
    // shorter field means that too few bytes remain.
    static_assert(N <= kStringRecordSize);
    if constexpr (N == kStringRecordSize) {
      if (!fits(N, "Malformed response: expected at least 80 bytes for String")) return false;
    } else {
      if (partial_refused(N, r_.remaining(), 0, kStringRecordSize)) return false;
    }
    // All N bytes are consumed wherever the text ends, so the next field starts at its own place.
    v = decode_text(r_.bytes(N));
    return true;
  }

  template <class T>
  bool scalar(T& v, const char* message) {
    // The length is checked before the read; on failure nothing is consumed and `v` keeps its
    // value.
    if (!fits(sizeof(T), message)) return false;
    v = r_.get<T>();
    return true;
  }
  // The 16-bit readers by type, for the codes.
  bool num(std::int16_t& v) { return i16(v); }
  bool num(std::uint16_t& v) { return u16(v); }

 private:
  // Logs the bytes that remained; the length that was needed stands in the message itself.
  bool fits(std::size_t n, const char* message) {
    if (r_.remaining() >= n) return true;
    KLOG(log::Level::Error, kAsgTarget, message, log::unum("got", r_.remaining()));
    return false;
  }

  // The read position, shared by all the fields of a record: a nested layout gets the same Reader
  // and so starts where the field before it stopped.
  ByteReader<ByteOrder::Little> r_;
};

// ------------------------------------------------------------ field codecs
//
// Each codec reads, writes and writes the text of one field type.

struct F32 {
  using type = float;
  static constexpr std::size_t size = 4;
  static bool read(Reader& r, float& v) { return r.f32(v); }
  static void write(Writer& w, float v) { w.put(v); }
  static void text(std::string& out, float v) { json::write_f32_plain(out, v); }
};

struct I16 {
  using type = std::int16_t;
  static constexpr std::size_t size = 2;
  static bool read(Reader& r, std::int16_t& v) { return r.i16(v); }
  static void write(Writer& w, std::int16_t v) { w.put(v); }
  static void text(std::string& out, std::int16_t v) { json::write_i64(out, v); }
};

struct Flag {
  using type = bool;
  static constexpr std::size_t size = 1;
  static bool read(Reader& r, bool& v) { return r.flag(v); }
  static void write(Writer& w, bool v) { w.put<std::uint8_t>(v ? 1 : 0); }
  static void text(std::string& out, bool v) { out += v ? "true" : "false"; }
};

// An enumeration carried as a 16-bit code (`Raw` picks the reader and so
// its message); a code outside the set fails without an event.
template <class E, class Raw, bool (*Valid)(std::uint16_t) noexcept>
struct Code {
  using type = E;
  static constexpr std::size_t size = 2;
  static bool read(Reader& r, E& v) {
    Raw raw = 0;
    if (!r.num(raw)) return false;
    // A negative code wraps before the test, so -1 is looked up as 65535. Testing before the cast
    // to E keeps values outside the enumeration from reaching the record.
    const auto code = static_cast<std::uint16_t>(raw);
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
  static bool read(Reader& r, std::string& v) { return r.text<N>(v); }
  static void write(Writer& w, const std::string& v) {
    // cut_utf8 must return at most N bytes, or N - s.size() would wrap. A 5-byte text in Text<16>
    // is followed by 11 zeros; one of exactly N bytes has no zero after it, which decode_text
    // accepts.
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
  static bool read(Reader& r, type& v) {
    // Elements before the first one that does not fit are already stored by then; unpack drops the
    // whole value.
    for (auto& x : v)
      if (!r.u16(x)) return false;
    return true;
  }
  static void write(Writer& w, const type& v) {
    for (auto x : v) w.put(x);
  }
  static void text(std::string& out, const type& v) {
    out += '[';
    for (std::size_t i = 0; i < N; ++i) {
      if (i) out += ", ";
      json::write_u64(out, v[i]);
    }
    out += ']';
  }
};

// A nested record with a layout of its own.
template <class L>
struct Nested {
  using type = typename L::Owner;
  static constexpr std::size_t size = L::size;
  static bool read(Reader& r, type& v) { return L::read(r, v); }
  static void write(Writer& w, const type& v) { L::write(w, v); }
  static void text(std::string& out, const type& v) { L::text(out, v); }
};

// ------------------------------------------------------------ layouts

template <Lit Name, auto Member, class C>
struct F {
  using Owner = typename table::member_traits<decltype(Member)>::owner;
  // Ties the codec to the member: changing a field's C++ type without its codec stops the build
  // instead of silently changing what goes over the wire.
  static_assert(std::is_same_v<typename table::member_traits<decltype(Member)>::field, typename C::type>);
  static constexpr std::size_t size = C::size;
  static bool read(Reader& r, Owner& o) { return C::read(r, o.*Member); }
  static void write(Writer& w, const Owner& o) { C::write(w, o.*Member); }
  static void text(std::string& out, const Owner& o, bool& first) {
    // `first` is shared by the fields of one Layout::text call. A nested record starts its own, so
    // its first field gets no comma, and SkipByte leaves the flag alone.
    if (!first) out += ", ";
    first = false;
    out += Name.view();
    out += ": ";
    C::text(out, o.*Member);
  }
};

// A byte no field reads: skipped through the flag reader (so a run that
// ends there fails like the flag after it), written as zero.
struct SkipByte {
  static constexpr std::size_t size = 1;
  template <class O>
  static bool read(Reader& r, O&) {
    bool ignored = false;
    return r.flag(ignored);
  }
  template <class O>
  static void write(Writer& w, const O&) {
    w.zeros(1);
  }
  template <class O>
  static void text(std::string&, const O&, bool&) {}
};

// A record: its fields in wire order; the text is "Name { a: 1, b: 2 }".
template <class O, Lit Name, class... Fs>
struct Layout {
  using Owner = O;
  // The sum of the field sizes, not sizeof(O): fields are packed back to back on the wire, and
  // padding in the C++ struct plays no part.
  static constexpr std::size_t size = (Fs::size + ...);
  // The fold runs left to right and stops at the first field that fails, so the order of the
  // template arguments is the wire order and later fields log nothing.
  static bool read(Reader& r, O& o) { return (Fs::read(r, o) && ...); }
  static void write(Writer& w, const O& o) { (Fs::write(w, o), ...); }
  static void text(std::string& out, const O& o) {
    out += Name.view();
    out += " { ";
    bool first = true;
    (Fs::text(out, o, first), ...);
    out += " }";
  }
};

bool is_bit_code(std::uint16_t c) noexcept { return c <= 1; }
bool is_state_code(std::uint16_t c) noexcept { return c <= 2; }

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

// The position adds up to 52 + 38 + 10 = 100 bytes, the alarm to 10 + 12 + 80 + 80 + 18 = 200 and
// the program to 16 + 2 + 2 + 16 = 36. A field added, dropped or resized without its constant
// fails here, rather than shifting the fields after it at run time.
static_assert(PositionLayout::size == kPositionRecordSize);
static_assert(AlarmLayout::size == kAlarmRecordSize);
static_assert(ProgramLayout::size == kProgramRecordSize);
static_assert(TimeLayout::size == 12);

// Decodes one record from the start of `in`. Bytes past the layout are ignored, and on failure the
// half-filled value is dropped.
template <class L>
HmiResult<typename L::Owner> unpack(std::span<const std::uint8_t> in) {
  Reader r(in);
  typename L::Owner v{};
  if (!L::read(r, v)) return malformed();
  return v;
}

template <class L>
std::string text_with(const typename L::Owner& v) {
  std::string out;
  L::text(out, v);
  return out;
}

template <class L>
void encode_with(std::vector<std::uint8_t>& out, const typename L::Owner& v) {
  Writer w(out);
  L::write(w, v);
}

// `I` serves twice: as the index of the variant alternative and, cast, as the AsgTag whose record
// size becomes the consumed count. Reordering one list without the other would pair values with
// the wrong tag.
template <std::size_t I, class V>
AsgDecoded decoded(V v) {
  return AsgDecoded{AsgValueData(std::in_place_index<I>, std::move(v)), record_size(static_cast<AsgTag>(I))};
}

// Wraps what unpack gives in the alternative for `I`, and passes its error on unchanged.
template <std::size_t I, class L>
HmiResult<AsgDecoded> record_of(std::span<const std::uint8_t> in) {
  auto r = unpack<L>(in);
  if (!r) return std::move(r).error();
  return decoded<I>(std::move(r).value());
}

}  // namespace

// ---------------------------------------------------------------- names

const char* fmt_asg_tag(AsgTag t) noexcept {
  switch (t) {
    case AsgTag::Integer: return "Integer";
    case AsgTag::Short: return "Short";
    case AsgTag::Byte: return "Byte";
    case AsgTag::Real: return "Real";
    case AsgTag::Bool: return "Bool";
    case AsgTag::String: return "String";
    case AsgTag::Position: return "Position";
    case AsgTag::Alarm: return "Alarm";
    case AsgTag::Program: return "Program";
  }
  // Reached for a value cast from outside the enumeration. With no default label above, a compiler
  // can warn about a tag that has no case.
  return "?";
}

// The set has gaps, so a range test would not do. A severity missing from this list makes the
// whole alarm fail to decode, not just its severity field.
bool is_alarm_severity_code(std::uint16_t code) noexcept {
  switch (code) {
    case 0: case 2: case 6: case 11: case 34: case 38: case 43: case 54: case 58: case 123: case 128: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- entries

std::string setasg_text(const AsgEntry& e) {
  // The parts are joined by single spaces and var_name goes in as it is, without quoting. Address
  // 1, size 50 and name X give "SETASG 1 50 X " and then the multiplier.
  std::string out = "SETASG ";
  json::write_u64(out, e.address);
  out += ' ';
  json::write_u64(out, e.size);
  out += ' ';
  out += e.var_name;
  out += ' ';
  json::write_f32_plain(out, e.multiply);
  return out;
}

// The offset and words_per_item are shown as one pair: offset 2 with 3 words per item reads
// "var_slice_range: (2, 3)".
std::string fmt_asg_entry(const AsgEntry& e) {
  std::string out = "AsgEntry { address: ";
  json::write_u64(out, e.address);
  out += ", size: ";
  json::write_u64(out, e.size);
  out += ", var_name: ";
  out += e.var_name;
  out += ", var_slice_range: (";
  json::write_u64(out, e.offset);
  out += ", ";
  json::write_u64(out, e.words_per_item);
  out += "), multiply: ";
  json::write_f32_plain(out, e.multiply);
  out += ", tag: ";
  out += fmt_asg_tag(e.tag);
  out += " }";
  return out;
}

// ---------------------------------------------------------------- text forms

std::string text_of(const CartesianValue& v) { return text_with<CartesianLayout>(v); }
std::string text_of(const JointValue& v) { return text_with<JointLayout>(v); }
std::string text_of(const FrameValue& v) { return text_with<FrameLayout>(v); }
std::string text_of(const PositionValue& v) { return text_with<PositionLayout>(v); }
std::string text_of(const TimeValue& v) { return text_with<TimeLayout>(v); }
std::string text_of(const AlarmValue& v) { return text_with<AlarmLayout>(v); }
std::string text_of(const ProgramStatusValue& v) { return text_with<ProgramLayout>(v); }

// ---------------------------------------------------------------- decoding

std::size_t record_size(AsgTag t) noexcept {
  switch (t) {
    case AsgTag::Integer:
    case AsgTag::Short:
    case AsgTag::Byte:
    case AsgTag::Real:
    case AsgTag::Bool: return 4;
    case AsgTag::String: return kStringRecordSize;
    case AsgTag::Position: return kPositionRecordSize;
    case AsgTag::Alarm: return kAlarmRecordSize;
    case AsgTag::Program: return kProgramRecordSize;
  }
  return 0;
}

// These give the bare record, without the variant and the consumed count that full_unpack adds.
HmiResult<PositionValue> unpack_position(std::span<const std::uint8_t> in) { return unpack<PositionLayout>(in); }
HmiResult<AlarmValue> unpack_alarm(std::span<const std::uint8_t> in) { return unpack<AlarmLayout>(in); }
HmiResult<ProgramStatusValue> unpack_program_status(std::span<const std::uint8_t> in) {
  return unpack<ProgramLayout>(in);
}

HmiResult<AsgDecoded> full_unpack(AsgTag t, std::span<const std::uint8_t> in) {
  // Serves the scalar and String cases. The record cases open a Reader of their own on `in`, so
  // they start at byte 0 whatever this one has read.
  Reader r(in);
  std::int32_t i = 0;
  switch (t) {
    case AsgTag::Integer:
      if (!r.i32(i)) return malformed();
      return decoded<0>(i);
    case AsgTag::Short:
      // The upper half of the register pair is dropped.
      if (!r.i32(i)) return malformed();
      // Keeps the low 16 bits as signed: 70000 becomes 4464, while -2 sign-extended to 32 bits
      // comes back as -2.
      return decoded<1>(static_cast<std::int16_t>(i));
    case AsgTag::Byte:
      if (!r.i32(i)) return malformed();
      // Keeps the low 8 bits as signed, so 200 becomes -56.
      return decoded<2>(static_cast<std::int8_t>(i));
    case AsgTag::Real: {
      float f = 0;
      if (!r.f32(f)) return malformed();
      return decoded<3>(f);
    }
    case AsgTag::Bool:
      if (!r.i32(i)) return malformed();
      // Tests all 32 bits: 65536, whose lower half is zero, is still true.
      return decoded<4>(i != 0);
    case AsgTag::String: {
      std::string s;
      if (!r.text<kStringRecordSize>(s)) return malformed();
      return decoded<5>(std::move(s));
    }
    case AsgTag::Position: return record_of<6, PositionLayout>(in);
    case AsgTag::Alarm: return record_of<7, AlarmLayout>(in);
    case AsgTag::Program: return record_of<8, ProgramLayout>(in);
  }
  return malformed();
}

HmiResult<AsgDecoded> partial_unpack(AsgTag t, std::span<const std::uint8_t> in, std::uint16_t offset,
                                     std::uint16_t view) {
  const std::size_t size = record_size(t);
  // Must come before the copy: it keeps offset + view within `size`, and so within the array
  // below.
  if (partial_refused(view, in.size(), offset, size)) return malformed();
  // Sized for the alarm, the largest record, so one array serves each tag. Bytes outside the
  // window stay zero, and since 0 is a valid code in each enumeration field they do not fail the
  // decode. For an Integer, the window 01 00 at offset 2 gives 00 00 01 00, which is 65536.
  std::array<std::uint8_t, kAlarmRecordSize> record{};
  // An empty span may have a null data pointer, which memcpy must not be given even for a length
  // of 0.
  if (view) std::memcpy(record.data() + offset, in.data(), view);
  auto r = full_unpack(t, std::span<const std::uint8_t>(record.data(), size));
  if (!r) return r;
  // full_unpack counted the whole record, but this is how many bytes were taken from `in`.
  r.value().consumed = view;
  return r;
}

// ---------------------------------------------------------------- encoding

std::vector<std::uint8_t> encode_record(const AsgValueData& v) {
  std::vector<std::uint8_t> out;
  out.reserve(record_size(tag_of(v)));
  Writer w(out);
  switch (tag_of(v)) {
    case AsgTag::Integer: w.put(std::get<0>(v)); break;
    // The widening sign-extends, so a Short of -2 fills the pair as FE FF FF FF and full_unpack
    // gets -2 back. The same holds for Byte.
    case AsgTag::Short: w.put(static_cast<std::int32_t>(std::get<1>(v))); break;
    case AsgTag::Byte: w.put(static_cast<std::int32_t>(std::get<2>(v))); break;
    case AsgTag::Real: w.put(std::get<3>(v)); break;
    case AsgTag::Bool: w.put(std::int32_t{std::get<4>(v) ? 1 : 0}); break;
    case AsgTag::String: Text<kStringRecordSize>::write(w, std::get<5>(v)); break;
    // The record layouts open their own Writer on `out`; `w` has written nothing in these cases,
    // so the two do not mix.
    case AsgTag::Position: encode_with<PositionLayout>(out, std::get<6>(v)); break;
    case AsgTag::Alarm: encode_with<AlarmLayout>(out, std::get<7>(v)); break;
    case AsgTag::Program: encode_with<ProgramLayout>(out, std::get<8>(v)); break;
  }
  return out;
}

std::vector<std::int16_t> bytes_to_words(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> out;
  out.reserve(bytes.size() / 2);
  // An odd last byte is dropped: 3 bytes give one word. Comparing i + 1 also copes with empty
  // input, where size - 1 would wrap. The bytes 34 12 become 0x1234.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(load_bytes<ByteOrder::Little, std::int16_t>(bytes.data() + i));
  return out;
}

}  // namespace kestrune::hmi
