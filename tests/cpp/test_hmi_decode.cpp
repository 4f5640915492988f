// The response decoders: words, bits, their payload choice and the
// "Malformed response" event before every MalformedResponse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hmi/decode.hpp"
#include "stderr_capture.hpp"

namespace kestrune::hmi {
namespace {

// The list may hold at most six bytes, because the loop indexes the fixed inline payload directly.
// An inline body counts as six bytes however short the list is, which is why an empty one is later
// reported as got=6.
Message inline_resp(std::initializer_list<std::uint8_t> payload) {
  Resp r;
  std::size_t i = 0;
  for (std::uint8_t b : payload) r.payload[i++] = b;
  Message m;
  m.header.msg_type = MessageType::Resp;
  m.body = r;
  return m;
}

// The header length is the payload size cut to 16 bits, so the two agree only up to 65535 bytes.
// The size is read before the vector is moved away.
Message ext_resp(std::vector<std::uint8_t> payload) {
  Message m;
  m.header.msg_type = MessageType::ExtResp;
  m.header.text_len = static_cast<std::uint16_t>(payload.size());
  m.body = ExtResp{};
  m.payload = std::move(payload);
  return m;
}

// Words are signed and low byte first: 0x34, 0x12 gives 0x1234, which is 4660. The start index
// does not shift the payload, as the read from 9 below still begins at its first byte.
TEST(HmiDecode, Words) {
  EXPECT_EQ(decode_word(inline_resp({0xFF, 0xFF}), 0, 1).value(), -1);
  EXPECT_EQ(decode_word(inline_resp({0x34, 0x12}), 0, 1).value(), 4660);
  // Three words fit the six inline bytes.
  EXPECT_EQ(decode_words(inline_resp({1, 0, 2, 0, 0xFE, 0xFF}), 0, 3).value(),
            (std::vector<std::int16_t>{1, 2, -2}));
  EXPECT_TRUE(decode_words(inline_resp({}), 0, 0).value().empty());
  // Extra payload bytes are ignored.
  EXPECT_EQ(decode_words(ext_resp({5, 0, 6, 0, 7, 0, 8, 0, 9}), 9, 2).value(), (std::vector<std::int16_t>{5, 6}));
  // A request body decodes like a response body.
  Message req;
  Req r;
  r.payload = {0x10, 0x00, 0, 0, 0, 0};
  req.body = r;
  EXPECT_EQ(decode_word(req, 0, 0).value(), 16);
}

// Bits count from the low end of each byte. 0x14 is 0001 0100, so bits 2, 3 and 4 read true,
// false, true.
TEST(HmiDecode, Bits) {
  const auto b = decode_bits(inline_resp({0x14}), 2, 3).value();
  EXPECT_EQ(b, (std::vector<bool>{true, false, true}));
  // Bits 6 and 7 of byte 0, then 0 and 1 of byte 1.
  EXPECT_EQ(decode_bits(ext_resp({0b1000'0000, 0b0000'0010}), 6, 4).value(),
            (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(decode_bits(inline_resp({0b1010'0101}), 0, 8).value(),
            (std::vector<bool>{true, false, true, false, false, true, false, true}));
  EXPECT_TRUE(decode_bit(inline_resp({0b0010'0000}), 5, 1).value());
  // Only the start modulo 8 picks the bit: 13 lands on bit 5, just as the start 5 above does.
  EXPECT_TRUE(decode_bit(inline_resp({0b0010'0000}), 13, 1).value());
  EXPECT_FALSE(decode_bit(inline_resp({0b0010'0000}), 4, 1).value());
}

TEST(HmiDecode, UnitIgnoresTheResponse) {
  EXPECT_TRUE(drop_unit_response(ext_resp({}), 1, 2).ok());
  EXPECT_TRUE(drop_unit_response(Message{}, 0, 0).ok());
}

TEST(HmiDecode, ShortPayloadsLogThenFail) {
  struct Case {
    HmiResult<int> (*run)();
    const char* logged;
  };
  // The lambdas capture nothing, so each converts to the plain function pointer in Case. A decode
  // that wrongly succeeds becomes the value 0 and trips the ASSERT_FALSE in the loop.
  const Case cases[] = {
      {[]() -> HmiResult<int> {
         auto r = decode_words(inline_resp({}), 0, 4);
         if (r) return 0;
         return std::move(r).error();
       },
       "expected=8 got=6"},
      {[]() -> HmiResult<int> {
         auto r = decode_word(ext_resp({1}), 0, 1);
         if (r) return 0;
         return std::move(r).error();
       },
       "expected=2 got=1"},
      {[]() -> HmiResult<int> {
         auto r = decode_bit(ext_resp({}), 0, 1);
         if (r) return 0;
         return std::move(r).error();
       },
       "expected=1 got=0"},
      {[]() -> HmiResult<int> {
         // The offset inside the first byte counts towards the size: 7 + 42 = 49 bits need seven
         // bytes, one more than the inline six.
         auto r = decode_bits(inline_resp({}), 7, 42);
         if (r) return 0;
         return std::move(r).error();
       },
       "expected=7 got=6"},
      {[]() -> HmiResult<int> {
         // 65535 words need 131070 bytes: no 16-bit truncation.
         auto r = decode_words(ext_resp(std::vector<std::uint8_t>(65534)), 0, 65535);
         if (r) return 0;
         return std::move(r).error();
       },
       "expected=131070 got=65534"},
  };
  for (const Case& c : cases) {
    // The capture has to exist before run() logs, and is finished before the checks read its text.
    test_support::StderrCapture cap;
    const auto r = c.run();
    const std::string out = cap.finish();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, HmiErrorKind::MalformedResponse);
    EXPECT_NE(out.find("ERROR kestrune::hmi::hmi_handle: Malformed response " + std::string(c.logged)),
              std::string::npos)
        << out;
  }
}

}  // namespace
}  // namespace kestrune::hmi
