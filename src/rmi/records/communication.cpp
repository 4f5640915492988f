#include "rmi/records/communication.hpp"

namespace kestrune::rmi {

std::uint32_t communication_error_id(const CommunicationResponse& r) noexcept {
  switch (r.index()) {
    case 0: return std::get<0>(r).error_id;
    case 1: return std::get<1>(r).error_id;
    default: return 0;  // terminate and system-fault notices carry none
  }
}

}  // namespace kestrune::rmi
