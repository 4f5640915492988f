// The Stream Motion datagrams: big-endian, one packet per datagram, an
// 8-byte header (type, version) and no length field.  Python-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/wire.hpp"
#include "stmo/errors.hpp"
#include "stmo/records.hpp"

namespace kestrune::stmo {

// Log target of the encoder and the decoder.
inline constexpr std::string_view kProtoTarget = "kestrune::stmo::proto";

// Bytes of the header in front of every packet.
inline constexpr std::size_t kHeaderLen = 8;

// The received records from the byte after the header, in wire order.  The
// threshold rows are single-precision bit patterns, so they load as floats
// without any numeric conversion.
using PoseDataLayout =
    wire::Layout<"PoseData", wire::F<"x", &PoseData::x>, wire::F<"y", &PoseData::y>, wire::F<"z", &PoseData::z>,
                 wire::F<"w", &PoseData::w>, wire::F<"p", &PoseData::p>, wire::F<"r", &PoseData::r>,
                 wire::F<"e1", &PoseData::e1>, wire::F<"e2", &PoseData::e2>, wire::F<"e3", &PoseData::e3>>;
[[maybe_unused]] constexpr PoseDataLayout wire_layout(const PoseData&) { return {}; }

using RobotStatusLayout =
    wire::Layout<"RobotStatusPacket", wire::F<"seq", &RobotStatus::seq>, wire::F<"status", &RobotStatus::status>,
                 wire::F<"read_io_type", &RobotStatus::read_io_type>,
                 wire::F<"read_io_index", &RobotStatus::read_io_index>,
                 wire::F<"read_io_mask", &RobotStatus::read_io_mask>,
                 wire::F<"read_io_value", &RobotStatus::read_io_value>,
                 wire::F<"time_stamp", &RobotStatus::time_stamp>, wire::F<"pose", &RobotStatus::pose>,
                 wire::F<"joints", &RobotStatus::joints>, wire::F<"motor_current", &RobotStatus::motor_current>>;
[[maybe_unused]] constexpr RobotStatusLayout wire_layout(const RobotStatus&) { return {}; }

using CommandPositionResponseLayout =
    wire::Layout<"CommandPositionResponsePacket", wire::F<"timestamp", &CommandPositionResponse::timestamp>,
                 wire::F<"position", &CommandPositionResponse::position>,
                 wire::F<"joints", &CommandPositionResponse::joints>>;
[[maybe_unused]] constexpr CommandPositionResponseLayout wire_layout(const CommandPositionResponse&) { return {}; }

using ThresholdTableResponseLayout =
    wire::Layout<"ThresholdTableResponsePacket", wire::F<"axis_number", &ThresholdTableResponse::axis_number>,
                 wire::F<"limit_type", &ThresholdTableResponse::limit_type>,
                 wire::F<"vmax", &ThresholdTableResponse::vmax>,
                 wire::F<"inter_check_time", &ThresholdTableResponse::inter_check_time>,
                 wire::F<"no_payload", &ThresholdTableResponse::no_payload>,
                 wire::F<"max_payload", &ThresholdTableResponse::max_payload>>;
[[maybe_unused]] constexpr ThresholdTableResponseLayout wire_layout(const ThresholdTableResponse&) { return {}; }

// The version travels in the header; the record has no body of its own.
using VersionNumberResponseLayout =
    wire::Layout<"VersionNumberResponsePacket", wire::F<"version", &VersionNumberResponse::version>>;
[[maybe_unused]] constexpr VersionNumberResponseLayout wire_layout(const VersionNumberResponse&) { return {}; }

namespace send {
// The body of the one sent request that has fields.
using ThresholdTableRequestLayout =
    wire::Layout<"ThresholdTableRequest", wire::F<"axis_number", &ThresholdTableRequest::axis_number>,
                 wire::F<"limit_type", &ThresholdTableRequest::limit_type>>;
[[maybe_unused]] constexpr ThresholdTableRequestLayout wire_layout(const ThresholdTableRequest&) { return {}; }
}  // namespace send

// Whether a motion command goes on the wire in single precision at protocol
// `version`: every pose, and joints before version 2.
bool motion_in_single_precision(const MotionCommand& command, std::uint32_t version) noexcept;

// Writes the packet at the start of `out` with `version` in its header and
// returns its length (8, 16, 64 or 104); 0 with `err` set to an Encoding
// error when `out` is too small.  Start and version-number requests always
// carry version 3; a joint command goes as the double-precision type 5 when
// `version` is 2 or more, every other motion command as type 1.
std::size_t encode_stmo_packet(const StmoPacket& packet, std::uint32_t version, std::span<std::uint8_t> out,
                               StmoError& err);

// The accepted datagram, or nothing (too short, a field past the end, or a
// type the controller does not send).  Warns under kProtoTarget about a
// datagram shorter than the header and about surplus bytes after a record.
std::optional<StmoResponsePacket> decode_stmo_packet(std::span<const std::uint8_t> datagram);

// "VersionNumberResponse(VersionNumberResponsePacket { version: 3 })".
std::string debug_text(const StmoResponsePacket& packet);
// "CommandPositionResponsePacket { timestamp: 1, position: PoseData { x: 0.0, ... }, joints: [...] }".
std::string debug_text(const CommandPositionResponse& packet);

}  // namespace kestrune::stmo
