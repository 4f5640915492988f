// Module root: LogLevel.
#pragma once

#include "runtime/log.hpp"
#include "py/bind.hpp"

namespace kestrune {

KESTRUNE_ENUM(LogLevel, log::Level,
              "The library's logging level, surfaced to Python as an enum so that callers parse no strings.\n"
              "Each member maps one to one onto a level of the library's log filter.",
              {.equality = true}, {"Off", log::Level::Off}, {"Error", log::Level::Error},
              {"Warn", log::Level::Warn}, {"Info", log::Level::Info}, {"Debug", log::Level::Debug},
              {"Trace", log::Level::Trace})

// The top level's classes and functions as the stubs type them.
py::ModuleTyping module_typing();

}  // namespace kestrune

namespace kestrune::py {
KESTRUNE_CLASS_OF(log::Level, LogLevelEnum)
}  // namespace kestrune::py
