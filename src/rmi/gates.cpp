/*
 * Checks a packet against tables of rules, each tying a field or packet name to what it needs: a
 * lowest major version, a software option, or other fields. check_feature_gates walks the tables
 * in order and skips rules whose name the packet does not carry. The first requirement that fails
 * ends the walk with its message, so table order decides which error is reported.
 */
#include "rmi/gates.hpp"

#include <algorithm>
#include <span>

namespace kestrune::rmi {

const char* fmt_software_option(SoftwareOption o) noexcept {
  switch (o) {
    case SoftwareOption::R640: return "R640";
    case SoftwareOption::R792: return "R792";
    case SoftwareOption::R806: return "R806";
    case SoftwareOption::R904: return "R904";
    case SoftwareOption::R921: return "R921";
  }
  // Reached for a number with no enumerator, since check_feature_gates casts the rule's plain
  // number; a new option needs a case above to be named in the message.
  return "?";
}

namespace {

enum class Req : std::uint8_t { Major, Option, Requires, Excludes };
struct Requirement {
  Req kind;
  std::uint16_t value;
  const char* field;
};
struct Rule {
  const char* name;
  std::span<const Requirement> reqs;
};

// The version comes before the option: major 4 fails on the version whatever the options are, and
// major 5 without 921 fails on the missing option.
constexpr Requirement kAlimReqs[] = {{Req::Major, 5, nullptr}, {Req::Option, 921, nullptr}};
constexpr Requirement kToolOffsetReqs[] = {{Req::Major, 4, nullptr}};
// All five names share this list, so giving one demands the other four. A packet with only LCBType
// passes the first entry, its own name, and fails on LCBValue.
constexpr Requirement kLcbReqs[] = {{Req::Requires, 0, "LCBType"},
                                    {Req::Requires, 0, "LCBValue"},
                                    {Req::Requires, 0, "PortType"},
                                    {Req::Requires, 0, "portNumber"},
                                    {Req::Requires, 0, "portValue"}};
constexpr Requirement kMrotReqs[] = {{Req::Option, 640, nullptr}, {Req::Requires, 0, "WristJoint"}};
constexpr Requirement kCallReqs[] = {{Req::Major, 4, nullptr}};

const Rule kAllRules[] = {
    {"ALIM", kAlimReqs},        {"ALIMREG", kAlimReqs},    {"ToolOffsetPRNumber", kToolOffsetReqs},
    {"LCBType", kLcbReqs},      {"LCBValue", kLcbReqs},    {"PortType", kLcbReqs},
    {"portNumber", kLcbReqs},   {"portValue", kLcbReqs},   {"MROT", kMrotReqs},
};
// Spelled as the controller documentation spells it; matches no wire name.
const Rule kPacketRules[] = {{"FRC_CALL", kCallReqs}};

// The packet's own name counts as present beside its keys, so one rule form serves fields and
// whole packets. With n at 0 only the packet name can match.
bool listed(const char* const* keys, std::size_t n, std::string_view packet, std::string_view name) {
  if (packet == name) return true;
  for (std::size_t i = 0; i < n; ++i)
    if (name == keys[i]) return true;
  return false;
}

}  // namespace

std::optional<std::string> check_feature_gates(const char* const* keys, std::size_t n, std::string_view packet_name,
                                               std::uint8_t major, const std::vector<std::uint16_t>& options) {
  for (std::span<const Rule> set : {std::span<const Rule>(kAllRules), std::span<const Rule>(kPacketRules)}) {
    for (const Rule& r : set) {
      if (!listed(keys, n, packet_name, r.name)) continue;
      for (const Requirement& q : r.reqs) {
        const std::string gate = r.name;
        switch (q.kind) {
          case Req::Major:
            if (major < q.value) return gate + ": Requires major version " + std::to_string(q.value) + " or higher";
            break;
          case Req::Option:
            if (std::find(options.begin(), options.end(), q.value) == options.end())
              return gate + ": Missing software option '" +
                     fmt_software_option(static_cast<SoftwareOption>(q.value)) + "'";
            break;
          case Req::Requires:
            if (!listed(keys, n, packet_name, q.field))
              return gate + ": Field '" + q.field + "' is missing, required by 'unknown'";
            break;
          case Req::Excludes:
            if (listed(keys, n, packet_name, q.field))
              return gate + ": Field '" + q.field + "' is unsupported when used with 'unknown'";
            break;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::rmi
