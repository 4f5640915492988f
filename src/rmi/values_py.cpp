/*
 * Builds the Python class descriptions of the five RMI value records. Each spec() hands its class,
 * a Python name and a summary to one helper, which takes the fields from the record's RecordFields
 * table. The JSON walk uses the same tables, so a change to one of them reaches both the Python
 * class and the wire form.
 */
#include "rmi/values_py.hpp"

#include "py/fields.hpp"

namespace kestrune::rmi {

namespace {
// Cls::Value selects the field table, so a record without a RecordFields entry does not compile
// here.
template <class Cls>
const py::ClassSpec& value_spec(const char* name, const char* summary) {
  return py::record_spec<Cls, typename RecordFields<typename Cls::Value>::type>(name, {.summary = summary});
}
}  // namespace

const py::ClassSpec& ConfigurationClass::spec() {
  return value_spec<ConfigurationClass>("Configuration",
                                        "The tool and frame numbers and the arm configuration of a position.");
}
const py::ClassSpec& PositionClass::spec() {
  return value_spec<PositionClass>("Position", "A cartesian position: x, y, z, w, p, r and three extended axes.");
}
const py::ClassSpec& FrameDataClass::spec() {
  return value_spec<FrameDataClass>("FrameData", "A user frame or tool: x, y, z, w, p, r.");
}
const py::ClassSpec& LocalConditionBlockClass::spec() {
  return value_spec<LocalConditionBlockClass>(
      "LocalConditionBlock", "The local condition block of a motion instruction: its five LCB keys.");
}
const py::ClassSpec& OffsetRegisterNumbersClass::spec() {
  return value_spec<OffsetRegisterNumbersClass>(
      "OffsetRegisterNumbers", "The offset registers of a motion instruction: position, vision and tool offset.");
}

}  // namespace kestrune::rmi
