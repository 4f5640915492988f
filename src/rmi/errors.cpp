/*
 * Turns RMI errors into text. display() picks the wording by kind and calls fmt_fanuc_error_code
 * for controller codes and io_text for I/O failures. The fields code, len and text change meaning
 * with the kind, so they must be read together with it. copy_out() makes a reduced copy in which
 * an I/O error keeps no more than a short text.
 */
#include "rmi/errors.hpp"

#include <cerrno>

#include "platform/error.hpp"

namespace kestrune::rmi {

namespace {

// Indexed by the code's distance from 0x270401, so position carries the meaning. The repeated
// "Cannot Execute TP program." belongs to two different codes; removing one would shift every text
// after it.
constexpr const char* kFanucTexts[] = {
    "Internal System Error.", "Invalid UTool Number.", "Invalid UFrame Number.", "Invalid Position Register.",
    "Invalid Speed Override.", "Cannot Execute TP program.", "Controller Servo is Off.",
    "Cannot Execute TP program.", "RMI is Not Running.", "TP Program is Not Paused.", "Cannot Resume TP Program.",
    "Cannot Reset Controller.", "Invalid RMI Command.", "RMI Command Fail.", "Invalid Controller State.",
    "Please Cycle Power.", "Invalid Payload Schedule.", "Invalid Motion Option.", "Invalid Vision Register.",
    "Invalid RMI Instruction.", "Invalid Value.", "Invalid Text String.", "Invalid Position Data.",
    "RMI is In HOLD State.", "Remote Device Disconnected.", "Robot is Already Connected.", "Wait for Command Done.",
    "Wait for Instruction Done.", "Invalid sequence ID number.", "Invalid Speed Type.", "Invalid Speed Value.",
    "Invalid Term Type.", "Invalid Term Value.", "Invalid LCB Port Type.", "Invalid ACC Value.",
    "Invalid Destination Position.", "Invalid VIA Position.", "Invalid Port Number.", "Invalid Group Number.",
    "Invalid Group Mask.", "Joint motion with COORD.", "Incremental motn with COORD.", "Robot in Single Step Mode.",
    "Invalid Position Data Type.", "Ready for ASCII Packet.", "ASCII Conversion Failed.",
    "Invalid ASCII Instruction.", "Invalid Number of Groups.", "Invalid Instruction packet.",
    "Invalid ASCII String packet.", "Invalid ASCII string size.", "Invalid Application Tool.",
    "Invalid Call Program Name.",
};
// 53 entries match the range 0x270401 to 0x270435 tested in fmt_fanuc_error_code; a new entry
// needs a new upper bound there.
static_assert(std::size(kFanucTexts) == 53);

const char* io_kind_text(int err) noexcept {
  switch (err) {
    case ECONNRESET: return "connection reset";
    case ECONNREFUSED: return "connection refused";
    case ECONNABORTED: return "connection aborted";
    case ENOTCONN: return "not connected";
    case EADDRINUSE: return "address in use";
    case EADDRNOTAVAIL: return "address not available";
    case EPIPE: return "broken pipe";
    case EAGAIN: return "operation would block";
    case ETIMEDOUT: return "timed out";
    case EINTR: return "operation interrupted";
    case EHOSTUNREACH: return "host unreachable";
    case ENETUNREACH: return "network unreachable";
    case EACCES:
    case EPERM: return "permission denied";
    case EINVAL: return "invalid input parameter";
    default: return "other error";
  }
}

}  // namespace

// Code 2556937 is 0x270409, index 8, and gives "RMI is Not Running. (2556937)". A code outside the
// table keeps its number: 0 gives "Unrecognized FANUC Error ID (0)".
std::string fmt_fanuc_error_code(std::uint32_t code) {
  std::string out = code >= 0x270401 && code <= 0x270435 ? kFanucTexts[code - 0x270401] : "Unrecognized FANUC Error ID";
  out += " (";
  out += std::to_string(code);
  out += ')';
  return out;
}

std::string RmiError::io_text() const {
  // For Os errors code holds the errno value and the text is looked up on demand; the other kinds
  // carry their text.
  if (io == IoKind::Os) return platform::os_error_text(static_cast<int>(code));
  return text;
}

std::string RmiError::display() const {
  switch (kind) {
    case RmiErrorKind::Json: return "JSON error: " + text;
    case RmiErrorKind::PacketStructure: return "Rmi packet structure error: " + text;
    case RmiErrorKind::PacketTypeMismatch: return "Packet type does not match expected type";
    case RmiErrorKind::NotFulfilled: return "Response has not been fulfilled yet";
    case RmiErrorKind::Timeout: return "Operation timed out";
    case RmiErrorKind::FeatureGate: return "Rmi feature gate validation error: " + text;
    case RmiErrorKind::UnrecognizedPacket: return "Received an unrecognized packet from the robot";
    case RmiErrorKind::StringParse: {
      std::string out = "Failed to parse RMI string: ";
      // A length of 0 marks a sequence cut off by the end of the input. With code 5 and len 0 the
      // text ends "incomplete utf-8 byte sequence from index 5"; with len 1 it ends "invalid utf-8
      // sequence of 1 bytes from index 5".
      if (len == 0) {
        out += "incomplete utf-8 byte sequence from index " + std::to_string(code);
      } else {
        out += "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(code);
      }
      return out;
    }
    case RmiErrorKind::Fanuc: return "Fanuc returned error#: " + fmt_fanuc_error_code(code);
    case RmiErrorKind::Io: return "Failed to send data: " + io_text();
    case RmiErrorKind::Disconnected: return "Fanuc appears to be disconnected";
    case RmiErrorKind::Initialize: return "Failed to initialize: " + text;
    case RmiErrorKind::SystemFault: return "Rmi system fault or terminate received";
  }
  return {};
}

// Errors of other kinds are copied whole. An Io error is cut down to a fixed phrase: ECONNREFUSED
// becomes "connection refused", and an Other error loses its own message and becomes "other
// error".
RmiError RmiError::copy_out() const {
  if (kind != RmiErrorKind::Io) return *this;
  const char* t = "other error";
  switch (io) {
    case IoKind::Os: t = io_kind_text(static_cast<int>(code)); break;
    case IoKind::InvalidInput: t = "invalid input parameter"; break;
    case IoKind::WriteZero: t = "write zero"; break;
    case IoKind::Other: t = "other error"; break;
    // Already reduced, so a copy of a copy keeps the same text. t points into this object, which
    // outlives the io_msg call.
    case IoKind::ShortText: t = text.c_str(); break;
  }
  return io_msg(IoKind::ShortText, t);
}

// Stores the fault position in code and its length in len, the two fields display() reads for this
// kind; the raw bytes are kept in text, which display() leaves out.
RmiError string_parse_error(std::string_view bytes, Utf8Fault f) {
  RmiError e = RmiError::of(RmiErrorKind::StringParse, std::string(bytes));
  e.code = static_cast<std::uint32_t>(f.index);
  e.len = f.len;
  return e;
}

}  // namespace kestrune::rmi
