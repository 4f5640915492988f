// The connection settings of an RmiDriver, without the interpreter.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/address.hpp"
#include "runtime/duration.hpp"

namespace kestrune::rmi {

struct DriverConfig {
  platform::SocketAddr address;  // port unused
  std::uint8_t expected_major_version = 7;
  std::vector<std::uint16_t> software_options;
  std::uint8_t buffer_cnt = 8;
  runtime::Duration timeout_secs{2, 0};

  std::chrono::nanoseconds timeout() const noexcept { return timeout_secs.saturated(); }
  std::string address_text() const { return address.ip_text(); }
};

}  // namespace kestrune::rmi
