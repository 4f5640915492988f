// Submodule `rmi`: envelopes, families and registration.
#include "rmi/mod.hpp"

#include "joints_py.hpp"
#include "py/fields.hpp"
#include "py/module.hpp"
#include "rmi/config_py.hpp"
#include "rmi/driver.hpp"
#include "rmi/gates_py.hpp"
#include "rmi/handle.hpp"
#include "rmi/wire.hpp"

namespace kestrune::rmi {

// Returns nullptr_t so that a function with any pointer result can set the ValueError and leave in
// one statement, `return raise_mismatch();`.
std::nullptr_t raise_mismatch() {
  PyErr_SetString(PyExc_ValueError, "Packet type mismatch");
  return nullptr;
}

// ---------------------------------------------------------------- text form

namespace {
// Common body of the two overloads below, which differ only in the envelope type. The result is a
// new reference.
template <class Packet>
PyObject* pretty_py(const Packet& p) {
  std::string err;
  auto text = pretty_text(p, &err);
  if (!text) return py::raise_internal(err.c_str());
  // The length is passed explicitly, so the text is not cut at a zero byte. Python decodes it as
  // UTF-8 and returns null with an exception set if it is malformed.
  return PyUnicode_FromStringAndSize(text->data(), static_cast<Py_ssize_t>(text->size()));
}
}  // namespace

PyObject* pretty_packet_text(const SendPacket& p) { return pretty_py(p); }
PyObject* pretty_packet_text(const ResponsePacket& p) { return pretty_py(p); }

// ---------------------------------------------------------------- family getters

namespace {

// The index of the alternative held picks the name: a packet in the second alternative has index 1
// and yields Names[1]. Names must therefore list the wire names in the order of the variant's
// alternatives.
template <class Enum, const auto& Names>
PyObject* get_packet_name(PyObject* self, void*) {
  return PyUnicode_FromString(Names[Enum::value_of(self).index()]);
}

// Rule is a template argument, so every property gets a plain function of the C getter signature
// and the closure argument can stay unused.
template <class Enum, auto Rule>
PyObject* get_u32(PyObject* self, void*) {
  return PyLong_FromUnsignedLong(Rule(Enum::value_of(self)));
}

// The closure slot carries the attribute's name to the setter, which receives it when Python code
// assigns to the property. The slot is a void*, hence the const_cast; the name must outlive the
// type, as the string literals used here do.
constexpr PyGetSetDef ro(const char* name, getter g) {
  return {name, g, &py::set_read_only, nullptr, const_cast<char*>(name)};
}
// Python reads a getset table until it meets a null name, so every table below has to end with
// this entry.
constexpr PyGetSetDef kEnd{nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// A const array at namespace scope is local to its source file by default; the extern declarations
// in mod.hpp give these tables external linkage.
const PyGetSetDef kCommunicationGetset[] = {
    ro("packet_name", &get_packet_name<CommunicationEnum, kCommunicationNames>),
    kEnd,
};
const PyGetSetDef kCommunicationResponseGetset[] = {
    ro("packet_name", &get_packet_name<CommunicationResponseEnum, kCommunicationResponseNames>),
    ro("error_id", &get_u32<CommunicationResponseEnum, &communication_error_id>),
    kEnd,
};
const PyGetSetDef kCommandGetset[] = {
    ro("packet_name", &get_packet_name<CommandEnum, kCommandNames>),
    kEnd,
};
const PyGetSetDef kCommandResponseGetset[] = {
    ro("packet_name", &get_packet_name<CommandResponseEnum, kCommandResponseNames>),
    ro("error_id", &get_u32<CommandResponseEnum, &command_error_id>),
    kEnd,
};
const PyGetSetDef kInstructionGetset[] = {
    ro("packet_name", &get_packet_name<InstructionEnum, kInstructionNames>),
    kEnd,
};
// Takes its names from kInstructionNames, unlike the other two response families, which have
// tables of their own. This holds only while InstructionResponse keeps its alternatives in the
// same order as Instruction.
const PyGetSetDef kInstructionResponseGetset[] = {
    ro("sequence_id", &get_u32<InstructionResponseEnum, &instruction_sequence_id>),
    ro("error_id", &get_u32<InstructionResponseEnum, &instruction_error_id>),
    ro("packet_name", &get_packet_name<InstructionResponseEnum, kInstructionNames>),
    kEnd,
};

// A record without fields, so an empty field list is enough and no descriptor is needed.
const py::ClassSpec& NeverPacketClass::spec() { return py::record_spec<NeverPacketClass, py::Fields<>>("NeverPacket"); }

namespace {

constexpr py::SpecFn kDriverClasses[] = {&RmiDriverClass::spec, &DriverConfigClass::spec, &RmiHandleClass::spec,
                                         &RmiHandleQueueClass::spec};
constexpr py::SpecFn kCommandFamilies[] = {&CommandEnum::spec, &CommandResponseEnum::spec};
constexpr py::SpecFn kCommunicationFamilies[] = {&CommunicationEnum::spec, &CommunicationResponseEnum::spec};
constexpr py::SpecFn kInstructionFamilies[] = {&InstructionEnum::spec, &InstructionResponseEnum::spec};
// Besides the plain values this holds the two envelope enumerations, which are thus registered
// after the families they wrap.
constexpr py::SpecFn kValueClasses[] = {
    &OnOffEnum::spec,       &ApplicationTypeEnum::spec, &PalletizingModeEnum::spec, &FrameDataClass::spec,
    &ConfigurationClass::spec, &PositionClass::spec,   &JointAnglesClass::spec,    &LcbTypeEnum::spec,
    &PortTypeEnum::spec,    &LocalConditionBlockClass::spec, &OffsetRegisterNumbersClass::spec,
    &TermTypeEnum::spec,    &SpeedTypeEnum::spec,       &SendPacketEnum::spec,      &ResponsePacketEnum::spec,
    &SoftwareOptionsEnum::spec};

}  // namespace

// The classes in registration order: the one list that registers them and types them.
py::ModuleTyping typing() {
  py::ModuleTyping t;
  // The lists are joined in the order given, each group of packet classes directly before the
  // family enumerations that hold them. Moving a list changes the registration order.
  t.add_classes({kDriverClasses, command_classes(), kCommandFamilies, communication_classes(), kCommunicationFamilies,
                 instruction_classes(), kInstructionFamilies, kValueClasses});
  // The responses to a request need none: the handle of RmiDriver.send gives them.
  t.origins = {
      {&RmiHandleClass::spec,
       "`RmiDriver.send`, `RmiDriver.disconnect`, `RmiDriver.send_full_reset` and `RmiHandleQueue.handles` give it."},
      {&FrcConnectResponseClass::spec, "`RmiDriver.connect` gives it."},
      {&FrcDisconnectResponseClass::spec, "the handle of `RmiDriver.disconnect` gives it."},
      {&FrcSystemFaultResponseClass::spec,
       "no call gives one; the driver fails the request that the controller's FRC_SystemFault answers."},
      {&FrameDataClass::spec,
       "`FrcReadUFrameDataResponse.frame` and `FrcReadUToolDataResponse.frame` give it, to be passed back in a "
       "request."},
      {&ConfigurationClass::spec,
       "`FrcReadCartesianPositionResponse.config` and `FrcReadPositionRegisterResponse.config` give it, to be passed "
       "back in a request."},
      {&PositionClass::spec,
       "`FrcReadCartesianPositionResponse.pos` and `FrcReadPositionRegisterResponse.position` give it, to be passed "
       "back in a request."},
      {&LocalConditionBlockClass::spec,
       "the `lcb` of a motion instruction that holds one gives it (`FrcLinearMotion.lcb`, and the like)."},
      {&OffsetRegisterNumbersClass::spec, "no call of the module gives or takes one."},
  };
  return t;
}

// Uses the same list as the stubs, so a class added in typing() appears in both; the origins play
// no part here. The temporary lives until the end of the full expression, so its classes stay
// valid throughout the call, whose status is passed on.
int fill(PyObject* m) { return py::add_classes(m, typing().classes); }

}  // namespace kestrune::rmi
