// The response decoders: a stored response Message turned into typed values
// (nothing, signed 16-bit words, booleans).  A request builder pairs one
// with the request's completion state in an HmiRequestHandle; the Python
// converters of hmi/handle.hpp run them.  Python-free.
#pragma once

#include <cstdint>
#include <vector>

#include "hmi/errors.hpp"
#include "hmi/wire.hpp"

namespace kestrune::hmi {

// Log target of the decoders' "Malformed response" event.
inline constexpr const char* kHandleTarget = "kestrune::hmi::hmi_handle";

// (response, first parameter, second parameter) -> value or MalformedResponse.
template <class T>
using Decoder = HmiResult<T> (*)(const Message&, std::uint16_t, std::uint16_t);

// Discards the response; never fails.
HmiResult<Unit> drop_unit_response(const Message& m, std::uint16_t, std::uint16_t);
// `count` (second) little-endian signed words from the start of the payload.
HmiResult<std::vector<std::int16_t>> decode_words(const Message& m, std::uint16_t, std::uint16_t count);
// The first word of the payload.
HmiResult<std::int16_t> decode_word(const Message& m, std::uint16_t, std::uint16_t);
// `count` (second) payload bits from bit `first`, least significant bit of each byte first.
HmiResult<std::vector<bool>> decode_bits(const Message& m, std::uint16_t first, std::uint16_t count);
// Bit `first` mod 8 of the first payload byte.
HmiResult<bool> decode_bit(const Message& m, std::uint16_t first, std::uint16_t);

}  // namespace kestrune::hmi
