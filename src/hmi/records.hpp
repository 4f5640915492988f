// The SNPX message records: the header, the four body kinds, the message
// that holds one of them with its extension payload, and the codes of their
// fields.  Plain values, no Python; their wire layouts are in hmi/wire.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace kestrune::hmi {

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
  std::span<const std::uint8_t> data() const noexcept {
    if (const auto* r = std::get_if<Req>(&body)) return r->payload;
    if (const auto* r = std::get_if<Resp>(&body)) return r->payload;
    return payload;
  }
};

}  // namespace kestrune::hmi
