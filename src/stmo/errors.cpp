/*
 * Sorts operating system errors into kinds and builds each kind's text, using only the field that
 * the kind fills.
 */
#include "stmo/errors.hpp"

#include <cerrno>

#include "platform/error.hpp"

namespace kestrune::stmo {

StmoError StmoError::from_io(int err) {
  // The error number is dropped here, so a timeout from the system equals one raised by the driver
  // itself.
  if (err == ETIMEDOUT) return of(StmoErrorKind::Timeout);
  return {StmoErrorKind::Io, err, 0, {}};
}

std::string StmoError::display() const {
  switch (kind) {
    case StmoErrorKind::Timeout:
      return "Timeout";
    case StmoErrorKind::NotConnected:
      return "Not connected";
    case StmoErrorKind::NotStarted:
      return "Not started";
    case StmoErrorKind::Io:
      return "I/O Error: " + platform::os_error_text(os_error);
    case StmoErrorKind::JointDataSizeError:
      return "Joint data len is too small: " + std::to_string(count);
    case StmoErrorKind::InvalidJointCount:
      return "Invalid Joint Count: " + std::to_string(count);
    case StmoErrorKind::Encoding:
      return "Encoding Error: " + text;
    case StmoErrorKind::Decoding:
      return "Decoding Error: " + text;
    case StmoErrorKind::NotFulfilled:
      return "Response has not been fulfilled yet";
    case StmoErrorKind::Other:
      return "Other Error: " + text;
  }
  // Reached only if kind holds a value outside the enumeration; the switch has no default.
  return "Other Error: " + text;
}

}  // namespace kestrune::stmo
