// Submodule `rmi`: envelopes, families and registration.
#include "rmi/mod.hpp"

#include "joints_py.hpp"
#include "py/module.hpp"
#include "rmi/driver.hpp"
#include "rmi/rmi_handle.hpp"

namespace kestrune::rmi {

const char* response_packet_name(const ResponsePacket& p) noexcept {
  switch (p.index()) {
    case 0: return kCommunicationResponseNames[std::get<0>(p).index()];
    case 1: return kCommandResponseNames[std::get<1>(p).index()];
    case 2: return kInstructionNames[std::get<2>(p).index()];
    default: return nullptr;
  }
}

const char* send_packet_name(const SendPacket& p) noexcept {
  switch (p.index()) {
    case 0: return kCommunicationNames[std::get<0>(p).index()];
    case 1: return kCommandNames[std::get<1>(p).index()];
    case 2: return kInstructionNames[std::get<2>(p).index()];
    default: return nullptr;
  }
}

namespace {

std::uint32_t communication_error_id(const CommunicationResponse& r) noexcept {
  switch (r.index()) {
    case 0: return std::get<0>(r).error_id;
    case 1: return std::get<1>(r).error_id;
    default: return 0;  // terminate and system-fault notices carry none
  }
}

std::uint32_t instruction_error_id(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.error_id; }, r);
}
std::uint32_t instruction_sequence_id(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.sequence_id; }, r);
}

}  // namespace

std::uint32_t response_error_id(const ResponsePacket& p) noexcept {
  switch (p.index()) {
    case 0: return communication_error_id(std::get<0>(p));
    case 1: return command_error_id(std::get<1>(p));
    case 2: return instruction_error_id(std::get<2>(p));
    default: return 0;
  }
}

std::nullptr_t raise_mismatch() noexcept {
  PyErr_SetString(PyExc_ValueError, "Packet type mismatch");
  return nullptr;
}

// ---------------------------------------------------------------- family getters

namespace {

template <class Enum, const auto& Names>
PyObject* get_packet_name(PyObject* self, void*) noexcept {
  return PyUnicode_FromString(Names[Enum::value_of(self).index()]);
}

template <class Enum, auto Rule>
PyObject* get_u32(PyObject* self, void*) noexcept {
  return PyLong_FromUnsignedLong(Rule(Enum::value_of(self)));
}

constexpr PyGetSetDef ro(const char* name, getter g) {
  return {name, g, &py::set_read_only, nullptr, const_cast<char*>(name)};
}
constexpr PyGetSetDef kEnd{nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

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
const PyGetSetDef kInstructionResponseGetset[] = {
    ro("sequence_id", &get_u32<InstructionResponseEnum, &instruction_sequence_id>),
    ro("error_id", &get_u32<InstructionResponseEnum, &instruction_error_id>),
    ro("packet_name", &get_packet_name<InstructionResponseEnum, kInstructionNames>),
    kEnd,
};

const py::ClassSpec& NeverPacketClass::spec() { return py::record_spec<NeverPacketClass, py::Fields<>>("NeverPacket"); }

int fill(PyObject* m) {
  for (const py::ClassSpec* s : {&RmiDriverClass::spec(), &DriverConfigClass::spec(), &RmiHandleClass::spec(),
                                 &RmiHandleQueueClass::spec()}) {
    if (py::add_class(m, *s) < 0) return -1;
  }
  if (add_command_classes(m) < 0) return -1;
  if (py::add_class(m, CommandEnum::spec()) < 0 || py::add_class(m, CommandResponseEnum::spec()) < 0) return -1;
  if (add_communication_classes(m) < 0) return -1;
  if (py::add_class(m, CommunicationEnum::spec()) < 0 || py::add_class(m, CommunicationResponseEnum::spec()) < 0)
    return -1;
  if (add_instruction_classes(m) < 0) return -1;
  if (py::add_class(m, InstructionEnum::spec()) < 0 || py::add_class(m, InstructionResponseEnum::spec()) < 0)
    return -1;
  for (const py::ClassSpec* s : {&OnOffEnum::spec(), &ApplicationTypeEnum::spec(), &PalletizingModeEnum::spec(),
                                 &FrameDataClass::spec(), &ConfigurationClass::spec(), &PositionClass::spec(),
                                 &JointAnglesClass::spec(), &LcbTypeEnum::spec(), &PortTypeEnum::spec(),
                                 &LocalConditionBlockClass::spec(), &OffsetRegisterNumbersClass::spec(),
                                 &TermTypeEnum::spec(), &SpeedTypeEnum::spec(), &SendPacketEnum::spec(),
                                 &ResponsePacketEnum::spec(), &SoftwareOptionsEnum::spec()}) {
    if (py::add_class(m, *s) < 0) return -1;
  }
  return 0;
}

}  // namespace kestrune::rmi
