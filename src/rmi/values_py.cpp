#include "rmi/values_py.hpp"

#include "py/fields.hpp"

namespace kestrune::rmi {

namespace {
template <class Cls>
const py::ClassSpec& value_spec(const char* name) {
  return py::record_spec<Cls, typename RecordFields<typename Cls::Value>::type>(name);
}
}  // namespace

const py::ClassSpec& ConfigurationClass::spec() { return value_spec<ConfigurationClass>("Configuration"); }
const py::ClassSpec& PositionClass::spec() { return value_spec<PositionClass>("Position"); }
const py::ClassSpec& FrameDataClass::spec() { return value_spec<FrameDataClass>("FrameData"); }
const py::ClassSpec& LocalConditionBlockClass::spec() {
  return value_spec<LocalConditionBlockClass>("LocalConditionBlock");
}
const py::ClassSpec& OffsetRegisterNumbersClass::spec() {
  return value_spec<OffsetRegisterNumbersClass>("OffsetRegisterNumbers");
}

}  // namespace kestrune::rmi
