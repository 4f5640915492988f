// RmiDriverConfig: the Python class over an RmiDriver's connection settings.
#pragma once

#include "py/core.hpp"
#include "rmi/settings.hpp"

namespace kestrune::rmi {

struct DriverConfigClass : py::Class<DriverConfig, false> {
  static const py::ClassSpec& spec();
};

}  // namespace kestrune::rmi
