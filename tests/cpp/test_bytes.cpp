// Byte reader and writer, wire layouts, and the narrowing of doubles.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/bytes.hpp"
#include "base/float_util.hpp"
#include "runtime/wire.hpp"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;
using enum ByteOrder;

// Makes a float or double with exactly these bits, so a NaN payload never passes through a numeric
// conversion. For a 4-byte type the upper half of `bits` is dropped.
template <class T>
T from_bits(std::uint64_t bits) {
  if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(static_cast<std::uint32_t>(bits));
  } else {
    return std::bit_cast<T>(bits);
  }
}

// ---------------------------------------------------------------- reader and writer

template <ByteOrder O>
void round_trip_every_type() {
  // Writes one value of each width and kind, mostly at the edge of its range, then reads them
  // back. The format carries no type tags, so the reads must repeat the types in the order of the
  // writes.
  Bytes buf;
  ByteWriter<O> w(buf);
  w.put(std::uint8_t{0xFE});
  w.put(std::int8_t{-128});
  w.put(std::uint16_t{0xFFFE});
  w.put(std::int16_t{-32768});
  w.put(std::uint32_t{0xDEADBEEF});
  w.put(std::int32_t{std::numeric_limits<std::int32_t>::min()});
  w.put(std::uint64_t{0x0102030405060708});
  w.put(std::int64_t{std::numeric_limits<std::int64_t>::min()});
  w.put(from_bits<float>(0x7FA00001));           // signalling NaN with a payload
  w.put(-0.0f);
  w.put(from_bits<double>(0xFFF0000000000001));  // negative signalling NaN
  w.put(-0.0);
  w.put(std::numeric_limits<double>::denorm_min());
  ASSERT_TRUE(w.ok());
  // The widths in the order written, 62 bytes in total: the writer puts no alignment gaps between
  // values.
  ASSERT_EQ(w.size(), 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 4 + 8 + 8 + 8);

  ByteReader<O> r(buf);
  // The reader's type depends on O, so `template` is needed for the compiler to parse the < as the
  // start of an argument list.
  EXPECT_EQ(r.template get<std::uint8_t>(), 0xFE);
  EXPECT_EQ(r.template get<std::int8_t>(), -128);
  EXPECT_EQ(r.template get<std::uint16_t>(), 0xFFFE);
  EXPECT_EQ(r.template get<std::int16_t>(), -32768);
  EXPECT_EQ(r.template get<std::uint32_t>(), 0xDEADBEEF);
  EXPECT_EQ(r.template get<std::int32_t>(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r.template get<std::uint64_t>(), 0x0102030405060708u);
  EXPECT_EQ(r.template get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  // Floats are compared as bits here because a NaN is unequal to itself and -0.0 equals 0.0; an
  // ordinary comparison would reject the one and miss a lost sign in the other.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r.template get<float>()), 0x7FA00001u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r.template get<float>()), 0x80000000u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(r.template get<double>()), 0xFFF0000000000001u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(r.template get<double>()), 0x8000000000000000u);
  EXPECT_EQ(r.template get<double>(), std::numeric_limits<double>::denorm_min());
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReaderWriter, EveryTypeRoundTripsInBothOrders) {
  round_trip_every_type<Big>();
  round_trip_every_type<Little>();
}

TEST(ByteReaderWriter, ByteImages) {
  // Runs the same writes against a big-endian and a little-endian writer. `put` is a generic
  // lambda because the two writers are different types.
  auto image = [](auto put) {
    Bytes big, little;
    ByteWriter<Big> b(big);
    ByteWriter<Little> l(little);
    put(b);
    put(l);
    return std::pair{big, little};
  };
  // The expected bytes are literal, so an error shared by writer and reader cannot cancel out as
  // it could in a round trip. The negative 64-bit case is a two's complement: inverting 01 02 ..
  // 07 08 gives FE FD .. F8 F7, and adding one turns the last byte into F8.
  const struct {
    std::pair<Bytes, Bytes> got;
    Bytes big, little;
  } cases[] = {
      {image([](auto& w) { w.put(std::uint32_t{0x01020304}); }), {0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}},
      {image([](auto& w) { w.put(std::int16_t{-2}); }), {0xFF, 0xFE}, {0xFE, 0xFF}},
      {image([](auto& w) { w.put(std::uint8_t{0xAB}); }), {0xAB}, {0xAB}},
      {image([](auto& w) { w.put(std::int64_t{-0x0102030405060708}); }),
       {0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF8},
       {0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}},
      {image([](auto& w) { w.put(1.0f); }), {0x3F, 0x80, 0x00, 0x00}, {0x00, 0x00, 0x80, 0x3F}},
      {image([](auto& w) { w.put(-2.5f); }), {0xC0, 0x20, 0x00, 0x00}, {0x00, 0x00, 0x20, 0xC0}},
      {image([](auto& w) { w.put(-2.0); }),
       {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}},
      {image([](auto& w) { w.put(-0.0f); }), {0x80, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x80}},
      {image([](auto& w) { w.put(from_bits<float>(0x7FC12345)); }), {0x7F, 0xC1, 0x23, 0x45}, {0x45, 0x23, 0xC1, 0x7F}},
      {image([](auto& w) {
         w.put(std::uint16_t{0x0102});
         w.zeros(2);
         w.put_bytes(std::array<std::uint8_t, 2>{0xAA, 0xBB});  // raw bytes keep their order
       }),
       {0x01, 0x02, 0x00, 0x00, 0xAA, 0xBB},
       {0x02, 0x01, 0x00, 0x00, 0xAA, 0xBB}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, c.big);
    EXPECT_EQ(c.got.second, c.little);
  }
}

// A failed read returns zero instead of stopping the caller, and the failure is kept. A decoder
// can therefore read a run of fields and test ok() once at the end.
TEST(ByteReaderWriter, ReaderRefusesAShortBufferAndTheFailureSticks) {
  const std::array<std::uint8_t, 7> in{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  ByteReader<Big> r(in);
  EXPECT_EQ(r.get<std::uint32_t>(), 0x01020304u);
  EXPECT_EQ(r.position(), 4u);
  EXPECT_EQ(r.remaining(), 3u);
  EXPECT_EQ(r.get<std::uint32_t>(), 0u);  // one byte short
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.position(), 4u);  // nothing taken
  EXPECT_EQ(r.remaining(), 3u);
  EXPECT_EQ(r.get<std::uint8_t>(), 0u);  // would fit, but the reader has failed
  // One byte would fit here as well. skip reports the earlier failure as false, bytes as an empty
  // view.
  EXPECT_FALSE(r.skip(1));
  EXPECT_TRUE(r.bytes(1).empty());
  EXPECT_FALSE(r.ok());
}

TEST(ByteReaderWriter, ReaderSkipAndBytesAtTheBoundary) {
  const std::array<std::uint8_t, 6> in{0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  {
    ByteReader<Little> r(in);
    // 2 bytes skipped, 3 viewed and 1 read use up all 6, which brings the reader to the end
    // without a failure.
    EXPECT_TRUE(r.skip(2));
    const auto b = r.bytes(3);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b.data(), in.data() + 2);  // a view, not a copy
    EXPECT_EQ(r.get<std::uint8_t>(), 0x60);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_TRUE(r.skip(0));
    EXPECT_TRUE(r.bytes(0).empty());
    EXPECT_TRUE(r.ok());  // empty reads fit at the end
  }
  {
    ByteReader<Little> r(in);
    EXPECT_FALSE(r.skip(7));
    EXPECT_FALSE(r.ok());
    // An oversized skip is refused as a whole; the position does not move to the end of the input.
    EXPECT_EQ(r.position(), 0u);
  }
  {
    ByteReader<Little> r(in);
    EXPECT_TRUE(r.bytes(7).empty());
    EXPECT_FALSE(r.ok());
  }
  {
    // A default span has a null pointer and length 0, so the reader must check the length before
    // it touches the data.
    ByteReader<Little> r(std::span<const std::uint8_t>{});
    EXPECT_EQ(r.get<std::uint8_t>(), 0u);
    EXPECT_FALSE(r.ok());
  }
}

TEST(ByteReaderWriter, FixedWriterStopsAtItsEnd) {
  std::array<std::uint8_t, 6> buf;
  // 0xEE marks bytes nobody wrote. The last two keep it, which shows that the refused 4-byte value
  // was not written in part.
  buf.fill(0xEE);
  ByteWriter<Big> w(buf);
  w.put(std::uint32_t{0x01020304});
  EXPECT_TRUE(w.ok());
  w.put(std::uint32_t{0x05060708});  // two bytes short: nothing written
  EXPECT_FALSE(w.ok());
  w.put(std::uint8_t{0x09});  // would fit, but the writer has failed
  w.zeros(1);
  w.put_bytes(std::array<std::uint8_t, 1>{0x0A});
  EXPECT_EQ(w.size(), 4u);
  EXPECT_EQ(buf, (std::array<std::uint8_t, 6>{0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE}));
  ASSERT_EQ(w.written().size(), 4u);
  EXPECT_EQ(w.written().data(), buf.data());

  std::array<std::uint8_t, 6> exact{};
  ByteWriter<Little> x(exact);
  // 2 + 4 bytes fill the array exactly; reaching the end is no failure, only going past it is.
  x.put(std::uint16_t{0x0102});
  x.put(std::uint32_t{0x03040506});
  EXPECT_TRUE(x.ok());
  EXPECT_EQ(exact, (std::array<std::uint8_t, 6>{0x02, 0x01, 0x06, 0x05, 0x04, 0x03}));
}

TEST(ByteReaderWriter, VectorWriterAppends) {
  Bytes out{0xAA};
  ByteWriter<Little> w(out);
  w.put(std::uint16_t{0x0102});
  w.zeros(2);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(out, (Bytes{0xAA, 0x02, 0x01, 0x00, 0x00}));
  // size() and written() start where the writer began: 4 bytes, although the vector holds 5 with
  // the 0xAA that was there before.
  EXPECT_EQ(w.size(), 4u);
  EXPECT_EQ(Bytes(w.written().begin(), w.written().end()), (Bytes{0x02, 0x01, 0x00, 0x00}));
}

// ---------------------------------------------------------------- wire layouts

struct Pose {
  float x, y;
  bool operator==(const Pose&) const = default;
};
using PoseLayout = wire::Layout<"Pose", wire::F<"x", &Pose::x>, wire::F<"y", &Pose::y>>;
// Maps the record type to its layout by the argument's type alone; the parameter is unnamed and
// its value is not used.
[[maybe_unused]] constexpr PoseLayout wire_layout(const Pose&) { return {}; }

// On the wire: kind at 0, mode at 2, one pad byte at 3, seq at 4, io at 8, pose at 12 and time at
// 20, 28 bytes in all. The pad has no member here; it exists only in the layout.
struct Status {
  std::uint16_t kind;
  std::int8_t mode;
  std::uint32_t seq;
  std::array<std::int16_t, 2> io;
  Pose pose;
  double time;
  bool operator==(const Status&) const = default;
};
using StatusLayout =
    wire::Layout<"Status", wire::F<"kind", &Status::kind>, wire::F<"mode", &Status::mode>, wire::Pad<1>,
                 wire::F<"seq", &Status::seq>, wire::F<"io", &Status::io>, wire::F<"pose", &Status::pose>,
                 wire::F<"time", &Status::time>>;
[[maybe_unused]] constexpr StatusLayout wire_layout(const Status&) { return {}; }

// Arrays of arrays and of records.
struct Frame {
  std::array<std::array<std::uint8_t, 2>, 2> grid;
  std::array<Pose, 2> poses;
  std::array<float, 9> joints;
};
using FrameLayout = wire::Layout<"Frame", wire::F<"grid", &Frame::grid>, wire::F<"poses", &Frame::poses>,
                                 wire::F<"joints", &Frame::joints>>;
[[maybe_unused]] constexpr FrameLayout wire_layout(const Frame&) { return {}; }

// The empty case: no fields, no bytes on the wire.
struct Nothing {};
[[maybe_unused]] constexpr wire::Layout<"Nothing"> wire_layout(const Nothing&) { return {}; }

static_assert(wire::size_v<Pose> == 8);
// Only listed fields and the pad count. Where double is aligned to 8 the struct itself takes 32
// bytes against 28 on the wire, so copying its memory would not give the image.
static_assert(wire::size_v<Status> == 2 + 1 + 1 + 4 + 4 + 8 + 8);
static_assert(wire::size_v<Frame> == 4 + 16 + 36);
static_assert(wire::size_v<Nothing> == 0);
// A type counts as a record only if it has a layout; scalars and arrays can be fields of one but
// are not records themselves.
static_assert(wire::Record<Status> && !wire::Record<int> && !wire::Record<std::array<float, 2>>);

// Apart from -1, whose bytes are all FF, no multi-byte value here looks the same in both orders,
// so a field written in the wrong order changes the image.
const Status kStatus{0x0102, -2, 0x0A0B0C0D, {-1, 0x1234}, {1.0f, -2.5f}, 0.5};

// Both byte images written out by hand.
const Bytes kStatusBig{0x01, 0x02, 0xFE, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF, 0xFF, 0x12, 0x34, 0x3F, 0x80,
                       0x00, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x3F, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The bytes are reversed within each scalar, not across the record: the two io elements keep their
// places while 12 34 becomes 34 12.
const Bytes kStatusLittle{0x02, 0x01, 0xFE, 0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00,
                          0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};

template <ByteOrder O>
void check_status_image(const Bytes& image) {
  Bytes out{0x99};  // encode appends
  wire::encode<O>(kStatus, out);
  EXPECT_EQ(Bytes(out.begin() + 1, out.end()), image);

  std::array<std::uint8_t, wire::size_v<Status>> fixed;
  fixed.fill(0x55);  // the padding must come out zero
  ASSERT_TRUE(wire::encode<O>(kStatus, fixed));
  EXPECT_EQ(Bytes(fixed.begin(), fixed.end()), image);

  Status back{};
  ASSERT_TRUE(wire::decode<O>(image, back));
  EXPECT_EQ(back, kStatus);
}

TEST(WireLayout, ExactImagesInBothOrders) {
  check_status_image<Big>(kStatusBig);
  check_status_image<Little>(kStatusLittle);
}

TEST(WireLayout, PaddingIsSkippedOnDecode) {
  Bytes image = kStatusBig;
  // Offset 3 is the pad byte, after the two bytes of kind and the one of mode. A decoder that
  // demanded zero there would refuse this image.
  image[3] = 0x77;
  Status back{};
  ASSERT_TRUE(wire::decode<Big>(image, back));
  EXPECT_EQ(back, kStatus);
}

TEST(WireLayout, ShortInputIsRefusedAtEveryLength) {
  // Every member is 7, so a field stored before the refusal would show: with n = 2 a decoder
  // working field by field would already have set kind to 258.
  const Status before{7, 7, 7, {7, 7}, {7.0f, 7.0f}, 7.0};
  for (std::size_t n = 0; n < kStatusBig.size(); ++n) {
    Status msg = before;
    EXPECT_FALSE(wire::decode<Big>(std::span(kStatusBig.data(), n), msg)) << n;
    EXPECT_EQ(msg, before) << n;  // nothing read
  }
  Bytes longer = kStatusBig;
  longer.push_back(0xFF);
  Status msg{};
  EXPECT_TRUE(wire::decode<Big>(longer, msg));  // bytes after the record are the caller's
  EXPECT_EQ(msg, kStatus);
}

TEST(WireLayout, TooSmallABufferGetsNothing) {
  // 27 bytes for a 28-byte record. Every byte must still be 0x55 afterwards, so the size has to be
  // checked before the first write.
  std::array<std::uint8_t, wire::size_v<Status> - 1> small;
  small.fill(0x55);
  EXPECT_FALSE(wire::encode<Big>(kStatus, small));
  for (std::uint8_t b : small) EXPECT_EQ(b, 0x55);
}

TEST(WireLayout, ReadAndWriteInsideAStream) {
  Bytes out;
  ByteWriter<Little> w(out);
  w.put(std::uint16_t{0xCAFE});
  wire::write(w, kStatus);
  w.put(std::uint8_t{0x01});
  ASSERT_TRUE(w.ok());
  // 2 bytes before the record, 28 for it and 1 after make 31. The record starts at offset 2, so
  // its fields are not aligned in the buffer.
  ASSERT_EQ(out.size(), 2 + wire::size_v<Status> + 1);
  EXPECT_EQ(Bytes(out.begin() + 2, out.end() - 1), kStatusLittle);

  ByteReader<Little> r(out);
  EXPECT_EQ(r.get<std::uint16_t>(), 0xCAFE);
  Status msg{};
  EXPECT_TRUE(wire::read(r, msg));
  EXPECT_EQ(msg, kStatus);
  EXPECT_EQ(r.get<std::uint8_t>(), 0x01);
  EXPECT_TRUE(r.ok());

  // One byte short of the record: the reader fails and the record stays.
  ByteReader<Little> s(std::span(out.data() + 2, wire::size_v<Status> - 1));
  Status untouched{};
  EXPECT_FALSE(wire::read(s, untouched));
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.position(), 0u);
  EXPECT_EQ(untouched, Status{});

  // A full fixed writer fails rather than write part of a record.
  std::array<std::uint8_t, 10> small{};
  ByteWriter<Big> f(small);
  wire::write(f, kStatus);
  EXPECT_FALSE(f.ok());
  // kind, mode, the pad and seq take 8 bytes and would have fitted into the 10; a size of 0 shows
  // that the record is checked as a whole.
  EXPECT_EQ(f.size(), 0u);
}

TEST(WireLayout, NestedArraysAndFloatBitPatterns) {
  Frame f{};
  f.grid = {{{1, 2}, {3, 4}}};
  f.poses = {Pose{0.25f, -0.0f}, Pose{from_bits<float>(0x7FA00001), 3.0f}};
  // Runs from -4.5 to 3.5 in steps of 1. A float holds each of these exactly, so the joints can be
  // compared with == below.
  for (int i = 0; i < 9; ++i) f.joints[i] = static_cast<float>(i) - 4.5f;
  Bytes out;
  wire::encode<Big>(f, out);
  ASSERT_EQ(out.size(), wire::size_v<Frame>);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{1, 2, 3, 4}));
  // The grid takes 4 bytes and a pose 8, so offset 8 is the y of the first pose and offset 12 the
  // x of the second.
  EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 12), (Bytes{0x80, 0x00, 0x00, 0x00}));  // -0.0 stays
  EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 16), (Bytes{0x7F, 0xA0, 0x00, 0x01}));  // signalling NaN stays

  Frame back{};
  ASSERT_TRUE(wire::decode<Big>(out, back));
  EXPECT_EQ(back.grid, f.grid);
  for (int i = 0; i < 2; ++i) {
    // By bits, because the second pose holds a NaN and comparing the poses with == would fail even
    // after a perfect round trip.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.poses[i].x), std::bit_cast<std::uint32_t>(f.poses[i].x));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.poses[i].y), std::bit_cast<std::uint32_t>(f.poses[i].y));
  }
  EXPECT_EQ(back.joints, f.joints);
}

TEST(WireLayout, DebugText) {
  // Integers print in decimal: 0x0102 is 258, 0x0A0B0C0D is 168496141 and 0x1234 is 4660. Whole
  // floats keep a ".0", and the pad byte does not appear.
  EXPECT_EQ(wire::debug_text(kStatus),
            "Status { kind: 258, mode: -2, seq: 168496141, io: [-1, 4660], pose: Pose { x: 1.0, y: -2.5 }, time: 0.5 }");
  Frame f{};
  f.grid = {{{0, 255}, {1, 2}}};
  f.poses = {Pose{-0.0f, std::numeric_limits<float>::infinity()}, Pose{std::numeric_limits<float>::quiet_NaN(), 1e30f}};
  // Floats print with few digits, 0.1 and not 0.100000001, and large or small ones with an
  // exponent that has no plus sign. Bytes in the grid print as numbers, not as characters.
  f.joints = {0.1f, -1.0f, 100.0f, 1.5e-7f, 0, 0, 0, 0, std::numeric_limits<float>::max()};
  EXPECT_EQ(wire::debug_text(f),
            "Frame { grid: [[0, 255], [1, 2]], poses: [Pose { x: -0.0, y: inf }, Pose { x: NaN, y: 1e30 }], "
            "joints: [0.1, -1.0, 100.0, 1.5e-7, 0.0, 0.0, 0.0, 0.0, 3.4028235e38] }");
  // Without fields the braces close up, with no space between them.
  EXPECT_EQ(wire::debug_text(Nothing{}), "Nothing {}");
}

// ---------------------------------------------------------------- narrow_f32

TEST(NarrowF32, BoundaryBitPatterns) {
  // `in` holds the bits of the double, `out` those of the expected float. Floats next to FLT_MAX
  // are 2^104 apart, so the halfway point towards 2^128 is 2^128 - 2^103; from there on the result
  // is infinity. The smallest float denormal is 2^-149, so 2^-150 is a tie that goes to zero and
  // 1.5 times that rounds up. A NaN keeps the top 23 of its 52 fraction bits and gets the quiet
  // bit set.
  const struct {
    std::uint64_t in;
    std::uint32_t out;
    const char* what;
  } cases[] = {
      {0x47EFFFFFE0000000, 0x7F7FFFFF, "FLT_MAX"},
      {0x47EFFFFFEFFFFFFF, 0x7F7FFFFF, "just below the halfway point: FLT_MAX"},
      {0x47EFFFFFF0000000, 0x7F800000, "the halfway point: the tie goes to 2^128"},
      {0x47EFFFFFF0000001, 0x7F800000, "just above the halfway point"},
      {0x47F0000000000000, 0x7F800000, "2^128"},
      {0x7FEFFFFFFFFFFFFF, 0x7F800000, "DBL_MAX"},
      {0xFFEFFFFFFFFFFFFF, 0xFF800000, "-DBL_MAX"},
      {0xC7EFFFFFEFFFFFFF, 0xFF7FFFFF, "-(just below the halfway point)"},
      {0xC7EFFFFFF0000000, 0xFF800000, "-(the halfway point)"},
      {0x7FF0000000000000, 0x7F800000, "inf"},
      {0xFFF0000000000000, 0xFF800000, "-inf"},
      {0x7FF8000000000000, 0x7FC00000, "quiet NaN"},
      {0xFFF8000000000000, 0xFFC00000, "negative NaN"},
      {0x7FF8DEADBEEF0000, 0x7FC6F56D, "NaN payload: its leading bits kept"},
      {0x7FF0000020000000, 0x7FC00001, "signalling NaN: made quiet"},
      {0x0000000000000000, 0x00000000, "0"},
      {0x8000000000000000, 0x80000000, "-0"},
      {0x3810000000000000, 0x00800000, "FLT_MIN"},
      {0x36A0000000000000, 0x00000001, "smallest single denormal"},
      {0x3698000000000000, 0x00000001, "1.5 times half of it: rounds up"},
      {0x3690000000000000, 0x00000000, "half of it: the tie goes to zero"},
      {0x0000000000000001, 0x00000000, "smallest double denormal"},
      {0x8000000000000001, 0x80000000, "negative smallest double denormal"},
      {0x3FD5555555555555, 0x3EAAAAAB, "1/3: round to nearest"},
  };
  for (const auto& c : cases) {
    // Comparing bits tells -0 from 0 and checks the payload and sign of a NaN, which == cannot do.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(narrow_f32(std::bit_cast<double>(c.in))), c.out) << c.what;
  }
}

TEST(NarrowF32, InRangeIsThePlainCast) {
  // A static_assert also requires that narrow_f32 can be evaluated at compile time.
  static_assert(narrow_f32(1.5) == 1.5f);
  static_assert(narrow_f32(static_cast<double>(FLT_MAX)) == FLT_MAX);
  // 1e-40 lands among the float denormals and 3.4028234e38 just inside FLT_MAX. The plain cast
  // serves as the reference only here, since casting a finite double beyond the float range is
  // undefined in C++; the table above gives those results as bits.
  for (double v : {0.1, -123.456, 1e-40, 3.4028234e38, -3.4028234e38, 6.02214076e23}) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(narrow_f32(v)), std::bit_cast<std::uint32_t>(static_cast<float>(v))) << v;
  }
}

}  // namespace
}  // namespace kestrune
