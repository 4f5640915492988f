// The data ports: the port table that reads and writes share, the address
// computation, the read requests, and the port writers (one WriteSysMemory
// request per call, handed back with the unit decoder).  Python-free.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hmi/io_kinds.hpp"
#include "hmi/send.hpp"

namespace kestrune::hmi {

// The command area (GlobalByte, index 0 for every command text).
inline constexpr std::uint16_t kCommandIndex = 0;

// Log target of the packing events.
inline constexpr const char* kWireTarget = "kestrune::hmi::proto::wire";

enum class PortUnit : std::uint8_t { Bit, Word, Text };

struct PortRow {
  SegmentSelector segment;
  std::uint16_t base;
  std::uint8_t index_base;  // 0 or 1: the user index of the area's first element
  PortUnit unit;
};

// The row of `v` (a constant table).
const PortRow& port_row(DataPortVariant v) noexcept;
// "DigitalInput", ... "Command".
const char* data_port_variant_name(DataPortVariant v) noexcept;

// A port token as Python passes it.
struct DataPort {
  bool readable = false;
  bool writable = false;
  DataPortVariant variant = DataPortVariant::DigitalInput;
};

// base + index - index base.  InvalidIntSize when the index is above 65535
// or the address is (it must not wrap into another port's area); ZeroIndex
// for index 0 on a 1-based port.  The index test comes first.
HmiResult<std::uint16_t> port_address(DataPortVariant v, std::uint64_t index) noexcept;

// A read in flight: its state and the two converter parameters.  The
// caller picks the converter by the port's unit and whether count was 1.
struct PortRead {
  StatePtr state;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
};

// The read of `count` elements (at least 1) of a bit or word port from
// `index`, in the order: index range, zero index, count range, address
// range, request fields; only then the sequence byte.  Bit reads ask for
// whole bytes from the byte that holds the first point.  Register reads of
// two or more words go through request_register_read.  Command: an Other error.
HmiResult<PortRead> read_port(HmiCore& core, DataPortVariant v, std::uint64_t index, std::uint64_t count);

// The port writers.  Checks (index, zero index, address, value count,
// payload length) come before anything is logged or the sequence byte is
// taken; a refusal of a number that does not fit a 16-bit field is
// InvalidIntSize.  Bits are one byte each (nonzero: set).  A send failure
// is returned as it is, after the byte was spent.
HmiResult<HmiRequestHandle<Unit>> write_port_bits(HmiCore& core, DataPortVariant v, std::uint64_t index,
                                                  std::span<const std::uint8_t> values);
HmiResult<HmiRequestHandle<Unit>> write_port_words(HmiCore& core, DataPortVariant v, std::uint64_t index,
                                                   std::span<const std::int16_t> values);

// The items joined by one carriage return, as the command area takes them.
std::string join_command_text(std::span<const std::string> items);

// Writes the joined text, unescaped, at `index` of the command area:
// inline up to six bytes, extended beyond.
HmiResult<HmiRequestHandle<Unit>> write_command(HmiCore& core, std::uint64_t index,
                                                std::span<const std::string> items);

// The named writers of the ports.
#define KESTRUNE_PORT_WRITER(fn, kind, T, writer)                                                                \
  inline HmiResult<HmiRequestHandle<Unit>> fn(HmiCore& core, std::uint64_t index, std::span<const T> values) { \
    return writer(core, DataPortVariant::kind, index, values);                                                  \
  }
KESTRUNE_PORT_WRITER(write_digital_input, DigitalInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_digital_output, DigitalOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_robot_input, RobotInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_robot_output, RobotOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_uop_input, UopInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_uop_output, UopOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_sop_input, SopInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_sop_output, SopOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_weld_input, WeldInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_weld_output, WeldOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_wire_stick_input, WireStickInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_wire_stick_output, WireStickOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_group_input, GroupInput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_group_output, GroupOutput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_analog_input, AnalogInput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_analog_output, AnalogOutput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_register, Register, std::int16_t, write_port_words)
#undef KESTRUNE_PORT_WRITER

}  // namespace kestrune::hmi
