// RmiDriver: the Python class over the connection state and the send path of rmi/send.hpp.
#pragma once

#include "py/driver.hpp"
#include "rmi/config_py.hpp"
#include "rmi/send.hpp"

namespace kestrune::rmi {

struct RmiDriverClass : py::DriverClass<DriverCore> {
  static const py::ClassSpec& spec();
};

}  // namespace kestrune::rmi
