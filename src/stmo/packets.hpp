// The Stream Motion packet values without Python: I/O type codes, the
// decoded status byte, the joint views of received packets, the two motion
// command builders and the text forms of the packet classes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "joints.hpp"
#include "stmo/errors.hpp"
#include "stmo/records.hpp"

namespace kestrune::stmo {

// The controller's I/O type codes, in the order the Python class lists them.
// X(member, code); the one list behind the enum, the names and the binding.
#define KESTRUNE_STMO_IO_TYPES(X) \
  X(None, 0)                      \
  X(DI, 1)                        \
  X(DO, 2)                        \
  X(RI, 8)                        \
  X(RO, 9)                        \
  X(SI, 11)                       \
  X(SO, 12)                       \
  X(WI, 16)                       \
  X(WO, 17)                       \
  X(UI, 20)                       \
  X(UO, 21)                       \
  X(WSI, 26)                      \
  X(WSO, 27)                      \
  X(F, 35)                        \
  X(M, 36)

#define KESTRUNE_STMO_IO_ENUMERATOR(name, code) name = code,
enum class IoType : std::uint8_t { KESTRUNE_STMO_IO_TYPES(KESTRUNE_STMO_IO_ENUMERATOR) };
#undef KESTRUNE_STMO_IO_ENUMERATOR

// "DI" for 1; nullptr for a code that is no member.
const char* io_type_name(std::uint8_t code) noexcept;

// The status byte of a RobotStatus, bit by bit.
struct StatusBits {
  bool ready_for_commands = false;  // bit 0
  bool command_received = false;    // bit 1
  bool sysrdy = false;              // bit 2
  bool in_motion = false;           // bit 3
  std::uint8_t packet_rate = 0;     // bits 4..7
};

StatusBits decode_status(std::uint8_t status) noexcept;

// The nine stored FANUC-degree joints of a status or command-position
// response in `format`, in single precision: J3 + J2 for the absolute
// formats, then (v / 180) * pi for the rotary axes of `axes` (at most nine).
std::array<float, 9> joints_from_fanuc_deg(joints::JointFormat format, joints::Template axes,
                                           const std::array<float, 9>& fanuc_deg) noexcept;

// A cartesian command: the pose widened to double, every other field at its default.
MotionCommand motion_from_pose(const PoseData& pose) noexcept;

// A joint command: `values` (converted in place from `format` to FANUC
// degrees) cut or padded to nine.  The template must have 4 to 9 axes and
// `values` at least as many entries.
std::variant<MotionCommand, StmoError> motion_from_joints(joints::JointFormat format, joints::Template axes,
                                                                  std::vector<double>& values);

// A position of a motion command that is no finite number on the wire:
// `field` names it ("J1".."J9" for joints, "x".."e3" for a pose);
// `narrowed` when it is finite itself but single precision, which the
// controller's protocol version puts it in, turns it into an infinity.
struct NonFinitePosition {
  const char* field;
  bool narrowed;
};

// The first such position of `command` at protocol `version`, if any.
std::optional<NonFinitePosition> nonfinite_position(const MotionCommand& command, std::uint32_t version) noexcept;

// The str() forms of the classes.
std::string status_bits_text(const StatusBits& bits);
std::string pose_text(const PoseData& pose);
std::string robot_status_text(const RobotStatus& status);
std::string motion_command_text(const MotionCommand& command);

}  // namespace kestrune::stmo
