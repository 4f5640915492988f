// The SNPX messages of the controller's HMI port: a 42-byte header, a
// 14-byte body and, for the two extended bodies, a payload of the header's
// `text_len` bytes after byte 56.  Little-endian throughout.  The codec,
// the frame buffer the runner cuts the byte stream with, the text forms of
// the logs and the builders of the fixed requests.  Python-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/wire.hpp"
#include "runtime/wire_coded.hpp"

namespace kestrune::hmi {

inline constexpr std::size_t kHeaderLen = 42;
inline constexpr std::size_t kBodyLen = 14;
inline constexpr std::size_t kMessageLen = kHeaderLen + kBodyLen;
// The largest extension payload `text_len` can announce.
inline constexpr std::size_t kMaxPayload = 0xFFFF;
inline constexpr std::size_t kMaxFrameLen = kMessageLen + kMaxPayload;
// Bytes of the inline payload of a Req or Resp body.
inline constexpr std::size_t kInlinePayload = 6;

enum class PacketType : std::uint16_t { InitTx = 0, InitRx = 1, Transmit = 2, Receive = 3, Unknown = 8 };

enum class Operation : std::uint32_t {
  Init = 0,
  InitFinish = 1,
  Writing = 256,
  Reading = 512,
  Invalid = 0xFFFFFFFF,
};

enum class MessageType : std::uint8_t {
  Init = 0x00,
  ExtReq = 0x80,
  ExtResp = 0x94,
  Req = 0xC0,
  Error = 0xD1,
  Resp = 0xD4,
  Invalid = 0xFF,
};

enum class ServiceRequest : std::uint8_t {
  PLCStatus = 0,
  ReturnProgName = 3,
  ReadSysMemory = 4,
  ReadTaskMemory = 5,
  ReadProgMemory = 6,
  WriteSysMemory = 7,
  WriteTaskMemory = 8,
  WriteProgMemory = 9,
  ProgLogon = 32,
  ChangePriv = 33,
  SetCpuId = 34,
  SetPlcRun = 35,
  SetPlcTime = 36,
  ReturnDateTime = 37,
  GetFault = 56,
  ClearFault = 57,
  ReturnControllerType = 67,
  Magic = 79,
  Unknown = 0xFF,
};

enum class SegmentSelector : std::uint8_t {
  Init = 0,
  Magic = 1,
  ProgramBlockData = 4,
  Registers = 8,
  AnalogInput = 10,
  AnalogOutput = 12,
  InputByte = 16,
  OutputByte = 18,
  TimerByte = 20,
  FlagByte = 22,
  SAByte = 24,
  SBByte = 26,
  SCByte = 28,
  SByte = 30,
  GlobalByte = 56,
  InputBit = 70,
  OutputBit = 72,
  TimerBit = 74,
  FlagBit = 76,
  SABit = 78,
  SBBit = 80,
  SCBit = 82,
  SBit = 84,
  GlobalBit = 86,
  Unknown = 0xFF,
};

// Every received bit pattern is kept.
struct PlcStatusFlags {
  std::uint16_t bits = 0;

  static constexpr std::uint16_t OVERSWEEP = 0x0001;
  static constexpr std::uint16_t CONSTANT_SWEEP_MODE = 0x0002;
  static constexpr std::uint16_t PLC_FAULT_ENTRY_SINCE_LAST_READ = 0x0004;
  static constexpr std::uint16_t IO_FAULT_ENTRY_SINCE_LAST_READ = 0x0008;
  static constexpr std::uint16_t PLC_FAULT_ENTRY_PRESENT = 0x0010;
  static constexpr std::uint16_t IO_FAULT_ENTRY_PRESENT = 0x0020;
  static constexpr std::uint16_t PROGRAMMER_ATTACHMENT_FOUND = 0x0040;
  static constexpr std::uint16_t OUTPUTS_DISABLED = 0x0080;
  static constexpr std::uint16_t RUN_MODE = 0x0100;
  static constexpr std::uint16_t OEM_PROTECTION_IN_EFFECT = 0x0200;
  static constexpr std::uint16_t PLC_STATE_MASK = 0xF000;
};

struct PlcStatus {
  std::uint8_t ctrl_prog_num = 0;
  std::uint8_t priv_lvl = 0;
  std::uint16_t last_sweep = 0;
  PlcStatusFlags status_flags;
};

// The all-zero header is the INIT message's.
struct Header {
  PacketType pkt_type = PacketType::InitTx;
  std::uint16_t seq1 = 0;
  std::uint16_t text_len = 0;
  std::uint16_t unk1 = 0;
  Operation operation1 = Operation::Init;
  std::uint32_t unk2 = 0;
  Operation operation2 = Operation::Init;
  std::uint32_t unk3 = 0;
  std::uint16_t unk4 = 0;
  std::array<std::uint8_t, 3> time{};
  std::uint8_t unk5 = 0;
  std::uint8_t seq2 = 0;
  MessageType msg_type = MessageType::Init;
  std::uint32_t mbox_src = 0;
  std::uint32_t mbox_dst = 0;
  std::uint8_t pkt_num = 0;
  std::uint8_t total_pkt_num = 0;
};

// A request with inline data.
struct Req {
  ServiceRequest service_request = ServiceRequest::PLCStatus;
  SegmentSelector segment = SegmentSelector::Init;
  std::uint16_t target_index = 0;
  std::uint16_t target_size = 0;
  std::array<std::uint8_t, kInlinePayload> payload{};
  std::uint16_t unk = 0;
};

// A response with inline data.
struct Resp {
  std::uint16_t unk1 = 0;
  std::array<std::uint8_t, kInlinePayload> payload{};
  PlcStatus plc_status;
};

// A request whose data follows the body.
struct ExtReq {
  std::array<std::uint8_t, 6> unk{};
  std::uint8_t pkt_num = 1;
  std::uint8_t total_pkt_num = 1;
  ServiceRequest service_request = ServiceRequest::PLCStatus;
  SegmentSelector segment = SegmentSelector::Init;
  std::uint16_t target_index = 0;
  std::uint16_t target_size = 0;
};

// A response whose data follows the body.
struct ExtResp {
  std::array<std::uint8_t, 6> unk{};
  std::uint8_t pkt_num = 1;
  std::uint8_t total_pkt_num = 1;
  ServiceRequest service_request = ServiceRequest::PLCStatus;
  SegmentSelector segment = SegmentSelector::Init;
  std::uint16_t unk2 = 0;
  std::uint16_t plc_flags = 0;
};

// The kind is known in memory only; nothing on the wire names it but msg_type.
using MessageBody = std::variant<Req, Resp, ExtReq, ExtResp>;

struct Message {
  Header header;
  MessageBody body;
  // The extension payload of an ExtReq or ExtResp body; empty otherwise.
  std::vector<std::uint8_t> payload;

  // The byte that pairs a response with its request.
  std::uint8_t seq() const noexcept { return static_cast<std::uint8_t>(header.seq1 & 0xFF); }
  bool extended() const noexcept { return body.index() >= 2; }
  // What a response decoder reads: the six inline bytes of a Req or Resp,
  // the extension payload of the extended kinds.
  std::span<const std::uint8_t> data() const noexcept;
};

// ---------------------------------------------------------------- layouts

inline constexpr wire::Named<PacketType> kPacketTypes[] = {
    {"InitTx", PacketType::InitTx}, {"InitRx", PacketType::InitRx}, {"Transmit", PacketType::Transmit},
    {"Receive", PacketType::Receive}, {"Unknown", PacketType::Unknown},
};
[[maybe_unused]] constexpr wire::Coded<PacketType, kPacketTypes, PacketType::Unknown> wire_layout(const PacketType&) {
  return {};
}

inline constexpr wire::Named<Operation> kOperations[] = {
    {"Init", Operation::Init}, {"InitFinish", Operation::InitFinish}, {"Writing", Operation::Writing},
    {"Reading", Operation::Reading}, {"Invalid", Operation::Invalid},
};
[[maybe_unused]] constexpr wire::Coded<Operation, kOperations, Operation::Invalid> wire_layout(const Operation&) {
  return {};
}

inline constexpr wire::Named<MessageType> kMessageTypes[] = {
    {"Init", MessageType::Init}, {"ExtReq", MessageType::ExtReq}, {"ExtResp", MessageType::ExtResp},
    {"Req", MessageType::Req},   {"Error", MessageType::Error},   {"Resp", MessageType::Resp},
    {"Invalid", MessageType::Invalid},
};
[[maybe_unused]] constexpr wire::Coded<MessageType, kMessageTypes, MessageType::Invalid> wire_layout(
    const MessageType&) {
  return {};
}

inline constexpr wire::Named<ServiceRequest> kServiceRequests[] = {
    {"PLCStatus", ServiceRequest::PLCStatus},
    {"ReturnProgName", ServiceRequest::ReturnProgName},
    {"ReadSysMemory", ServiceRequest::ReadSysMemory},
    {"ReadTaskMemory", ServiceRequest::ReadTaskMemory},
    {"ReadProgMemory", ServiceRequest::ReadProgMemory},
    {"WriteSysMemory", ServiceRequest::WriteSysMemory},
    {"WriteTaskMemory", ServiceRequest::WriteTaskMemory},
    {"WriteProgMemory", ServiceRequest::WriteProgMemory},
    {"ProgLogon", ServiceRequest::ProgLogon},
    {"ChangePriv", ServiceRequest::ChangePriv},
    {"SetCpuId", ServiceRequest::SetCpuId},
    {"SetPlcRun", ServiceRequest::SetPlcRun},
    {"SetPlcTime", ServiceRequest::SetPlcTime},
    {"ReturnDateTime", ServiceRequest::ReturnDateTime},
    {"GetFault", ServiceRequest::GetFault},
    {"ClearFault", ServiceRequest::ClearFault},
    {"ReturnControllerType", ServiceRequest::ReturnControllerType},
    {"Magic", ServiceRequest::Magic},
    {"Unknown", ServiceRequest::Unknown},
};
[[maybe_unused]] constexpr wire::Coded<ServiceRequest, kServiceRequests, ServiceRequest::Unknown> wire_layout(
    const ServiceRequest&) {
  return {};
}

inline constexpr wire::Named<SegmentSelector> kSegments[] = {
    {"Init", SegmentSelector::Init},
    {"Magic", SegmentSelector::Magic},
    {"ProgramBlockData", SegmentSelector::ProgramBlockData},
    {"Registers", SegmentSelector::Registers},
    {"AnalogInput", SegmentSelector::AnalogInput},
    {"AnalogOutput", SegmentSelector::AnalogOutput},
    {"InputByte", SegmentSelector::InputByte},
    {"OutputByte", SegmentSelector::OutputByte},
    {"TimerByte", SegmentSelector::TimerByte},
    {"FlagByte", SegmentSelector::FlagByte},
    {"SAByte", SegmentSelector::SAByte},
    {"SBByte", SegmentSelector::SBByte},
    {"SCByte", SegmentSelector::SCByte},
    {"SByte", SegmentSelector::SByte},
    {"GlobalByte", SegmentSelector::GlobalByte},
    {"InputBit", SegmentSelector::InputBit},
    {"OutputBit", SegmentSelector::OutputBit},
    {"TimerBit", SegmentSelector::TimerBit},
    {"FlagBit", SegmentSelector::FlagBit},
    {"SABit", SegmentSelector::SABit},
    {"SBBit", SegmentSelector::SBBit},
    {"SCBit", SegmentSelector::SCBit},
    {"SBit", SegmentSelector::SBit},
    {"GlobalBit", SegmentSelector::GlobalBit},
    {"Unknown", SegmentSelector::Unknown},
};
[[maybe_unused]] constexpr wire::Coded<SegmentSelector, kSegments, SegmentSelector::Unknown> wire_layout(
    const SegmentSelector&) {
  return {};
}

inline constexpr wire::Named<std::uint16_t> kPlcStatusFlagNames[] = {
    {"OVERSWEEP", PlcStatusFlags::OVERSWEEP},
    {"CONSTANT_SWEEP_MODE", PlcStatusFlags::CONSTANT_SWEEP_MODE},
    {"PLC_FAULT_ENTRY_SINCE_LAST_READ", PlcStatusFlags::PLC_FAULT_ENTRY_SINCE_LAST_READ},
    {"IO_FAULT_ENTRY_SINCE_LAST_READ", PlcStatusFlags::IO_FAULT_ENTRY_SINCE_LAST_READ},
    {"PLC_FAULT_ENTRY_PRESENT", PlcStatusFlags::PLC_FAULT_ENTRY_PRESENT},
    {"IO_FAULT_ENTRY_PRESENT", PlcStatusFlags::IO_FAULT_ENTRY_PRESENT},
    {"PROGRAMMER_ATTACHMENT_FOUND", PlcStatusFlags::PROGRAMMER_ATTACHMENT_FOUND},
    {"OUTPUTS_DISABLED", PlcStatusFlags::OUTPUTS_DISABLED},
    {"RUN_MODE", PlcStatusFlags::RUN_MODE},
    {"OEM_PROTECTION_IN_EFFECT", PlcStatusFlags::OEM_PROTECTION_IN_EFFECT},
    {"PLC_STATE_MASK", PlcStatusFlags::PLC_STATE_MASK},
};
[[maybe_unused]] constexpr wire::FlagSet<"PlcStatusFlags", &PlcStatusFlags::bits, kPlcStatusFlagNames> wire_layout(
    const PlcStatusFlags&) {
  return {};
}

using PlcStatusLayout =
    wire::Layout<"PlcStatus", wire::F<"ctrl_prog_num", &PlcStatus::ctrl_prog_num>,
                 wire::F<"priv_lvl", &PlcStatus::priv_lvl>, wire::F<"last_sweep", &PlcStatus::last_sweep>,
                 wire::F<"status_flags", &PlcStatus::status_flags>>;
[[maybe_unused]] constexpr PlcStatusLayout wire_layout(const PlcStatus&) { return {}; }

using HeaderLayout =
    wire::Layout<"Header", wire::F<"pkt_type", &Header::pkt_type>, wire::F<"seq1", &Header::seq1>,
                 wire::F<"text_len", &Header::text_len>, wire::F<"unk1", &Header::unk1>,
                 wire::F<"operation1", &Header::operation1>, wire::F<"unk2", &Header::unk2>,
                 wire::F<"operation2", &Header::operation2>, wire::F<"unk3", &Header::unk3>,
                 wire::F<"unk4", &Header::unk4>, wire::F<"time", &Header::time>, wire::F<"unk5", &Header::unk5>,
                 wire::F<"seq2", &Header::seq2>, wire::F<"msg_type", &Header::msg_type>,
                 wire::F<"mbox_src", &Header::mbox_src>, wire::F<"mbox_dst", &Header::mbox_dst>,
                 wire::F<"pkt_num", &Header::pkt_num>, wire::F<"total_pkt_num", &Header::total_pkt_num>>;
[[maybe_unused]] constexpr HeaderLayout wire_layout(const Header&) { return {}; }

using ReqLayout =
    wire::Layout<"Req", wire::F<"service_request", &Req::service_request>, wire::F<"segment", &Req::segment>,
                 wire::F<"target_index", &Req::target_index>, wire::F<"target_size", &Req::target_size>,
                 wire::F<"payload", &Req::payload>, wire::F<"unk", &Req::unk>>;
[[maybe_unused]] constexpr ReqLayout wire_layout(const Req&) { return {}; }

using RespLayout = wire::Layout<"Resp", wire::F<"unk1", &Resp::unk1>, wire::F<"payload", &Resp::payload>,
                                wire::F<"plc_status", &Resp::plc_status>>;
[[maybe_unused]] constexpr RespLayout wire_layout(const Resp&) { return {}; }

using ExtReqLayout =
    wire::Layout<"ExtReq", wire::F<"unk", &ExtReq::unk>, wire::F<"pkt_num", &ExtReq::pkt_num>,
                 wire::F<"total_pkt_num", &ExtReq::total_pkt_num>,
                 wire::F<"service_request", &ExtReq::service_request>, wire::F<"segment", &ExtReq::segment>,
                 wire::F<"target_index", &ExtReq::target_index>, wire::F<"target_size", &ExtReq::target_size>>;
[[maybe_unused]] constexpr ExtReqLayout wire_layout(const ExtReq&) { return {}; }

using ExtRespLayout =
    wire::Layout<"ExtResp", wire::F<"unk", &ExtResp::unk>, wire::F<"pkt_num", &ExtResp::pkt_num>,
                 wire::F<"total_pkt_num", &ExtResp::total_pkt_num>,
                 wire::F<"service_request", &ExtResp::service_request>, wire::F<"segment", &ExtResp::segment>,
                 wire::F<"unk2", &ExtResp::unk2>, wire::F<"plc_flags", &ExtResp::plc_flags>>;
[[maybe_unused]] constexpr ExtRespLayout wire_layout(const ExtResp&) { return {}; }

static_assert(wire::size_v<Header> == kHeaderLen);
static_assert(wire::size_v<Req> == kBodyLen && wire::size_v<Resp> == kBodyLen);
static_assert(wire::size_v<ExtReq> == kBodyLen && wire::size_v<ExtResp> == kBodyLen);

// ---------------------------------------------------------------- codec

// Bytes of the encoded message: 56, plus the payload for the extended kinds.
std::size_t encoded_len(const Message& m) noexcept;

// The 56 bytes of header and body; the extension payload follows them as it is.
void encode_head(const Message& m, std::span<std::uint8_t, kMessageLen> out) noexcept;

// The whole message, in a buffer of exactly encoded_len(m) bytes.  Every
// field is written as it stands; nothing is checked.
std::vector<std::uint8_t> encode_message(const Message& m);

Header decode_header(std::span<const std::uint8_t, kHeaderLen> in) noexcept;

// Why a frame does not decode.
struct CodecError {
  std::string text;
};

// One frame of exactly 56 + text_len bytes (shorter input is a CodecError).
// The body kind follows msg_type; Error and unknown types do not decode.
std::variant<Message, CodecError> decode_message(std::span<const std::uint8_t> frame);

// ---------------------------------------------------------------- framing

// The bytes received from the controller, cut into whole frames in place.
// The runner and the fuzz target go through the same object.
class FrameBuffer {
 public:
  explicit FrameBuffer(std::size_t capacity = 2048);

  // Free room of at least `want` bytes at the end, for the next receive;
  // the bytes not yet cut move to the front first.
  std::span<std::uint8_t> room(std::size_t want);
  // `n` bytes of the last room() were filled.
  void commit(std::size_t n) noexcept { end_ += n; }

  // The next whole frame (56 + its text_len bytes), or an empty span while
  // one is incomplete.  Valid until the next call of any member.
  std::span<const std::uint8_t> next() noexcept;

  std::size_t buffered() const noexcept { return end_ - start_; }

 private:
  std::vector<std::uint8_t> buf_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// The controller refused the request with this sequence byte (msg_type Error).
struct Rejected {
  std::uint8_t seq = 0;
};

// What one cut frame is to the runner: a message, a refused request, or a
// frame that ends the connection.
using Inbound = std::variant<Message, Rejected, CodecError>;
Inbound read_frame(std::span<const std::uint8_t> frame);

// ---------------------------------------------------------------- text forms

std::string debug_text(const Header& h);
std::string debug_text(const MessageBody& body, std::span<const std::uint8_t> payload = {});
// "Message { header: Header { ... }, body: Req { ... } }".
std::string debug_text(const Message& m);

// ---------------------------------------------------------------- builders

// The header every read or write request carries, with its sequence byte.
Header request_header(std::uint8_t seq, Operation op, MessageType type, std::uint16_t text_len) noexcept;

// ReadSysMemory of `size` elements from `index` of a segment.
Message read_request(std::uint8_t seq, SegmentSelector segment, std::uint16_t index, std::uint16_t size);

// WriteSysMemory of `data` (at most kMaxPayload bytes) with the given
// element count: inline up to six bytes, extended beyond.
Message write_request(std::uint8_t seq, SegmentSelector segment, std::uint16_t index, std::uint16_t size,
                      std::span<const std::uint8_t> data);

// The two fixed messages of the connection handshake.
Message init_message() noexcept;
Message second_handshake_message() noexcept;
// The one answer to INIT that opens the connection.
bool is_init_ack(const Message& m) noexcept;

}  // namespace kestrune::hmi
