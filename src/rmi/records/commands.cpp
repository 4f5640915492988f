/*
 * Visits the held command reply and returns its error_id, or 0 for the read-error reply, which has
 * no such member.
 */
#include "rmi/records/commands.hpp"

namespace kestrune::rmi {

std::uint32_t command_error_id(const CommandResponse& r) noexcept {
  return std::visit(
      [](const auto& x) -> std::uint32_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, FrcReadErrorResponse>) {
          return 0;
        } else {
          return x.error_id;
        }
      },
      r);
}

}  // namespace kestrune::rmi
