// ASG variables without the interpreter: the value kinds, the registered
// block, the value records of the controller's registers (little-endian,
// fixed width) with their decoders, encoders and text forms, and the
// "SETASG" command text.  Every record is a plain struct plus one field
// table that gives decode, encode and text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "hmi/errors.hpp"
#include "hmi/io_kinds.hpp"
#include "table/fields.hpp"

namespace kestrune::hmi {

inline constexpr const char* kAsgTarget = "kestrune::hmi::proto::asg";
inline constexpr const char* kAsgPyTarget = "kestrune::hmi::py";

// ---------------------------------------------------------------- kinds and entries

// The order of AsgValue's variants and of the read casters.
enum class AsgTag : std::uint8_t { Integer, Short, Byte, Real, Bool, String, Position, Alarm, Program };
inline constexpr std::size_t kAsgTagCount = 9;

// "Integer" .. "Program".
const char* fmt_asg_tag(AsgTag t) noexcept;

// One registered block; never changed once stored.
struct AsgEntry {
  std::uint16_t address = 0;  // first register, 1-based
  std::uint16_t size = 0;     // registers of the whole block
  std::string var_name;
  std::uint16_t offset = 0;          // var_slice_range: offset
  std::uint16_t words_per_item = 0;  // var_slice_range: words per item
  float multiply = 0.0f;
  AsgTag tag = AsgTag::Integer;
};

// "AsgEntry { address: 1, size: 2, var_name: R[5], var_slice_range: (0, 2), multiply: 0, tag: Real }".
std::string fmt_asg_entry(const AsgEntry& e);
// "SETASG {address} {size} {var_name} {multiply}".
std::string setasg_text(const AsgEntry& e);

// ---------------------------------------------------------------- enumerations of the records

enum class FlipState : std::uint16_t { Unflipped = 0, Flipped = 1 };
enum class LeftRight : std::uint16_t { Right = 0, Left = 1 };
enum class UpDown : std::uint16_t { Down = 0, Up = 1 };
enum class FrontBack : std::uint16_t { Back = 0, Front = 1 };

enum class AlarmSeverity : std::uint16_t {
  None = 128,
  Warning = 0,
  PauseLocal = 2,
  PauseGlobal = 34,
  StopLocal = 6,
  StopGlobal = 38,
  ServoAlarm = 54,
  AbortLocal = 11,
  AbortGlobal = 43,
  ServoAlarm2 = 58,
  SystemAlarm = 123,
};
bool is_alarm_severity_code(std::uint16_t code) noexcept;

enum class AlarmSource : std::uint8_t { Active = 0, History = 1, PasswordLog = 2, Motion = 3, Application = 4, System = 5 };

enum class ProgramState : std::uint16_t { Aborted = 0, Paused = 1, Running = 2 };
enum class ProgramStatusKind : std::uint8_t { Default = 0, MacroCaller = 1, KarelCaller = 2, MacroOrKarel = 3 };


// The members of each enumeration in class-attribute order: the names the
// text forms write and the Python classes show.
template <class E, std::size_t N>
using MemberTable = std::array<table::EnumName<E>, N>;

inline constexpr MemberTable<FlipState, 2> kFlipStateMembers{{{"Unflipped", FlipState::Unflipped},
                                                               {"Flipped", FlipState::Flipped}}};
inline constexpr MemberTable<FrontBack, 2> kFrontBackMembers{{{"Back", FrontBack::Back}, {"Front", FrontBack::Front}}};
inline constexpr MemberTable<LeftRight, 2> kLeftRightMembers{{{"Right", LeftRight::Right}, {"Left", LeftRight::Left}}};
inline constexpr MemberTable<UpDown, 2> kUpDownMembers{{{"Down", UpDown::Down}, {"Up", UpDown::Up}}};
inline constexpr MemberTable<AlarmSeverity, 11> kAlarmSeverityMembers{{
    {"None", AlarmSeverity::None},
    {"Warning", AlarmSeverity::Warning},
    {"PauseLocal", AlarmSeverity::PauseLocal},
    {"PauseGlobal", AlarmSeverity::PauseGlobal},
    {"StopLocal", AlarmSeverity::StopLocal},
    {"StopGlobal", AlarmSeverity::StopGlobal},
    {"ServoAlarm", AlarmSeverity::ServoAlarm},
    {"AbortLocal", AlarmSeverity::AbortLocal},
    {"AbortGlobal", AlarmSeverity::AbortGlobal},
    {"ServoAlarm2", AlarmSeverity::ServoAlarm2},
    {"SystemAlarm", AlarmSeverity::SystemAlarm},
}};
inline constexpr MemberTable<AlarmSource, 6> kAlarmSourceMembers{{
    {"Active", AlarmSource::Active},
    {"History", AlarmSource::History},
    {"PasswordLog", AlarmSource::PasswordLog},
    {"Motion", AlarmSource::Motion},
    {"Application", AlarmSource::Application},
    {"System", AlarmSource::System},
}};
inline constexpr MemberTable<ProgramState, 3> kProgramStateMembers{
    {{"Aborted", ProgramState::Aborted}, {"Paused", ProgramState::Paused}, {"Running", ProgramState::Running}}};
inline constexpr MemberTable<ProgramStatusKind, 4> kProgramStatusKindMembers{{
    {"Default", ProgramStatusKind::Default},
    {"MacroCaller", ProgramStatusKind::MacroCaller},
    {"KarelCaller", ProgramStatusKind::KarelCaller},
    {"MacroOrKarel", ProgramStatusKind::MacroOrKarel},
}};
// The member names, as the text forms write them ("?" for a value without one).
constexpr const char* member_name(FlipState v) noexcept { return table::name_in(kFlipStateMembers, v); }
constexpr const char* member_name(LeftRight v) noexcept { return table::name_in(kLeftRightMembers, v); }
constexpr const char* member_name(UpDown v) noexcept { return table::name_in(kUpDownMembers, v); }
constexpr const char* member_name(FrontBack v) noexcept { return table::name_in(kFrontBackMembers, v); }
constexpr const char* member_name(AlarmSeverity v) noexcept { return table::name_in(kAlarmSeverityMembers, v); }
constexpr const char* member_name(ProgramState v) noexcept { return table::name_in(kProgramStateMembers, v); }

// ---------------------------------------------------------------- value records

struct CartesianValue {
  float x = 0, y = 0, z = 0, w = 0, p = 0, r = 0, e1 = 0, e2 = 0, e3 = 0;
  FlipState flip = FlipState::Unflipped;
  LeftRight lr = LeftRight::Right;
  UpDown ud = UpDown::Down;
  FrontBack fb = FrontBack::Back;
  std::int16_t turn4 = 0, turn5 = 0, turn6 = 0;
  bool is_valid = false;
};

struct JointValue {
  float j1 = 0, j2 = 0, j3 = 0, j4 = 0, j5 = 0, j6 = 0, j7 = 0, j8 = 0, j9 = 0;
  bool is_valid = false;
};

struct FrameValue {
  std::int16_t uf = 0, ut = 0;
  std::array<std::uint16_t, 3> reserved{};
};

struct PositionValue {
  CartesianValue cartesian;
  JointValue joint;
  FrameValue frame;
};

struct TimeValue {
  std::int16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct AlarmValue {
  std::int16_t id = 0, number = 0, cause_id = 0, cause_cnt = 0;
  AlarmSeverity severity = AlarmSeverity::Warning;
  TimeValue time;
  std::string msg, cause_msg, severity_msg;
};

struct ProgramStatusValue {
  std::string name;
  std::int16_t line_number = 0;
  ProgramState state = ProgramState::Aborted;
  std::string parent_name;
};

// A value of one of the nine kinds; the index is the AsgTag.
using AsgValueData = std::variant<std::int32_t, std::int16_t, std::int8_t, float, bool, std::string, PositionValue,
                                  AlarmValue, ProgramStatusValue>;

inline AsgTag tag_of(const AsgValueData& v) noexcept { return static_cast<AsgTag>(v.index()); }

// Text forms: "CartesianData { x: 1500, ... }" and so on; floats in the
// plain single-precision form, bools "true"/"false", members by name, texts
// as they are.
std::string text_of(const CartesianValue& v);
std::string text_of(const JointValue& v);
std::string text_of(const FrameValue& v);
std::string text_of(const PositionValue& v);
std::string text_of(const TimeValue& v);
std::string text_of(const AlarmValue& v);
std::string text_of(const ProgramStatusValue& v);

// ---------------------------------------------------------------- decoding and encoding

inline constexpr std::size_t kStringRecordSize = 80;
inline constexpr std::size_t kPositionRecordSize = 100;
inline constexpr std::size_t kAlarmRecordSize = 200;
inline constexpr std::size_t kProgramRecordSize = 36;

// Bytes of a kind's record: 4 for the four-byte kinds, 80, 100, 200, 36.
std::size_t record_size(AsgTag t) noexcept;

// A decoded value and the input bytes it stands for.
struct AsgDecoded {
  AsgValueData value;
  std::size_t consumed = 0;
};

// The record from the start of `in`; bytes after it are ignored.  Too few
// bytes: MalformedResponse with one ERROR event (the field reader's); an
// invalid code inside a record: MalformedResponse without an event.
HmiResult<AsgDecoded> full_unpack(AsgTag t, std::span<const std::uint8_t> in);

// The first `view` bytes of `in` placed at byte `offset` of a zeroed record
// of the kind, then decoded as the full record.  view > in.size() or
// offset + view > record size: MalformedResponse after the ERROR event
// "Malformed response: cannot partial unpack".  Short, Byte and Bool use
// the 4-byte record their full unpack reads.
HmiResult<AsgDecoded> partial_unpack(AsgTag t, std::span<const std::uint8_t> in, std::uint16_t offset,
                                     std::uint16_t view);

// The records on their own (used by the kinds above).
HmiResult<PositionValue> unpack_position(std::span<const std::uint8_t> in);
HmiResult<AlarmValue> unpack_alarm(std::span<const std::uint8_t> in);
HmiResult<ProgramStatusValue> unpack_program_status(std::span<const std::uint8_t> in);

// The record bytes of a value (zero-filled where no field writes); texts
// cut to 80 bytes at a character boundary.  Short is sign-extended to 32
// bits, Bool is 1 or 0, Byte is sign-extended.  Alarm and Program encode
// their records too, though nothing writes them.
std::vector<std::uint8_t> encode_record(const AsgValueData& v);

// Little-endian pairs as words (low byte first); an odd last byte is dropped.
std::vector<std::int16_t> bytes_to_words(std::span<const std::uint8_t> bytes);

}  // namespace kestrune::hmi
