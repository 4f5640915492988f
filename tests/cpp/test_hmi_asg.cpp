// ASG value records: the field readers and their events, the full and
// partial unpack of every kind, the written records, the text forms and
// the SETASG command text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/number.hpp"
#include "hmi/asg.hpp"
#include "stderr_capture.hpp"

namespace kestrune::hmi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parentheses matter here: braces would be read as a list of two elements instead of a count and a
// fill value.
Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// Overwrites bytes in a copy and never grows it. Because at() throws std::out_of_range, a wrong
// offset in a test table stops the test instead of writing past the end.
Bytes with(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> put) {
  for (std::uint8_t x : put) b.at(at++) = x;
  return b;
}

// Copies the bytes as they are, UTF-8 sequences included, and adds no terminating zero, so tests
// can build a field that is filled to its last byte.
Bytes ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

// resize would also shorten a longer run, so n has to be at least the current length for this to
// pad.
Bytes padded(Bytes b, std::size_t n) {
  b.resize(n, 0);
  return b;
}

// A value as "Kind text", so values of every kind compare in one table.
std::string show(const AsgValueData& v) {
  std::string out = fmt_asg_tag(tag_of(v));
  out += ' ';
  // The numeric indexes tie this switch to the order of the alternatives in AsgValueData. If
  // tag_of and an index disagree, std::get throws std::bad_variant_access. A new kind needs a case
  // here, or it shows as its tag with no value.
  switch (tag_of(v)) {
    case AsgTag::Integer: out += std::to_string(std::get<0>(v)); break;
    case AsgTag::Short: out += std::to_string(std::get<1>(v)); break;
    // std::to_string takes the 8-bit value as an int, so 0xFF shows as -1. Appending the value
    // itself would add a raw character.
    case AsgTag::Byte: out += std::to_string(std::get<2>(v)); break;
    case AsgTag::Real: number::write_f32_plain(out, std::get<3>(v)); break;
    case AsgTag::Bool: out += std::get<4>(v) ? "true" : "false"; break;
    case AsgTag::String: out += std::get<5>(v); break;
    case AsgTag::Position: out += text_of(std::get<6>(v)); break;
    case AsgTag::Alarm: out += text_of(std::get<7>(v)); break;
    case AsgTag::Program: out += text_of(std::get<8>(v)); break;
  }
  return out;
}

std::size_t count_of(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Runs a decode with the log captured.
struct Logged {
  HmiResult<AsgDecoded> result;
  std::string log;
};

// The capture starts before fn runs and ends after it has returned, so the log belongs to this one
// call. Callers pass a lambda, which keeps the decode from running before the capture is in place.
template <class Fn>
Logged logged(Fn&& fn) {
  test_support::StderrCapture cap;
  auto r = fn();
  return {std::move(r), cap.finish()};
}

// Checks that a failure logged a single error, under the ASG target, with the message starting
// with event. The ASSERT returns from this helper alone, so a table loop goes on with its next
// case; it also keeps error() from being asked of a successful result.
void expect_one_error(const Logged& l, const std::string& event) {
  ASSERT_FALSE(l.result.ok());
  EXPECT_EQ(l.result.error().kind, HmiErrorKind::MalformedResponse);
  EXPECT_EQ(count_of(l.log, "ERROR"), 1u) << l.log;
  EXPECT_NE(l.log.find(std::string("ERROR ") + kAsgTarget + ": " + event), std::string::npos) << l.log;
}

// These are the fixed parts of the messages. The field readers are expected to add "got=" with the
// bytes left for that field, while kPartial is followed by the view size, source length and start
// offset.
const std::string kI32 = "Malformed response: expected at least 4 bytes for i32";
const std::string kF32 = "Malformed response: expected at least 4 bytes for f32";
const std::string kI16 = "Malformed response: expected at least 2 bytes for i16";
const std::string kU16 = "Malformed response: expected at least 2 bytes for u16";
const std::string kBool = "Malformed response: expected at least 1 byte for bool";
const std::string kString = "Malformed response: expected at least 80 bytes for String";
const std::string kPartial = "Malformed response: cannot partial unpack";

// ---------------------------------------------------------------- field readers

TEST(HmiAsgFieldReaders, ShortRunsLogTheFirstFieldThatDoesNotFit) {
  struct Case {
    AsgTag tag;
    std::size_t len;
    std::string event;
  };
  // The count in an event is what remains at the failing field, not the length of the run. A
  // Position of 35 bytes fails at e3, which starts at 32, so got=3; an Alarm of 199 bytes fails at
  // severity_msg, so src_len is 199 - 182 = 17. Short, Byte and Bool report i32 because their
  // records are four bytes wide like Integer's.
  const Case cases[] = {
      {AsgTag::Integer, 3, kI32 + " got=3"},
      {AsgTag::Short, 0, kI32 + " got=0"},
      {AsgTag::Byte, 2, kI32 + " got=2"},
      {AsgTag::Bool, 1, kI32 + " got=1"},
      {AsgTag::Real, 3, kF32 + " got=3"},
      {AsgTag::String, 79, kString + " got=79"},
      {AsgTag::String, 0, kString + " got=0"},
      // Position: e3 at 32, flip at 36, turn4 at 44, the skipped byte at 50,
      // cartesian is_valid at 51, j9 at 84, joint is_valid at 89, uf at 90,
      // the last reserved number at 98.
      {AsgTag::Position, 0, kF32 + " got=0"},
      {AsgTag::Position, 35, kF32 + " got=3"},
      {AsgTag::Position, 37, kU16 + " got=1"},
      {AsgTag::Position, 45, kI16 + " got=1"},
      {AsgTag::Position, 50, kBool + " got=0"},
      {AsgTag::Position, 51, kBool + " got=0"},
      {AsgTag::Position, 87, kF32 + " got=3"},
      {AsgTag::Position, 89, kBool + " got=0"},
      {AsgTag::Position, 91, kI16 + " got=1"},
      {AsgTag::Position, 99, kU16 + " got=1"},
      // Alarm: severity (signed) at 8, the time's second at 20, msg at 22,
      // cause_msg at 102, severity_msg (18 bytes) at 182.
      {AsgTag::Alarm, 1, kI16 + " got=1"},
      {AsgTag::Alarm, 9, kI16 + " got=1"},
      {AsgTag::Alarm, 21, kI16 + " got=1"},
      {AsgTag::Alarm, 101, kString + " got=79"},
      {AsgTag::Alarm, 102, kString + " got=0"},
      {AsgTag::Alarm, 199, kPartial + " view_size=18 src_len=17 start_offset=0"},
      // Program: name (16 bytes), line_number at 16, state at 18, parent_name at 20.
      {AsgTag::Program, 15, kPartial + " view_size=16 src_len=15 start_offset=0"},
      {AsgTag::Program, 17, kI16 + " got=1"},
      {AsgTag::Program, 19, kU16 + " got=1"},
      {AsgTag::Program, 35, kPartial + " view_size=16 src_len=15 start_offset=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(fmt_asg_tag(c.tag)) + " of " + std::to_string(c.len) + " bytes");
    // Zero is a valid code for flip, lr, ud, fb, severity and state, so with zeroed input the
    // length is all that can fail.
    const Bytes in = zeros(c.len);
    expect_one_error(logged([&] { return full_unpack(c.tag, in); }), c.event);
  }
}

TEST(HmiAsgFieldReaders, RecordReadersLogLikeTheFullUnpack) {
  // Each run is cut inside a field: 99 leaves one byte of the last reserved number at 98, 199
  // leaves 17 of the 18 severity_msg bytes, and 17 leaves one byte of line_number at 16.
  const Bytes p = zeros(99), a = zeros(199), s = zeros(17);
  // The three readers return different result types, so each is wrapped to return just ok(). The
  // lambdas run inside the loop, after the capture has begun.
  for (auto [run, event] : std::initializer_list<std::pair<std::function<bool()>, std::string>>{
           {[&] { return unpack_position(p).ok(); }, kU16 + " got=1"},
           {[&] { return unpack_alarm(a).ok(); }, kPartial + " view_size=18 src_len=17 start_offset=0"},
           {[&] { return unpack_program_status(s).ok(); }, kI16 + " got=1"},
       }) {
    test_support::StderrCapture cap;
    const bool ok = run();
    const std::string out = cap.finish();
    EXPECT_FALSE(ok);
    EXPECT_EQ(count_of(out, "ERROR"), 1u) << out;
    EXPECT_NE(out.find(event), std::string::npos) << out;
  }
}

// A field that does not fit and a code that is not known both give MalformedResponse, but only the
// first logs. Anyone watching the log alone will not see a bad code.
TEST(HmiAsgFieldReaders, InvalidCodesFailWithoutAnEvent) {
  struct Case {
    const char* what;
    AsgTag tag;
    Bytes in;
  };
  // Codes are compared as whole 16-bit numbers. For "ud 256" the bytes 00 01 read low byte first
  // as 0x0100, so a check of the low byte alone would take it for 0. In the shortened runs a
  // reader that fetched the next field before testing the code would log a length event.
  const Case cases[] = {
      {"flip 2", AsgTag::Position, with(zeros(100), 36, {2, 0})},
      {"lr 2", AsgTag::Position, with(zeros(100), 38, {2, 0})},
      {"ud 256", AsgTag::Position, with(zeros(100), 40, {0, 1})},
      {"fb 0xFFFF", AsgTag::Position, with(zeros(100), 42, {0xFF, 0xFF})},
      // Tested as soon as it is read: the run ending right after it logs nothing.
      {"lr 2, run ends after it", AsgTag::Position, with(zeros(40), 38, {2, 0})},
      {"severity 1", AsgTag::Alarm, with(zeros(200), 8, {1, 0})},
      {"severity 0xFFFF", AsgTag::Alarm, with(zeros(200), 8, {0xFF, 0xFF})},
      {"severity 1, no time", AsgTag::Alarm, with(zeros(10), 8, {1, 0})},
      {"state 3", AsgTag::Program, with(zeros(36), 18, {3, 0})},
      {"state 3, no parent", AsgTag::Program, with(zeros(20), 18, {3, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Logged l = logged([&] { return full_unpack(c.tag, c.in); });
    ASSERT_FALSE(l.result.ok());
    EXPECT_EQ(l.result.error().kind, HmiErrorKind::MalformedResponse);
    EXPECT_EQ(l.log, "");
  }
}

TEST(HmiAsgFieldReaders, SeverityCodes) {
  std::vector<std::uint16_t> valid;
  // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
  // would never end.
  for (std::uint32_t c = 0; c <= 0xFFFF; ++c)
    if (is_alarm_severity_code(static_cast<std::uint16_t>(c))) valid.push_back(static_cast<std::uint16_t>(c));
  // The sweep runs upwards, so the list must be in ascending order. The gaps matter as well: 1 is
  // not a code, which is why the tests use it as the invalid severity.
  EXPECT_EQ(valid, (std::vector<std::uint16_t>{0, 2, 6, 11, 34, 38, 43, 54, 58, 123, 128}));
}

// ---------------------------------------------------------------- full unpack

TEST(HmiAsgFullUnpack, FourByteKinds) {
  struct Case {
    AsgTag tag;
    Bytes in;
    std::string value;
  };
  // Short and Byte take the low bytes and ignore the rest: 34 12 01 00 is 0x1234, or 4660, and 7F
  // 01 00 00 is 127. Bool looks at all four bytes, so 00 01 00 00 is true, yet a 1 in the fifth
  // byte lies outside the record and leaves it false.
  const Case cases[] = {
      // The inline payload's last two bytes are not part of the record.
      {AsgTag::Integer, {0xFB, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, "Integer -5"},
      {AsgTag::Integer, {0xFF, 0xFF, 0xFF, 0x7F}, "Integer 2147483647"},
      {AsgTag::Integer, {0x00, 0x00, 0x00, 0x80}, "Integer -2147483648"},
      {AsgTag::Short, {0x34, 0x12, 0x01, 0x00}, "Short 4660"},
      {AsgTag::Short, {0x00, 0x80, 0x00, 0x00}, "Short -32768"},
      {AsgTag::Short, {0xFE, 0xFF, 0xFF, 0xFF}, "Short -2"},
      {AsgTag::Byte, {0xFF, 0x00, 0x00, 0x00}, "Byte -1"},
      {AsgTag::Byte, {0x7F, 0x01, 0x00, 0x00}, "Byte 127"},
      {AsgTag::Byte, {0x80, 0xFF, 0xFF, 0xFF}, "Byte -128"},
      {AsgTag::Bool, {0x00, 0x01, 0x00, 0x00}, "Bool true"},
      {AsgTag::Bool, {0x00, 0x00, 0x00, 0x80}, "Bool true"},
      {AsgTag::Bool, {0x00, 0x00, 0x00, 0x00, 0x01}, "Bool false"},
      {AsgTag::Real, {0x00, 0x00, 0x80, 0x3F}, "Real 1"},
      {AsgTag::Real, {0x00, 0x00, 0x00, 0x80}, "Real -0"},
      {AsgTag::Real, {0x00, 0x00, 0x80, 0xFF}, "Real -inf"},
      {AsgTag::Real, {0x01, 0x00, 0xC0, 0x7F}, "Real NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Logged l = logged([&] { return full_unpack(c.tag, c.in); });
    ASSERT_TRUE(l.result.ok());
    // Comparing text rather than values lets NaN match, since NaN is not equal to itself, and
    // tells -0 from 0, which compare equal as floats.
    EXPECT_EQ(show(l.result.value().value), c.value);
    EXPECT_EQ(l.result.value().consumed, 4u);
    EXPECT_EQ(l.log, "");
  }
}

TEST(HmiAsgFullUnpack, Strings) {
  struct Case {
    const char* what;
    Bytes in;
    std::string text;
  };
  const std::string a80(80, 'a');
  // The decoded text can be longer than its field. In the cut sequence, byte 79 holds a lone C3,
  // which becomes the three-byte replacement character, so 80 input bytes give 79 + 3 = 82. The
  // literal before "B" is split because B is a hex digit and would otherwise be read as part of
  // the \xBD escape.
  const Case cases[] = {
      {"80 bytes without a zero", ascii(a80), a80},
      {"bytes after the field are ignored", ascii(a80 + "bc"), a80},
      {"a leading zero", with(ascii(a80), 0, {0}), ""},
      {"malformed UTF-8 replaced", padded({0x41, 0xFF, 0x42, 0x00}, 80), "A\xEF\xBF\xBD" "B"},
      {"text after the first zero is dropped", padded({0x41, 0x00, 0x42}, 80), "A"},
      {"nothing is trimmed", padded(ascii(" x "), 80), " x "},
      {"a sequence cut by the field's end", with(ascii(a80), 79, {0xC3}), std::string(79, 'a') + "\xEF\xBF\xBD"},
      {"two-byte characters", padded({0xC3, 0xA9, 0xC3, 0xA9}, 80), "\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = full_unpack(AsgTag::String, c.in);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::get<std::string>(r.value().value), c.text);
    EXPECT_EQ(r.value().consumed, 80u);
  }
}

// Builds the reference Position record that the decode, partial and encode tests share. It must
// stay in step with kPositionText. The unused bytes 50 and 88 are deliberately not zero, so a
// decoder that took byte 88 for the joint's is_valid would read true where byte 89 says false.
Bytes position_bytes() {
  Bytes b = zeros(100);
  // Writes the bit pattern low byte first whatever the host's byte order. For x, 0x44BB8000 is
  // stored as 00 80 BB 44.
  auto f32 = [&](std::size_t at, std::uint32_t bits) {
    b[at] = bits & 0xFF;
    b[at + 1] = (bits >> 8) & 0xFF;
    b[at + 2] = (bits >> 16) & 0xFF;
    b[at + 3] = bits >> 24;
  };
  f32(0, 0x44BB8000);   // x 1500
  f32(4, 0xC1A40000);   // y -20.5
  f32(8, 0x43960000);   // z 300
  f32(12, 0x43340000);  // w 180
  f32(20, 0xC2B40000);  // r -90
  b = with(b, 38, {1, 0, 1, 0, 1, 0});     // lr Left, ud Up, fb Front
  // Four bytes cover three things: FF FF is turn6 at 48, AA falls on the skipped byte 50, and 1
  // sets the cartesian is_valid at 51.
  b = with(b, 48, {0xFF, 0xFF, 0xAA, 1});  // turn6 -1; byte 50 is not read
  f32(56, 0x41480000);                     // j2 12.5
  f32(60, 0xC0500000);                     // j3 -3.25
  // Starts at the skipped byte 88, so the 0 lands on the joint's is_valid at 89, uf on 90 and ut
  // on 92. The reserved numbers from 94 on stay zero.
  b = with(b, 88, {0x55, 0, 1, 0, 2, 0});  // byte 88 not read; joint invalid; uf 1, ut 2
  return b;
}

// The expected text is reached by two routes: by decoding position_bytes and, in WorkedPosition,
// by setting the fields by hand. A change to the text format or to the sample values has to be
// made in all of these places.
const std::string kPositionText =
    "PositionData { cartesian: CartesianData { x: 1500, y: -20.5, z: 300, w: 180, p: 0, r: -90, e1: 0, e2: 0, e3: 0, "
    "flip: Unflipped, lr: Left, ud: Up, fb: Front, turn4: 0, turn5: 0, turn6: -1, is_valid: true }, joint: "
    "JointData { j1: 0, j2: 12.5, j3: -3.25, j4: 0, j5: 0, j6: 0, j7: 0, j8: 0, j9: 0, is_valid: false }, frame: "
    "FrameData { uf: 1, ut: 2, reserved: [0, 0, 0] } }";

TEST(HmiAsgFullUnpack, Position) {
  const Bytes b = position_bytes();
  const auto r = full_unpack(AsgTag::Position, padded(b, 104));
  ASSERT_TRUE(r.ok());
  // The input was padded to 104 bytes, so 100 shows that consumed reports the record's size and
  // not the length of the run.
  EXPECT_EQ(r.value().consumed, 100u);
  EXPECT_EQ(text_of(std::get<PositionValue>(r.value().value)), kPositionText);

  // Any non-zero flag byte is true; reserved is carried as it is.
  const auto v = unpack_position(with(with(b, 51, {0x80}), 94, {1, 0, 0xFF, 0xFF, 0x34, 0x12}));
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v.value().cartesian.is_valid);
  // The reserved numbers are unsigned and stored low byte first: FF FF is 65535, not -1, and 34 12
  // is 0x1234, or 4660.
  EXPECT_EQ(v.value().frame.reserved, (std::array<std::uint16_t, 3>{1, 65535, 4660}));
  EXPECT_EQ(v.value().cartesian.flip, FlipState::Unflipped);
  EXPECT_EQ(v.value().cartesian.lr, LeftRight::Left);
}

// Builds a 200-byte Alarm record and does not check the severity, so a test can pass 1 to get an
// invalid one. In the time at byte 10, E8 07 is 0x07E8, or 2024. Both texts are one letter
// followed by zeros, so they end at the first zero.
Bytes alarm_bytes(std::uint16_t severity) {
  Bytes b = zeros(200);
  b = with(b, 0, {11, 0, 3, 0, 0, 0, 0, 0});
  b = with(b, 8, {static_cast<std::uint8_t>(severity & 0xFF), static_cast<std::uint8_t>(severity >> 8)});
  b = with(b, 10, {0xE8, 0x07, 5, 0, 7, 0, 13, 0, 4, 0, 9, 0});
  b = with(b, 22, {'A'});
  b = with(b, 182, {'B'});
  return b;
}

TEST(HmiAsgFullUnpack, Alarm) {
  const auto r = full_unpack(AsgTag::Alarm, alarm_bytes(2));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().consumed, 200u);
  EXPECT_EQ(text_of(std::get<AlarmValue>(r.value().value)),
            "AlarmData { id: 11, number: 3, cause_id: 0, cause_cnt: 0, severity: PauseLocal, time: TimeData { year: "
            "2024, month: 5, day: 7, hour: 13, minute: 4, second: 9 }, msg: A, cause_msg: , severity_msg: B }");

  struct Case {
    std::uint16_t code;
    AlarmSeverity severity;
  };
  // The codes follow no simple pattern: 0 means Warning, while None is 128. A zeroed record
  // therefore decodes as a Warning.
  for (const Case c : {Case{123, AlarmSeverity::SystemAlarm}, Case{128, AlarmSeverity::None},
                       Case{0, AlarmSeverity::Warning}, Case{58, AlarmSeverity::ServoAlarm2}}) {
    const auto a = unpack_alarm(alarm_bytes(c.code));
    ASSERT_TRUE(a.ok()) << c.code;
    EXPECT_EQ(a.value().severity, c.severity);
  }

  // cause_id -1; an 18-byte severity text without a zero byte is whole.
  const auto a = unpack_alarm(with(alarm_bytes(0), 4, {0xFF, 0xFF}));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value().cause_id, -1);
  Bytes s = alarm_bytes(0);
  // Fills bytes 182 to 199, the whole field, so no zero ends the text and its length has to come
  // from the field.
  for (std::size_t i = 182; i < 200; ++i) s[i] = 'S';
  const auto full = unpack_alarm(s);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value().severity_msg, std::string(18, 'S'));
}

TEST(HmiAsgFullUnpack, ProgramStatus) {
  Bytes b = zeros(36);
  b = with(b, 0, {0x4D, 0x41, 0x49, 0x4E});
  b = with(b, 16, {12, 0, 2, 0});
  const auto r = full_unpack(AsgTag::Program, b);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().consumed, 36u);
  const auto& p = std::get<ProgramStatusValue>(r.value().value);
  EXPECT_EQ(p.name, "MAIN");
  // There are two spaces before the brace because an empty text leaves the separator after the
  // colon next to the one before the brace.
  EXPECT_EQ(text_of(p), "ProgramStatus { name: MAIN, line_number: 12, state: Running, parent_name:  }");

  // The name fills its 16 bytes and line_number follows directly as FF FF, so a reader that looked
  // for a terminating zero would run on into the next field.
  Bytes full = ascii("ABCDEFGHIJKLMNOP");
  full = padded(full, 36);
  full = with(full, 16, {0xFF, 0xFF, 1, 0});
  for (std::size_t i = 20; i < 36; ++i) full[i] = 'p';
  const auto q = unpack_program_status(full);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q.value().name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(q.value().line_number, -1);
  EXPECT_EQ(q.value().state, ProgramState::Paused);
  EXPECT_EQ(q.value().parent_name, std::string(16, 'p'));
}

// ---------------------------------------------------------------- partial unpack

TEST(HmiAsgPartialUnpack, Decodes) {
  // Here x is the offset in the record where the input lands and y is the number of input bytes
  // copied; the error messages call them start_offset and view_size. The rest of the record stays
  // zero, and the whole record is then decoded.
  struct Case {
    const char* what;
    AsgTag tag;
    Bytes in;
    std::uint16_t x, y;
    std::string value;
  };
  // Untouched bytes count as zeros. 01 02 at offset 2 gives 0x02010000, or 33619968. A String
  // placed at 1 or 77 is empty because record byte 0 is still zero. Input beyond y is ignored, so
  // "ABC" with y 2 gives "AB". An offset equal to the record size is accepted as long as y is 0.
  const Case cases[] = {
      // The record 00 00 01 02.
      {"Integer at 2", AsgTag::Integer, {0x01, 0x02}, 2, 2, "Integer 33619968"},
      {"Integer whole", AsgTag::Integer, {0xFB, 0xFF, 0xFF, 0xFF, 0x11}, 0, 4, "Integer -5"},
      {"Integer nothing", AsgTag::Integer, {}, 0, 0, "Integer 0"},
      {"Integer nothing at the end", AsgTag::Integer, {}, 4, 0, "Integer 0"},
      {"Real low half", AsgTag::Real, {0x80, 0x3F}, 2, 2, "Real 1"},
      {"Short low half", AsgTag::Short, {0xFE, 0xFF}, 0, 2, "Short -2"},
      {"Short high half only", AsgTag::Short, {0x34, 0x12}, 2, 2, "Short 0"},
      {"Byte", AsgTag::Byte, {0xFF}, 0, 1, "Byte -1"},
      {"Bool at 2", AsgTag::Bool, {0x01}, 2, 1, "Bool true"},
      {"Bool at 3", AsgTag::Bool, {0x00}, 3, 1, "Bool false"},
      {"String at 0", AsgTag::String, ascii("ABC"), 0, 2, "String AB"},
      {"String at 1", AsgTag::String, ascii("ABC"), 1, 3, "String "},
      {"String at 77", AsgTag::String, ascii("ABC"), 77, 3, "String "},
      {"Program empty at its end", AsgTag::Program, {}, 36, 0,
       "Program ProgramStatus { name: , line_number: 0, state: Aborted, parent_name:  }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Logged l = logged([&] { return partial_unpack(c.tag, c.in, c.x, c.y); });
    ASSERT_TRUE(l.result.ok()) << l.log;
    EXPECT_EQ(show(l.result.value().value), c.value);
    // consumed counts the input bytes used, which is y, and not the record size that full_unpack
    // reports.
    EXPECT_EQ(l.result.value().consumed, c.y);
    EXPECT_EQ(l.log, "");
  }
}

TEST(HmiAsgPartialUnpack, PositionFromByteTwo) {
  // Input byte k lands at record byte k + 2.
  Bytes whole = position_bytes();
  whole = with(whole, 0, {0x34, 0x12});  // x's low bytes, overwritten by zeros
  // Dropping two bytes leaves 98, and 2 + 98 = 100 fills the record exactly.
  const Bytes in(whole.begin() + 2, whole.end());
  const auto r = partial_unpack(AsgTag::Position, in, 2, 98);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().consumed, 98u);
  // x is 0x44BB8000 (1500) with its low two bytes zeroed: 0x44BB0000, 1496.
  const auto& p = std::get<PositionValue>(r.value().value);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(p.cartesian.x), 0x44BB0000u);
  std::string want = kPositionText;
  // The 7 is the length of "x: 1500". It has to change together with the searched text.
  want.replace(want.find("x: 1500"), 7, "x: 1496");
  EXPECT_EQ(text_of(p), want);

  // The codes then sit at input bytes 34..41.
  const auto bad = logged([&] { return partial_unpack(AsgTag::Position, with(in, 36, {2}), 2, 98); });
  // Input byte 36 lands on record byte 38, where lr is read, so the 2 is an invalid code and fails
  // without an event.
  EXPECT_FALSE(bad.result.ok());
  EXPECT_EQ(bad.log, "");
}

TEST(HmiAsgPartialUnpack, Refusals) {
  struct Case {
    const char* what;
    AsgTag tag;
    std::size_t n;
    std::uint16_t x, y;
    std::string fields;
  };
  // A request is refused when x + y passes the record's end or y is more than the input holds. For
  // Alarm 150 + 51 = 201, one more than 200, and the 300 bytes of input do not help. Short, Byte
  // and Bool are measured against four bytes, not their value's width. When both limits are
  // broken, there is still one event.
  const Case cases[] = {
      {"past the Integer record", AsgTag::Integer, 2, 3, 2, "view_size=2 src_len=2 start_offset=3"},
      {"view longer than the input", AsgTag::Integer, 3, 0, 4, "view_size=4 src_len=3 start_offset=0"},
      {"both at once", AsgTag::Real, 1, 4, 2, "view_size=2 src_len=1 start_offset=4"},
      {"Short uses four bytes", AsgTag::Short, 2, 3, 2, "view_size=2 src_len=2 start_offset=3"},
      {"Byte uses four bytes", AsgTag::Byte, 8, 0, 5, "view_size=5 src_len=8 start_offset=0"},
      {"Bool uses four bytes", AsgTag::Bool, 1, 4, 1, "view_size=1 src_len=1 start_offset=4"},
      {"String", AsgTag::String, 81, 0, 81, "view_size=81 src_len=81 start_offset=0"},
      {"Position", AsgTag::Position, 100, 1, 100, "view_size=100 src_len=100 start_offset=1"},
      {"Alarm", AsgTag::Alarm, 300, 150, 51, "view_size=51 src_len=300 start_offset=150"},
      {"Program", AsgTag::Program, 36, 36, 1, "view_size=1 src_len=36 start_offset=36"},
      {"no 16-bit wrap", AsgTag::Alarm, 10, 65535, 65535, "view_size=65535 src_len=10 start_offset=65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes in = zeros(c.n);
    // src_len is the length of the whole input, not what remains after an offset, because x counts
    // in the record and not in the input.
    expect_one_error(logged([&] { return partial_unpack(c.tag, in, c.x, c.y); }), kPartial + " " + c.fields);
  }
}

TEST(HmiAsgPartialUnpack, InvalidCodeInTheBuiltRecord) {
  // The length is right and the code 1 is not, so this fails in the decode of the built record and
  // not in the range check, hence the empty log.
  const Bytes alarm = alarm_bytes(1);
  const Logged l = logged([&] { return partial_unpack(AsgTag::Alarm, alarm, 0, 200); });
  EXPECT_FALSE(l.result.ok());
  EXPECT_EQ(l.log, "");
  // The zeroed record holds valid codes: only the copied bytes can break them.
  const auto ok = partial_unpack(AsgTag::Alarm, alarm, 10, 190);
  // The copy starts at record byte 10, so severity at byte 8 keeps its zero. The invalid 1 from
  // input byte 8 lands at record byte 18, in the time's minute, which is a plain number.
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(std::get<AlarmValue>(ok.value().value).severity, AlarmSeverity::Warning);
}

// ---------------------------------------------------------------- encoding

TEST(HmiAsgEncode, FourByteRecords) {
  struct Case {
    AsgValueData value;
    Bytes bytes;
  };
  // The written type picks the kind: std::int16_t{-2} is a Short, while a bare -2 would be an
  // Integer. Narrow values are widened with their sign, so -2 fills its upper bytes with FF and
  // 127 fills them with 00, even though the decoder reads just the low ones.
  const Case cases[] = {
      {std::int32_t{-5}, {0xFB, 0xFF, 0xFF, 0xFF}},
      {std::int32_t{0x12345678}, {0x78, 0x56, 0x34, 0x12}},
      {std::int16_t{-2}, {0xFE, 0xFF, 0xFF, 0xFF}},
      {std::int16_t{4660}, {0x34, 0x12, 0x00, 0x00}},
      {std::int8_t{-1}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {std::int8_t{127}, {0x7F, 0x00, 0x00, 0x00}},
      {true, {0x01, 0x00, 0x00, 0x00}},
      {false, {0x00, 0x00, 0x00, 0x00}},
      {1.0f, {0x00, 0x00, 0x80, 0x3F}},
      {-0.0f, {0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.value));
    EXPECT_EQ(encode_record(c.value), c.bytes);
  }
}

TEST(HmiAsgEncode, StringsAreCutToTheField) {
  struct Case {
    const char* what;
    std::string text;
    Bytes bytes;
  };
  const std::string a100(100, 'a');
  // A text that fills the field gets no terminating zero. In the first straddling case 79 + 2 = 81
  // is too long, so byte 79 becomes zero; in the next 78 + 3 = 81 leaves two zeros. With 78 + 2 =
  // 80 the character fits and only the following "b" is lost.
  const Case cases[] = {
      {"AB", "AB", padded(ascii("AB"), 80)},
      {"empty", "", zeros(80)},
      {"100 ASCII characters", a100, ascii(a100.substr(0, 80))},
      {"exactly 80 bytes", std::string(80, 'z'), ascii(std::string(80, 'z'))},
      // A character that would straddle byte 80 is left out whole.
      {"two-byte character across byte 80", std::string(79, 'a') + "\xC3\xA9", padded(ascii(std::string(79, 'a')), 80)},
      {"three-byte character across byte 80", std::string(78, 'a') + "\xE2\x82\xAC",
       padded(ascii(std::string(78, 'a')), 80)},
      {"two-byte character ending at byte 80", std::string(78, 'a') + "\xC3\xA9" + "b",
       ascii(std::string(78, 'a') + "\xC3\xA9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = encode_record(c.text);
    EXPECT_EQ(b, c.bytes);
  }
}

TEST(HmiAsgEncode, PositionLayout) {
  const auto v = unpack_position(position_bytes());
  ASSERT_TRUE(v.ok());
  const Bytes b = encode_record(v.value());
  ASSERT_EQ(b.size(), 100u);
  // The decoder skips bytes 50 and 88; they are written as zeros.
  EXPECT_EQ(b, with(with(position_bytes(), 50, {0}), 88, {0}));
  // Each flag sits right after a skipped byte, so a flag written one byte early would show up
  // here.
  EXPECT_EQ(b[51], 1);
  EXPECT_EQ(b[89], 0);
}

TEST(HmiAsgEncode, AlarmAndProgramLayouts) {
  AlarmValue a;
  a.id = 11;
  a.number = 3;
  a.severity = AlarmSeverity::PauseLocal;
  a.time = {2024, 5, 7, 13, 4, 9};
  a.msg = "A";
  // Texts set by hand may be longer than their field. The encoder has to cut them, or they would
  // push the record past 200 bytes.
  a.severity_msg = std::string(20, 'B');  // cut to its 18 bytes
  EXPECT_EQ(encode_record(a), with(alarm_bytes(2), 182, {'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B',
                                                        'B', 'B', 'B', 'B', 'B', 'B'}));

  ProgramStatusValue p;
  p.name = "MAIN";
  p.line_number = -1;
  p.state = ProgramState::Running;
  // The name has 19 characters and the field 16, so PARENT_PROGRAM_N is what remains.
  p.parent_name = "PARENT_PROGRAM_NAME";
  Bytes expect = padded(ascii("MAIN"), 16);
  // FF FF is line_number -1 and 02 00 is Running. These four bytes between two 16-byte names make
  // the record 36 bytes.
  for (std::uint8_t x : {0xFF, 0xFF, 2, 0}) expect.push_back(x);
  const Bytes parent = ascii("PARENT_PROGRAM_N");
  expect.insert(expect.end(), parent.begin(), parent.end());
  EXPECT_EQ(encode_record(p), expect);
}

TEST(HmiAsgEncode, RoundTripsEveryKind) {
  // Starts from a decoded sample and then sets values at the edges of their types, such as -32768
  // and 65535. value() is called without a check, which relies on the sample bytes being valid.
  PositionValue pos = unpack_position(position_bytes()).value();
  pos.frame.reserved = {1, 2, 65535};
  pos.joint.j9 = std::numeric_limits<float>::infinity();
  pos.cartesian.flip = FlipState::Flipped;
  pos.cartesian.turn4 = -32768;
  AlarmValue alarm = unpack_alarm(alarm_bytes(128)).value();
  alarm.cause_msg = "cause \xC3\xA9";
  alarm.cause_cnt = 32767;
  ProgramStatusValue prog;
  // Exactly 16 characters, so this name has to survive the round trip without a terminating zero.
  prog.name = "0123456789ABCDEF";
  prog.state = ProgramState::Paused;
  prog.parent_name = "P";

  // Texts here are no longer than their fields, because a longer one would be cut and could not
  // come back the same.
  const AsgValueData cases[] = {
      std::int32_t{std::numeric_limits<std::int32_t>::min()},
      std::int32_t{7},
      std::int16_t{-32768},
      std::int16_t{32767},
      std::int8_t{-128},
      std::int8_t{5},
      1.5e10f,
      -0.0f,
      std::numeric_limits<float>::quiet_NaN(),
      1e-7f,
      true,
      false,
      std::string(""),
      std::string("\xF0\x9F\x98\x80 ok"),
      std::string(80, 'x'),
      PositionValue{},
      pos,
      AlarmValue{},
      alarm,
      ProgramStatusValue{},
      prog,
  };
  for (const AsgValueData& v : cases) {
    SCOPED_TRACE(show(v));
    const Bytes b = encode_record(v);
    EXPECT_EQ(b.size(), record_size(tag_of(v)));
    const auto r = full_unpack(tag_of(v), b);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().consumed, b.size());
    // The text comparison lets NaN match itself. Encoding the decoded value again then covers what
    // the text hides, such as the exact bits of a NaN.
    EXPECT_EQ(show(r.value().value), show(v));
    EXPECT_EQ(encode_record(r.value().value), b);
  }
}

TEST(HmiAsgEncode, BytesToWords) {
  struct Case {
    Bytes bytes;
    std::vector<std::int16_t> words;
  };
  // Bytes pair up low byte first, and an odd last byte is dropped: 01 02 03 gives the single word
  // 0x0201, and a lone byte gives none. Words are signed, so FB FF is -5.
  const Case cases[] = {
      {{}, {}},
      {{0x01}, {}},
      {{0xFB, 0xFF, 0xFF, 0xFF}, {-5, -1}},
      {{0x01, 0x02, 0x03}, {0x0201}},
      {{0x00, 0x80, 0xFF, 0x7F}, {-32768, 32767}},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes_to_words(c.bytes), c.words);
  // Half the record size in each case: 80 bytes make 40 words and 100 bytes make 50.
  EXPECT_EQ(bytes_to_words(encode_record(std::string("AB"))).size(), 40u);
  EXPECT_EQ(bytes_to_words(encode_record(PositionValue{})).size(), 50u);
}

// ---------------------------------------------------------------- text forms

TEST(HmiAsgText, WorkedPosition) {
  // Fields not set here rely on their defaults, zero for the numbers and Unflipped for flip. A
  // changed default would break this test even if the text code stayed the same.
  PositionValue v;
  v.cartesian.x = 1500;
  v.cartesian.y = -20.5f;
  v.cartesian.z = 300;
  v.cartesian.w = 180;
  v.cartesian.r = -90;
  v.cartesian.lr = LeftRight::Left;
  v.cartesian.ud = UpDown::Up;
  v.cartesian.fb = FrontBack::Front;
  v.cartesian.turn6 = -1;
  v.cartesian.is_valid = true;
  v.joint.j2 = 12.5f;
  v.joint.j3 = -3.25f;
  v.frame.uf = 1;
  v.frame.ut = 2;
  EXPECT_EQ(text_of(v), kPositionText);
  EXPECT_EQ(text_of(v.frame), "FrameData { uf: 1, ut: 2, reserved: [0, 0, 0] }");
  v.frame.reserved = {1, 2, 65535};
  EXPECT_EQ(text_of(v.frame), "FrameData { uf: 1, ut: 2, reserved: [1, 2, 65535] }");
}

TEST(HmiAsgText, WorkedAlarmAndTime) {
  AlarmValue a;
  a.id = 11;
  a.number = 3;
  a.severity = AlarmSeverity::PauseLocal;
  a.time = {2024, 5, 7, 13, 4, 9};
  a.msg = "A";
  a.severity_msg = "B";
  EXPECT_EQ(text_of(a),
            "AlarmData { id: 11, number: 3, cause_id: 0, cause_cnt: 0, severity: PauseLocal, time: TimeData { year: "
            "2024, month: 5, day: 7, hour: 13, minute: 4, second: 9 }, msg: A, cause_msg: , severity_msg: B }");
  EXPECT_EQ(text_of(a.time), "TimeData { year: 2024, month: 5, day: 7, hour: 13, minute: 4, second: 9 }");

  AlarmValue empty;
  empty.cause_id = -1;
  empty.severity = AlarmSeverity::None;
  const std::string t = text_of(empty);
  // The trailing comma in the searched text stops a longer number such as -10 from matching.
  EXPECT_NE(t.find("cause_id: -1, "), std::string::npos) << t;
  EXPECT_NE(t.find("severity: None, "), std::string::npos) << t;
  EXPECT_TRUE(t.ends_with("msg: , cause_msg: , severity_msg:  }")) << t;
}

TEST(HmiAsgText, WorkedProgramStatus) {
  ProgramStatusValue p;
  p.name = "MAIN";
  p.line_number = 12;
  p.state = ProgramState::Running;
  EXPECT_EQ(text_of(p), "ProgramStatus { name: MAIN, line_number: 12, state: Running, parent_name:  }");
  p.line_number = -1;
  p.state = ProgramState::Aborted;
  p.parent_name = "SUB";
  EXPECT_EQ(text_of(p), "ProgramStatus { name: MAIN, line_number: -1, state: Aborted, parent_name: SUB }");
}

TEST(HmiAsgText, Floats) {
  struct Case {
    float value;
    const char* text;
  };
  // Floats print with the fewest digits that identify them, never with an exponent: 0.1f is "0.1",
  // and 1e-7f is written out in full. Whole numbers get no decimal point. 16777217 is 2^24 + 1,
  // which a float cannot hold, so the literal is already 16777216 before it is printed.
  const Case cases[] = {
      {1.0f, "1"},
      {-90.0f, "-90"},
      {0.1f, "0.1"},
      {1e-7f, "0.0000001"},
      {1.5e10f, "15000000000"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-20.5f, "-20.5"},
      {16777217.0f, "16777216"},
  };
  for (const Case& c : cases) {
    // A JointValue serves as the carrier, so the numbers are checked through the same path that
    // the record texts use.
    JointValue j;
    j.j1 = c.value;
    EXPECT_EQ(text_of(j), std::string("JointData { j1: ") + c.text +
                              ", j2: 0, j3: 0, j4: 0, j5: 0, j6: 0, j7: 0, j8: 0, j9: 0, is_valid: false }");
  }
}

TEST(HmiAsgText, MemberNames) {
  struct Case {
    const char* got;
    const char* want;
  };
  const Case cases[] = {
      {member_name(FlipState::Unflipped), "Unflipped"},
      {member_name(FlipState::Flipped), "Flipped"},
      {member_name(LeftRight::Right), "Right"},
      {member_name(LeftRight::Left), "Left"},
      {member_name(UpDown::Down), "Down"},
      {member_name(UpDown::Up), "Up"},
      {member_name(FrontBack::Back), "Back"},
      {member_name(FrontBack::Front), "Front"},
      {member_name(AlarmSeverity::None), "None"},
      {member_name(AlarmSeverity::Warning), "Warning"},
      {member_name(AlarmSeverity::PauseLocal), "PauseLocal"},
      {member_name(AlarmSeverity::PauseGlobal), "PauseGlobal"},
      {member_name(AlarmSeverity::StopLocal), "StopLocal"},
      {member_name(AlarmSeverity::StopGlobal), "StopGlobal"},
      {member_name(AlarmSeverity::ServoAlarm), "ServoAlarm"},
      {member_name(AlarmSeverity::AbortLocal), "AbortLocal"},
      {member_name(AlarmSeverity::AbortGlobal), "AbortGlobal"},
      {member_name(AlarmSeverity::ServoAlarm2), "ServoAlarm2"},
      {member_name(AlarmSeverity::SystemAlarm), "SystemAlarm"},
      {member_name(ProgramState::Aborted), "Aborted"},
      {member_name(ProgramState::Paused), "Paused"},
      {member_name(ProgramState::Running), "Running"},
      {fmt_asg_tag(AsgTag::Integer), "Integer"},
      {fmt_asg_tag(AsgTag::Short), "Short"},
      {fmt_asg_tag(AsgTag::Byte), "Byte"},
      {fmt_asg_tag(AsgTag::Real), "Real"},
      {fmt_asg_tag(AsgTag::Bool), "Bool"},
      {fmt_asg_tag(AsgTag::String), "String"},
      {fmt_asg_tag(AsgTag::Position), "Position"},
      {fmt_asg_tag(AsgTag::Alarm), "Alarm"},
      {fmt_asg_tag(AsgTag::Program), "Program"},
  };
  // EXPECT_STREQ compares characters; comparing the const char* values would test addresses.
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(HmiAsgText, RecordSizes) {
  // These sizes must agree with what full_unpack consumes and what encode_record writes. The round
  // trip test relies on that for each kind.
  const std::pair<AsgTag, std::size_t> cases[] = {
      {AsgTag::Integer, 4}, {AsgTag::Short, 4},     {AsgTag::Byte, 4},    {AsgTag::Real, 4},     {AsgTag::Bool, 4},
      {AsgTag::String, 80}, {AsgTag::Position, 100}, {AsgTag::Alarm, 200}, {AsgTag::Program, 36},
  };
  for (const auto& [tag, size] : cases) EXPECT_EQ(record_size(tag), size) << fmt_asg_tag(tag);
}

// ---------------------------------------------------------------- entries

TEST(HmiAsgEntry, CommandAndEntryText) {
  struct Case {
    AsgEntry entry;
    const char* command;
    const char* text;
  };
  // The command holds the address, size, name and multiplier. The slice range and tag appear only
  // in the entry text, so two entries that differ in nothing else would send the same command. The
  // range is printed as stored, as (7, 1) shows, and the multiplier uses the plain float form, so
  // 0.0f is "0".
  const Case cases[] = {
      {{0, 2, "R[5]", 0, 2, 0.0f, AsgTag::Real}, "SETASG 0 2 R[5] 0",
       "AsgEntry { address: 0, size: 2, var_name: R[5], var_slice_range: (0, 2), multiply: 0, tag: Real }"},
      {{1, 2, "R[5]", 0, 2, 0.0f, AsgTag::Real}, "SETASG 1 2 R[5] 0",
       "AsgEntry { address: 1, size: 2, var_name: R[5], var_slice_range: (0, 2), multiply: 0, tag: Real }"},
      {{3, 40, "SR[1]", 0, 40, 1.0f, AsgTag::String}, "SETASG 3 40 SR[1] 1",
       "AsgEntry { address: 3, size: 40, var_name: SR[1], var_slice_range: (0, 40), multiply: 1, tag: String }"},
      {{43, 300, "ALM[1]", 0, 100, 1.0f, AsgTag::Alarm}, "SETASG 43 300 ALM[1] 1",
       "AsgEntry { address: 43, size: 300, var_name: ALM[1], var_slice_range: (0, 100), multiply: 1, tag: Alarm }"},
      {{65535, 65535, "R[5]@0.1", 7, 1, 0.5f, AsgTag::Bool}, "SETASG 65535 65535 R[5]@0.1 0.5",
       "AsgEntry { address: 65535, size: 65535, var_name: R[5]@0.1, var_slice_range: (7, 1), multiply: 0.5, tag: "
       "Bool }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setasg_text(c.entry), c.command);
    EXPECT_EQ(fmt_asg_entry(c.entry), c.text);
  }
}

}  // namespace
}  // namespace kestrune::hmi
