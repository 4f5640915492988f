// AsgValue: the typed value of an ASG variable, one frozen variant class per
// kind (in AsgTag order) derived from the non-instantiable AsgValue.
#pragma once

#include <array>

#include "hmi/asg.hpp"
#include "hmi/values_py.hpp"
#include "py/variant.hpp"

namespace kestrune::hmi {

struct AsgValueTraits {
  using Value = AsgValueData;
  static constexpr const char* name = "AsgValue";
  static constexpr auto variants = std::to_array<const char*>(
      {"Integer", "Short", "Byte", "Real", "Bool", "String", "Position", "Alarm", "Program"});
};

using AsgValueEnum = py::ComplexEnum<AsgValueTraits>;

}  // namespace kestrune::hmi
