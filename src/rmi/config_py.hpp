// RmiDriverConfig: the Python class over an RmiDriver's connection settings.
#pragma once

#include "py/core.hpp"
#include "rmi/settings.hpp"

namespace kestrune::rmi {

KESTRUNE_CLASS(DriverConfigClass, DriverConfig)

}  // namespace kestrune::rmi
