// Submodule `hmi`.
#include "hmi/mod.hpp"

#include "hmi/asg_py.hpp"
#include "hmi/asg_value_py.hpp"
#include "hmi/driver.hpp"
#include "hmi/handle.hpp"
#include "hmi/ports_py.hpp"
#include "hmi/values_py.hpp"
#include "py/module.hpp"

#include <string>
#include <vector>

namespace kestrune::hmi {

namespace {

// The data-port classes follow HmiDriver, the ASG and value classes HmiHandle.
constexpr py::SpecFn kClasses[] = {
    &HmiDriverClass::spec,      &DataPortVariantsEnum::spec, &DataPortClass::spec,    &HmiHandleClass::spec,
    &AsgInterfaceClass::spec,   &AsgValueEnum::spec,         &PositionDataClass::spec, &CartesianDataClass::spec,
    &JointDataClass::spec,      &FrameDataClass::spec,       &FlipStateEnum::spec,    &FrontBackEnum::spec,
    &LeftRightEnum::spec,       &UpDownEnum::spec,           &AlarmDataClass::spec,   &AlarmSeverityEnum::spec,
    &AlarmSourceEnum::spec,     &TimeDataClass::spec,        &ProgramStatusClass::spec,
    &ProgramStatusKindEnum::spec, &ProgramStateEnum::spec,   &BoolIoSignalEnum::spec, &IntIoSignalEnum::spec,
};

// Inputs readable, outputs and Register both, Command writable only.
bool readable(DataPortVariant v) { return v != DataPortVariant::Command; }
// Derived from the enumerator's number, so it holds only while io_kinds.hpp lists the bit kinds in
// input and output pairs. DigitalInput (0) is refused by parity and RobotOutput (3) passes.
// Register (16) is even too, but lies above WireStickOutput (11), so the range test leaves it
// writable; the integer inputs, 12 and 14, lie there as well and must be named.
bool writable(DataPortVariant v) {
  // The bit inputs have the even values 0 to 10.
  const bool input = (v <= DataPortVariant::WireStickOutput && static_cast<std::size_t>(v) % 2 == 0) ||
                     v == DataPortVariant::GroupInput || v == DataPortVariant::AnalogInput;
  return !input;
}

// The stub type follows the unit in the port table, so a row that changes its unit changes the
// stub type with it.
const py::Type& port_type(DataPortVariant v) {
  switch (port_row(v).unit) {
    case PortUnit::Bit: return kBitPortType;
    case PortUnit::Word: return kWordPortType;
    case PortUnit::Text: return kTextPortType;
  }
  // Reached only by a value outside the three enumerators; without it such a value would run off
  // the end of a function that must return a reference.
  return kTextPortType;
}

}  // namespace

// The first failure ends the fill with -1, and names added before it are not taken back.
int fill(PyObject* m) {
  if (py::add_classes(m, kClasses) < 0) return -1;
  // The 18 port constants come after every class.
  for (std::size_t i = 0; i < kDataPortCount; ++i) {
    const auto v = static_cast<DataPortVariant>(i);
    if (add_data_port_constant(m, v, readable(v), writable(v)) < 0) return -1;
  }
  return 0;
}

// "The DigitalInput port: bits, read only.", as fill makes the constant.
std::string port_doc(DataPortVariant v, bool readable, bool writable) {
  const PortUnit unit = port_row(v).unit;
  std::string doc = std::string("The ") + data_port_variant_name(v) + " port: ";
  doc += unit == PortUnit::Bit ? "bits" : unit == PortUnit::Word ? "16-bit words" : "command text";
  // Two false flags would also read as written only, but readable and writable never give that
  // pair: Command, the one port that cannot be read, can be written.
  doc += readable && writable ? ", read and written." : readable ? ", read only." : ", written only.";
  return doc;
}

py::ModuleTyping typing() {
  py::ModuleTyping t;
  t.add_classes({kClasses});
  // Static so that the character pointers handed to attribute_member stay valid after typing
  // returns. The next call clears the list, so a pointer from an earlier call must not be used
  // after it.
  static std::vector<std::string> docs;
  docs.clear();
  // Room for all 18 strings up front: a reallocation in the loop would move them, and the pointer
  // to a short string, whose characters may sit inside the object, would dangle.
  docs.reserve(kDataPortCount);
  for (std::size_t i = 0; i < kDataPortCount; ++i) {
    const auto v = static_cast<DataPortVariant>(i);
    docs.push_back(port_doc(v, readable(v), writable(v)));
    t.names.push_back(py::attribute_member(data_port_variant_name(v), port_type(v), docs.back().c_str()));
  }
  t.origins = {
      {&DataPortClass::spec, "the module's 18 port constants, `DigitalInput` to `Command`, are its only objects."},
      {&HmiHandleClass::spec,
       "`HmiDriver.read`, `HmiDriver.write`, `HmiDriver.write_unsafe`, `HmiDriver.clear_alarms`, `AsgInterface.read` "
       "and `AsgInterface.write` give it."},
      {&AsgInterfaceClass::spec,
       "`HmiDriver.register_asg`, `HmiDriver.register_asg_array`, `HmiDriver.register_sysvar_asg` and "
       "`HmiDriver.register_sysvar_asg_array` give it."},
      {&PositionDataClass::spec,
       "the handle of `AsgInterface.read` gives it, for a position register, the current position or a system "
       "variable registered as PositionData."},
      {&CartesianDataClass::spec, "`PositionData.cartesian` gives it."},
      {&JointDataClass::spec, "`PositionData.joint` gives it."},
      {&FrameDataClass::spec, "`PositionData.frame` gives it."},
      {&AlarmDataClass::spec,
       "the handle of `AsgInterface.read` gives it, for an alarm registered with `HmiDriver.register_asg`."},
      {&TimeDataClass::spec, "`AlarmData.time` gives it."},
      {&ProgramStatusClass::spec,
       "the handle of `AsgInterface.read` gives it, for a program's status registered with "
       "`HmiDriver.register_asg`."},
  };
  using ListCounts = py::LiteralRange<2, static_cast<int>(kMaxAsgItems)>;
  // The range starts at 2 because a count of 1 is not read as a list.
  t.names.push_back(py::alias_member("_ListCount", ListCounts::type,
                                     "A count written as a literal from 2 up to the longest ASG array: its read "
                                     "gives a list."));
  return t;
}

}  // namespace kestrune::hmi
