// Command packets: request and response records, the two families' member
// lists and the per-command error code rule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "rmi/proto/values.hpp"

namespace kestrune::rmi {

// ---------------------------------------------------------------- requests

struct FrcInitialize {
  // Five independent settings, all with defaults in the Python constructor: FrcInitialize() leaves
  // the four optionals empty and rtsa false. An empty optional is distinct from a mask of 0.
  std::optional<std::uint8_t> group_mask;
  std::optional<ApplicationType> application;
  std::optional<std::uint8_t> equipment;
  bool rtsa = false;
  std::optional<PalletizingMode> palletizing_mode;
};
// Records without fields carry their meaning in their type alone: the active alternative of
// Command selects the wire name, so two empty records cannot share one struct.
struct FrcAbort {};
struct FrcPause {};
struct FrcReadError {
  // Empty and 0 are different requests here; test has_value() rather than the number.
  std::optional<std::uint8_t> count;
};
struct FrcContinue {};
struct FrcSetUFrameUTool {
  // Declared frame first, but the Python constructor takes the tool first. In C++ {1, 2} means
  // frame 1 and tool 2; in Python FrcSetUFrameUTool(1, 2) means tool 1 and frame 2.
  std::uint8_t u_frame_number = 0;
  std::uint8_t u_tool_number = 0;
  std::optional<std::uint8_t> group;
};
struct FrcReadPositionRegister {
  // Holds 0 to 65535. The response keeps its register number in a signed 16-bit field, so use a
  // wider type when one variable has to take both.
  std::uint16_t register_number = 0;
  std::optional<std::uint8_t> group;
};
struct FrcWritePositionRegister {
  // The number and both parts of the target are mandatory in the Python constructor; the
  // initialisers here only give a default-constructed record defined contents before its
  // parameters are filled in.
  std::uint16_t register_number = 0;
  Configuration congifuration;  // misspelt in the Python API; the parameter and the wire key are not
  Position position;
  std::optional<std::uint8_t> group;
};
struct FrcSetOverRide {
  // The type admits 0 to 255, and the record itself applies no narrower range.
  std::uint8_t value = 0;
};
struct FrcGetStatus {};
struct FrcGetUFrameUTool {
  // Empty by default, so FrcGetUFrameUTool() in Python is valid and names no group.
  std::optional<std::uint8_t> group;
};
struct FrcWriteUToolData {
  // Signed 8 bits, so at most 127, while FrcSetUFrameUTool holds its tool number unsigned, up to
  // 255. Check the range when moving a number from one record to the other.
  std::int8_t tool_number = 0;
  FrameData frame;
  std::optional<std::uint8_t> group;
};
struct FrcReadUFrameData {
  // The same signed type as in FrcWriteUFrameData, so a frame number can go from a read request to
  // a write request without conversion.
  std::int8_t frame_number = 0;
  std::optional<std::uint8_t> group;
};
struct FrcWriteUFrameData {
  // Declared in the same order as the Python parameters: frame_number, frame, group. Unlike
  // FrcSetUFrameUTool, positional use means the same in both languages.
  std::int8_t frame_number = 0;
  FrameData frame;
  std::optional<std::uint8_t> group;
};
struct FrcReadUToolData {
  // Called frame_number in the Python constructor too, whereas FrcWriteUToolData says tool_number;
  // code that handles both tool commands has to use both names.
  std::int8_t frame_number = 0;
  std::optional<std::uint8_t> group;
};
struct FrcReset {};
struct FrcReadDIN {
  // Up to 65535. The response has a port_number of the same type, so a reply can be compared with
  // its request directly.
  std::uint16_t port_number = 0;
};
struct FrcWriteDOUT {
  // The Python parameters for these two fields are port_num and port_val; the fields keep the
  // longer names.
  std::uint16_t port_number = 0;
  // ON is only the state of a default-constructed record. The Python constructor has no default
  // for it, so a caller always states the value.
  OnOff port_value = OnOff::ON;
};
struct FrcReadCartesianPosition {
  std::optional<std::uint8_t> group;
};
struct FrcReadJointAngles {
  std::optional<std::uint8_t> group;
};
struct FrcReadTCPSpeed {};

// ---------------------------------------------------------------- responses
// "ErrorID" is held as 32 bits everywhere: controllers report codes above 65535.

struct FrcInitializeResponse {
  // command_error_id reads error_id by this exact name from every response but
  // FrcReadErrorResponse. A new response record needs the member, or a branch of its own there,
  // for the visitor to compile.
  std::uint32_t error_id = 0;
  // Twice as wide as the request's mask: a value such as 256 fits here but not in
  // FrcInitialize::group_mask, so do not copy it back without a range check.
  std::optional<std::uint16_t> group_mask;
};
struct FrcAbortResponse {
  std::uint32_t error_id = 0;
};
struct FrcPauseResponse {
  std::uint32_t error_id = 0;
};
struct FrcContinueResponse {
  std::uint32_t error_id = 0;
};
struct FrcReadErrorResponse {
  // Not called error_id on purpose of the rule in command_error_id, which returns 0 for this
  // record: a reply with error = 5 still counts as a successful command.
  std::uint32_t error = 0;  // the reply's "ErrorID" is data here, not a failure
  std::optional<std::uint8_t> count;
  // The first text is a plain string and so is always present in the record; the four that follow
  // are optional and must be tested before use.
  std::string error_data;
  std::optional<std::string> error_data2;
  std::optional<std::string> error_data3;
  std::optional<std::string> error_data4;
  std::optional<std::string> error_data5;
};
struct FrcSetUFrameUToolResponse {
  std::uint32_t error_id = 0;
  std::optional<std::uint8_t> group;
};
struct FrcGetUFrameUToolResponse {
  // The only response where error_id is not the first member. {1, 2, 0} means frame 1, tool 2 and
  // error 0, so fill this record by field name.
  std::uint8_t u_frame_number = 0;
  std::uint8_t u_tool_number = 0;
  std::uint32_t error_id = 0;
  std::optional<std::uint8_t> group;
};
struct FrcGetStatusResponse {
  // A nonzero code means that the request failed; look at it before relying on the status values,
  // whose zero initialisers cannot be told from a reported 0.
  std::uint32_t error_id = 0;
  // The status values stay the plain signed numbers of the reply, not bool or an enum, so a value
  // nobody foresaw can still be kept and shown.
  std::int8_t servo_ready = 0;
  std::int8_t tp_mode = 0;
  std::int8_t rmi_motion_status = 0;
  std::int8_t program_status = 0;
  std::int8_t single_step_mode = 0;
  // The tool count precedes the frame count, and both have the same type, so swapping them in an
  // initialiser list compiles without a warning.
  std::int8_t number_utool = 0;
  std::int8_t number_uframe = 0;
};
struct FrcReadUFrameDataResponse {
  std::uint32_t error_id = 0;
  // Signed here but unsigned in FrcGetUFrameUToolResponse, which has a field of the same name;
  // generic code must not assume one type for it.
  std::int8_t u_frame_number = 0;
  FrameData frame;
  std::optional<std::uint8_t> group;
};
struct FrcWriteUFrameDataResponse {
  std::uint32_t error_id = 0;
  // Optional because a reply may come without a group; an empty value must not be read as group 0.
  std::optional<std::uint8_t> group;
};
struct FrcReadUToolDataResponse {
  std::uint32_t error_id = 0;
  // Spelt utool_number here and u_tool_number in FrcGetUFrameUToolResponse, so code that picks
  // fields by name needs both spellings.
  std::uint8_t utool_number = 0;
  FrameData frame;
  std::optional<std::uint8_t> group;
};
struct FrcWriteUToolDataResponse {
  std::uint32_t error_id = 0;
  std::optional<std::uint8_t> group;
};
struct FrcReadDINResponse {
  std::uint32_t error_id = 0;
  std::uint16_t port_number = 0;
  std::uint8_t port_value = 0;  // the number the controller sends, not an OnOff
};
struct FrcReadCartesianPositionResponse {
  std::uint32_t error_id = 0;
  // Unsigned, so subtracting a later tag from an earlier one wraps: 5 - 7 gives 4294967294. Put
  // two readings in order before taking their difference.
  std::uint32_t time_tag = 0;
  Configuration config;
  // Called pos here but position in FrcReadPositionRegisterResponse, though both have the type
  // Position.
  Position pos;
  std::optional<std::uint8_t> group;
};
struct FrcWriteDOUTResponse {
  std::uint32_t error_id = 0;
};
struct FrcReadJointAnglesResponse {
  std::uint32_t error_id = 0;
  std::uint32_t time_tag = 0;
  // joints() converts a copy of these on demand and leaves the field alone, so the source format
  // of that conversion stays fixed.
  JointAnglesValue joint_angles;  // FanucDeg, as the controller sent them
  std::optional<std::uint8_t> group;
};
struct FrcSetOverRideResponse {
  std::uint32_t error_id = 0;
};
struct FrcReadPositionRegisterResponse {
  std::uint32_t error_id = 0;
  std::int16_t register_number = 0;  // signed here, unlike the request's
  Configuration config;
  Position position;
  std::optional<std::uint8_t> group;
};
struct FrcWritePositionRegisterResponse {
  std::uint32_t error_id = 0;
};
struct FrcResetResponse {
  std::uint32_t error_id = 0;
};
struct FrcReadTCPSpeedResponse {
  std::uint32_t error_id = 0;
  std::uint32_t time_tag = 0;
  // Single precision, good for about seven significant digits; compare two speeds with a tolerance
  // instead of ==.
  float speed = 0;
};

// ---------------------------------------------------------------- families
// Declaration order of each family (the two orders differ; match by name, never by position).

using Command =
    std::variant<FrcInitialize, FrcAbort, FrcPause, FrcReadError, FrcContinue, FrcSetUFrameUTool,
                 FrcReadPositionRegister, FrcWritePositionRegister, FrcSetOverRide, FrcGetStatus, FrcGetUFrameUTool,
                 FrcWriteUToolData, FrcReadUFrameData, FrcWriteUFrameData, FrcReadUToolData, FrcReset, FrcReadDIN,
                 FrcWriteDOUT, FrcReadCartesianPosition, FrcReadJointAngles, FrcReadTCPSpeed>;
using CommandResponse =
    std::variant<FrcInitializeResponse, FrcAbortResponse, FrcPauseResponse, FrcContinueResponse, FrcReadErrorResponse,
                 FrcSetUFrameUToolResponse, FrcGetUFrameUToolResponse, FrcGetStatusResponse,
                 FrcReadUFrameDataResponse, FrcWriteUFrameDataResponse, FrcReadUToolDataResponse,
                 FrcWriteUToolDataResponse, FrcReadDINResponse, FrcReadCartesianPositionResponse,
                 FrcWriteDOUTResponse, FrcReadJointAnglesResponse, FrcSetOverRideResponse,
                 FrcReadPositionRegisterResponse, FrcWritePositionRegisterResponse, FrcResetResponse,
                 FrcReadTCPSpeedResponse>;

// A bare comma-separated list without braces, for use inside an initialiser. It follows the order
// of Command; a new command must be added at the same position here, in the variant and in
// kCommandNames.
#define KESTRUNE_COMMAND_VARIANTS                                                                                  \
  "FrcInitialize", "FrcAbort", "FrcPause", "FrcReadError", "FrcContinue", "FrcSetUFrameUTool",                    \
      "FrcReadPositionRegister", "FrcWritePositionRegister", "FrcSetOverRide", "FrcGetStatus", "FrcGetUFrameUTool", \
      "FrcWriteUToolData", "FrcReadUFrameData", "FrcWriteUFrameData", "FrcReadUToolData", "FrcReset", "FrcReadDIN", \
      "FrcWriteDOUT", "FrcReadCartesianPosition", "FrcReadJointAngles", "FrcReadTCPSpeed"
// The same 21 names without a Response suffix, but in the order of CommandResponse. Positions 3
// and 4 show the difference: Continue, ReadError here against ReadError, Continue in the request
// list.
#define KESTRUNE_COMMAND_RESPONSE_VARIANTS                                                                         \
  "FrcInitialize", "FrcAbort", "FrcPause", "FrcContinue", "FrcReadError", "FrcSetUFrameUTool",                    \
      "FrcGetUFrameUTool", "FrcGetStatus", "FrcReadUFrameData", "FrcWriteUFrameData", "FrcReadUToolData",           \
      "FrcWriteUToolData", "FrcReadDIN", "FrcReadCartesianPosition", "FrcWriteDOUT", "FrcReadJointAngles",          \
      "FrcSetOverRide", "FrcReadPositionRegister", "FrcWritePositionRegister", "FrcReset", "FrcReadTCPSpeed"

// Entry i is the wire name of alternative i of Command: index 3 is FRC_ReadError. The JSON code
// gets only the data() pointer, so the length has to match the variant.
inline constexpr auto kCommandNames = std::to_array<const char*>({
    "FRC_Initialize", "FRC_Abort", "FRC_Pause", "FRC_ReadError", "FRC_Continue", "FRC_SetUFrameUTool",
    "FRC_ReadPositionRegister", "FRC_WritePositionRegister", "FRC_SetOverRide", "FRC_GetStatus",
    "FRC_GetUFrameUTool", "FRC_WriteUToolData", "FRC_ReadUFrameData", "FRC_WriteUFrameData", "FRC_ReadUToolData",
    "FRC_Reset", "FRC_ReadDIN", "FRC_WriteDOUT", "FRC_ReadCartesianPosition", "FRC_ReadJointAngles",
    "FRC_ReadTCPSpeed",
});
// Indexed by CommandResponse, not Command: index 3 is FRC_Continue here. Using a request's index
// in this table would name the wrong command from position 3 on in several places.
inline constexpr auto kCommandResponseNames = std::to_array<const char*>({
    "FRC_Initialize", "FRC_Abort", "FRC_Pause", "FRC_Continue", "FRC_ReadError", "FRC_SetUFrameUTool",
    "FRC_GetUFrameUTool", "FRC_GetStatus", "FRC_ReadUFrameData", "FRC_WriteUFrameData", "FRC_ReadUToolData",
    "FRC_WriteUToolData", "FRC_ReadDIN", "FRC_ReadCartesianPosition", "FRC_WriteDOUT", "FRC_ReadJointAngles",
    "FRC_SetOverRide", "FRC_ReadPositionRegister", "FRC_WritePositionRegister", "FRC_Reset", "FRC_ReadTCPSpeed",
});
// Catches a command added to the variant but not to the table, or the reverse. Only the counts are
// compared, so two swapped names still pass; keep the order by hand.
static_assert(kCommandNames.size() == std::variant_size_v<Command>);
static_assert(kCommandResponseNames.size() == std::variant_size_v<CommandResponse>);

// The controller error code of a command response; 0 for FRC_ReadError,
// whose "ErrorID" reports the error that was read, not a failure.
std::uint32_t command_error_id(const CommandResponse& r) noexcept;

// ---------------------------------------------------------------- Python classes

KESTRUNE_CLASS(FrcInitializeClass, FrcInitialize)
KESTRUNE_CLASS(FrcAbortClass, FrcAbort)
KESTRUNE_CLASS(FrcPauseClass, FrcPause)
KESTRUNE_CLASS(FrcReadErrorClass, FrcReadError)
KESTRUNE_CLASS(FrcContinueClass, FrcContinue)
KESTRUNE_CLASS(FrcSetUFrameUToolClass, FrcSetUFrameUTool)
KESTRUNE_CLASS(FrcReadPositionRegisterClass, FrcReadPositionRegister)
KESTRUNE_CLASS(FrcWritePositionRegisterClass, FrcWritePositionRegister)
KESTRUNE_CLASS(FrcSetOverRideClass, FrcSetOverRide)
KESTRUNE_CLASS(FrcGetStatusClass, FrcGetStatus)
KESTRUNE_CLASS(FrcGetUFrameUToolClass, FrcGetUFrameUTool)
KESTRUNE_CLASS(FrcWriteUToolDataClass, FrcWriteUToolData)
KESTRUNE_CLASS(FrcReadUFrameDataClass, FrcReadUFrameData)
KESTRUNE_CLASS(FrcWriteUFrameDataClass, FrcWriteUFrameData)
KESTRUNE_CLASS(FrcReadUToolDataClass, FrcReadUToolData)
KESTRUNE_CLASS(FrcResetClass, FrcReset)
KESTRUNE_CLASS(FrcReadDINClass, FrcReadDIN)
KESTRUNE_CLASS(FrcWriteDOUTClass, FrcWriteDOUT)
KESTRUNE_CLASS(FrcReadCartesianPositionClass, FrcReadCartesianPosition)
KESTRUNE_CLASS(FrcReadJointAnglesClass, FrcReadJointAngles)
KESTRUNE_CLASS(FrcReadTCPSpeedClass, FrcReadTCPSpeed)

KESTRUNE_CLASS(FrcInitializeResponseClass, FrcInitializeResponse)
KESTRUNE_CLASS(FrcAbortResponseClass, FrcAbortResponse)
KESTRUNE_CLASS(FrcPauseResponseClass, FrcPauseResponse)
KESTRUNE_CLASS(FrcContinueResponseClass, FrcContinueResponse)
KESTRUNE_CLASS(FrcReadErrorResponseClass, FrcReadErrorResponse)
KESTRUNE_CLASS(FrcSetUFrameUToolResponseClass, FrcSetUFrameUToolResponse)
KESTRUNE_CLASS(FrcGetUFrameUToolResponseClass, FrcGetUFrameUToolResponse)
KESTRUNE_CLASS(FrcGetStatusResponseClass, FrcGetStatusResponse)
KESTRUNE_CLASS(FrcReadUFrameDataResponseClass, FrcReadUFrameDataResponse)
KESTRUNE_CLASS(FrcWriteUFrameDataResponseClass, FrcWriteUFrameDataResponse)
KESTRUNE_CLASS(FrcReadUToolDataResponseClass, FrcReadUToolDataResponse)
KESTRUNE_CLASS(FrcWriteUToolDataResponseClass, FrcWriteUToolDataResponse)
KESTRUNE_CLASS(FrcReadDINResponseClass, FrcReadDINResponse)
KESTRUNE_CLASS(FrcReadCartesianPositionResponseClass, FrcReadCartesianPositionResponse)
KESTRUNE_CLASS(FrcWriteDOUTResponseClass, FrcWriteDOUTResponse)
KESTRUNE_CLASS(FrcReadJointAnglesResponseClass, FrcReadJointAnglesResponse)
KESTRUNE_CLASS(FrcSetOverRideResponseClass, FrcSetOverRideResponse)
KESTRUNE_CLASS(FrcReadPositionRegisterResponseClass, FrcReadPositionRegisterResponse)
KESTRUNE_CLASS(FrcWritePositionRegisterResponseClass, FrcWritePositionRegisterResponse)
KESTRUNE_CLASS(FrcResetResponseClass, FrcResetResponse)
KESTRUNE_CLASS(FrcReadTCPSpeedResponseClass, FrcReadTCPSpeedResponse)

// Registers the command and command response classes into `rmi`, in order.
int add_command_classes(PyObject* m);

}  // namespace kestrune::rmi

namespace kestrune::py {
// Pairs each record with its Python class, from inside kestrune::py and therefore with rmi:: in
// front. It comes after the KESTRUNE_CLASS list because both types must be declared by now; a new
// command needs two lines in each list.
KESTRUNE_CLASS_OF(rmi::FrcInitialize, rmi::FrcInitializeClass)
KESTRUNE_CLASS_OF(rmi::FrcAbort, rmi::FrcAbortClass)
KESTRUNE_CLASS_OF(rmi::FrcPause, rmi::FrcPauseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadError, rmi::FrcReadErrorClass)
KESTRUNE_CLASS_OF(rmi::FrcContinue, rmi::FrcContinueClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUFrameUTool, rmi::FrcSetUFrameUToolClass)
KESTRUNE_CLASS_OF(rmi::FrcReadPositionRegister, rmi::FrcReadPositionRegisterClass)
KESTRUNE_CLASS_OF(rmi::FrcWritePositionRegister, rmi::FrcWritePositionRegisterClass)
KESTRUNE_CLASS_OF(rmi::FrcSetOverRide, rmi::FrcSetOverRideClass)
KESTRUNE_CLASS_OF(rmi::FrcGetStatus, rmi::FrcGetStatusClass)
KESTRUNE_CLASS_OF(rmi::FrcGetUFrameUTool, rmi::FrcGetUFrameUToolClass)
KESTRUNE_CLASS_OF(rmi::FrcWriteUToolData, rmi::FrcWriteUToolDataClass)
KESTRUNE_CLASS_OF(rmi::FrcReadUFrameData, rmi::FrcReadUFrameDataClass)
KESTRUNE_CLASS_OF(rmi::FrcWriteUFrameData, rmi::FrcWriteUFrameDataClass)
KESTRUNE_CLASS_OF(rmi::FrcReadUToolData, rmi::FrcReadUToolDataClass)
KESTRUNE_CLASS_OF(rmi::FrcReset, rmi::FrcResetClass)
KESTRUNE_CLASS_OF(rmi::FrcReadDIN, rmi::FrcReadDINClass)
KESTRUNE_CLASS_OF(rmi::FrcWriteDOUT, rmi::FrcWriteDOUTClass)
KESTRUNE_CLASS_OF(rmi::FrcReadCartesianPosition, rmi::FrcReadCartesianPositionClass)
KESTRUNE_CLASS_OF(rmi::FrcReadJointAngles, rmi::FrcReadJointAnglesClass)
KESTRUNE_CLASS_OF(rmi::FrcReadTCPSpeed, rmi::FrcReadTCPSpeedClass)

KESTRUNE_CLASS_OF(rmi::FrcInitializeResponse, rmi::FrcInitializeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcAbortResponse, rmi::FrcAbortResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcPauseResponse, rmi::FrcPauseResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcContinueResponse, rmi::FrcContinueResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadErrorResponse, rmi::FrcReadErrorResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUFrameUToolResponse, rmi::FrcSetUFrameUToolResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcGetUFrameUToolResponse, rmi::FrcGetUFrameUToolResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcGetStatusResponse, rmi::FrcGetStatusResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadUFrameDataResponse, rmi::FrcReadUFrameDataResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcWriteUFrameDataResponse, rmi::FrcWriteUFrameDataResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadUToolDataResponse, rmi::FrcReadUToolDataResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcWriteUToolDataResponse, rmi::FrcWriteUToolDataResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadDINResponse, rmi::FrcReadDINResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadCartesianPositionResponse, rmi::FrcReadCartesianPositionResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcWriteDOUTResponse, rmi::FrcWriteDOUTResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadJointAnglesResponse, rmi::FrcReadJointAnglesResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetOverRideResponse, rmi::FrcSetOverRideResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadPositionRegisterResponse, rmi::FrcReadPositionRegisterResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcWritePositionRegisterResponse, rmi::FrcWritePositionRegisterResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcResetResponse, rmi::FrcResetResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadTCPSpeedResponse, rmi::FrcReadTCPSpeedResponseClass)
}  // namespace kestrune::py
