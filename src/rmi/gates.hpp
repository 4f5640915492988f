// Feature gates: which packet fields need which controller version or
// software option.  No Python here; rmi/gates_py.hpp holds the software
// options' Python enumeration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::rmi {

enum class SoftwareOption : std::uint16_t { R921 = 921, R792 = 792, R640 = 640, R904 = 904, R806 = 806 };

const char* fmt_software_option(SoftwareOption o) noexcept;

// The first gate that the packet's top-level keys (or its name) break, as
// the error text; nullopt when every gate passes.
std::optional<std::string> check_feature_gates(const char* const* keys, std::size_t n, std::string_view packet_name,
                                               std::uint8_t major, const std::vector<std::uint16_t>& options);

}  // namespace kestrune::rmi
