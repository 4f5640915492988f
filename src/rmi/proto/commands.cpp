/*
 * Converts command requests and responses to JSON, and responses back from it, by pairing each
 * variant with its name table, and extracts a response's error code.
 */
#include "rmi/proto/commands.hpp"

#include "rmi/codec.hpp"

namespace kestrune::rmi {

std::uint32_t command_error_id(const CommandResponse& r) noexcept {
  return std::visit(
      [](const auto& x) -> std::uint32_t {
        // This record has no error_id member, so the choice must be made at compile time; a plain
        // if would not build.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, FrcReadErrorResponse>) {
          return 0;
        } else {
          return x.error_id;
        }
      },
      r);
}

// ---------------------------------------------------------------- JSON forms

void write_json(JsonOut& w, const Command& v) { write_family<true>(w, "Command", kCommandNames.data(), v); }
void write_json(JsonOut& w, const CommandResponse& v) {
  write_family<false>(w, "Command", kCommandResponseNames.data(), v);
}
bool read_json(json::Value v, CommandResponse& out) {
  return read_family(v, "Command", kCommandResponseNames.data(), out);
}

}  // namespace kestrune::rmi
