// The SNPX message codec byte for byte, its text forms, the frame buffer
// and the error texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hmi/errors.hpp"
#include "hmi/wire.hpp"

namespace kestrune::hmi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each value is cut to its low eight bits, so entries up to 0xFF pass unchanged and a larger one
// would wrap without notice.
Bytes bytes(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// Decodes a frame that must be good. EXPECT_TRUE only records a failure, so on a CodecError the
// std::get<Message> below throws and ends the test. The error text is fetched only when the check
// fails, so the get<CodecError> does no harm on the good path.
Message decoded(const Bytes& frame) {
  auto d = decode_message(frame);
  EXPECT_TRUE(std::holds_alternative<Message>(d)) << std::get<CodecError>(d).text;
  return std::get<Message>(std::move(d));
}

TEST(HmiWire, InitIsFiftySixZeroBytes) {
  // The parentheses matter: Bytes(56, 0) is 56 zero bytes, while braces would make a vector of two
  // elements.
  EXPECT_EQ(encode_message(init_message()), Bytes(56, 0));
}

TEST(HmiWire, SecondHandshakeMessage) {
  Bytes want = bytes({0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x01, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0x00, 0x01, 0x01, 0x4F, 0x01});
  // The table spells out 44 bytes, up to the service and segment at offsets 42 and 43; the other
  // twelve bytes of the 56-byte frame must be zero.
  want.resize(56, 0);
  EXPECT_EQ(encode_message(second_handshake_message()), want);
}

TEST(HmiWire, RegisterReadRequest) {
  // Register 5, count 3, sequence byte 7: target_index 4.
  const Bytes want = bytes({0x02, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x07, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0x00, 0x01, 0x01,
                            0x04, 0x08, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  // The sequence byte goes out twice, at offsets 2 and 30. The body starts at offset 42 with
  // service 4 and segment 8, then index 4 and count 3 as 16-bit words, low byte first: 04 00 03
  // 00.
  EXPECT_EQ(encode_message(read_request(7, SegmentSelector::Registers, 4, 3)), want);
}

// The payload length picks the form. Two bytes fit into the six-byte field inside the body, so the
// frame stays at 56 bytes with text_len 0 and type 0xC0. Eight bytes do not fit, so they follow
// the 56 bytes, text_len counts them and the type becomes 0x80.
TEST(HmiWire, InlineAndExtendedWrites) {
  const std::uint8_t word[] = {0x34, 0x12};
  const Bytes in = encode_message(write_request(9, SegmentSelector::Registers, 0, 1, word));
  ASSERT_EQ(in.size(), 56u);
  EXPECT_EQ(in[4], 0);  // text_len
  EXPECT_EQ(in[5], 0);
  EXPECT_EQ(in[8], 0x00);  // Writing: 256
  EXPECT_EQ(in[9], 0x01);
  EXPECT_EQ(in[31], 0xC0);
  EXPECT_EQ(in[42], 7);  // WriteSysMemory
  // The inline payload sits behind service, segment, index and size (42 to 47), and the four bytes
  // that the word does not use must be zero.
  EXPECT_EQ(Bytes(in.begin() + 48, in.begin() + 54), bytes({0x34, 0x12, 0, 0, 0, 0}));

  const std::uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes ext = encode_message(write_request(10, SegmentSelector::GlobalByte, 0, 8, eight));
  ASSERT_EQ(ext.size(), 64u);
  // Capacity equal to size means the encoder reserves the full 56 + 8 bytes up front; a buffer
  // that grew step by step could end up larger.
  EXPECT_EQ(ext.capacity(), 64u);
  EXPECT_EQ(ext[4], 8);
  EXPECT_EQ(ext[31], 0x80);
  // ExtReq: six zero bytes, pkt_num 1, total 1, service, segment, index, size.
  EXPECT_EQ(Bytes(ext.begin() + 42, ext.begin() + 56),
            bytes({0, 0, 0, 0, 0, 0, 1, 1, 7, 56, 0, 0, 8, 0}));
  EXPECT_EQ(Bytes(ext.begin() + 56, ext.end()), Bytes(eight, eight + 8));
  const Message back = decoded(ext);
  EXPECT_TRUE(std::holds_alternative<ExtReq>(back.body));
  EXPECT_EQ(back.payload, Bytes(eight, eight + 8));
}

// A code without a name decodes to a catch-all value, and that value has a wire code of its own.
// Decoding and encoding again is therefore not lossless for such codes: packet type 5 comes back
// as 8, operation 7 as FF FF FF FF and segment 0x63 as FF. Plain fields such as time keep their
// bytes.
TEST(HmiWire, CatchAllCodesDecodeAndReencode) {
  Bytes f = encode_message(read_request(3, SegmentSelector::Registers, 0, 1));
  f[0] = 5;                             // pkt_type
  f[8] = 7, f[9] = 0;                   // operation1
  f[26] = 1, f[27] = 2, f[28] = 3;      // time
  f[43] = 0x63;                         // segment without a name
  const Message m = decoded(f);
  EXPECT_EQ(m.header.pkt_type, PacketType::Unknown);
  EXPECT_EQ(m.header.operation1, Operation::Invalid);
  EXPECT_EQ(m.header.time, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(std::get<Req>(m.body).segment, SegmentSelector::Unknown);
  const Bytes again = encode_message(m);
  EXPECT_EQ(again[0], 8);
  EXPECT_EQ(Bytes(again.begin() + 8, again.begin() + 12), bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(again.begin() + 26, again.begin() + 29), bytes({1, 2, 3}));
  EXPECT_EQ(again[43], 0xFF);
}

TEST(HmiWire, BodyKindFollowsMessageType) {
  // The body is filled with 0xAB and the header cleared, so any body byte that gets read shows up
  // as a nonzero field.
  Bytes f(56, 0xAB);
  for (std::size_t i = 0; i < 42; ++i) f[i] = 0;
  // Init: the body bytes are not read.
  Message m = decoded(f);
  ASSERT_TRUE(std::holds_alternative<Req>(m.body));
  EXPECT_EQ(std::get<Req>(m.body).target_index, 0);
  EXPECT_EQ(std::get<Req>(m.body).payload, (std::array<std::uint8_t, 6>{}));

  f[31] = 0xD4;
  m = decoded(f);
  ASSERT_TRUE(std::holds_alternative<Resp>(m.body));
  // These are the last two bytes of the frame, offsets 54 and 55, which still hold the filler.
  EXPECT_EQ(std::get<Resp>(m.body).plc_status.status_flags.bits, 0xABAB);

  // A payload behind an inline body goes with the frame and is not kept.
  f[4] = 3;
  f.insert(f.end(), {1, 2, 3});
  m = decoded(f);
  EXPECT_TRUE(m.payload.empty());
  // For an inline body data() gives the six bytes of the body's own payload field, hence 6 and not
  // the 3 that text_len announced.
  EXPECT_EQ(m.data().size(), 6u);

  // None of these is one of the four types that carry a body, so decoding must refuse them and
  // name the accepted ones.
  for (int code : {0xD1, 0x42, 0xFF}) {
    f[31] = static_cast<std::uint8_t>(code);
    auto d = decode_message(f);
    ASSERT_TRUE(std::holds_alternative<CodecError>(d)) << code;
    EXPECT_NE(std::get<CodecError>(d).text.find("expected one of 0xC0, 0xD4, 0x80, 0x94"), std::string::npos);
  }
  f[31] = 0xD1;
  EXPECT_NE(std::get<CodecError>(decode_message(f)).text.find("found 0xD1"), std::string::npos);
  // read_frame treats 0xD1 as an answer of its own, a Rejected with the frame's sequence number,
  // although decode_message refuses that code. An unknown type such as 0x42 is a codec error in
  // both.
  EXPECT_EQ(std::get<Rejected>(read_frame(f)).seq, 0);
  f[31] = 0x42;
  EXPECT_NE(std::get<CodecError>(read_frame(f)).text.find("found 0x42"), std::string::npos);
}

TEST(HmiWire, ReplyLayoutsByteForByte) {
  Bytes f(56, 0);
  f[2] = 9, f[30] = 9, f[31] = 0xD4;
  // Each body byte holds its own offset, so a decoded value tells where it was read. 0x2B2A, for
  // example, is offsets 42 (0x2A) and 43 (0x2B), low byte first.
  for (std::size_t i = 42; i < 56; ++i) f[i] = static_cast<std::uint8_t>(i);
  Message m = decoded(f);
  const Resp& r = std::get<Resp>(m.body);
  EXPECT_EQ(r.unk1, 0x2B2A);
  EXPECT_EQ(r.payload, (std::array<std::uint8_t, 6>{44, 45, 46, 47, 48, 49}));
  EXPECT_EQ(r.plc_status.ctrl_prog_num, 50);
  EXPECT_EQ(r.plc_status.priv_lvl, 51);
  EXPECT_EQ(r.plc_status.last_sweep, 0x3534);
  EXPECT_EQ(r.plc_status.status_flags.bits, 0x3736);
  // Encoding must give back the same bytes, so the unnamed fields are kept too.
  EXPECT_EQ(encode_message(m), f);

  f[31] = 0x94;
  f[4] = 2;
  f.insert(f.end(), {0xAA, 0xBB});
  // Assigning m replaces its body, so the reference r must not be used from here on. The same
  // holds for x after the next decode.
  m = decoded(f);
  const ExtResp& x = std::get<ExtResp>(m.body);
  EXPECT_EQ(x.unk, (std::array<std::uint8_t, 6>{42, 43, 44, 45, 46, 47}));
  EXPECT_EQ(x.pkt_num, 48);
  EXPECT_EQ(x.total_pkt_num, 49);
  EXPECT_EQ(x.service_request, ServiceRequest::Unknown);  // 50 names no service
  EXPECT_EQ(x.segment, SegmentSelector::Unknown);         // nor does 51 a segment
  EXPECT_EQ(x.unk2, 0x3534);
  EXPECT_EQ(x.plc_flags, 0x3736);
  EXPECT_EQ(m.payload, bytes({0xAA, 0xBB}));
  EXPECT_EQ(m.seq(), 9);

  // The same bytes read as a request: offsets 52 to 55, which were unk2 and plc_flags in the
  // reply, are now the target index and size.
  f[31] = 0x80;
  m = decoded(f);
  const ExtReq& q = std::get<ExtReq>(m.body);
  EXPECT_EQ(q.target_index, 0x3534);
  EXPECT_EQ(q.target_size, 0x3736);
}

// 65535 is the largest length the 16-bit text_len can hold. The whole frame is 56 + 65535 = 65591
// bytes, which no longer fits 16 bits, so frame sizes have to be computed in a wider type.
TEST(HmiWire, ExtendedResponseCarriesItsPayload) {
  Message m;
  m.header = request_header(4, Operation::Reading, MessageType::ExtResp, 65535);
  m.body = ExtResp{};
  m.payload.assign(65535, 0x5A);
  const Bytes b = encode_message(m);
  ASSERT_EQ(b.size(), 65591u);
  const Message back = decoded(b);
  ASSERT_TRUE(std::holds_alternative<ExtResp>(back.body));
  EXPECT_EQ(back.data().size(), 65535u);
  EXPECT_EQ(back.seq(), 4);
}

TEST(HmiWire, TextForms) {
  const Message r = read_request(7, SegmentSelector::Registers, 4, 3);
  EXPECT_EQ(debug_text(r),
            "Message { header: Header { pkt_type: Transmit, seq1: 7, text_len: 0, unk1: 0, operation1: Reading, "
            "unk2: 0, operation2: Reading, unk3: 0, unk4: 0, time: [0, 0, 0], unk5: 0, seq2: 7, msg_type: Req, "
            "mbox_src: 0, mbox_dst: 3600, pkt_num: 1, total_pkt_num: 1 }, body: Req { service_request: "
            "ReadSysMemory, segment: Registers, target_index: 4, target_size: 3, payload: [0, 0, 0, 0, 0, 0], "
            "unk: 0 } }");
  Resp resp;
  // 0x0101 sets bit 0 (OVERSWEEP) and bit 8 (RUN_MODE).
  resp.plc_status.status_flags.bits = 0x0101;
  EXPECT_EQ(debug_text(MessageBody(resp)),
            "Resp { unk1: 0, payload: [0, 0, 0, 0, 0, 0], plc_status: PlcStatus { ctrl_prog_num: 0, priv_lvl: 0, "
            "last_sweep: 0, status_flags: PlcStatusFlags(OVERSWEEP | RUN_MODE) } }");
  const std::uint8_t p[] = {1, 2};
  // An extended body does not hold its data, so the bytes are passed beside it and printed as if
  // they were its last field.
  EXPECT_EQ(debug_text(MessageBody(ExtReq{}), p),
            "ExtReq { unk: [0, 0, 0, 0, 0, 0], pkt_num: 1, total_pkt_num: 1, service_request: PLCStatus, segment: "
            "Init, target_index: 0, target_size: 0, payload: [1, 2] }");
}

// Named bits come first, joined by bars, and bits left without a name follow as one lowercase hex
// number. PLC_STATE_MASK stands for all four top bits together: 0xF000 prints the name, while
// 0x5001 has only two of them and leaves 0x5000 as the rest.
TEST(HmiWire, PlcStatusFlagsText) {
  struct Case {
    std::uint16_t bits;
    const char* text;
  } cases[] = {
      {0x0000, "PlcStatusFlags(0x0)"},
      {0x0101, "PlcStatusFlags(OVERSWEEP | RUN_MODE)"},
      {0x5001, "PlcStatusFlags(OVERSWEEP | 0x5000)"},
      {0xF000, "PlcStatusFlags(PLC_STATE_MASK)"},
      {0x0C00, "PlcStatusFlags(0xc00)"},
      {0xF201, "PlcStatusFlags(OVERSWEEP | OEM_PROTECTION_IN_EFFECT | PLC_STATE_MASK)"},
  };
  for (const Case& c : cases) {
    PlcStatus s;
    s.status_flags.bits = c.bits;
    const std::string t = wire::debug_text(s);
    // The closing brace is part of the search text, so extra flags after the expected ones would
    // make the test fail.
    EXPECT_NE(t.find(std::string("status_flags: ") + c.text + " }"), std::string::npos) << t;
  }
}

TEST(HmiWire, InitAckCheck) {
  Bytes f(56, 0);
  f[0] = 1;  // InitRx
  f[8] = 1;  // InitFinish
  EXPECT_TRUE(is_init_ack(decoded(f)));
  // Any other field set spoils it: seq2, mbox_dst, operation2, a time byte.
  for (std::size_t at : {30u, 36u, 16u, 27u, 2u, 41u}) {
    Bytes g = f;
    g[at] = 1;
    EXPECT_FALSE(is_init_ack(decoded(g))) << at;
  }
  // An all-zero frame decodes without error but is no acknowledgement, as both the packet type and
  // the operation are missing.
  EXPECT_FALSE(is_init_ack(decoded(Bytes(56, 0))));
}

// ---------------------------------------------------------------- framing

std::vector<Bytes> cut(FrameBuffer& fb, const Bytes& data, std::size_t chunk) {
  // Feeds the data the way a socket would: room(n) gives space for n bytes, the copy fills it, and
  // commit(n) counts them as received. Only then can next() find a frame.
  std::vector<Bytes> frames;
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    const std::size_t n = std::min(chunk, data.size() - at);
    auto room = fb.room(n);
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n),
              room.begin());
    fb.commit(n);
    // One chunk can complete several frames, so next() is called until it comes back empty. With
    // 10000-byte chunks all three frames of the test below arrive in a single commit.
    for (auto f = fb.next(); !f.empty(); f = fb.next()) frames.emplace_back(f.begin(), f.end());
  }
  return frames;
}

TEST(HmiFrames, SplitAndCoalescedFramesCutAlike) {
  Bytes stream;
  Message big;
  big.header = request_header(2, Operation::Reading, MessageType::ExtResp, 3000);
  big.body = ExtResp{};
  big.payload.assign(3000, 7);
  for (const Message& m : {read_request(1, SegmentSelector::Registers, 0, 1), big, init_message()}) {
    const Bytes b = encode_message(m);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  // The sizes lie on both sides of the 56-byte frame head, and the stream is 56 + 3056 + 56 = 3168
  // bytes, so the largest chunk takes it whole.
  for (std::size_t chunk : {1u, 7u, 42u, 55u, 56u, 57u, 2048u, 10000u}) {
    // 64 is far less than the 3056-byte frame, so the buffer has to cope with a frame larger than
    // the size it was made with.
    FrameBuffer fb(64);
    const auto frames = cut(fb, stream, chunk);
    ASSERT_EQ(frames.size(), 3u) << chunk;
    EXPECT_EQ(frames[0].size(), 56u);
    EXPECT_EQ(frames[1].size(), 3056u);
    EXPECT_EQ(frames[2], Bytes(56, 0));
    EXPECT_EQ(fb.buffered(), 0u);
  }
  FrameBuffer fb;
  // An incomplete head gives no frame, and its bytes stay buffered for the next commit.
  EXPECT_TRUE(cut(fb, Bytes(stream.begin(), stream.begin() + 41), 41).empty());
  EXPECT_EQ(fb.buffered(), 41u);
}

// ---------------------------------------------------------------- errors

TEST(HmiErrors, DisplayTexts) {
  // The system error numbers and the text for 111 (connection refused) are those of Linux.
  struct Case {
    HmiError e;
    const char* text;
  } cases[] = {
      {HmiError::of(HmiErrorKind::Timeout), "Timeout"},
      {HmiError::of(HmiErrorKind::NotConnected), "Not connected"},
      {HmiError::of(HmiErrorKind::NotStarted), "Not started"},
      {HmiError::io(111), "I/O Error: Connection refused (os error 111)"},
      {HmiError::io_text("sending on a closed channel"), "I/O Error: sending on a closed channel"},
      {HmiError::of(HmiErrorKind::InvalidIntSize),
       "Invalid Int Size: out of range integral type conversion attempted"},
      {HmiError::of(HmiErrorKind::ZeroIndex), "Zero Index"},
      {HmiError::encoding("bad"), "SNPX Error: bad"},
      {HmiError::unexpected_seq(200), "Unexpected Sequence Number: 200"},
      {HmiError::of(HmiErrorKind::MalformedResponse), "Malformed Response"},
      {HmiError::of(HmiErrorKind::NotFulfilled), "Response has not been fulfilled yet"},
      {HmiError::other("Failed to receive ACK for INIT"), "Other Error: Failed to receive ACK for INIT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.display(), c.text);
    EXPECT_EQ(c.e.copy().display(), c.text);
    EXPECT_EQ(c.e.copy().kind, c.e.kind);
  }
}

TEST(HmiErrors, IoCopyKeepsTextNotNumber) {
  // 104 is a connection reset on Linux. The copy carries the finished text instead of the number,
  // so os_error is 0 yet the display is the same.
  const HmiError e = HmiError::io(104);
  const HmiError c = e.copy();
  EXPECT_EQ(c.os_error, 0);
  EXPECT_EQ(c.display(), e.display());
  // from_os turns the system's own timeout, 110, into the Timeout kind, so callers need not look
  // at the number; 111 stays an I/O error.
  EXPECT_EQ(HmiError::from_os(110).kind, HmiErrorKind::Timeout);
  EXPECT_EQ(HmiError::from_os(111).kind, HmiErrorKind::Io);
}

}  // namespace
}  // namespace kestrune::hmi
