// Module root: LogLevel.
#pragma once

#include "runtime/log.hpp"
#include "py/convert.hpp"

namespace kestrune {

struct LogLevelTraits {
  using Value = log::Level;
  static constexpr const char* name = "LogLevel";
  static constexpr const char* doc =
      "The library's logging level, surfaced to Python as an enum so that callers parse no strings.\n"
      "Each member maps one to one onto a level of the library's log filter.";
  static constexpr std::array<py::EnumMember<log::Level>, 6> members{{
      {"Off", log::Level::Off},
      {"Error", log::Level::Error},
      {"Warn", log::Level::Warn},
      {"Info", log::Level::Info},
      {"Debug", log::Level::Debug},
      {"Trace", log::Level::Trace},
  }};
  static constexpr bool has_str = false;
  static constexpr bool equality = true;
};
using LogLevelEnum = py::SimpleEnum<LogLevelTraits>;

}  // namespace kestrune

namespace kestrune::py {
template <>
struct ClassOf<log::Level> {
  using type = LogLevelEnum;
};
}  // namespace kestrune::py
