// Movement-limit tables of a Stream Motion controller: per axis, velocity,
// acceleration and jerk limits as functions of the TCP speed and of the
// payload; their evaluation, their JSON form and their text forms.  Plain
// values, no Python.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace kestrune::stmo {

// Entry i of a table is the limit at a TCP speed of (i + 1)/20 of vmax.
inline constexpr std::size_t kLimitTableEntries = 20;
// J1..J9.
inline constexpr std::size_t kLimitSlots = 9;

using LimitTable = std::array<float, kLimitTableEntries>;

// The constraint on one derivative of one axis.
struct AxisMotionConstraint {
  LimitTable no_payload{};
  LimitTable max_payload{};
};

// The limits of one axis.
struct JointMovementLimit {
  AxisMotionConstraint velocity;
  AxisMotionConstraint acceleration;
  AxisMotionConstraint jerk;
};

// The limits of a robot: the TCP speed the 100 % entries refer to, and one
// optional axis record per slot.
struct JointMovementLimits {
  std::uint32_t vmax = 0;
  std::array<std::optional<JointMovementLimit>, kLimitSlots> joints{};
};

// The table at speed ratio `ratio` (1.0 = vmax), in double precision: flat
// below 5 %, linear between entries, extrapolated along the last segment
// above 100 %.
double interpolate_speed_table(const LimitTable& table, double ratio);

// The limit at `tcp_speed` and `payload`: the speed lookup of both tables,
// then linear between them by payload / max_payload clamped to 0..1.
double calculate(const AxisMotionConstraint& c, double tcp_speed, double payload, double vmax, double max_payload);
// Velocity, acceleration and jerk limits, in that order.
std::array<double, 3> calculate(const JointMovementLimit& l, double tcp_speed, double payload, double vmax,
                                double max_payload);

// The compact JSON text of `v` appended to `out`: {"vmax":V,"joints":[9 slots]}
// with null for empty slots and for non-finite table entries.  The result is
// the writer's message on failure.
std::optional<std::string> write_limits_json(const JointMovementLimits& v, std::string& out);

// Reads a text written by write_limits_json (object or array forms, keys in
// any order, unknown keys skipped).  Failures read like serde's, with the
// position of a streaming reader.  `out` is changed only on success.
std::optional<json::Error> read_limits_json(std::string_view text, JointMovementLimits& out);

// String forms: "AxisMotionConstraint(no_payload: [..], max_payload: [..])",
// "JointMovementLimit(velocity: .., acceleration: .., jerk: ..)" and
// "JointMovementLimits(vmax: V, joints: [..])" with the filled slots in their
// structural form.
std::string constraint_text(const AxisMotionConstraint& c);
std::string joint_limit_text(const JointMovementLimit& l);
std::string joint_limits_text(const JointMovementLimits& v);

}  // namespace kestrune::stmo
