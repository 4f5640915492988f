// RmiDriver: the Python class, its connection state and the send path.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "py/core.hpp"
#include "rmi/config.hpp"
#include "rmi/runner.hpp"

namespace kestrune::rmi {

struct RmiConnection {
  RmiLink link;
  std::uint8_t major_version = 0;
  std::uint8_t minor_version = 0;
};

struct DriverCore {
  DriverConfig config;
  std::atomic<std::uint32_t> sequence_counter{0};
  std::optional<RmiConnection> connection;
};

struct RmiDriverValue {
  std::unique_ptr<DriverCore> core;
};

struct RmiDriverClass {
  using Value = RmiDriverValue;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

}  // namespace kestrune::rmi
