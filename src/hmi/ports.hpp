// The data ports: the port table that reads and writes share, the address
// computation, and the checked read and write of a port that build its
// request Message once the sender has drawn the sequence byte (hmi/send.hpp
// hands them over).  Python-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hmi/errors.hpp"
#include "hmi/io_kinds.hpp"
#include "hmi/records.hpp"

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

// A read that passed its checks: the request's fields and the two
// converter parameters.  The caller picks the converter by the port's unit
// and whether count was 1.
struct PortReadPlan {
  // A register read of two or more words: the sender's register read asks
  // for `count` registers from `index` instead.
  bool registers = false;
  std::uint16_t index = 0;
  std::uint16_t count = 0;
  SegmentSelector segment = SegmentSelector::Init;
  std::uint16_t target_index = 0;
  std::uint16_t target_size = 0;
  std::uint16_t first = 0;
  std::uint16_t second = 0;

  // The ReadSysMemory request with sequence byte `seq`.
  Message message(std::uint8_t seq) const;
};

// The read of `count` elements (at least 1) of a bit or word port from
// `index`, checked in the order: index range, zero index, count range,
// address range, request fields.  Bit reads ask for whole bytes from the
// byte that holds the first point.  Command: an Other error.
HmiResult<PortReadPlan> plan_port_read(DataPortVariant v, std::uint64_t index, std::uint64_t count);

// A write that passed its checks (index, zero index, address, value count,
// payload length; a number that does not fit a 16-bit field is
// InvalidIntSize): what its WriteSysMemory request carries, and the values
// as the caller gave them, which must outlive it.
struct PortWritePlan {
  DataPortVariant variant = DataPortVariant::DigitalInput;
  std::uint64_t index = 0;  // as the caller gave it
  std::uint16_t target_index = 0;
  std::uint16_t target_size = 0;
  std::size_t len = 0;  // payload bytes
  PortUnit packing = PortUnit::Bit;     // which of the value views is packed
  std::span<const std::uint8_t> bits;   // one byte each, nonzero: set
  std::span<const std::int16_t> words;
  std::span<const std::string> items;   // the command's items and their joined text
  std::string text;

  // The value list's text form, for the trace events.
  std::string values_text() const;
  // The request with sequence byte `seq`: inline up to six bytes, extended
  // beyond; the packing events go out as the payload is packed.
  Message message(std::uint8_t seq) const;
};

HmiResult<PortWritePlan> plan_bit_write(DataPortVariant v, std::uint64_t index, std::span<const std::uint8_t> values);
HmiResult<PortWritePlan> plan_word_write(DataPortVariant v, std::uint64_t index, std::span<const std::int16_t> values);

// The items joined by one carriage return, as the command area takes them.
std::string join_command_text(std::span<const std::string> items);

// The joined text, unescaped, at `index` of the command area.
HmiResult<PortWritePlan> plan_command_write(std::uint64_t index, std::span<const std::string> items);

}  // namespace kestrune::hmi
