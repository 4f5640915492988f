// The controller's I/O signal kinds: one list behind the ASG signal
// enumerations and the data ports, which name and number them alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "table/fields.hpp"

namespace kestrune::hmi {

// X(E, name) in code order: the boolean kinds are codes 0 to 11 of both
// BoolIoSignal and DataPortVariant, the integer kinds 0 to 3 of IntIoSignal
// and 12 to 15 of DataPortVariant.
#define KESTRUNE_HMI_BOOL_IO(X, E) \
  X(E, DigitalInput)               \
  X(E, DigitalOutput)              \
  X(E, RobotInput)                 \
  X(E, RobotOutput)                \
  X(E, UopInput)                   \
  X(E, UopOutput)                  \
  X(E, SopInput)                   \
  X(E, SopOutput)                  \
  X(E, WeldInput)                  \
  X(E, WeldOutput)                 \
  X(E, WireStickInput)             \
  X(E, WireStickOutput)
#define KESTRUNE_HMI_INT_IO(X, E) \
  X(E, GroupInput)                \
  X(E, GroupOutput)               \
  X(E, AnalogInput)               \
  X(E, AnalogOutput)
#define KESTRUNE_HMI_PORTS(X, E) KESTRUNE_HMI_BOOL_IO(X, E) KESTRUNE_HMI_INT_IO(X, E) X(E, Register) X(E, Command)

#define KESTRUNE_HMI_ENUMERATOR(E, name) name,
enum class BoolIoSignal : std::uint8_t { KESTRUNE_HMI_BOOL_IO(KESTRUNE_HMI_ENUMERATOR, ) };
enum class IntIoSignal : std::uint8_t { KESTRUNE_HMI_INT_IO(KESTRUNE_HMI_ENUMERATOR, ) };
// The 18 port kinds; the value is the row of the port table.
enum class DataPortVariant : std::uint8_t { KESTRUNE_HMI_PORTS(KESTRUNE_HMI_ENUMERATOR, ) };
#undef KESTRUNE_HMI_ENUMERATOR
inline constexpr std::size_t kDataPortCount = 18;
static_assert(static_cast<std::size_t>(DataPortVariant::Command) + 1 == kDataPortCount);
static_assert(static_cast<int>(DataPortVariant::GroupInput) == 12);

// The members in class-attribute order: the names the text forms write and
// the Python classes show.
#define KESTRUNE_HMI_MEMBER(E, name) {#name, E::name},
inline constexpr std::array<table::EnumName<BoolIoSignal>, 12> kBoolIoSignalMembers{
    {KESTRUNE_HMI_BOOL_IO(KESTRUNE_HMI_MEMBER, BoolIoSignal)}};
inline constexpr std::array<table::EnumName<IntIoSignal>, 4> kIntIoSignalMembers{
    {KESTRUNE_HMI_INT_IO(KESTRUNE_HMI_MEMBER, IntIoSignal)}};
inline constexpr std::array<table::EnumName<DataPortVariant>, kDataPortCount> kDataPortVariantMembers{
    {KESTRUNE_HMI_PORTS(KESTRUNE_HMI_MEMBER, DataPortVariant)}};
#undef KESTRUNE_HMI_MEMBER

}  // namespace kestrune::hmi
