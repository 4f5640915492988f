/*
 * Reads typed values out of a stored response. Each decoder that looks at the payload checks its
 * length first and returns MalformedResponse when it is short, so the indexing after the check
 * stays in bounds; a longer payload is accepted and its tail ignored. The Message is not changed,
 * so one response can be decoded again.
 */
#include "hmi/decode.hpp"

#include <cstddef>

#include "base/bytes.hpp"
#include "runtime/log.hpp"

namespace kestrune::hmi {

namespace {

// The payload is shorter than `need`: logged once, then MalformedResponse.
HmiError malformed(std::size_t need, std::size_t got) {
  KLOG(log::Level::Error, kHandleTarget, "Malformed response", log::unum("expected", need), log::unum("got", got));
  return HmiError::of(HmiErrorKind::MalformedResponse);
}

std::int16_t word_at(std::span<const std::uint8_t> p, std::size_t k) noexcept {
  return load_bytes<ByteOrder::Little, std::int16_t>(p.data() + 2 * k);
}

}  // namespace

HmiResult<Unit> drop_unit_response(const Message&, std::uint16_t, std::uint16_t) { return Unit{}; }

HmiResult<std::vector<std::int16_t>> decode_words(const Message& m, std::uint16_t, std::uint16_t count) {
  const auto p = m.data();
  const std::size_t need = 2 * static_cast<std::size_t>(count);
  if (p.size() < need) return malformed(need, p.size());
  std::vector<std::int16_t> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) out.push_back(word_at(p, k));
  return out;
}

HmiResult<std::int16_t> decode_word(const Message& m, std::uint16_t, std::uint16_t) {
  const auto p = m.data();
  if (p.size() < 2) return malformed(2, p.size());
  return word_at(p, 0);
}

HmiResult<std::vector<bool>> decode_bits(const Message& m, std::uint16_t first, std::uint16_t count) {
  const auto p = m.data();
  // Computed in size_t, since first + count may exceed 65535. With first 10 and count 4, end is 14
  // and need is 2 bytes; bits 10 to 13 are bits 2 to 5 of p[1].
  const std::size_t end = static_cast<std::size_t>(first) + count;
  const std::size_t need = (end + 7) / 8;
  if (p.size() < need) return malformed(need, p.size());
  std::vector<bool> out;
  out.reserve(count);
  for (std::size_t pos = first; pos < end; ++pos) out.push_back(((p[pos / 8] >> (pos % 8)) & 1) != 0);
  return out;
}

HmiResult<bool> decode_bit(const Message& m, std::uint16_t first, std::uint16_t) {
  const auto p = m.data();
  if (p.empty()) return malformed(1, 0);
  // Just the remainder of first counts here: 10 tests bit 2 of p[0], where decode_bits would look
  // in p[1].
  return ((p[0] >> (first % 8)) & 1) != 0;
}

}  // namespace kestrune::hmi
