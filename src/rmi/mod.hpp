// Submodule `rmi`: the envelopes and packet families as Python enumerations,
// and the registration of every class.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "py/bind.hpp"
#include "py/variant.hpp"
#include "rmi/commands_py.hpp"
#include "rmi/communication_py.hpp"
#include "rmi/instructions_py.hpp"
#include "rmi/records/envelope.hpp"

namespace kestrune::rmi {

// The pretty JSON text of an envelope as a new str (the text form of every packet class).
PyObject* pretty_packet_text(const SendPacket& p);
PyObject* pretty_packet_text(const ResponsePacket& p);

// Fills submodule `rmi` with its classes in registration order.
int fill(PyObject* m);
// Its classes as the stubs type them.
py::ModuleTyping typing();

// ---------------------------------------------------------------- Python classes

KESTRUNE_CLASS(NeverPacketClass, NeverPacket)

extern const PyGetSetDef kCommunicationGetset[];
// The bounds can stay open because the traits below keep only a pointer, and the end of a table is
// marked by its last entry.
extern const PyGetSetDef kCommunicationResponseGetset[];
extern const PyGetSetDef kCommandGetset[];
extern const PyGetSetDef kCommandResponseGetset[];
extern const PyGetSetDef kInstructionGetset[];
extern const PyGetSetDef kInstructionResponseGetset[];

// The types of those getters, for the stubs.
inline constexpr const char* kPacketNameDoc = "The wire name of the packet held, \"FRC_GetStatus\" say.";
inline constexpr const char* kErrorIdDoc = "The controller's \"ErrorID\" of the response; 0 when it succeeded.";
// These lists describe for the stubs what the getset tables provide at run time. Nothing ties the
// two together at compile time, so a property added to a table in mod.cpp must be added here as
// well.
inline constexpr py::Member kRequestFamilyTyping[] = {py::property_member("packet_name", py::kStrType, kPacketNameDoc)};
inline constexpr py::Member kResponseFamilyTyping[] = {py::property_member("packet_name", py::kStrType, kPacketNameDoc),
                                                       py::property_member("error_id", py::kIntType, kErrorIdDoc)};
// Only instruction responses have sequence_id; the members stand in the same order as in
// kInstructionResponseGetset.
inline constexpr py::Member kInstructionResponseTyping[] = {
    py::property_member("sequence_id", py::kIntType, "The \"SequenceID\" of the instruction this answers."),
    py::property_member("error_id", py::kIntType, kErrorIdDoc),
    py::property_member("packet_name", py::kStrType, kPacketNameDoc)};

// For Command this produces CommandTraits and the alias CommandEnum, which is the name the rest of
// the module uses. The trailing arguments are the variant names, and to_array takes their count
// from the list, so no size has to be kept in step. Typing has to be a named array or an empty {},
// because the preprocessor would split a braced list at its commas.
#define KESTRUNE_FAMILY(Name, V, Getset, Typing, ...)                               \
  struct Name##Traits {                                                             \
    using Value = V;                                                                \
    static constexpr const char* name = #Name;                                      \
    static constexpr auto variants = std::to_array<const char*>({__VA_ARGS__});     \
    static constexpr const PyGetSetDef* getset = Getset;                            \
    static constexpr std::span<const py::Member> typing = Typing;                   \
  };                                                                                \
  using Name##Enum = py::ComplexEnum<Name##Traits>;

// Request and response families need not match: Communication has two variants, its response four.
// The two instruction families share one list of names, so a request and its response appear under
// the same variant name. The envelopes pass nullptr and {}, as they have no properties of their
// own to add.
KESTRUNE_FAMILY(Communication, Communication, kCommunicationGetset, kRequestFamilyTyping, "FrcConnect",
                "FrcDisconnect")
KESTRUNE_FAMILY(CommunicationResponse, CommunicationResponse, kCommunicationResponseGetset, kResponseFamilyTyping,
                "FrcConnect", "FrcDisconnect", "FrcTerminate", "FrcSystemFault")
KESTRUNE_FAMILY(Command, Command, kCommandGetset, kRequestFamilyTyping, KESTRUNE_COMMAND_VARIANTS)
KESTRUNE_FAMILY(CommandResponse, CommandResponse, kCommandResponseGetset, kResponseFamilyTyping,
                KESTRUNE_COMMAND_RESPONSE_VARIANTS)
KESTRUNE_FAMILY(Instruction, Instruction, kInstructionGetset, kRequestFamilyTyping, KESTRUNE_INSTRUCTION_VARIANTS)
KESTRUNE_FAMILY(InstructionResponse, InstructionResponse, kInstructionResponseGetset, kInstructionResponseTyping,
                KESTRUNE_INSTRUCTION_VARIANTS)
KESTRUNE_FAMILY(SendPacket, SendPacket, nullptr, {}, "Communication", "Command", "Instruction", "Never")
KESTRUNE_FAMILY(ResponsePacket, ResponsePacket, nullptr, {}, "Communication", "Command", "Instruction", "Never")
#undef KESTRUNE_FAMILY

}  // namespace kestrune::rmi

namespace kestrune::py {
// Lets generic code get from a C++ variant or record to its Python class. The entries must follow
// the family macros, since the Enum names are aliases that those create, and they stand in
// kestrune::py because ClassOf is specialized there.
KESTRUNE_CLASS_OF(rmi::NeverPacket, rmi::NeverPacketClass)
KESTRUNE_CLASS_OF(rmi::Communication, rmi::CommunicationEnum)
KESTRUNE_CLASS_OF(rmi::CommunicationResponse, rmi::CommunicationResponseEnum)
KESTRUNE_CLASS_OF(rmi::Command, rmi::CommandEnum)
KESTRUNE_CLASS_OF(rmi::CommandResponse, rmi::CommandResponseEnum)
KESTRUNE_CLASS_OF(rmi::Instruction, rmi::InstructionEnum)
KESTRUNE_CLASS_OF(rmi::InstructionResponse, rmi::InstructionResponseEnum)
KESTRUNE_CLASS_OF(rmi::SendPacket, rmi::SendPacketEnum)
KESTRUNE_CLASS_OF(rmi::ResponsePacket, rmi::ResponsePacketEnum)
}  // namespace kestrune::py
