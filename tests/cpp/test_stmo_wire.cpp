/*
 * Pins the wire format of the STMO packet codec from both sides, byte for byte. The encoding tests
 * turn typed requests into datagrams through the encode helper, or call the encoder directly where
 * buffer size or errors matter, and compare the result with hex written out by hand. The decoding
 * tests go the other way: Datagram builds input word by word, and the decoded record is checked
 * field by field or through its debug text. Log output is part of the contract too, so many tests
 * hold a StderrCapture across a call and compare the exact lines and their number. The final tests
 * fix the debug text on which the decoding comparisons rely.
 */
#include "stmo/wire.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "runtime/log.hpp"
#include "stderr_capture.hpp"

namespace {

using namespace kestrune::stmo;
using kestrune::ByteOrder;
using kestrune::ByteWriter;
using kestrune::log::Level;
using kestrune::test_support::StderrCapture;
using Bytes = std::vector<std::uint8_t>;

// "00 0a FF" -> {0x00, 0x0a, 0xff}
Bytes hex(std::string_view text) {
  Bytes out;
  // Holds the first digit of a pair until the second arrives; -1 means that no digit is pending.
  // For "0a", hi becomes 0, then v is 10 and the byte 0 * 16 + 10 = 10 is pushed.
  int hi = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      // Any character that is not a hex digit is skipped without resetting hi, so spacing is free,
      // even between the two digits of one byte. A mistyped letter is dropped the same way and
      // shows up only if the digit total turns odd.
      continue;
    }
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  // This is an EXPECT because the fatal ASSERT macros need a function that returns void. On an odd
  // count the test is marked failed, the last digit is dropped and the whole bytes are still
  // returned.
  EXPECT_EQ(hi, -1) << "odd digit count in " << text;
  return out;
}

// Tests compare these strings instead of the vectors, so a mismatch prints as readable bytes.
// Expected text is passed through hex and back through here, which evens out its letter case and
// spacing.
std::string to_hex(const Bytes& b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) out += ' ';
    out += kDigits[b[i] >> 4];
    out += kDigits[b[i] & 15];
  }
  return out;
}

// There is no bounds check: at + n must not exceed b.size(), or the iterators run past the end.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Reads four bytes starting at the given offset, most significant byte first. At least four bytes
// must remain there, since only a raw pointer is passed on.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return kestrune::load_bytes<ByteOrder::Big, std::uint32_t>(b.data() + at);
}

// Encodes into a transmit buffer of the I/O thread's size and returns the packet.
Bytes encode(const StmoPacket& packet, std::uint32_t version) {
  // The buffer is larger than the longest packet encoded here, 104 bytes, so a result of 0 means a
  // failed encode. The check below then reports the error text and the caller receives an empty
  // vector, which is why tests that index into the result first assert its size.
  std::array<std::uint8_t, 1024> buf{};
  StmoError err;
  const std::size_t n = encode_stmo_packet(packet, version, buf, err);
  EXPECT_GT(n, 0u) << err.display();
  return Bytes(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
}

// A received datagram written field by field, independent of the codec's layouts.
struct Datagram {
  Bytes b;
  // Members are initialised in declaration order, so b has to stay above w, which is constructed
  // from it. Both write to the same vector: w puts the typed values and pad inserts straight into
  // b, so the calls can be mixed and the bytes land in call order.
  ByteWriter<ByteOrder::Big> w{b};
  Datagram(std::uint32_t type, std::uint32_t version) {
    w.put(type);
    w.put(version);
  }
  // The comma discards whatever put returns and yields the Datagram, which is what lets the calls
  // be chained. The parameter type picks the field width, so passing a plain int to u16 still
  // writes two bytes.
  Datagram& u8(std::uint8_t v) { return w.put(v), *this; }
  Datagram& u16(std::uint16_t v) { return w.put(v), *this; }
  Datagram& u32(std::uint32_t v) { return w.put(v), *this; }
  Datagram& f32(float v) { return w.put(v), *this; }
  Datagram& pad(std::size_t n, std::uint8_t v = 0) {
    b.insert(b.end(), n, v);
    return *this;
  }
  Bytes bytes() const { return b; }
};

// A status with a distinct value in every field.
Bytes status_datagram() {
  // Type 0 is a robot status. The fixed fields take 24 bytes including the 8-byte header, and the
  // three groups of nine floats add 108, giving 132 bytes in all and a body of 124.
  Datagram d(0, 2);
  d.u32(0x01020304).u8(0x0F).u8(0x02).u16(0x0304).u16(0x0506).u16(0x0708).u32(0xA0B0C0D0);
  for (int i = 0; i < 9; ++i) d.f32(1.5f + static_cast<float>(i));    // pose
  // The first joint is -10.0f * 0, which is negative zero; the debug text test relies on it being
  // printed as -0.0.
  for (int i = 0; i < 9; ++i) d.f32(-10.0f * static_cast<float>(i));  // joints
  for (int i = 0; i < 9; ++i) d.f32(0.25f * static_cast<float>(i));   // motor current
  return d.bytes();
}

Bytes command_position_datagram() {
  // Type 4 carries a command position: 8 header bytes, a 4-byte timestamp and 18 floats make 84
  // bytes, 76 of them body.
  Datagram d(4, 1);
  d.u32(777);
  for (int i = 0; i < 9; ++i) d.f32(100.0f + static_cast<float>(i));
  for (int i = 0; i < 9; ++i) d.f32(-0.5f * static_cast<float>(i + 1));
  return d.bytes();
}

Bytes threshold_datagram(std::uint32_t version = 1) {
  Datagram d(3, version);
  // The third word, vmax, is deliberately the bit pattern of 100.0f. A decoder that treated it as
  // a float like the rows below would give 100 instead of the integer 0x42C80000, and the field
  // test would notice.
  d.u32(7).u32(2).u32(0x42C80000).u32(0x0000'0010);
  // Each row holds 20 words of 4 bytes, so the two rows take 160 bytes. With the header and the
  // four leading integers the datagram is 184 bytes long.
  for (int i = 0; i < 20; ++i) d.u32(std::bit_cast<std::uint32_t>(static_cast<float>(i) * 10.0f));
  for (int i = 0; i < 20; ++i) d.u32(std::bit_cast<std::uint32_t>(static_cast<float>(i) * -2.0f));
  return d.bytes();
}

// A joint command with a distinct value in every field.
MotionCommand sample_command(bool joint_format) {
  MotionCommand c;
  c.seq = 0x01020304;
  c.last_command = true;
  c.read_io_type = 0x11;
  c.read_io_index = 0x1213;
  c.read_io_mask = 0x1415;
  c.joint_format = joint_format;
  c.write_io_type = 0x21;
  c.write_io_index = 0x2223;
  c.write_io_mask = 0x2425;
  c.write_io_value = 0x2627;
  // These values separate the two precisions. 0.1 is inexact in both, 1e300 fits a double but not
  // a float, and the last is 1 + 2^-24, exactly halfway between 1 and the next float, so it
  // survives only in double precision.
  c.position = {1.0, -2.5, 0.0, 90.0, 0.1, 1e300, -1e300, 3.0, 1.0000000596046448};
  return c;
}

// ---- encoding ----------------------------------------------------------

TEST(StmoEncode, HeaderOnlyAndThresholdRequests) {
  struct Case {
    const char* name;
    StmoPacket packet;
    std::uint32_t version;
    const char* bytes;
  };
  // Start and version requests carry 3 in the version word whatever version is passed in, as the
  // rows with 0, 2 and 9 show. The other requests copy the given version unchanged, including 0
  // when none has been agreed yet.
  const Case cases[] = {
      {"start, no version yet", send::Start{}, 0, "00 00 00 00 00 00 00 03"},
      {"start, version 1", send::Start{}, 1, "00 00 00 00 00 00 00 03"},
      {"start, version 2", send::Start{}, 2, "00 00 00 00 00 00 00 03"},
      {"version request, no version yet", send::VersionNumberRequest{}, 0, "00 00 00 06 00 00 00 03"},
      {"version request, version 2", send::VersionNumberRequest{}, 2, "00 00 00 06 00 00 00 03"},
      {"version request, version 9", send::VersionNumberRequest{}, 9, "00 00 00 06 00 00 00 03"},
      {"stop, version 2", send::Stop{}, 2, "00 00 00 02 00 00 00 02"},
      {"stop, no version yet", send::Stop{}, 0, "00 00 00 02 00 00 00 00"},
      {"command position request, version 1", send::CommandPositionRequest{}, 1, "00 00 00 04 00 00 00 01"},
      {"command position request, version 0x01020304", send::CommandPositionRequest{}, 0x01020304,
       "00 00 00 04 01 02 03 04"},
      {"threshold request axis 7 type 2", send::ThresholdTableRequest{7, 2}, 1,
       "00 00 00 03 00 00 00 01 00 00 00 07 00 00 00 02"},
      {"threshold request, no version yet", send::ThresholdTableRequest{1, 0}, 0,
       "00 00 00 03 00 00 00 00 00 00 00 01 00 00 00 00"},
      {"threshold request, every byte distinct", send::ThresholdTableRequest{0xDEADBEEF, 0x0A0B0C0D}, 0xFFFFFFFF,
       "00 00 00 03 FF FF FF FF DE AD BE EF 0A 0B 0C 0D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_hex(encode(c.packet, c.version)), to_hex(hex(c.bytes))) << c.name;
  }
}

TEST(StmoEncode, DoublePrecisionJointCommandBytes) {
  // Version 2 together with joint_format true selects the double precision layout. Its 104 bytes
  // are 32 bytes of header and fixed fields followed by nine 8-byte values.
  const Bytes got = encode(send::Motion{sample_command(true)}, 2);
  const Bytes want = hex(
      "00 00 00 05 00 00 00 02"  // type 5, version 2
      "01 02 03 04"              // seq
      "01 11 12 13 14 15"        // last_command, read_io_type, read_io_index, read_io_mask
      "01 21 22 23 24 25 26 27"  // always 1, write_io_type, write_io_index, write_io_mask, write_io_value
      "FF FF 33 33 33 33"        // reserved
      "3F F0 00 00 00 00 00 00"  // 1.0
      "C0 04 00 00 00 00 00 00"  // -2.5
      "00 00 00 00 00 00 00 00"  // 0.0
      "40 56 80 00 00 00 00 00"  // 90.0
      "3F B9 99 99 99 99 99 9A"  // 0.1
      "7E 37 E4 3C 88 00 75 9C"  // 1e300
      "FE 37 E4 3C 88 00 75 9C"  // -1e300
      "40 08 00 00 00 00 00 00"  // 3.0
      "3F F0 00 00 10 00 00 00"  // 1 + 2^-24, unchanged
  );
  EXPECT_EQ(to_hex(got), to_hex(want));
}

TEST(StmoEncode, SinglePrecisionJointCommandBytes) {
  // The same command at version 1 takes the single precision layout: 28 bytes before the positions
  // and nine 4-byte values, 64 in total. The bytes up to offset 26 differ from the double
  // precision packet only in the type and version words.
  const Bytes got = encode(send::Motion{sample_command(true)}, 1);
  const Bytes want = hex(
      "00 00 00 01 00 00 00 01"  // type 1, version 1
      "01 02 03 04"              // seq
      "01 11 12 13 14 15"        // last_command, read_io_type, read_io_index, read_io_mask
      "01 21 22 23 24 25 26 27"  // joint_format, write_io_type, write_io_index, write_io_mask, write_io_value
      "FF FF"                    // constant
      "3F 80 00 00"              // 1.0
      "C0 20 00 00"              // -2.5
      "00 00 00 00"              // 0.0
      "42 B4 00 00"              // 90.0
      "3D CC CC CD"              // 0.1 to nearest
      "7F 80 00 00"              // 1e300 overflows to inf
      "FF 80 00 00"              // -1e300 to -inf
      "40 40 00 00"              // 3.0
      "3F 80 00 00"              // 1 + 2^-24: the tie goes to even
  );
  EXPECT_EQ(to_hex(got), to_hex(want));
}

TEST(StmoEncode, MotionTypeFollowsVersionAndJointFormat) {
  struct Case {
    bool joint_format;
    std::uint32_t version;
    std::uint32_t type;
  };
  // Type 5 needs both joint_format true and version 2 or higher. A command with joint_format false
  // stays type 1 at every version listed, even the largest, while the version word still carries
  // the value passed in.
  const Case cases[] = {
      {true, 0, 1},  {true, 1, 1},  {true, 2, 5},  {true, 3, 5},  {true, 0xFFFFFFFF, 5},
      {false, 0, 1}, {false, 1, 1}, {false, 2, 1}, {false, 3, 1}, {false, 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "joint_format " << c.joint_format << ", version " << c.version);
    const Bytes b = encode(send::Motion{sample_command(c.joint_format)}, c.version);
    // Fatal on purpose: the offsets read below lie outside a packet of the wrong size.
    ASSERT_EQ(b.size(), c.type == 5 ? 104u : 64u);
    EXPECT_EQ(be32(b, 0), c.type);
    EXPECT_EQ(be32(b, 4), c.version);
    // Offset 18 is the joint_format byte: 8 header bytes, 4 for seq, and 6 for last_command and
    // the read I/O fields come before it. In type 5 it is 1 because that type is chosen only for
    // joint commands.
    EXPECT_EQ(b[18], c.joint_format ? 1 : 0);
    if (c.type == 5) {
      EXPECT_EQ(to_hex(slice(b, 26, 6)), "FF FF 33 33 33 33");
      EXPECT_EQ(to_hex(slice(b, 32, 8)), "3F F0 00 00 00 00 00 00");
    } else {
      EXPECT_EQ(to_hex(slice(b, 26, 2)), "FF FF");
      EXPECT_EQ(to_hex(slice(b, 28, 4)), "3F 80 00 00");
    }
  }
}

TEST(StmoEncode, ReservedWordsOnlyInDoublePrecision) {
  MotionCommand c = sample_command(true);
  // Replaces the default words, which appear on the wire as FF FF 33 33 33 33 in the earlier
  // tests. Double precision must send the new values, whereas single precision has room for one
  // constant word and must keep sending FF FF.
  c.reserved = {0x0102, 0x0304, 0x0506};
  c.last_command = false;
  const Bytes f64 = encode(send::Motion{c}, 2);
  EXPECT_EQ(to_hex(slice(f64, 26, 6)), "01 02 03 04 05 06");
  // Offset 12 is last_command, directly after seq. Clearing the flag must reach the wire in both
  // layouts, so the single precision packet is checked for it as well.
  EXPECT_EQ(f64[12], 0);
  const Bytes f32 = encode(send::Motion{c}, 0);
  EXPECT_EQ(to_hex(slice(f32, 26, 2)), "FF FF");
  EXPECT_EQ(to_hex(slice(f32, 28, 4)), "3F 80 00 00");
  EXPECT_EQ(f32[12], 0);
}

TEST(StmoEncode, NarrowingKeepsNanSignAndRoundsToNearest) {
  MotionCommand c;
  c.position = {-0.0,
                std::numeric_limits<double>::quiet_NaN(),
                -std::numeric_limits<double>::infinity(),
                static_cast<double>(std::numeric_limits<float>::max()),
                0x1.ffffffp127,  // halfway to 2^128: overflows
                0x1.fffffefp127,  // below halfway: the largest float
                1e-50,            // below the smallest subnormal
                0x1.0p-149,       // the smallest subnormal
                16777217.0};      // 2^24 + 1: tie to even
  // Version 0 forces single precision whatever joint_format defaults to, so every position goes
  // through the double to float conversion.
  const Bytes b = encode(send::Motion{c}, 0);
  ASSERT_EQ(b.size(), 64u);
  // The slice covers the nine floats from offset 28 to the end. Comparing bytes rather than floats
  // is needed here, because -0.0 equals 0.0 and a NaN equals nothing, so value comparisons could
  // not check them.
  EXPECT_EQ(to_hex(slice(b, 28, 36)),
            "80 00 00 00 7F C0 00 00 FF 80 00 00 7F 7F FF FF 7F 80 00 00 7F 7F FF FF 00 00 00 00 00 00 00 01 4B 80 00 00");
}

TEST(StmoEncode, WritesOnlyThePacketBytes) {
  std::array<std::uint8_t, 1024> buf;
  // Fills the buffer with a value that the zero-filled buffer in encode could not reveal: any byte
  // touched past offset 63 no longer reads AA, and byte 63 itself must have changed to 00.
  buf.fill(0xAA);
  StmoError err;
  ASSERT_EQ(encode_stmo_packet(send::Motion{sample_command(false)}, 3, buf, err), 64u);
  EXPECT_EQ(buf[63], 0x00);  // last byte of 1 + 2^-24 narrowed
  for (std::size_t i = 64; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAA) << i;
}

TEST(StmoEncode, TooSmallBufferIsAnEncodingError) {
  struct Case {
    const char* name;
    StmoPacket packet;
    std::uint32_t version;
    std::size_t len;
  };
  const Case cases[] = {
      {"start", send::Start{}, 0, 8},
      {"stop", send::Stop{}, 0, 8},
      {"command position request", send::CommandPositionRequest{}, 0, 8},
      {"version request", send::VersionNumberRequest{}, 0, 8},
      {"threshold request", send::ThresholdTableRequest{1, 2}, 0, 16},
      {"single precision command", send::Motion{sample_command(true)}, 1, 64},
      {"double precision command", send::Motion{sample_command(true)}, 2, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, 1024> buf{};
    // The sizes 0, 4 and 7 end before or inside the header, and c.len - 1 is the largest buffer
    // that still has to be refused. For the 8-byte packets that last size is 7 again.
    for (std::size_t room : {std::size_t{0}, std::size_t{4}, std::size_t{7}, c.len - 1}) {
      StmoError err;
      EXPECT_EQ(encode_stmo_packet(c.packet, c.version, std::span(buf.data(), room), err), 0u) << room;
      EXPECT_EQ(err.kind, StmoErrorKind::Encoding);
      EXPECT_NE(err.text.find("needs " + std::to_string(c.len) + " bytes"), std::string::npos) << err.text;
      EXPECT_NE(err.text.find("holds " + std::to_string(room)), std::string::npos) << err.text;
      // rfind with position 0 can match only at the start of the string, so this is a prefix test
      // on the displayed error.
      EXPECT_EQ(err.display().rfind("Encoding Error: buffer too small", 0), 0u) << err.display();
    }
    // A buffer of exactly the needed size must succeed, which fixes the limit from the other side.
    // The error object is fresh, so its empty text shows that success writes no message.
    StmoError err;
    EXPECT_EQ(encode_stmo_packet(c.packet, c.version, std::span(buf.data(), c.len), err), c.len);
    EXPECT_TRUE(err.text.empty()) << err.text;
  }
}

TEST(StmoEncode, TraceEventNamesWireTypeAndBodyLength) {
  struct Case {
    StmoPacket packet;
    std::uint32_t version;
    const char* line;
  };
  // The logged len leaves out the 8-byte header: 64 - 8 = 56 for the single precision command and
  // 104 - 8 = 96 for the double. The type is the one on the wire, so the same send::Motion logs 1
  // or 5 depending on the version.
  const Case cases[] = {
      {send::Start{}, 0, "Encoded packet packet_type=0 len=0"},
      {send::Stop{}, 2, "Encoded packet packet_type=2 len=0"},
      {send::CommandPositionRequest{}, 2, "Encoded packet packet_type=4 len=0"},
      {send::VersionNumberRequest{}, 0, "Encoded packet packet_type=6 len=0"},
      {send::ThresholdTableRequest{7, 2}, 1, "Encoded packet packet_type=3 len=8"},
      {send::Motion{sample_command(true)}, 1, "Encoded packet packet_type=1 len=56"},
      {send::Motion{sample_command(true)}, 2, "Encoded packet packet_type=5 len=96"},
  };
  for (const Case& c : cases) {
    // The capture has to exist before the encode call, or the event would be missed. Counting
    // newlines afterwards proves that one event was written and nothing else.
    StderrCapture cap(Level::Trace);
    (void)encode(c.packet, c.version);
    const std::string out = cap.finish();
    EXPECT_NE(out.find(std::string("TRACE kestrune::stmo::proto: ") + c.line + "\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  // A failed encode says nothing here: the send path reports it.
  StderrCapture cap(Level::Trace);
  // Eight bytes would hold the header but not the 64-byte command, so the failure comes from the
  // body.
  std::array<std::uint8_t, 8> small{};
  StmoError err;
  EXPECT_EQ(encode_stmo_packet(send::Motion{sample_command(false)}, 0, small, err), 0u);
  EXPECT_EQ(cap.finish(), "");
}

// ---- decoding ----------------------------------------------------------

TEST(StmoDecode, RobotStatusFields) {
  StderrCapture cap(Level::Warn);
  const auto got = decode_stmo_packet(status_datagram());
  EXPECT_EQ(cap.finish(), "");
  ASSERT_TRUE(got.has_value());
  // get_if returns null when the variant holds another alternative, so the fatal check below must
  // come before any field is read.
  const auto* s = std::get_if<RobotStatus>(&*got);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->seq, 0x01020304u);
  EXPECT_EQ(s->status, 0x0F);
  EXPECT_EQ(s->read_io_type, 0x02);
  EXPECT_EQ(s->read_io_index, 0x0304);
  EXPECT_EQ(s->read_io_mask, 0x0506);
  EXPECT_EQ(s->read_io_value, 0x0708);
  EXPECT_EQ(s->time_stamp, 0xA0B0C0D0u);
  // Lists the named pose fields in wire order so that they can be compared by index. A swap of two
  // fields, such as w and p, would show because the sender gave each a different value from 1.5 to
  // 9.5.
  const std::array<float, 9> pose{s->pose.x, s->pose.y, s->pose.z, s->pose.w, s->pose.p,
                                  s->pose.r, s->pose.e1, s->pose.e2, s->pose.e3};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(pose[i], 1.5f + static_cast<float>(i)) << i;
    EXPECT_EQ(s->joints[i], -10.0f * static_cast<float>(i)) << i;
    EXPECT_EQ(s->motor_current[i], 0.25f * static_cast<float>(i)) << i;
  }
}

TEST(StmoDecode, CommandPositionAndThresholdFields) {
  const auto cp = decode_stmo_packet(command_position_datagram());
  ASSERT_TRUE(cp.has_value());
  const auto* c = std::get_if<CommandPositionResponse>(&*cp);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->timestamp, 777u);
  EXPECT_EQ(c->position.x, 100.0f);
  EXPECT_EQ(c->position.e3, 108.0f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c->joints[i], -0.5f * static_cast<float>(i + 1)) << i;

  const auto tt = decode_stmo_packet(threshold_datagram());
  ASSERT_TRUE(tt.has_value());
  const auto* t = std::get_if<ThresholdTableResponse>(&*tt);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->axis_number, 7u);
  EXPECT_EQ(t->limit_type, 2u);
  EXPECT_EQ(t->vmax, 0x42C80000u);  // an integer, not a bit pattern
  EXPECT_EQ(t->inter_check_time, 16u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(t->no_payload[i], static_cast<float>(i) * 10.0f) << i;
    // For i = 0 both sides are zeros, and == ignores their sign; the bit-exact check of negative
    // zero is in the next test.
    EXPECT_EQ(t->max_payload[i], static_cast<float>(i) * -2.0f) << i;
  }
}

TEST(StmoDecode, ThresholdRowsAreFloatBitPatterns) {
  struct Case {
    std::uint32_t word;
    float value;
  };
  const Case cases[] = {
      {0x42C80000, 100.0f}, {0x3F800000, 1.0f}, {0x00000001, 0x1.0p-149f}, {0xC1200000, -10.0f},
      {0x00000064, 0x1.9p-143f},  // the integer 100 read as bits, never 100.0
  };
  for (const Case& c : cases) {
    Datagram d(3, 0);
    // One word plus 76 zero bytes fills an 80-byte row of 20 values, so the second c.word lands
    // exactly on max_payload[0]. Changing either pad count would shift that row or alter the
    // datagram length.
    d.u32(1).u32(0).u32(100).u32(8).u32(c.word).pad(76).u32(c.word).pad(76);
    const auto got = decode_stmo_packet(d.bytes());
    ASSERT_TRUE(got.has_value());
    const auto& t = std::get<ThresholdTableResponse>(*got);
    EXPECT_EQ(t.no_payload[0], c.value) << std::hex << c.word;
    EXPECT_EQ(t.max_payload[0], c.value) << std::hex << c.word;
    EXPECT_EQ(t.no_payload[1], 0.0f);
  }
  // Patterns arrive as they were sent: negative zero and a NaN payload.
  Datagram d(3, 0);
  // Two words and 72 bytes make the first row, and 80 zero bytes make the second.
  d.u32(1).u32(0).u32(100).u32(8).u32(0x80000000).u32(0x7FC00123).pad(72).pad(80);
  const auto got = decode_stmo_packet(d.bytes());
  ASSERT_TRUE(got.has_value());
  const auto& t = std::get<ThresholdTableResponse>(*got);
  // Compared as bits, since -0.0 == 0.0 would hide a lost sign and a NaN never compares equal to
  // itself.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(t.no_payload[0]), 0x80000000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(t.no_payload[1]), 0x7FC00123u);
}

TEST(StmoDecode, RecordLengths) {
  struct Case {
    const char* name;
    Bytes full;
    std::size_t decoded_len;
    const char* warning;
  };
  const Case cases[] = {
      {"robot status", status_datagram(), 124, "RobotStatusPacket decoded length does not match data length"},
      {"threshold table", threshold_datagram(), 176,
       "ThresholdTableResponsePacket decoded length does not match data length"},
      {"command position", command_position_datagram(), 76,
       "CommandPositionResponsePacket decoded length does not match data length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // decoded_len counts the body alone, so the full datagram is 8 bytes longer.
    ASSERT_EQ(c.full.size(), c.decoded_len + 8);
    const auto whole = decode_stmo_packet(c.full);
    ASSERT_TRUE(whole.has_value());
    // One byte short anywhere from the header on: nothing, and no warning of its own.
    for (std::size_t n : {std::size_t{8}, std::size_t{9}, c.full.size() / 2, c.full.size() - 1}) {
      StderrCapture cap(Level::Warn);
      EXPECT_FALSE(decode_stmo_packet(std::span(c.full.data(), n)).has_value()) << n;
      EXPECT_EQ(cap.finish(), "") << n;
    }
    // Surplus bytes: a warning, the same record.
    for (std::size_t extra : {std::size_t{1}, std::size_t{8}, 2048 - c.full.size()}) {
      Bytes longer = c.full;
      longer.insert(longer.end(), extra, 0xEE);
      StderrCapture cap(Level::Warn);
      const auto got = decode_stmo_packet(longer);
      const std::string out = cap.finish();
      ASSERT_TRUE(got.has_value()) << extra;
      // The debug text covers the record's fields, so equal text shows that the surplus did not
      // shift or change them. A status with one extra byte logs decoded_len=124 and data_len=125,
      // since 132 + 1 - 8 = 125.
      EXPECT_EQ(debug_text(*got), debug_text(*whole));
      const std::string line = std::string(" WARN kestrune::stmo::proto: ") + c.warning + " decoded_len=" +
                               std::to_string(c.decoded_len) +
                               " data_len=" + std::to_string(c.full.size() + extra - 8) + "\n";
      EXPECT_NE(out.find(line), std::string::npos) << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
  }
}

TEST(StmoDecode, StatusOf132And140And131Bytes) {
  const Bytes s = status_datagram();
  ASSERT_EQ(s.size(), 132u);
  Bytes longer = s;
  longer.resize(140, 0);
  // One capture spans all three decodes, so the single newline counted below shows that only the
  // 140-byte input warned. Its data_len is 132, the length after the header, which happens to
  // equal the full size of an exact status datagram.
  StderrCapture cap(Level::Warn);
  const auto a = decode_stmo_packet(s);
  const auto b = decode_stmo_packet(longer);
  const auto c = decode_stmo_packet(std::span(s.data(), 131));
  const std::string out = cap.finish();
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(c.has_value());
  EXPECT_TRUE(std::holds_alternative<RobotStatus>(*a));
  EXPECT_EQ(debug_text(*a), debug_text(*b));
  EXPECT_NE(out.find("RobotStatusPacket decoded length does not match data length decoded_len=124 data_len=132\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST(StmoDecode, ShortDatagramsWarn) {
  const Bytes version = hex("00 00 00 06 00 00 00 03");
  // From 4 bytes on the type word is already complete, but nothing is decoded until all 8 header
  // bytes are present. Each length, including 0, must log its own size in one warning.
  for (std::size_t n = 0; n < 8; ++n) {
    StderrCapture cap(Level::Warn);
    EXPECT_FALSE(decode_stmo_packet(std::span(version.data(), n)).has_value()) << n;
    const std::string out = cap.finish();
    EXPECT_NE(out.find(" WARN kestrune::stmo::proto: Received packet too short len=" + std::to_string(n) + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

TEST(StmoDecode, VersionResponseIgnoresSurplusSilently) {
  struct Case {
    const char* bytes;
    std::uint32_t version;
  };
  // The answer sits in the header's version word, so 8 bytes are a whole response and anything
  // after them is ignored. The last row shows that the following words, 1 and 2, do not replace
  // 0x01020304.
  const Case cases[] = {
      {"00 00 00 06 00 00 00 03", 3},
      {"00 00 00 06 00 00 00 03 00 00 00 00", 3},
      {"00 00 00 06 00 00 00 02 FF", 2},
      {"00 00 00 06 01 02 03 04 00 00 00 01 00 00 00 02", 0x01020304},
  };
  for (const Case& c : cases) {
    StderrCapture cap(Level::Warn);
    const auto got = decode_stmo_packet(hex(c.bytes));
    EXPECT_EQ(cap.finish(), "") << c.bytes;
    ASSERT_TRUE(got.has_value()) << c.bytes;
    const auto* v = std::get_if<VersionNumberResponse>(&*got);
    ASSERT_NE(v, nullptr) << c.bytes;
    EXPECT_EQ(v->version, c.version);
  }
  Bytes big = hex("00 00 00 06 00 00 00 05");
  // Grows the datagram to 2048 bytes with filler that repeats the type's low byte; the version
  // must still be read as 5.
  big.resize(2048, 0x06);
  StderrCapture cap(Level::Warn);
  EXPECT_EQ(std::get<VersionNumberResponse>(*decode_stmo_packet(big)).version, 5u);
  EXPECT_EQ(cap.finish(), "");
}

TEST(StmoDecode, TypesTheControllerDoesNotSendGiveNothing) {
  // Lengths of the layouts this side sends, and of those it accepts.
  const std::uint32_t types[] = {1, 2, 5, 7, 8, 0x100, 0x06000000, 0xFFFFFFFF};
  const std::size_t lengths[] = {8, 16, 64, 84, 104, 132, 184};
  // Types 1, 2 and 5 are ones this side sends. 0x100 ends in a zero byte and 0x06000000 is 6 with
  // its bytes reversed, so reading just one byte or the wrong byte order would take them for a
  // status or a version response.
  for (std::uint32_t type : types) {
    for (std::size_t n : lengths) {
      Datagram d(type, 2);
      // The constructor has already written 8 bytes, so n is the total length and n = 8 adds
      // nothing.
      d.pad(n - 8, 0x01);
      StderrCapture cap(Level::Warn);
      EXPECT_FALSE(decode_stmo_packet(d.bytes()).has_value()) << type << " " << n;
      EXPECT_EQ(cap.finish(), "");
    }
  }
}

TEST(StmoDecode, TypeComesBeforeVersion) {
  // 3 then 6: a threshold table, never a version response.
  Bytes b = hex("00 00 00 03 00 00 00 06");
  // One byte short of the 184 a threshold table needs. The 12-byte case below would satisfy a
  // version response, so getting nothing from both shows that the 6 in the version word is not
  // taken as a type.
  b.resize(183, 0);
  EXPECT_FALSE(decode_stmo_packet(b).has_value());
  b.resize(12);
  EXPECT_FALSE(decode_stmo_packet(b).has_value());
  b.resize(184, 0);
  const auto got = decode_stmo_packet(b);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(std::holds_alternative<ThresholdTableResponse>(*got));
}

TEST(StmoDecode, VersionFieldOfRecordsIsNotRead) {
  // The version field of the three record kinds is not read.
  Bytes s = status_datagram();
  // Changes the version word from 00 00 00 02 to FF 00 00 06, touching both its highest and lowest
  // byte. The record must still match the one decoded from the unchanged datagram.
  s[4] = 0xFF;
  s[7] = 0x06;
  const auto a = decode_stmo_packet(s);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(debug_text(*a), debug_text(*decode_stmo_packet(status_datagram())));
}

// ---- debug text --------------------------------------------------------

TEST(StmoDebugText, VersionAndCommandPosition) {
  EXPECT_EQ(debug_text(StmoResponsePacket{VersionNumberResponse{3}}),
            "VersionNumberResponse(VersionNumberResponsePacket { version: 3 })");
  CommandPositionResponse c;
  c.timestamp = 42;
  c.position.x = 1.5f;
  c.position.e3 = -0.0f;
  // Chosen for the number format: whole values keep a trailing .0, 1e16 and 1.5e-5 switch to
  // exponent form, and infinity prints as inf.
  c.joints = {1.0f, 2.5f, -3.0f, 1e16f, 0.000015f, 0, 0, 0, std::numeric_limits<float>::infinity()};
  const std::string rec =
      "CommandPositionResponsePacket { timestamp: 42, position: PoseData { x: 1.5, y: 0.0, z: 0.0, w: 0.0, p: 0.0, "
      "r: 0.0, e1: 0.0, e2: 0.0, e3: -0.0 }, joints: [1.0, 2.5, -3.0, 1e16, 1.5e-5, 0.0, 0.0, 0.0, inf] }";
  // The record by itself prints without a wrapper; the variant overload below puts the same text
  // inside the name of the alternative it holds.
  EXPECT_EQ(debug_text(c), rec);
  EXPECT_EQ(debug_text(StmoResponsePacket{c}), "CommandPositionResponse(" + rec + ")");
}

TEST(StmoDebugText, RobotStatus) {
  const auto got = decode_stmo_packet(status_datagram());
  ASSERT_TRUE(got.has_value());
  // Integers print in decimal, so 0x01020304 becomes 16909060 and 0x0304 becomes 3 * 256 + 4 =
  // 772.
  EXPECT_EQ(debug_text(*got),
            "RobotStatus(RobotStatusPacket { seq: 16909060, status: 15, read_io_type: 2, read_io_index: 772, "
            "read_io_mask: 1286, read_io_value: 1800, time_stamp: 2695938256, pose: PoseData { x: 1.5, y: 2.5, "
            "z: 3.5, w: 4.5, p: 5.5, r: 6.5, e1: 7.5, e2: 8.5, e3: 9.5 }, joints: [-0.0, -10.0, -20.0, -30.0, -40.0, "
            "-50.0, -60.0, -70.0, -80.0], motor_current: [0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0] })");
}

TEST(StmoDebugText, ThresholdTable) {
  ThresholdTableResponse t;
  t.axis_number = 1;
  t.limit_type = 2;
  t.vmax = 3000;
  t.inter_check_time = 8;
  t.no_payload[0] = 100.0f;
  t.max_payload[19] = 0.5f;
  // Each row prints 20 values: 18 zeros from this string plus the two written beside it, 100.0 and
  // 0.0 in the first row, 0.0 and 0.5 in the second. The entries the test leaves unset must
  // therefore start as zero.
  const std::string zeros18 = "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0";
  EXPECT_EQ(debug_text(StmoResponsePacket{t}),
            "ThresholdTableResponse(ThresholdTableResponsePacket { axis_number: 1, limit_type: 2, vmax: 3000, "
            "inter_check_time: 8, no_payload: [100.0, 0.0, " +
                zeros18 + "], max_payload: [0.0, " + zeros18 + ", 0.5] })");
}

}  // namespace
