// Stream Motion records: what a Python packet class holds, what the I/O
// thread sends and what a received datagram decodes to.  Plain values, no
// Python; the wire layout of each is in stmo/wire.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

namespace kestrune::stmo {

// Nine single-precision cartesian values.
struct PoseData {
  float x = 0, y = 0, z = 0, w = 0, p = 0, r = 0, e1 = 0, e2 = 0, e3 = 0;
};

// The reserved words every constructor of a motion command writes.
inline constexpr std::array<std::uint16_t, 3> kMotionReserved{0xFFFF, 0x3333, 0x3333};

// One motion command, the content of a MotionCommandPacket.
struct MotionCommand {
  std::uint32_t seq = 0;
  bool last_command = false;
  std::uint8_t read_io_type = 0;
  std::uint16_t read_io_index = 0;
  std::uint16_t read_io_mask = 0;
  bool joint_format = false;  // true: joint values in FANUC degrees; false: a pose
  std::uint8_t write_io_type = 0;
  std::uint16_t write_io_index = 0;
  std::uint16_t write_io_mask = 0;
  std::uint16_t write_io_value = 0;
  std::array<std::uint16_t, 3> reserved = kMotionReserved;
  std::array<double, 9> position{};
};

// The controller's per-cycle status.
struct RobotStatus {
  std::uint32_t seq = 0;
  std::uint8_t status = 0;
  std::uint8_t read_io_type = 0;
  std::uint16_t read_io_index = 0;
  std::uint16_t read_io_mask = 0;
  std::uint16_t read_io_value = 0;
  std::uint32_t time_stamp = 0;
  PoseData pose;
  std::array<float, 9> joints{};  // FANUC degrees
  std::array<float, 9> motor_current{};
};

struct CommandPositionResponse {
  std::uint32_t timestamp = 0;
  PoseData position;
  std::array<float, 9> joints{};  // FANUC degrees
};

// The limit rows are single-precision values sent as their bit patterns.
struct ThresholdTableResponse {
  std::uint32_t axis_number = 0;
  std::uint32_t limit_type = 0;
  std::uint32_t vmax = 0;
  std::uint32_t inter_check_time = 0;
  std::array<float, 20> no_payload{};
  std::array<float, 20> max_payload{};
};

struct VersionNumberResponse {
  std::uint32_t version = 0;
};

// What the I/O thread hands to the send path.
namespace send {
struct Motion {
  MotionCommand command;
};
struct Stop {};
struct Start {};
struct CommandPositionRequest {};
struct ThresholdTableRequest {
  std::uint32_t axis_number = 0;
  std::uint32_t limit_type = 0;
};
struct VersionNumberRequest {};
}  // namespace send

using StmoPacket = std::variant<send::Motion, send::Stop, send::Start, send::CommandPositionRequest,
                                send::ThresholdTableRequest, send::VersionNumberRequest>;

// An accepted datagram, decoded.
using StmoResponsePacket =
    std::variant<RobotStatus, CommandPositionResponse, ThresholdTableResponse, VersionNumberResponse>;

}  // namespace kestrune::stmo
