// The error kinds of the Stream Motion subsystem and their display texts.
// No Python here; stmo/errors_py.hpp turns one into an exception.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::stmo {

enum class StmoErrorKind : std::uint8_t {
  Timeout,
  NotConnected,
  NotStarted,
  Io,
  JointDataSizeError,
  InvalidJointCount,
  Encoding,
  Decoding,
  NotFulfilled,
  Other,
};

struct StmoError {
  StmoErrorKind kind = StmoErrorKind::Other;
  int os_error = 0;         // Io: errno
  std::uint64_t count = 0;  // JointDataSizeError: the length; InvalidJointCount: the count
  std::string text;         // Encoding, Decoding, Other

  static StmoError of(StmoErrorKind k) { return {k, 0, 0, {}}; }
  static StmoError with_text(StmoErrorKind k, std::string t) { return {k, 0, 0, std::move(t)}; }
  static StmoError joint_data_size(std::uint64_t len) {
    return {StmoErrorKind::JointDataSizeError, 0, len, {}};
  }
  static StmoError invalid_joint_count(std::uint8_t n) { return {StmoErrorKind::InvalidJointCount, 0, n, {}}; }
  // A "timed out" error is Timeout, any other Io.
  static StmoError from_io(int err);

  // "Timeout", "I/O Error: Connection refused", "Invalid Joint Count: 3", ...
  std::string display() const;
};

}  // namespace kestrune::stmo
