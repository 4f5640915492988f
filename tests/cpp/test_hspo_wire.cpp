/*
 * Checks the conversion between raw big-endian datagrams and typed packets, then two uses of a
 * decoded packet: its printed text and its joint values in another format. The tests build bytes
 * by hand or with encode, pass them to decode_packet, and read the resulting variant with std::get
 * or kind_of. A datagram is accepted by its type number and a minimum length, and longer input is
 * fine. Float comparisons are exact, so a change in the order of arithmetic can fail a test even
 * when the result is as accurate.
 */
#include "hspo/wire.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace kestrune::hspo;
using kestrune::joints::JointFormat;
using kestrune::joints::JointType;

namespace {

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// A datagram of `len` bytes whose header carries `type`.
std::vector<std::uint8_t> datagram(std::uint16_t type, std::size_t len) {
  // The type sits at bytes 12 and 13, behind three 32-bit words (version, index, clock). Below 14
  // bytes there is no room for it, so the type argument is dropped and the result is zeros.
  std::vector<std::uint8_t> d(len, 0);
  if (len >= 14) {
    d[12] = static_cast<std::uint8_t>(type >> 8);
    d[13] = static_cast<std::uint8_t>(type);
  }
  return d;
}

// Multiplies before dividing, in single precision. The tests compare with EXPECT_EQ, so a single
// factor of 180/pi could round to another last bit and fail.
float deg(float rad) { return (rad * 180.0f) / 3.1415927f; }

}  // namespace

TEST(HspoPackets, LengthsAndTypesThatAreIgnored) {
  struct Case {
    std::uint16_t type;
    std::size_t len;
    bool accepted;
  };
  // The shortest accepted lengths are sums of the fields: 14 + 2 + 6*4 + 4 + 4 = 48 for type 1, 14
  // + 2 + 9*4 + 4 + 4 = 60 for type 4, and 14 + 10*4 = 54 for type 16. Types 256 and 0x1000 are 1
  // and 16 with their bytes swapped, so a little-endian read of the type would wrongly accept
  // them.
  const Case cases[] = {
      {1, 13, false}, {1, 47, false},  {1, 48, true},   {1, 100, true},  {4, 59, false},
      {4, 60, true},  {16, 53, false}, {16, 54, true},  {16, 2048, true}, {0, 60, false},
      {2, 60, false}, {3, 60, false},  {5, 60, false},  {15, 60, false}, {17, 60, false},
      {256, 60, false}, {0x1000, 60, false},
  };
  for (const Case& c : cases) {
    const auto d = datagram(c.type, c.len);
    EXPECT_EQ(decode_packet(d).has_value(), c.accepted) << "type " << c.type << " len " << c.len;
  }
  // With 13 bytes the second type byte is missing, so there is no kind to report.
  EXPECT_FALSE(peek_kind(datagram(1, 13)).has_value());
  EXPECT_EQ(peek_kind(datagram(1, 14)), PacketKind::Tcp);  // the size is checked by the decoder
}

TEST(HspoPackets, TypeBytesSelectTheKind) {
  EXPECT_EQ(kind_of(*decode_packet(datagram(0x0010, 54))), PacketKind::Var);
  EXPECT_EQ(kind_of(*decode_packet(datagram(0x0004, 60))), PacketKind::Joint);
  EXPECT_EQ(kind_of(*decode_packet(datagram(0x0001, 48))), PacketKind::Tcp);
}

TEST(HspoPackets, TcpFieldsBigEndian) {
  auto d = bytes_of({0, 0, 0, 9,            // version
                     0xFF, 0xFF, 0xFF, 0xFE,  // index
                     0x12, 0x34, 0x56, 0x78,  // clock
                     0, 1,                    // type
                     0xAB, 0xCD,              // motion_group
                     0x3F, 0x80, 0, 0,        // x 1.0
                     0xC0, 0, 0, 0,           // y -2.0
                     0x3F, 0, 0, 0,           // z 0.5
                     0, 0, 0, 0,              // yaw
                     0x80, 0, 0, 0,           // pitch -0.0
                     0x7F, 0xC0, 0, 0,        // roll NaN
                     0xDE, 0xAD, 0xBE, 0xEF,  // status
                     0, 0, 0, 7});            // io
  d.resize(100, 0xEE);  // bytes past the record play no part
  const auto p = decode_packet(d);
  ASSERT_TRUE(p);
  const auto& t = std::get<TcpPacket>(*p);
  EXPECT_EQ(t.version, 9u);
  EXPECT_EQ(t.index, 0xFFFFFFFEu);
  EXPECT_EQ(t.clock, 0x12345678u);
  EXPECT_EQ(t.type, 1u);
  EXPECT_EQ(t.motion_group, 0xABCDu);
  EXPECT_EQ(t.x, 1.0f);
  EXPECT_EQ(t.y, -2.0f);
  EXPECT_EQ(t.z, 0.5f);
  // -0.0f == 0.0f holds, so only the sign bit shows that the zero kept its sign.
  EXPECT_TRUE(std::signbit(t.pitch));
  EXPECT_TRUE(std::isnan(t.roll));
  EXPECT_EQ(t.status, 0xDEADBEEFu);
  EXPECT_EQ(t.io, 7u);
  // The comparison runs over the encoded record, not over the 0xEE filler in d. It also shows that
  // the NaN and the negative zero come back with the bytes they arrived in.
  const auto enc = encode(t);
  EXPECT_TRUE(std::equal(enc.begin(), enc.end(), d.begin()));
}

TEST(HspoPackets, VariablesStartUnaligned) {
  // The floats start at offset 14, which is not a multiple of four, so they can't be read through
  // an aligned float pointer. Element 9 is at 14 + 36 = 50 and ends exactly at the minimum length
  // of 54.
  auto d = datagram(16, 54);
  const std::uint8_t one[] = {0x3F, 0x80, 0, 0};
  std::memcpy(d.data() + 14, one, 4);
  const std::uint8_t minus_quarter[] = {0xBE, 0x80, 0, 0};
  std::memcpy(d.data() + 14 + 36, minus_quarter, 4);
  const auto p = decode_packet(d);
  ASSERT_TRUE(p);
  const auto& v = std::get<VarPacket>(*p);
  EXPECT_EQ(v.data[0], 1.0f);
  EXPECT_EQ(v.data[9], -0.25f);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(v.data[i], 0.0f);
}

TEST(HspoPackets, RoundTripOfEveryKind) {
  JointPacket j;
  j.version = 3;
  j.index = 77;
  j.clock = 123456;
  j.motion_group = 2;
  // Most of these values have no exact binary form, yet equality is right after the round trip
  // because the bits are carried over, not recomputed.
  for (int i = 0; i < 9; ++i) j.joints[i] = 0.1f * static_cast<float>(i + 1);
  j.status = 5;
  j.io = 6;
  const auto jb = encode(j);
  const auto jd = decode_packet(jb);
  ASSERT_TRUE(jd);
  const auto& j2 = std::get<JointPacket>(*jd);
  EXPECT_EQ(j2.joints, j.joints);
  EXPECT_EQ(j2.status, 5u);
  EXPECT_EQ(j2.io, 6u);
  EXPECT_EQ(j2.type, kJointType);

  VarPacket v;
  v.index = 1;
  for (int i = 0; i < 10; ++i) v.data[i] = static_cast<float>(i) - 4.5f;
  // The encoded bytes are a temporary that is gone after this statement, so the decoded packet has
  // to hold its own values for the check below.
  const auto vd = decode_packet(encode(v));
  ASSERT_TRUE(vd);
  EXPECT_EQ(std::get<VarPacket>(*vd).data, v.data);
}

TEST(HspoPackets, Texts) {
  TcpPacket t;
  t.version = 1;
  t.index = 2;
  t.clock = 3;
  t.motion_group = 1;
  t.x = 1.0f;
  t.y = 0.5f;
  t.z = -0.0f;
  t.yaw = 1e20f;
  t.pitch = std::numeric_limits<float>::infinity();
  t.roll = std::numeric_limits<float>::quiet_NaN();
  t.status = 4;
  t.io = 5;
  // Single fields print plain decimals: 1.0f gives 1 and 1e20f is written out in full. Floats
  // inside arrays, as in the two texts below, keep a ".0" and switch to an exponent for very small
  // or large values, such as 1e-5 and 1.5e16.
  EXPECT_EQ(packet_text(t),
            "TcpCartesianPositionPacket { version: 1, index: 2, clock: 3, type: 1, motion_group: 1, x: 1, y: 0.5, "
            "z: -0, yaw: 100000000000000000000, pitch: inf, roll: NaN, status: 4, io: 5 }");

  JointPacket j;
  j.version = 1;
  j.index = 2;
  j.clock = 3;
  j.motion_group = 1;
  j.joints = {1.0f, -0.25f, 0.00001f, 1.5e16f, -std::numeric_limits<float>::infinity(), 0, 0, 0, 0};
  EXPECT_EQ(packet_text(j),
            "JointAnglesPacket { version: 1, index: 2, clock: 3, type: 4, motion_group: 1, joints: [1.0, -0.25, "
            "1e-5, 1.5e16, -inf, 0.0, 0.0, 0.0, 0.0], status: 0, io: 0 }");

  VarPacket v;
  v.data[0] = 2.0f;
  EXPECT_EQ(packet_text(v),
            "VariablesPacket { version: 0, index: 0, clock: 0, type: 16, data: [2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "
            "0.0, 0.0, 0.0] }");
}

TEST(HspoPackets, JointsInEveryFormat) {
  JointPacket p;
  p.joints = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  // FanucRad is the packet's own format, so the values must come back untouched whatever the
  // template says, even an empty one.
  const std::vector<JointType> any_templates[] = {
      {}, {JointType::Linear}, std::vector<JointType>(std::begin(kestrune::joints::kSix), std::end(kestrune::joints::kSix))};
  for (const auto& tmpl : any_templates) EXPECT_EQ(joints_in(p, JointFormat::FanucRad, tmpl), p.joints);

  auto abs = joints_in(p, JointFormat::AbsRad, kestrune::joints::kSix);
  for (int i = 0; i < 9; ++i) {
    if (i == 2) {
      // The third joint becomes the sum of the second and third, 0.2f + 0.3f. The other entries
      // stay as they are because the unit is still radians.
      EXPECT_EQ(abs[i], 0.2f + 0.3f);
    } else {
      EXPECT_EQ(abs[i], p.joints[i]) << i;
    }
  }

  const auto fd = joints_in(p, JointFormat::FanucDeg, kestrune::joints::kSix);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fd[i], deg(p.joints[i])) << i;
  // Entries beyond the six described by the template are not converted to degrees.
  for (int i = 6; i < 9; ++i) EXPECT_EQ(fd[i], p.joints[i]) << i;

  const auto track = joints_in(p, JointFormat::FanucDeg, kestrune::joints::kSixLinearTrack);
  EXPECT_EQ(track[6], 0.7f);  // the linear axis keeps its value
  EXPECT_EQ(track[5], deg(0.6f));

  const auto ad = joints_in(p, JointFormat::AbsDeg, kestrune::joints::kSix);
  // The sum is formed in radians and then converted. Converting both terms first could round
  // differently.
  EXPECT_EQ(ad[2], deg(0.2f + 0.3f));
  EXPECT_EQ(ad[1], deg(0.2f));
}
