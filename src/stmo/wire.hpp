// The Stream Motion datagrams: big-endian, one packet per datagram, an
// 8-byte header (type, version) and no length field.  Python-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "stmo/errors.hpp"
#include "stmo/records.hpp"

namespace kestrune::stmo {

// Writes the packet at the start of `out` with `version` in its header and
// returns its length (8, 16, 64 or 104); 0 with `err` set to an Encoding
// error when `out` is too small.
std::size_t encode_stmo_packet(const StmoPacket& packet, std::uint32_t version, std::span<std::uint8_t> out,
                               StreamMotionError& err);

// The accepted datagram, or nothing (too short, a field past the end, or a
// type the controller does not send).
std::optional<StmoResponsePacket> decode_stmo_packet(std::span<const std::uint8_t> datagram);

// "VersionNumberResponse(VersionNumberResponsePacket { version: 3 })".
std::string debug_text(const StmoResponsePacket& packet);
std::string debug_text(const CommandPositionResponse& packet);

}  // namespace kestrune::stmo
