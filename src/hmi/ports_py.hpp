// The data ports in Python: `_DataPortVariants`, `DataPort`, the 18 port
// constants of `hmi`, and HmiDriver.read / write / write_unsafe.
#pragma once

#include <array>
#include <cstddef>

#include "hmi/ports.hpp"
#include "py/bind.hpp"

namespace kestrune::hmi {

struct DataPortVariantsTraits {
  using Value = DataPortVariant;
  static constexpr const char* name = "_DataPortVariants";
  static constexpr const char* doc = "";
  static constexpr auto members = kDataPortVariantMembers;
  static constexpr bool has_str = false;
  static constexpr bool equality = false;
};

using DataPortVariantsEnum = py::SimpleEnum<DataPortVariantsTraits>;

KESTRUNE_FROZEN_CLASS(DataPortClass, DataPort)

// A port constant's type in the stubs, by the unit of its values.
inline constexpr py::Type kBitPortType = py::text_type("DataPort[bool]");
inline constexpr py::Type kWordPortType = py::text_type("DataPort[int]");
inline constexpr py::Type kTextPortType = py::text_type("DataPort[str]");

// A DataPort object holding (readable, writable, variant) added to `module`
// under the variant's name (appended to __all__); -1 with the error.
int add_data_port_constant(PyObject* module, DataPortVariant v, bool readable, bool writable);

// The `port` argument as a copy of its three fields, or false with
// TypeError naming `port`.
bool extract_data_port(PyObject* o, DataPort& out);

// The table entries of HmiDriver.read, write and write_unsafe (the driver's table holds them).
PyMethodDef hmi_read_def();
PyMethodDef hmi_write_def();
PyMethodDef hmi_write_unsafe_def();
// Their types, for the stubs.
std::span<const py::Member> hmi_port_typing();

}  // namespace kestrune::hmi
