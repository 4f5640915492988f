// Command packets: request and response records, the two families' member
// lists, the per-command error code rule and the field tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "rmi/records/values.hpp"

namespace kestrune::rmi {

// ---------------------------------------------------------------- requests

struct FrcInitialize {
  // Like the other optionals here, this is written just when it holds a value, so an unset mask
  // sends no GroupMask key rather than 0.
  std::optional<std::uint8_t> group_mask;
  std::optional<ApplicationType> application;
  std::optional<std::uint8_t> equipment;
  // Written as a flag: true gives "RTSA": "ON" and false drops the key, so a request has no way to
  // state an explicit off.
  bool rtsa = false;
  // Travels as PLTZMODE, so the key cannot be derived from the member name; the field table holds
  // the link.
  std::optional<PalletizingMode> palletizing_mode;
};
// No parameters, yet a type of its own: the Command variant tells the empty requests apart by type
// alone, and the packet name follows from the variant index.
struct FrcAbort {};
struct FrcPause {};
struct FrcReadError {
  std::optional<std::uint8_t> count;
};
struct FrcContinue {};
// Carries both numbers in one request. Neither is optional, so changing just one still sends the
// other, as 0 if the caller never filled it in.
struct FrcSetUFrameUTool {
  std::uint8_t u_frame_number = 0;
  std::uint8_t u_tool_number = 0;
  // Left unset, this keeps the Group key out of the JSON, which is not the same as sending group
  // 0.
  std::optional<std::uint8_t> group;
};
struct FrcReadPositionRegister {
  std::uint16_t register_number = 0;
  std::optional<std::uint8_t> group;
};
// Configuration and position are both plain members, so a write carries the whole pose; there is
// no form that updates one and leaves the other alone.
struct FrcWritePositionRegister {
  std::uint16_t register_number = 0;
  Configuration congifuration;  // misspelt in the Python API; the parameter and the wire key are not
  Position position;
  std::optional<std::uint8_t> group;
};
struct FrcSetOverRide {
  // Holds 0 to 255; nothing in this record narrows that range, and a request left at its default
  // sends Value 0.
  std::uint8_t value = 0;
};
struct FrcGetStatus {};
struct FrcGetUFrameUTool {
  std::optional<std::uint8_t> group;
};
struct FrcWriteUToolData {
  // Signed 8 bits, so 127 is the highest number that fits, whereas the tool number in
  // FrcSetUFrameUTool is unsigned and reaches 255.
  std::int8_t tool_number = 0;
  FrameData frame;
  std::optional<std::uint8_t> group;
};
struct FrcReadUFrameData {
  std::int8_t frame_number = 0;
  std::optional<std::uint8_t> group;
};
struct FrcWriteUFrameData {
  std::int8_t frame_number = 0;
  FrameData frame;
  std::optional<std::uint8_t> group;
};
struct FrcReadUToolData {
  std::int8_t frame_number = 0;
  std::optional<std::uint8_t> group;
};
struct FrcReset {};
struct FrcReadDIN {
  std::uint16_t port_number = 0;
};
struct FrcWriteDOUT {
  std::uint16_t port_number = 0;
  // A default-built request carries ON, so a caller who wants the other state has to set it. The
  // member is not optional, and its key is written either way.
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
  // command_error_id reads this member by name in every command reply except FrcReadErrorResponse;
  // a new reply type without an error_id would stop that visitor from compiling.
  std::uint32_t error_id = 0;
  // Twice as wide as the request's 8-bit mask: 256 fits here but would become 0 if narrowed back
  // to std::uint8_t.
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
// The code has another member name here, so command_error_id has to branch on this type at compile
// time; its general branch would not compile for it.
struct FrcReadErrorResponse {
  std::uint32_t error = 0;  // the reply's "ErrorID" is data here, not a failure
  std::optional<std::uint8_t> count;
  // This first text is a plain string and the further four are optional, so the record can show
  // that texts 2 to 5 were absent, while a missing first text could just look empty.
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
  // Unsigned, like the numbers in FrcSetUFrameUTool, so what is read here can be passed straight
  // to that request.
  std::uint8_t u_frame_number = 0;
  std::uint8_t u_tool_number = 0;
  // Placed after the two numbers to keep the members in the order of the table rows; code that
  // fills this record by position must not assume that the error code comes first.
  std::uint32_t error_id = 0;
  std::optional<std::uint8_t> group;
};
struct FrcGetStatusResponse {
  std::uint32_t error_id = 0;
  // The status values stay as raw signed 8-bit numbers; no enum gives them a meaning here, so
  // interpreting them is left to the caller.
  std::int8_t servo_ready = 0;
  std::int8_t tp_mode = 0;
  std::int8_t rmi_motion_status = 0;
  std::int8_t program_status = 0;
  std::int8_t single_step_mode = 0;
  // The tool comes before the frame here, the reverse of FrcSetUFrameUTool, so copying by position
  // between the two would swap them.
  std::int8_t number_utool = 0;
  std::int8_t number_uframe = 0;
};
struct FrcReadUFrameDataResponse {
  std::uint32_t error_id = 0;
  std::int8_t u_frame_number = 0;
  FrameData frame;
  std::optional<std::uint8_t> group;
};
struct FrcWriteUFrameDataResponse {
  std::uint32_t error_id = 0;
  std::optional<std::uint8_t> group;
};
struct FrcReadUToolDataResponse {
  std::uint32_t error_id = 0;
  // Spelled without the first underscore of u_tool_number in FrcGetUFrameUToolResponse, though
  // both use the UToolNumber key; generic code cannot rely on one member name.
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
  // Three replies carry a time tag: this one, the joint-angle reply and the speed reply. All hold
  // it as unsigned 32 bits, so tags compare without conversion.
  std::uint32_t time_tag = 0;
  // The pose is config and pos here but config and position in the register reply; the keys are
  // Configuration and Position in both, so just the attribute names differ.
  Configuration config;
  Position pos;
  std::optional<std::uint8_t> group;
};
struct FrcWriteDOUTResponse {
  std::uint32_t error_id = 0;
};
struct FrcReadJointAnglesResponse {
  std::uint32_t error_id = 0;
  std::uint32_t time_tag = 0;
  JointAnglesValue joint_angles;  // FanucDeg, as the controller sent them
  std::optional<std::uint8_t> group;
};
struct FrcSetOverRideResponse {
  std::uint32_t error_id = 0;
};
struct FrcReadPositionRegisterResponse {
  std::uint32_t error_id = 0;
  std::int16_t register_number = 0;  // signed here, unlike the request's
  // Configuration and position are not optional, so the record itself cannot signal that they are
  // missing; error_id is the place to look before using them.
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
  // Single precision keeps about seven significant digits: 1234.5678 is held as roughly
  // 1234.56775.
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

// The C++ type names as a comma-separated run of string literals, in the order of Command, for use
// inside an initialiser or argument list. The static_asserts below do not look at it, so a new
// command has to be added here by hand as well as to the variant and kCommandNames.
#define KESTRUNE_COMMAND_VARIANTS                                                                                  \
  "FrcInitialize", "FrcAbort", "FrcPause", "FrcReadError", "FrcContinue", "FrcSetUFrameUTool",                    \
      "FrcReadPositionRegister", "FrcWritePositionRegister", "FrcSetOverRide", "FrcGetStatus", "FrcGetUFrameUTool", \
      "FrcWriteUToolData", "FrcReadUFrameData", "FrcWriteUFrameData", "FrcReadUToolData", "FrcReset", "FrcReadDIN", \
      "FrcWriteDOUT", "FrcReadCartesianPosition", "FrcReadJointAngles", "FrcReadTCPSpeed"
// Same form for the replies, in the order of CommandResponse and without the Response suffix of
// the C++ types. It is not a copy of the list above: FrcReadError and FrcContinue, for instance,
// trade places at indexes 3 and 4.
#define KESTRUNE_COMMAND_RESPONSE_VARIANTS                                                                         \
  "FrcInitialize", "FrcAbort", "FrcPause", "FrcContinue", "FrcReadError", "FrcSetUFrameUTool",                    \
      "FrcGetUFrameUTool", "FrcGetStatus", "FrcReadUFrameData", "FrcWriteUFrameData", "FrcReadUToolData",           \
      "FrcWriteUToolData", "FrcReadDIN", "FrcReadCartesianPosition", "FrcWriteDOUT", "FrcReadJointAngles",          \
      "FrcSetOverRide", "FrcReadPositionRegister", "FrcWritePositionRegister", "FrcReset", "FrcReadTCPSpeed"

// send_packet_name indexes this array with the variant index, so entry n must name alternative n
// of Command. A request holding FrcReadError has index 3 and gives "FRC_ReadError". std::to_array
// takes the length from the list, which lets the assertion below catch a forgotten entry.
inline constexpr auto kCommandNames = std::to_array<const char*>({
    "FRC_Initialize", "FRC_Abort", "FRC_Pause", "FRC_ReadError", "FRC_Continue", "FRC_SetUFrameUTool",
    "FRC_ReadPositionRegister", "FRC_WritePositionRegister", "FRC_SetOverRide", "FRC_GetStatus",
    "FRC_GetUFrameUTool", "FRC_WriteUToolData", "FRC_ReadUFrameData", "FRC_WriteUFrameData", "FRC_ReadUToolData",
    "FRC_Reset", "FRC_ReadDIN", "FRC_WriteDOUT", "FRC_ReadCartesianPosition", "FRC_ReadJointAngles",
    "FRC_ReadTCPSpeed",
});
// response_packet_name indexes this array with the alternative held in CommandResponse. Index 3 is
// FRC_Continue here, not FRC_ReadError as in the request array, so using the wrong array gives a
// plausible but false name.
inline constexpr auto kCommandResponseNames = std::to_array<const char*>({
    "FRC_Initialize", "FRC_Abort", "FRC_Pause", "FRC_Continue", "FRC_ReadError", "FRC_SetUFrameUTool",
    "FRC_GetUFrameUTool", "FRC_GetStatus", "FRC_ReadUFrameData", "FRC_WriteUFrameData", "FRC_ReadUToolData",
    "FRC_WriteUToolData", "FRC_ReadDIN", "FRC_ReadCartesianPosition", "FRC_WriteDOUT", "FRC_ReadJointAngles",
    "FRC_SetOverRide", "FRC_ReadPositionRegister", "FRC_WritePositionRegister", "FRC_Reset", "FRC_ReadTCPSpeed",
});
// Compares lengths only: a missing or extra name stops the build, but two names in swapped places
// still compile and would mislabel packets.
static_assert(kCommandNames.size() == std::variant_size_v<Command>);
static_assert(kCommandResponseNames.size() == std::variant_size_v<CommandResponse>);

// The controller error code of a command response; 0 for FRC_ReadError,
// whose "ErrorID" reports the error that was read, not a failure.
std::uint32_t command_error_id(const CommandResponse& r) noexcept;

// ---------------------------------------------------------------- field tables

KESTRUNE_RMI_FIELDS(FrcInitialize, Field<"group_mask", &V::group_mask, "GroupMask">,
                    Field<"application", &V::application, "Application">,
                    Field<"equipment", &V::equipment, "Equipment">,
                    Field<"rtsa", &V::rtsa, "RTSA", Wire::Flag, Access::ReadWrite, "on">,
                    Field<"palletizing_mode", &V::palletizing_mode, "PLTZMODE">)
KESTRUNE_RMI_FIELDS(FrcAbort)
KESTRUNE_RMI_FIELDS(FrcPause)
KESTRUNE_RMI_FIELDS(FrcReadError, Field<"count", &V::count, "Count">)
KESTRUNE_RMI_FIELDS(FrcContinue)
// Tool first in the signature, frame first on the wire; each goes to its own field.
KESTRUNE_RMI_FIELDS(FrcSetUFrameUTool, Field<"u_frame_number", &V::u_frame_number, "UFrameNumber">,
                    Field<"u_tool_number", &V::u_tool_number, "UToolNumber">, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcReadPositionRegister, Field<"register_number", &V::register_number, "RegisterNumber">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcWritePositionRegister, Field<"register_number", &V::register_number, "RegisterNumber">,
                    Field<"congifuration", &V::congifuration, "Configuration">,
                    Field<"position", &V::position, "Position">, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcSetOverRide, Field<"value", &V::value, "Value">)
KESTRUNE_RMI_FIELDS(FrcGetStatus)
KESTRUNE_RMI_FIELDS(FrcGetUFrameUTool, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcWriteUToolData, Field<"tool_number", &V::tool_number, "ToolNumber">,
                    Field<"frame", &V::frame, "Frame">, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcReadUFrameData, Field<"frame_number", &V::frame_number, "FrameNumber">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcWriteUFrameData, Field<"frame_number", &V::frame_number, "FrameNumber">,
                    Field<"frame", &V::frame, "Frame">, Field<"group", &V::group, "Group">)
// The tool number travels under the frame-number key.
KESTRUNE_RMI_FIELDS(FrcReadUToolData, Field<"frame_number", &V::frame_number, "FrameNumber">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcReset)
KESTRUNE_RMI_FIELDS(FrcReadDIN, Field<"port_number", &V::port_number, "PortNumber">)
KESTRUNE_RMI_FIELDS(FrcWriteDOUT, Field<"port_number", &V::port_number, "PortNumber">,
                    Field<"port_value", &V::port_value, "PortValue">)
KESTRUNE_RMI_FIELDS(FrcReadCartesianPosition, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcReadJointAngles, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcReadTCPSpeed)
KESTRUNE_RMI_FIELDS(FrcInitializeResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"group_mask", &V::group_mask, "GroupMask">)
KESTRUNE_RMI_FIELDS(FrcAbortResponse, Field<"error_id", &V::error_id, "ErrorID">)
KESTRUNE_RMI_FIELDS(FrcPauseResponse, Field<"error_id", &V::error_id, "ErrorID">)
KESTRUNE_RMI_FIELDS(FrcContinueResponse, Field<"error_id", &V::error_id, "ErrorID">)
KESTRUNE_RMI_FIELDS(FrcReadErrorResponse, Field<"error", &V::error, "ErrorID">, Field<"count", &V::count, "Count">,
                    Field<"error_data", &V::error_data, "ErrorData">,
                    Field<"error_data2", &V::error_data2, "ErrorData2">,
                    Field<"error_data3", &V::error_data3, "ErrorData3">,
                    Field<"error_data4", &V::error_data4, "ErrorData4">,
                    Field<"error_data5", &V::error_data5, "ErrorData5">)
KESTRUNE_RMI_FIELDS(FrcSetUFrameUToolResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"group", &V::group, "Group">)
// The error code comes third in this reply.
KESTRUNE_RMI_FIELDS(FrcGetUFrameUToolResponse, Field<"u_frame_number", &V::u_frame_number, "UFrameNumber">,
                    Field<"u_tool_number", &V::u_tool_number, "UToolNumber">,
                    Field<"error_id", &V::error_id, "ErrorID">, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcGetStatusResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"servo_ready", &V::servo_ready, "ServoReady">, Field<"tp_mode", &V::tp_mode, "TPMode">,
                    Field<"rmi_motion_status", &V::rmi_motion_status, "RMIMotionStatus">,
                    Field<"program_status", &V::program_status, "ProgramStatus">,
                    Field<"single_step_mode", &V::single_step_mode, "SingleStepMode">,
                    Field<"number_utool", &V::number_utool, "NumberUTool">,
                    Field<"number_uframe", &V::number_uframe, "NumberUFrame">)
KESTRUNE_RMI_FIELDS(FrcReadUFrameDataResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"u_frame_number", &V::u_frame_number, "UFrameNumber">, Field<"frame", &V::frame, "Frame">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcWriteUFrameDataResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcReadUToolDataResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"utool_number", &V::utool_number, "UToolNumber">, Field<"frame", &V::frame, "Frame">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcWriteUToolDataResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcReadDINResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"port_number", &V::port_number, "PortNumber">,
                    Field<"port_value", &V::port_value, "PortValue">)
KESTRUNE_RMI_FIELDS(FrcReadCartesianPositionResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"time_tag", &V::time_tag, "TimeTag">, Field<"config", &V::config, "Configuration">,
                    Field<"pos", &V::pos, "Position">, Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcWriteDOUTResponse, Field<"error_id", &V::error_id, "ErrorID">)
KESTRUNE_RMI_FIELDS(FrcReadJointAnglesResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"time_tag", &V::time_tag, "TimeTag">, Field<"joint_angles", &V::joint_angles, "JointAngle">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcSetOverRideResponse, Field<"error_id", &V::error_id, "ErrorID">)
KESTRUNE_RMI_FIELDS(FrcReadPositionRegisterResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"register_number", &V::register_number, "RegisterNumber">,
                    Field<"config", &V::config, "Configuration">, Field<"position", &V::position, "Position">,
                    Field<"group", &V::group, "Group">)
KESTRUNE_RMI_FIELDS(FrcWritePositionRegisterResponse, Field<"error_id", &V::error_id, "ErrorID">)
KESTRUNE_RMI_FIELDS(FrcResetResponse, Field<"error_id", &V::error_id, "ErrorID">)
KESTRUNE_RMI_FIELDS(FrcReadTCPSpeedResponse, Field<"error_id", &V::error_id, "ErrorID">,
                    Field<"time_tag", &V::time_tag, "TimeTag">, Field<"speed", &V::speed, "Speed">)

}  // namespace kestrune::rmi
