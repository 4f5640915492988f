// The software options as a Python enumeration.
#pragma once

#include "py/bind.hpp"
#include "rmi/gates.hpp"

namespace kestrune::rmi {

KESTRUNE_ENUM(SoftwareOptions, SoftwareOption, "", {}, {"R921", SoftwareOption::R921}, {"R792", SoftwareOption::R792},
              {"R640", SoftwareOption::R640}, {"R904", SoftwareOption::R904}, {"R806", SoftwareOption::R806})

}  // namespace kestrune::rmi

namespace kestrune::py {
KESTRUNE_CLASS_OF(rmi::SoftwareOption, rmi::SoftwareOptionsEnum)
}  // namespace kestrune::py
