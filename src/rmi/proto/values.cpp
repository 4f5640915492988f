/*
 * Builds the Python class descriptions of the five value records by pairing each binding class
 * with its JSON field table and its Python name. The tables stay in the header.
 */
#include "rmi/proto/values.hpp"

namespace kestrune::rmi {

const py::ClassSpec& ConfigurationClass::spec() {
  return py::record_spec<ConfigurationClass, wire::ConfigurationFields>("Configuration");
}
const py::ClassSpec& PositionClass::spec() { return py::record_spec<PositionClass, wire::PositionFields>("Position"); }
// Uses the table with lower-case keys, unlike the one for Position.
const py::ClassSpec& FrameDataClass::spec() { return py::record_spec<FrameDataClass, wire::FrameFields>("FrameData"); }
const py::ClassSpec& LocalConditionBlockClass::spec() {
  return py::record_spec<LocalConditionBlockClass, wire::LcbFields>("LocalConditionBlock");
}
const py::ClassSpec& OffsetRegisterNumbersClass::spec() {
  return py::record_spec<OffsetRegisterNumbersClass, wire::OffsetFields>("OffsetRegisterNumbers");
}

}  // namespace kestrune::rmi
