// The SNPX messages of the controller's HMI port: a 42-byte header, a
// 14-byte body and, for the two extended bodies, a payload of the header's
// `text_len` bytes after byte 56.  Little-endian throughout.  The layouts of
// the records of hmi/records.hpp, the codec, the frame buffer the runner
// cuts the byte stream with, the text forms of the logs and the builders of
// the fixed requests.  Python-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hmi/records.hpp"
#include "runtime/wire.hpp"
#include "runtime/wire_coded.hpp"

namespace kestrune::hmi {

inline constexpr std::size_t kHeaderLen = 42;
inline constexpr std::size_t kBodyLen = 14;
inline constexpr std::size_t kMessageLen = kHeaderLen + kBodyLen;
// The largest extension payload `text_len` can announce.
inline constexpr std::size_t kMaxPayload = 0xFFFF;
inline constexpr std::size_t kMaxFrameLen = kMessageLen + kMaxPayload;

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
