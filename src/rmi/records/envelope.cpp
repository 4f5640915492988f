/*
 * Maps a packet to its wire name or error code in two steps: the envelope's index picks the
 * family, then the family's own index picks the name, or its error function finds the code.
 */
#include "rmi/records/envelope.hpp"

namespace kestrune::rmi {

const char* response_packet_name(const ResponsePacket& p) noexcept {
  switch (p.index()) {
    case 0: return kCommunicationResponseNames[std::get<0>(p).index()];
    case 1: return kCommandResponseNames[std::get<1>(p).index()];
    // Requests and replies share this one array, which works because both instruction families
    // list their members in the same order.
    case 2: return kInstructionNames[std::get<2>(p).index()];
    default: return nullptr;
  }
}

const char* send_packet_name(const SendPacket& p) noexcept {
  switch (p.index()) {
    case 0: return kCommunicationNames[std::get<0>(p).index()];
    case 1: return kCommandNames[std::get<1>(p).index()];
    case 2: return kInstructionNames[std::get<2>(p).index()];
    default: return nullptr;
  }
}

std::uint32_t response_error_id(const ResponsePacket& p) noexcept {
  switch (p.index()) {
    case 0: return communication_error_id(std::get<0>(p));
    case 1: return command_error_id(std::get<1>(p));
    case 2: return instruction_error_id(std::get<2>(p));
    default: return 0;
  }
}

}  // namespace kestrune::rmi
