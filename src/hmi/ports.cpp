/*
 * Turns a port, a user index and a count or list of values into the fields of a controller
 * request. A constant table gives each port its memory segment, base address and index base, and
 * port_address applies them with range checks. The plan functions do the refusing: they return
 * either an error or a finished plan. message cannot fail a check any more; it packs the planned
 * values and adds the sequence byte, so planning has to come first.
 */
#include "hmi/ports.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "base/number.hpp"
#include "base/struct_text.hpp"
#include "base/utf8.hpp"
#include "hmi/wire.hpp"
#include "runtime/log.hpp"

namespace kestrune::hmi {

namespace {

constexpr std::uint64_t kMaxField = 0xFFFF;

// In DataPortVariant order: the bit ports in input and output pairs, then the
// group and analog words, Register and Command.
constexpr std::array<PortRow, kDataPortCount> kPortTable{{
    {SegmentSelector::OutputBit, 0, 0, PortUnit::Bit},
    {SegmentSelector::InputBit, 0, 1, PortUnit::Bit},
    {SegmentSelector::OutputBit, 5000, 0, PortUnit::Bit},
    {SegmentSelector::InputBit, 5000, 1, PortUnit::Bit},
    {SegmentSelector::OutputBit, 6000, 0, PortUnit::Bit},
    {SegmentSelector::InputBit, 6000, 1, PortUnit::Bit},
    {SegmentSelector::OutputBit, 7000, 1, PortUnit::Bit},
    {SegmentSelector::InputBit, 7000, 1, PortUnit::Bit},
    {SegmentSelector::OutputBit, 8000, 0, PortUnit::Bit},
    {SegmentSelector::InputBit, 8000, 1, PortUnit::Bit},
    {SegmentSelector::OutputBit, 8400, 0, PortUnit::Bit},
    {SegmentSelector::InputBit, 8400, 1, PortUnit::Bit},
    {SegmentSelector::AnalogOutput, 0, 0, PortUnit::Word},
    {SegmentSelector::AnalogInput, 0, 1, PortUnit::Word},
    {SegmentSelector::AnalogOutput, 1000, 0, PortUnit::Word},
    {SegmentSelector::AnalogInput, 1000, 1, PortUnit::Word},
    {SegmentSelector::Registers, 0, 1, PortUnit::Word},
    {SegmentSelector::GlobalByte, 0, 0, PortUnit::Text},
}};

// Every bit area starts on a byte boundary, so offsets within a byte can be
// taken from the port-relative position alone.
static_assert([] {
  // 5000 is 625 * 8, for example, so the position in the area and the full address leave the same
  // remainder by 8. plan_port_read uses the first and plan_bit_write the second; a base of 5001
  // would make them disagree.
  for (const PortRow& r : kPortTable)
    if (r.unit == PortUnit::Bit && r.base % 8 != 0) return false;
  return true;
}());

HmiError too_big() { return HmiError::of(HmiErrorKind::InvalidIntSize); }


}  // namespace

const PortRow& port_row(DataPortVariant v) noexcept { return kPortTable[static_cast<std::size_t>(v)]; }

const char* data_port_variant_name(DataPortVariant v) noexcept { return table::name_in(kDataPortVariantMembers, v); }

// RobotOutput has base 5000 and index base 1, so index 1 gives 5000 and index 10 gives 5009. The
// sum is taken in 64 bits: index 65535 gives 70534 and is refused, where a 16-bit sum would have
// wrapped to 4998.
HmiResult<std::uint16_t> port_address(DataPortVariant v, std::uint64_t index) noexcept {
  const PortRow& row = port_row(v);
  if (index > kMaxField) return too_big();
  if (row.index_base == 1 && index == 0) return HmiError::of(HmiErrorKind::ZeroIndex);
  // Cannot go below zero, since index 0 on a 1-based port has already returned.
  const std::uint64_t addr = row.base + index - row.index_base;
  if (addr > kMaxField) return too_big();
  return static_cast<std::uint16_t>(addr);
}

// Not for a plan with registers set: its segment is still Init and its target fields are 0, so the
// sender has to test registers first.
Message PortReadPlan::message(std::uint8_t seq) const {
  return read_request(seq, segment, target_index, target_size);
}

HmiResult<PortReadPlan> plan_port_read(DataPortVariant v, std::uint64_t index, std::uint64_t count) {
  const PortRow& row = port_row(v);
  if (row.unit == PortUnit::Text) return HmiError::other("Port is not readable");
  if (count == 0) return HmiError::other("Count must be positive");
  if (index > kMaxField) return too_big();
  if (count > kMaxField) return too_big();
  if (v == DataPortVariant::Register && count >= 2) {
    PortReadPlan r;
    r.registers = true;
    r.index = static_cast<std::uint16_t>(index);
    r.count = static_cast<std::uint16_t>(count);
    r.first = static_cast<std::uint16_t>(index - 1);
    r.second = static_cast<std::uint16_t>(count);
    return r;
  }
  auto addr = port_address(v, index);
  if (!addr) return std::move(addr).error();
  const std::uint64_t start = index - row.index_base;
  std::uint16_t target_index = addr.value();
  std::uint64_t target_size = count;
  std::uint16_t first = static_cast<std::uint16_t>(start);
  if (row.unit == PortUnit::Bit) {
    // For several bits the span is widened to whole bytes. Start 10 and count 5 give low 8 and
    // size 22 / 8 * 8 - 8 = 8, with first 2 and second 5: two bits to skip, then five to take.
    const std::uint64_t low = start / 8 * 8;
    target_index = static_cast<std::uint16_t>(row.base + low);
    target_size = count == 1 ? 1 : (start + count + 7) / 8 * 8 - low;
    first = static_cast<std::uint16_t>(start % 8);
    // Widening can overflow a count that passed the earlier test: 65535 bits from start 0 round up
    // to 65536.
    if (target_size > kMaxField) return too_big();
  }
  PortReadPlan r;
  r.segment = row.segment;
  r.target_index = target_index;
  r.target_size = static_cast<std::uint16_t>(target_size);
  r.first = first;
  r.second = static_cast<std::uint16_t>(count);
  return r;
}

std::string PortWritePlan::values_text() const {
  std::string out;
  switch (packing) {
    case PortUnit::Bit:
      append_list(out, bits, [](std::string& o, std::uint8_t b) { o += b ? "true" : "false"; });
      break;
    case PortUnit::Word:
      append_list(out, words, [](std::string& o, std::int16_t w) { number::write_i64(o, w); });
      break;
    case PortUnit::Text:
      // In the log layer's debug quoting: outside text never reaches the terminal raw.
      append_list(out, items, [](std::string& o, const std::string& s) { append_debug_quoted(o, s); });
      break;
  }
  return out;
}

Message PortWritePlan::message(std::uint8_t seq) const {
  const bool inline_body = len <= kInlinePayload;
  // The test keeps values_text, which formats every value into a string, from running when trace
  // events are off.
  if (log::enabled(log::Level::Trace)) {
    KLOG(log::Level::Trace, kWireTarget,
         inline_body ? "Packing write request into inline payload" : "Packing write request into extended payload",
         log::display("port", data_port_variant_name(variant)), log::unum("index", target_index),
         log::unum("count", target_size), log::display("data", values_text()));
  }
  // Zeroed because the bit case only sets bits; false values and the padding around the range are
  // left as they are.
  std::vector<std::uint8_t> bytes(len, 0);
  std::uint8_t* out = bytes.data();
  switch (packing) {
    case PortUnit::Bit: {
      // Bits keep their place within the addressed byte. Target 5003 with six values gives s = 3:
      // the first five go to bits 3 to 7 of byte 0 and the sixth to bit 0 of byte 1.
      const std::size_t s = target_index % 8;
      for (std::size_t k = 0; k < bits.size(); ++k)
        if (bits[k]) out[(s + k) / 8] |= static_cast<std::uint8_t>(1u << ((s + k) % 8));
      break;
    }
    case PortUnit::Word:
      for (std::size_t k = 0; k < words.size(); ++k) {
        // The cast keeps the bit pattern, so -2 becomes 0xFFFE and goes out low byte first, as FE
        // FF.
        const auto w = static_cast<std::uint16_t>(words[k]);
        out[2 * k] = static_cast<std::uint8_t>(w & 0xFF);
        out[2 * k + 1] = static_cast<std::uint8_t>(w >> 8);
      }
      break;
    case PortUnit::Text:
      // An empty vector may return a null data pointer, which memcpy must not be given even for a
      // length of 0.
      if (len) std::memcpy(out, text.data(), len);
      break;
  }
  if (!inline_body) KLOG(log::Level::Debug, kWireTarget, "Extended write payload", log::unum("len", len));
  return write_request(seq, port_row(variant).segment, target_index, target_size, bytes);
}

HmiResult<PortWritePlan> plan_bit_write(DataPortVariant v, std::uint64_t index, std::span<const std::uint8_t> values) {
  auto addr = port_address(v, index);
  if (!addr) return std::move(addr).error();
  if (values.size() > kMaxField) return too_big();
  const std::uint16_t target = addr.value();
  const std::size_t s = target % 8;
  PortWritePlan w;
  w.variant = v;
  w.index = index;
  w.target_index = target;
  w.target_size = static_cast<std::uint16_t>(values.size());
  // Counts the bits before the first value as well: s = 3 with six values needs (3 + 6 + 7) / 8 =
  // 2 bytes. message sizes its buffer by this and writes into it without a further check.
  w.len = (s + values.size() + 7) / 8;
  w.packing = PortUnit::Bit;
  w.bits = values;
  return w;
}

HmiResult<PortWritePlan> plan_word_write(DataPortVariant v, std::uint64_t index, std::span<const std::int16_t> values) {
  auto addr = port_address(v, index);
  if (!addr) return std::move(addr).error();
  if (values.size() > kMaxField || 2 * values.size() > kMaxPayload) return too_big();
  PortWritePlan w;
  w.variant = v;
  w.index = index;
  w.target_index = addr.value();
  w.target_size = static_cast<std::uint16_t>(values.size());
  w.len = 2 * values.size();
  w.packing = PortUnit::Word;
  w.words = values;
  return w;
}

std::string join_command_text(std::span<const std::string> items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) text += '\r';
    text += items[i];
  }
  return text;
}

HmiResult<PortWritePlan> plan_command_write(std::uint64_t index, std::span<const std::string> items) {
  auto addr = port_address(DataPortVariant::Command, index);
  if (!addr) return std::move(addr).error();
  // One byte for each separator: two items of 2 and 1 bytes make 4. Without items the subtraction
  // would wrap around, hence the separate 0.
  std::size_t len = items.empty() ? 0 : items.size() - 1;
  for (const std::string& s : items) {
    len += s.size();
    // Tested after each item, so an oversized command is refused before its joined text is built.
    if (len > kMaxPayload) return too_big();
  }
  PortWritePlan w;
  w.variant = DataPortVariant::Command;
  w.index = index;
  w.target_index = addr.value();
  w.target_size = static_cast<std::uint16_t>(len);
  w.len = len;
  w.packing = PortUnit::Text;
  w.items = items;
  w.text = join_command_text(items);
  return w;
}

}  // namespace kestrune::hmi
