/*
 * Turns error codes into log text and provides the category for getaddrinfo failures. The number
 * is added only for system and generic codes; a resolver code gives its message alone.
 */
#include "platform/error.hpp"

#include <netdb.h>

namespace kestrune::platform {

std::string os_error_text(int err) {
  std::string out = std::system_category().message(err);
  out += " (os error ";
  out += std::to_string(err);
  out += ')';
  return out;
}

std::string error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

namespace {

class ResolverCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "resolver"; }
  std::string message(int ev) const override { return gai_strerror(ev); }
};

}  // namespace

const std::error_category& resolver_category() noexcept {
  // One shared instance is needed because error_code compares categories by address.
  static const ResolverCategory cat;
  return cat;
}

}  // namespace kestrune::platform
