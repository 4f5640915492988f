// RMI value records and simple enumerations.
#pragma once

#include <cstdint>
#include <optional>

#include "joints_py.hpp"
#include "py/fields.hpp"

namespace kestrune::rmi {

// ON is 0, so a zero-initialized value means ON, and a cast to bool gives the reverse of what one
// might expect: false for ON, true for OFF.
enum class OnOff : std::uint8_t { ON = 0, OFF = 1 };
enum class LcbType : std::uint8_t { TB = 0, DB = 1, TA = 2 };
// Starts at 1, so 0 is no enumerator. A zero-filled PortType has no member name, which is why
// LocalConditionBlock sets DOUT explicitly.
enum class PortType : std::uint8_t { DOUT = 1, ROUT = 2 };
// The first two describe a rate and the last two a duration, so the number stored beside this
// value cannot be compared across kinds.
enum class SpeedType : std::uint8_t { MMSec = 0, InchMin = 1, TimeSec = 2, MilliSeconds = 3 };
enum class TermType : std::uint8_t { FINE = 0, CNT = 1, CR = 2 };
// Enumerators have explicit numbers; inserting one in the middle must not shift the others if the
// numbers are to stay stable.
enum class PalletizingMode : std::uint8_t { ZERODN = 0, ZEROUP = 1, PSPIDN = 2, PSPIUP = 3, MSPIDN = 4, MSPIUP = 5 };
enum class ApplicationType : std::uint8_t { Handling = 0, Arc = 1, Spot = 2, Dispense = 3 };

// Tool and frame numbers are unsigned, while the posture and turn members are signed and can hold
// values such as -1. All start at 0, so a default object looks the same as one filled with zeros.
struct Configuration {
  std::uint8_t u_tool_number = 0;
  std::uint8_t u_frame_number = 0;
  // On common platforms int8_t is a character type, so streaming it directly prints a character;
  // convert to int first when logging.
  std::int8_t front = 0;
  std::int8_t up = 0;
  std::int8_t left = 0;
  std::int8_t flip = 0;
  std::int8_t turn4 = 0;
  std::int8_t turn5 = 0;
  std::int8_t turn6 = 0;
};

struct Position {
  // Single precision: near 1234 neighbouring values lie about 0.00012 apart, so compare with a
  // tolerance after a round trip. All nine have one type, so a wrong order in an initializer goes
  // unnoticed by the compiler.
  float x = 0, y = 0, z = 0, w = 0, p = 0, r = 0, ext1 = 0, ext2 = 0, ext3 = 0;
};

// Has the first six members of Position without the ext values. Its JSON keys are lower case, x
// where Position uses X, so the two tables are not interchangeable.
struct FrameData {
  float x = 0, y = 0, z = 0, w = 0, p = 0, r = 0;
};

// No member is optional, so a block is complete as soon as it exists; leaving the condition out is
// expressed by the empty optional around it in the motion records. Its JSON keys mix styles,
// LCBType beside portNumber, and have to be kept exactly.
struct LocalConditionBlock {
  LcbType lcb_type = LcbType::TB;
  std::uint16_t lcb_value = 0;
  PortType port_type = PortType::DOUT;
  std::uint16_t port_number = 0;
  // Defaults to ON, which is also enumerator 0.
  OnOff port_value = OnOff::ON;
};

// Each register number is independent, and an empty one differs from register 0. The JSON keys are
// not the member names: offset becomes OffsetPRNumber and vision_offset becomes VisionPRNumber.
struct OffsetRegisterNumbers {
  std::optional<std::uint16_t> offset;
  std::optional<std::uint16_t> vision_offset;
  std::optional<std::uint16_t> tool_offset;
};

// JSON tables of the records (the Python classes of the first three show no attribute).
namespace wire {
using C = Configuration;
using ConfigurationFields =
    py::Fields<py::Field<"u_tool_number", &C::u_tool_number, "UToolNumber", py::Wire::Plain, py::Access::None>,
               py::Field<"u_frame_number", &C::u_frame_number, "UFrameNumber", py::Wire::Plain, py::Access::None>,
               py::Field<"front", &C::front, "Front", py::Wire::Plain, py::Access::None>,
               py::Field<"up", &C::up, "Up", py::Wire::Plain, py::Access::None>,
               py::Field<"left", &C::left, "Left", py::Wire::Plain, py::Access::None>,
               py::Field<"flip", &C::flip, "Flip", py::Wire::Plain, py::Access::None>,
               py::Field<"turn4", &C::turn4, "Turn4", py::Wire::Plain, py::Access::None>,
               py::Field<"turn5", &C::turn5, "Turn5", py::Wire::Plain, py::Access::None>,
               py::Field<"turn6", &C::turn6, "Turn6", py::Wire::Plain, py::Access::None>>;
using P = Position;
using PositionFields = py::Fields<py::Field<"x", &P::x, "X", py::Wire::Plain, py::Access::None>,
                                  py::Field<"y", &P::y, "Y", py::Wire::Plain, py::Access::None>,
                                  py::Field<"z", &P::z, "Z", py::Wire::Plain, py::Access::None>,
                                  py::Field<"w", &P::w, "W", py::Wire::Plain, py::Access::None>,
                                  py::Field<"p", &P::p, "P", py::Wire::Plain, py::Access::None>,
                                  py::Field<"r", &P::r, "R", py::Wire::Plain, py::Access::None>,
                                  py::Field<"ext1", &P::ext1, "Ext1", py::Wire::Plain, py::Access::None>,
                                  py::Field<"ext2", &P::ext2, "Ext2", py::Wire::Plain, py::Access::None>,
                                  py::Field<"ext3", &P::ext3, "Ext3", py::Wire::Plain, py::Access::None>>;
using F = FrameData;
using FrameFields = py::Fields<py::Field<"x", &F::x, "x", py::Wire::Plain, py::Access::None>,
                               py::Field<"y", &F::y, "y", py::Wire::Plain, py::Access::None>,
                               py::Field<"z", &F::z, "z", py::Wire::Plain, py::Access::None>,
                               py::Field<"w", &F::w, "w", py::Wire::Plain, py::Access::None>,
                               py::Field<"p", &F::p, "p", py::Wire::Plain, py::Access::None>,
                               py::Field<"r", &F::r, "r", py::Wire::Plain, py::Access::None>>;
using L = LocalConditionBlock;
using LcbFields = py::Fields<py::Field<"lcb_type", &L::lcb_type, "LCBType">,
                             py::Field<"lcb_value", &L::lcb_value, "LCBValue">,
                             py::Field<"port_type", &L::port_type, "PortType">,
                             py::Field<"port_number", &L::port_number, "portNumber">,
                             py::Field<"port_value", &L::port_value, "portValue">>;
using O = OffsetRegisterNumbers;
using OffsetFields = py::Fields<py::Field<"offset", &O::offset, "OffsetPRNumber">,
                                py::Field<"vision_offset", &O::vision_offset, "VisionPRNumber">,
                                py::Field<"tool_offset", &O::tool_offset, "ToolOffsetPRNumber">>;
using J = JointAnglesValue;
using JointAnglesFields = py::Fields<py::Field<"j1", &J::j1, "J1">, py::Field<"j2", &J::j2, "J2">,
                                     py::Field<"j3", &J::j3, "J3">, py::Field<"j4", &J::j4, "J4">,
                                     py::Field<"j5", &J::j5, "J5">, py::Field<"j6", &J::j6, "J6">,
                                     py::Field<"j7", &J::j7, "J7">, py::Field<"j8", &J::j8, "J8">,
                                     py::Field<"j9", &J::j9, "J9">>;
}  // namespace wire

// ---------------------------------------------------------------- Python classes


#define KESTRUNE_RMI_ENUM(Cls, E, Doc, ...)                                      \
  struct Cls##Traits {                                                           \
    using Value = E;                                                             \
    static constexpr const char* name = #Cls;                                    \
    static constexpr const char* doc = Doc;                                      \
    static constexpr auto members = std::to_array<py::EnumMember<E>>({__VA_ARGS__}); \
    static constexpr bool has_str = false;                                       \
    static constexpr bool equality = false;                                      \
  };                                                                             \
  using Cls##Enum = py::SimpleEnum<Cls##Traits>;

// Each use creates a traits struct and an alias, here OnOffTraits and OnOffEnum. The members come
// in through the variadic part because the commas inside the braces would otherwise split them
// into extra macro arguments. Nothing compares this list with the C++ enum, so a new enumerator
// must be added in both places.
KESTRUNE_RMI_ENUM(OnOff, OnOff, "", {"ON", OnOff::ON}, {"OFF", OnOff::OFF})
KESTRUNE_RMI_ENUM(LcbType, LcbType, "", {"TB", LcbType::TB}, {"DB", LcbType::DB}, {"TA", LcbType::TA})
KESTRUNE_RMI_ENUM(PortType, PortType, "", {"DOUT", PortType::DOUT}, {"ROUT", PortType::ROUT})
KESTRUNE_RMI_ENUM(SpeedType, SpeedType,
                  "Represents different types of speed measurements.\n\n"
                  "This enum provides various units of speed that can be used\n"
                  "to specify movement or duration in different contexts.\n\n"
                  "# Variants\n\n"
                  "* `MMSec` - Represents speed in millimeters per second (mm/sec).\n"
                  "* `InchMin` - Represents speed in inches per second.\n"
                  "* `Time` - Represents time in 0.1 second increments.\n"
                  "* `MilliSeconds` - Represents time in milliseconds (0.001 seconds).",
                  {"MMSec", SpeedType::MMSec}, {"InchMin", SpeedType::InchMin}, {"TimeSec", SpeedType::TimeSec},
                  {"MilliSeconds", SpeedType::MilliSeconds})
KESTRUNE_RMI_ENUM(TermType, TermType, "", {"FINE", TermType::FINE}, {"CNT", TermType::CNT}, {"CR", TermType::CR})
KESTRUNE_RMI_ENUM(PalletizingMode, PalletizingMode, "", {"ZERODN", PalletizingMode::ZERODN},
                  {"ZEROUP", PalletizingMode::ZEROUP}, {"PSPIDN", PalletizingMode::PSPIDN},
                  {"PSPIUP", PalletizingMode::PSPIUP}, {"MSPIDN", PalletizingMode::MSPIDN},
                  {"MSPIUP", PalletizingMode::MSPIUP})
KESTRUNE_RMI_ENUM(ApplicationType, ApplicationType, "", {"Handling", ApplicationType::Handling},
                  {"Arc", ApplicationType::Arc}, {"Spot", ApplicationType::Spot},
                  {"Dispense", ApplicationType::Dispense})
#undef KESTRUNE_RMI_ENUM

// A plain class binding whose spec() is defined with its table in a .cpp file.
#define KESTRUNE_CLASS(Cls, V)            \
  struct Cls {                            \
    using Value = V;                      \
    static constexpr bool frozen = false; \
    static const py::ClassSpec& spec();   \
  };

KESTRUNE_CLASS(ConfigurationClass, Configuration)
KESTRUNE_CLASS(PositionClass, Position)
KESTRUNE_CLASS(FrameDataClass, FrameData)
KESTRUNE_CLASS(LocalConditionBlockClass, LocalConditionBlock)
KESTRUNE_CLASS(OffsetRegisterNumbersClass, OffsetRegisterNumbers)

}  // namespace kestrune::rmi

namespace kestrune::py {
// Stays defined, like KESTRUNE_CLASS, because the packet headers that include this one use both
// macros for their own records. V must not contain a bare comma, since the preprocessor would take
// it as the start of the next argument.
#define KESTRUNE_CLASS_OF(V, Cls) \
  template <>                     \
  struct ClassOf<V> {             \
    using type = Cls;             \
  };
// Enumerations map to the generated Enum aliases and records to the Class structs. These lines
// come after both sets are declared, as the specializations name them.
KESTRUNE_CLASS_OF(rmi::OnOff, rmi::OnOffEnum)
KESTRUNE_CLASS_OF(rmi::LcbType, rmi::LcbTypeEnum)
KESTRUNE_CLASS_OF(rmi::PortType, rmi::PortTypeEnum)
KESTRUNE_CLASS_OF(rmi::SpeedType, rmi::SpeedTypeEnum)
KESTRUNE_CLASS_OF(rmi::TermType, rmi::TermTypeEnum)
KESTRUNE_CLASS_OF(rmi::PalletizingMode, rmi::PalletizingModeEnum)
KESTRUNE_CLASS_OF(rmi::ApplicationType, rmi::ApplicationTypeEnum)
KESTRUNE_CLASS_OF(rmi::Configuration, rmi::ConfigurationClass)
KESTRUNE_CLASS_OF(rmi::Position, rmi::PositionClass)
KESTRUNE_CLASS_OF(rmi::FrameData, rmi::FrameDataClass)
KESTRUNE_CLASS_OF(rmi::LocalConditionBlock, rmi::LocalConditionBlockClass)
KESTRUNE_CLASS_OF(rmi::OffsetRegisterNumbers, rmi::OffsetRegisterNumbersClass)
}  // namespace kestrune::py
