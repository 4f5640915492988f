// RMI value records, their simple enumerations and their field tables.
#pragma once

#include <cstdint>
#include <optional>

#include "joints.hpp"
#include "rmi/records/fields.hpp"

namespace kestrune::rmi {

// Holds the plain data records exchanged as RMI values and, at the end, one field table per
// record. Each table entry ties a member pointer to two strings: the C++ member name and a second
// spelling. The spellings follow no single rule, so they are written out by hand. A table is kept
// apart from its struct, so a member added to a struct has no entry until one is written. The
// table for JointAnglesValue sits here too, although its struct is not defined beside the others.
enum class OnOff : std::uint8_t { ON = 0, OFF = 1 };
enum class LcbType : std::uint8_t { TB = 0, DB = 1, TA = 2 };
// Numbering starts at 1, so a zeroed value matches no enumerator. A record holding this type needs
// an explicit default, as LocalConditionBlock gives.
enum class PortType : std::uint8_t { DOUT = 1, ROUT = 2 };
enum class SpeedType : std::uint8_t { MMSec = 0, InchMin = 1, TimeSec = 2, MilliSeconds = 3 };
enum class TermType : std::uint8_t { FINE = 0, CNT = 1, CR = 2 };
enum class PalletizingMode : std::uint8_t { ZERODN = 0, ZEROUP = 1, PSPIDN = 2, PSPIUP = 3, MSPIDN = 4, MSPIUP = 5 };
enum class ApplicationType : std::uint8_t { Handling = 0, Arc = 1, Spot = 2, Dispense = 3 };

// The two frame and tool numbers are unsigned and reach 255; the remaining members are signed and
// can hold negative values down to -128.
struct Configuration {
  std::uint8_t u_tool_number = 0;
  std::uint8_t u_frame_number = 0;
  std::int8_t front = 0;
  std::int8_t up = 0;
  std::int8_t left = 0;
  std::int8_t flip = 0;
  std::int8_t turn4 = 0;
  std::int8_t turn5 = 0;
  std::int8_t turn6 = 0;
};

// Shares its first six members with FrameData, but its table spells them in upper case ("X") where
// FrameData uses lower case ("x"), so the two tables cannot stand in for each other.
struct Position {
  float x = 0, y = 0, z = 0, w = 0, p = 0, r = 0, ext1 = 0, ext2 = 0, ext3 = 0;
};

struct FrameData {
  float x = 0, y = 0, z = 0, w = 0, p = 0, r = 0;
};

// A default block is TB, value 0, DOUT, port 0, ON. The second spellings mix styles, "LCBType"
// beside "portNumber", and must keep their exact case.
struct LocalConditionBlock {
  LcbType lcb_type = LcbType::TB;
  std::uint16_t lcb_value = 0;
  PortType port_type = PortType::DOUT;
  std::uint16_t port_number = 0;
  OnOff port_value = OnOff::ON;
};

// An empty optional means no register was given, which stays distinct from an explicit register
// number 0.
struct OffsetRegisterNumbers {
  std::optional<std::uint16_t> offset;
  std::optional<std::uint16_t> vision_offset;
  std::optional<std::uint16_t> tool_offset;
};

// Field tables (the Python classes of the first three show no attribute).
KESTRUNE_RMI_FIELDS(Configuration, Field<"u_tool_number", &V::u_tool_number, "UToolNumber", Wire::Plain, Access::None>,
                    Field<"u_frame_number", &V::u_frame_number, "UFrameNumber", Wire::Plain, Access::None>,
                    Field<"front", &V::front, "Front", Wire::Plain, Access::None>,
                    Field<"up", &V::up, "Up", Wire::Plain, Access::None>,
                    Field<"left", &V::left, "Left", Wire::Plain, Access::None>,
                    Field<"flip", &V::flip, "Flip", Wire::Plain, Access::None>,
                    Field<"turn4", &V::turn4, "Turn4", Wire::Plain, Access::None>,
                    Field<"turn5", &V::turn5, "Turn5", Wire::Plain, Access::None>,
                    Field<"turn6", &V::turn6, "Turn6", Wire::Plain, Access::None>)
KESTRUNE_RMI_FIELDS(Position, Field<"x", &V::x, "X", Wire::Plain, Access::None>,
                    Field<"y", &V::y, "Y", Wire::Plain, Access::None>,
                    Field<"z", &V::z, "Z", Wire::Plain, Access::None>,
                    Field<"w", &V::w, "W", Wire::Plain, Access::None>,
                    Field<"p", &V::p, "P", Wire::Plain, Access::None>,
                    Field<"r", &V::r, "R", Wire::Plain, Access::None>,
                    Field<"ext1", &V::ext1, "Ext1", Wire::Plain, Access::None>,
                    Field<"ext2", &V::ext2, "Ext2", Wire::Plain, Access::None>,
                    Field<"ext3", &V::ext3, "Ext3", Wire::Plain, Access::None>)
KESTRUNE_RMI_FIELDS(FrameData, Field<"x", &V::x, "x", Wire::Plain, Access::None>,
                    Field<"y", &V::y, "y", Wire::Plain, Access::None>,
                    Field<"z", &V::z, "z", Wire::Plain, Access::None>,
                    Field<"w", &V::w, "w", Wire::Plain, Access::None>,
                    Field<"p", &V::p, "p", Wire::Plain, Access::None>,
                    Field<"r", &V::r, "r", Wire::Plain, Access::None>)
KESTRUNE_RMI_FIELDS(LocalConditionBlock, Field<"lcb_type", &V::lcb_type, "LCBType">,
                    Field<"lcb_value", &V::lcb_value, "LCBValue">, Field<"port_type", &V::port_type, "PortType">,
                    Field<"port_number", &V::port_number, "portNumber">,
                    Field<"port_value", &V::port_value, "portValue">)
KESTRUNE_RMI_FIELDS(OffsetRegisterNumbers, Field<"offset", &V::offset, "OffsetPRNumber">,
                    Field<"vision_offset", &V::vision_offset, "VisionPRNumber">,
                    Field<"tool_offset", &V::tool_offset, "ToolOffsetPRNumber">)
KESTRUNE_RMI_FIELDS(JointAnglesValue, Field<"j1", &V::j1, "J1">, Field<"j2", &V::j2, "J2">, Field<"j3", &V::j3, "J3">,
                    Field<"j4", &V::j4, "J4">, Field<"j5", &V::j5, "J5">, Field<"j6", &V::j6, "J6">,
                    Field<"j7", &V::j7, "J7">, Field<"j8", &V::j8, "J8">, Field<"j9", &V::j9, "J9">)

}  // namespace kestrune::rmi
