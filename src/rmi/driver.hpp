// RmiDriver: the Python class over the connection state and the send path of rmi/send.hpp.
#pragma once

#include <memory>

#include "py/core.hpp"
#include "rmi/config_py.hpp"
#include "rmi/send.hpp"

namespace kestrune::rmi {

struct RmiDriverValue {
  std::unique_ptr<DriverCore> core;
};

struct RmiDriverClass {
  using Value = RmiDriverValue;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

}  // namespace kestrune::rmi
