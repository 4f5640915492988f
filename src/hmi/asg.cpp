/*
 * Decodes fixed-width little-endian register records into typed values and encodes them back.
 * full_unpack picks the path by tag: four-byte kinds and strings go straight through Reader, while
 * positions, alarms and program states go through the field tables of their layouts.
 * partial_unpack lays a slice into a zeroed record and hands that to full_unpack, so both share
 * one decoder. In the other direction encode_record builds the bytes and bytes_to_words turns them
 * into register words. No state outlives a call; the numeric order of AsgTag must match the
 * variant indices that the decoder and encoder use.
 */
#include "hmi/asg.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/bytes.hpp"
#include "base/number.hpp"
#include "base/struct_text.hpp"
#include "base/utf8.hpp"
#include "hmi/asg_layout.hpp"
#include "runtime/log.hpp"
#include "table/fields.hpp"

namespace kestrune::hmi {

namespace {

using namespace asg_layout;

HmiError malformed() { return HmiError::of(HmiErrorKind::MalformedResponse); }

std::string_view chars(std::span<const std::uint8_t> b) noexcept {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// A text field: the bytes before the first zero, malformed UTF-8 replaced.
std::string decode_text(std::span<const std::uint8_t> field) {
  // Without a zero the search ends at field.end() and the whole field is text: a 16-byte name may
  // use all 16 bytes. Bytes after the first zero are ignored, whatever they hold.
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  std::string out;
  append_utf8_replaced(out, chars(field.first(static_cast<std::size_t>(end - field.begin()))));
  return out;
}

// True means refused and already logged. Both the input and the record must have room: for a
// 100-byte position, offset 96 with view 8 ends at 104 and is refused even if 8 input bytes are
// there.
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
    v = b != 0;
    return true;
  }

  // The 80-byte field reads directly; the shorter ones go through the
  // partial unpack of String at offset 0, whose refusal is their event.
  template <std::size_t N>
  bool text(std::string& v) {
    static_assert(N <= kStringRecordSize);
    if constexpr (N == kStringRecordSize) {
      if (!fits(N, "Malformed response: expected at least 80 bytes for String")) return false;
    } else {
      if (partial_refused(N, r_.remaining(), 0, kStringRecordSize)) return false;
    }
    // Takes the full N bytes however short the text is, so the next field starts at its fixed
    // place.
    v = decode_text(r_.bytes(N));
    return true;
  }

  template <class T>
  bool scalar(T& v, const char* message) {
    if (!fits(sizeof(T), message)) return false;
    v = r_.get<T>();
    return true;
  }
  // The 16-bit readers by type, for the codes.
  bool num(std::int16_t& v) { return i16(v); }
  bool num(std::uint16_t& v) { return u16(v); }

 private:
  bool fits(std::size_t n, const char* message) {
    if (r_.remaining() >= n) return true;
    KLOG(log::Level::Error, kAsgTarget, message, log::unum("got", r_.remaining()));
    return false;
  }

  ByteReader<ByteOrder::Little> r_;
};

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

template <std::size_t I, class V>
AsgDecoded decoded(V v) {
  return AsgDecoded{AsgValueData(std::in_place_index<I>, std::move(v)), record_size(static_cast<AsgTag>(I))};
}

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
  return "?";
}

// These codes are the enumerators of AlarmSeverity; a code accepted here without one would print
// as "?". Code 0 must stay accepted, since a partial unpack that leaves severity out decodes it as
// zero.
bool is_alarm_severity_code(std::uint16_t code) noexcept {
  switch (code) {
    case 0: case 2: case 6: case 11: case 34: case 38: case 43: case 54: case 58: case 123: case 128: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- entries

std::string setasg_text(const AsgEntry& e) {
  // Address 1, size 2, R[5] and multiply 0 give "SETASG 1 2 R[5] 0". Blanks are the separators, so
  // var_name must hold none.
  std::string out = "SETASG ";
  number::write_u64(out, e.address);
  out += ' ';
  number::write_u64(out, e.size);
  out += ' ';
  out += e.var_name;
  out += ' ';
  number::write_f32_plain(out, e.multiply);
  return out;
}

std::string fmt_asg_entry(const AsgEntry& e) {
  return StructText("AsgEntry", kBraces)
      .add("address", e.address)
      .add("size", e.size)
      .add("var_name", e.var_name)
      .add("var_slice_range",
           [&](std::string& o) {
             o += '(';
             number::write_u64(o, e.offset);
             o += ", ";
             number::write_u64(o, e.words_per_item);
             o += ')';
           })
      .add("multiply", [&](std::string& o) { number::write_f32_plain(o, e.multiply); })
      .add("tag", fmt_asg_tag(e.tag))
      .close();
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

HmiResult<PositionValue> unpack_position(std::span<const std::uint8_t> in) { return unpack<PositionLayout>(in); }
HmiResult<AlarmValue> unpack_alarm(std::span<const std::uint8_t> in) { return unpack<AlarmLayout>(in); }
HmiResult<ProgramStatusValue> unpack_program_status(std::span<const std::uint8_t> in) {
  return unpack<ProgramLayout>(in);
}

HmiResult<AsgDecoded> full_unpack(AsgTag t, std::span<const std::uint8_t> in) {
  Reader r(in);
  std::int32_t i = 0;
  switch (t) {
    case AsgTag::Integer:
      if (!r.i32(i)) return malformed();
      return decoded<0>(i);
    case AsgTag::Short:
      // The upper half of the register pair is dropped.
      if (!r.i32(i)) return malformed();
      return decoded<1>(static_cast<std::int16_t>(i));
    case AsgTag::Byte:
      if (!r.i32(i)) return malformed();
      // Keeps the lowest byte as a signed number: 200 becomes -56 and 256 becomes 0.
      return decoded<2>(static_cast<std::int8_t>(i));
    case AsgTag::Real: {
      float f = 0;
      if (!r.f32(f)) return malformed();
      return decoded<3>(f);
    }
    case AsgTag::Bool:
      if (!r.i32(i)) return malformed();
      // Tests the whole 32 bits, so a pair with a zero low word and a nonzero high word is true.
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
  if (partial_refused(view, in.size(), offset, size)) return malformed();
  // The alarm record is the largest kind at 200 bytes, so this one array holds each of them, and
  // the check above keeps offset plus view inside it. Fields outside the slice decode from zeros:
  // a Position with offset 4 and view 4 gets y from the input, the other coordinates as 0,
  // is_valid false and the zero member of each enumeration.
  std::array<std::uint8_t, kAlarmRecordSize> record{};
  // An empty span may have a null data pointer, which memcpy must not get even for zero bytes.
  if (view) std::memcpy(record.data() + offset, in.data(), view);
  // The span has the kind's exact size, so the length checks pass and what can still fail is a
  // code or a tag outside its set.
  auto r = full_unpack(t, std::span<const std::uint8_t>(record.data(), size));
  if (!r) return r;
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
    // put writes as many bytes as its argument's type has, so the small kinds are widened to fill
    // the four-byte record; -1 goes out as FF FF FF FF and full_unpack narrows it back to -1.
    case AsgTag::Short: w.put(static_cast<std::int32_t>(std::get<1>(v))); break;
    case AsgTag::Byte: w.put(static_cast<std::int32_t>(std::get<2>(v))); break;
    case AsgTag::Real: w.put(std::get<3>(v)); break;
    case AsgTag::Bool: w.put(std::int32_t{std::get<4>(v) ? 1 : 0}); break;
    case AsgTag::String: Text<kStringRecordSize>::write(w, std::get<5>(v)); break;
    // encode_with sets up a second writer on the same vector; the one above has put nothing for
    // these kinds, so the record starts at byte 0.
    case AsgTag::Position: encode_with<PositionLayout>(out, std::get<6>(v)); break;
    case AsgTag::Alarm: encode_with<AlarmLayout>(out, std::get<7>(v)); break;
    case AsgTag::Program: encode_with<ProgramLayout>(out, std::get<8>(v)); break;
  }
  return out;
}

std::vector<std::int16_t> bytes_to_words(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> out;
  out.reserve(bytes.size() / 2);
  // Written as i + 1 < size so that an empty input does not wrap below zero. Five bytes give two
  // words, from i = 0 and i = 2; the bytes 34 12 become 0x1234.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(load_bytes<ByteOrder::Little, std::int16_t>(bytes.data() + i));
  return out;
}

}  // namespace kestrune::hmi
