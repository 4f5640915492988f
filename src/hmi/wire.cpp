/*
 * Turns messages into bytes and back, and cuts received bytes into frames. On the way out, a
 * builder fills a Message and encode_message writes header, body and any extended payload in that
 * order. On the way in, a receiver calls FrameBuffer::room, fills it, calls commit, then calls
 * next until it returns an empty span; read_frame classifies each frame it is given. Header fields
 * are written as they stand, so whoever builds an extended message must set text_len to the
 * payload's size.
 */
#include "hmi/wire.hpp"

#include <cstring>
#include <type_traits>

#include "base/bytes.hpp"
#include "base/number.hpp"
#include "base/struct_text.hpp"

namespace kestrune::hmi {

namespace {

constexpr auto kLittle = ByteOrder::Little;
constexpr std::size_t kTextLenAt = 4;
constexpr std::size_t kMsgTypeAt = 31;
constexpr std::uint32_t kMailbox = 0x0E10;

// The span length is fixed at kBodyLen for whichever body is held; the static_asserts on the
// layouts guarantee that each alternative fills exactly those 14 bytes.
void write_body(const MessageBody& body, std::uint8_t* p) noexcept {
  std::visit([p](const auto& b) { wire::encode<kLittle>(b, std::span<std::uint8_t>(p, kBodyLen)); }, body);
}

void append_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  append_list(out, bytes, [](std::string& o, std::uint8_t b) { number::write_u64(o, b); });
}

char hex_digit(unsigned v) noexcept { return "0123456789ABCDEF"[v & 0xF]; }

}  // namespace

std::size_t encoded_len(const Message& m) noexcept { return kMessageLen + (m.extended() ? m.payload.size() : 0); }

void encode_head(const Message& m, std::span<std::uint8_t, kMessageLen> out) noexcept {
  wire::encode<kLittle>(m.header, std::span<std::uint8_t>(out.data(), kHeaderLen));
  write_body(m.body, out.data() + kHeaderLen);
}

// Reserving the full length first means that appending the payload does not reallocate. A payload
// left in a message that is not extended is skipped, just as encoded_len leaves it out of the
// count.
std::vector<std::uint8_t> encode_message(const Message& m) {
  std::vector<std::uint8_t> out;
  out.reserve(encoded_len(m));
  out.resize(kMessageLen);
  encode_head(m, std::span<std::uint8_t, kMessageLen>(out.data(), kMessageLen));
  if (m.extended()) out.insert(out.end(), m.payload.begin(), m.payload.end());
  return out;
}

// The decode result can be dropped because the span's fixed extent already matches the layout's 42
// bytes.
Header decode_header(std::span<const std::uint8_t, kHeaderLen> in) noexcept {
  Header h;
  (void)wire::decode<kLittle>(std::span<const std::uint8_t>(in.data(), in.size()), h);
  return h;
}

std::variant<Message, CodecError> decode_message(std::span<const std::uint8_t> frame) {
  if (frame.size() < kMessageLen) {
    return CodecError{"frame of " + std::to_string(frame.size()) + " bytes is shorter than a message"};
  }
  Message m;
  m.header = decode_header(frame.first<kHeaderLen>());
  // With text_len 10, at least 66 bytes are needed. The check comes before the switch, so it
  // covers body kinds whose extra bytes are not kept, and it makes the payload subspan below
  // valid.
  const std::size_t need = kMessageLen + m.header.text_len;
  if (frame.size() < need) {
    return CodecError{"frame of " + std::to_string(frame.size()) + " bytes is shorter than its " +
                      std::to_string(need) + " announced bytes"};
  }
  const auto body = frame.subspan(kHeaderLen, kBodyLen);
  // The argument only selects the body type: a fresh value comes in, is decoded from the 14 body
  // bytes and becomes the active alternative of m.body.
  auto read_body = [&]<class B>(B b) {
    (void)wire::decode<kLittle>(body, b);
    m.body = b;
  };
  switch (m.header.msg_type) {
    // The body bytes of an Init frame are not read; the message gets a default Req, and that is
    // what is_init_ack later compares.
    case MessageType::Init: m.body = Req{}; break;
    case MessageType::Req: read_body(Req{}); break;
    case MessageType::Resp: read_body(Resp{}); break;
    case MessageType::ExtReq:
    case MessageType::ExtResp: {
      if (m.header.msg_type == MessageType::ExtReq) {
        read_body(ExtReq{});
      } else {
        read_body(ExtResp{});
      }
      const auto p = frame.subspan(kMessageLen, m.header.text_len);
      m.payload.assign(p.begin(), p.end());
      break;
    }
    default: {
      // The code is taken from the raw frame so the text shows the received byte, whatever the
      // enum decoded to. For 0xD1 the two calls give D and then 1, as hex_digit masks to the low
      // four bits. MessageType::Error has no case of its own and also ends here.
      const unsigned code = frame[kMsgTypeAt];
      std::string t = "unexpected variant of Message: expected one of 0xC0, 0xD4, 0x80, 0x94, found 0x";
      t += hex_digit(code >> 4);
      t += hex_digit(code);
      return CodecError{std::move(t)};
    }
  }
  return m;
}

// ---------------------------------------------------------------- framing

FrameBuffer::FrameBuffer(std::size_t capacity) { buf_.resize(capacity < kMessageLen ? kMessageLen : capacity); }

// With start_ 56 and end_ 80, the 24 remaining bytes move to offset 0 and end_ becomes 24. The
// move and a possible resize both invalidate a span from next, so a frame must be used up or
// copied before this call. The returned span covers all free space, which may exceed `want`.
std::span<std::uint8_t> FrameBuffer::room(std::size_t want) {
  if (start_ > 0) {
    // Leftovers of a cut frame go to the front, so the buffer stays the size of one frame at most.
    const std::size_t n = end_ - start_;
    // Source and destination can overlap when the leftover is longer than the gap before it, hence
    // memmove.
    if (n > 0) std::memmove(buf_.data(), buf_.data() + start_, n);
    start_ = 0;
    end_ = n;
  }
  if (buf_.size() - end_ < want) buf_.resize(end_ + want);
  return std::span<std::uint8_t>(buf_.data() + end_, buf_.size() - end_);
}

std::span<const std::uint8_t> FrameBuffer::next() noexcept {
  const std::size_t have = end_ - start_;
  // The length field lies inside the header, so it is not read until 42 bytes are there. With
  // text_len 10, nothing is returned until 66 bytes are buffered.
  if (have < kHeaderLen) return {};
  const std::size_t len = kMessageLen + load_bytes<kLittle, std::uint16_t>(buf_.data() + start_ + kTextLenAt);
  if (have < len) return {};
  const std::span<const std::uint8_t> frame(buf_.data() + start_, len);
  start_ += len;
  // Resetting the offsets once all is consumed spares room() a move. The bytes themselves are
  // untouched, so the returned frame stays readable.
  if (start_ == end_) start_ = end_ = 0;
  return frame;
}

Inbound read_frame(std::span<const std::uint8_t> frame) {
  // Tested before decoding, because decode_message would turn an Error frame into a CodecError and
  // the refusal would end the connection instead of one request. Byte 2 holds the sequence byte
  // that identifies the request.
  if (frame.size() >= kMessageLen && frame[kMsgTypeAt] == static_cast<std::uint8_t>(MessageType::Error)) {
    return Rejected{frame[2]};
  }
  auto d = decode_message(frame);
  if (auto* m = std::get_if<Message>(&d)) return std::move(*m);
  return std::get<CodecError>(std::move(d));
}

// ---------------------------------------------------------------- text forms

std::string debug_text(const Header& h) { return wire::debug_text(h); }

std::string debug_text(const MessageBody& body, std::span<const std::uint8_t> payload) {
  std::string out = std::visit([](const auto& b) { return wire::debug_text(b); }, body);
  // Alternatives from index 2 on are treated as the extended bodies, so the order of types in
  // MessageBody matters here. The closing " }" is cut off, the payload is appended as one more
  // field, and the brace is put back.
  if (body.index() >= 2) {
    // The payload is the last field of an extended body.
    out.resize(out.size() - 2);
    out += ", payload: ";
    append_bytes(out, payload);
    out += " }";
  }
  return out;
}

std::string debug_text(const Message& m) {
  std::string out = "Message { header: ";
  out += debug_text(m.header);
  out += ", body: ";
  out += debug_text(m.body, m.payload);
  out += " }";
  return out;
}

// ---------------------------------------------------------------- builders

Header request_header(std::uint8_t seq, Operation op, MessageType type, std::uint16_t text_len) noexcept {
  // The sequence byte and the operation each go into two fields that must agree. Fields not set
  // here keep the defaults of Header.
  Header h;
  h.pkt_type = PacketType::Transmit;
  h.seq1 = seq;
  h.text_len = text_len;
  h.operation1 = op;
  h.operation2 = op;
  h.seq2 = seq;
  h.msg_type = type;
  h.mbox_dst = kMailbox;
  h.pkt_num = 1;
  h.total_pkt_num = 1;
  return h;
}

namespace {

// A memory request: its header, then a Req body with the payload inline or,
// past the inline room, an ExtReq body with the payload behind the message.
Message memory_request(std::uint8_t seq, Operation op, ServiceRequest service, SegmentSelector segment,
                       std::uint16_t index, std::uint16_t size, std::span<const std::uint8_t> data = {}) {
  Message m;
  // Six bytes still travel in a Req with text_len 0; seven make an ExtReq with text_len 7 and a
  // 63-byte message. Callers must stay within kMaxPayload, since the cast below keeps only the low
  // 16 bits of the size. No data at all, as in a read, also gives a Req.
  const bool inline_payload = data.size() <= kInlinePayload;
  m.header = inline_payload ? request_header(seq, op, MessageType::Req, 0)
                            : request_header(seq, op, MessageType::ExtReq, static_cast<std::uint16_t>(data.size()));
  // Generic because Req and ExtReq are separate types that share these four field names.
  const auto address = [&](auto& r) {
    r.service_request = service;
    r.segment = segment;
    r.target_index = index;
    r.target_size = size;
  };
  if (inline_payload) {
    Req r;
    address(r);
    // Data shorter than the inline room leaves the remaining payload bytes at their defaults. An
    // empty span may have a null pointer, which memcpy must not be given.
    if (!data.empty()) std::memcpy(r.payload.data(), data.data(), data.size());
    m.body = r;
  } else {
    ExtReq r;
    address(r);
    m.body = r;
    m.payload.assign(data.begin(), data.end());
  }
  return m;
}

}  // namespace

Message read_request(std::uint8_t seq, SegmentSelector segment, std::uint16_t index, std::uint16_t size) {
  return memory_request(seq, Operation::Reading, ServiceRequest::ReadSysMemory, segment, index, size);
}

Message write_request(std::uint8_t seq, SegmentSelector segment, std::uint16_t index, std::uint16_t size,
                      std::span<const std::uint8_t> data) {
  return memory_request(seq, Operation::Writing, ServiceRequest::WriteSysMemory, segment, index, size, data);
}

// The message is purely the defaults of Message and its records, so changing a default there
// changes what is sent.
Message init_message() noexcept { return Message{}; }

Message second_handshake_message() noexcept {
  Message m = memory_request(1, Operation::Writing, ServiceRequest::Magic, SegmentSelector::Magic, 0, 0);
  // Must follow memory_request, whose header sets Transmit.
  m.header.pkt_type = PacketType::Unknown;  // code 8
  return m;
}

// Compares all header fields, so one unexpected value is enough to refuse the answer. Note that
// operation1 must be InitFinish while operation2 stays Init.
bool is_init_ack(const Message& m) noexcept {
  const Header& h = m.header;
  const bool header_ok =
      h.pkt_type == PacketType::InitRx && h.operation1 == Operation::InitFinish && h.seq1 == 0 && h.text_len == 0 &&
      h.unk1 == 0 && h.unk2 == 0 && h.operation2 == Operation::Init && h.unk3 == 0 && h.unk4 == 0 &&
      h.time == std::array<std::uint8_t, 3>{} && h.unk5 == 0 && h.seq2 == 0 && h.msg_type == MessageType::Init &&
      h.mbox_src == 0 && h.mbox_dst == 0 && h.pkt_num == 0 && h.total_pkt_num == 0;
  if (!header_ok) return false;
  const Req* r = std::get_if<Req>(&m.body);
  return r && r->service_request == ServiceRequest::PLCStatus && r->segment == SegmentSelector::Init &&
         r->target_index == 0 && r->target_size == 0 && r->payload == std::array<std::uint8_t, kInlinePayload>{} &&
         r->unk == 0;
}

}  // namespace kestrune::hmi
