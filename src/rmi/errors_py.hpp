// An RmiError as the Python exception every RMI call raises.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

#include "rmi/errors.hpp"

namespace kestrune::rmi {

// Raises the error's Python exception; returns nullptr.
std::nullptr_t raise_rmi_error(const RmiError& e);

// Raises a packet-structure error with `text`; returns nullptr.
std::nullptr_t raise_structure(const char* text);

}  // namespace kestrune::rmi
