/*
 * Builds the text of an HmiError and the copies given to several requests. An Io error has two
 * forms, an OS number or a ready text, and io_message hides the difference from display and copy.
 */
#include "hmi/errors.hpp"

#include <cerrno>

#include "platform/error.hpp"

namespace kestrune::hmi {

HmiError HmiError::from_os(int err) {
  if (err == ETIMEDOUT) return of(HmiErrorKind::Timeout);
  return io(err);
}

std::string HmiError::io_message() const {
  // A non-zero number takes precedence over text; 0 means that text holds the message.
  if (os_error != 0) return platform::os_error_text(os_error);
  return text;
}

std::string HmiError::display() const {
  switch (kind) {
    case HmiErrorKind::Timeout: return "Timeout";
    case HmiErrorKind::NotConnected: return "Not connected";
    case HmiErrorKind::NotStarted: return "Not started";
    case HmiErrorKind::Io: return "I/O Error: " + io_message();
    case HmiErrorKind::InvalidIntSize: return "Invalid Int Size: out of range integral type conversion attempted";
    case HmiErrorKind::ZeroIndex: return "Zero Index";
    case HmiErrorKind::Encoding: return std::string(kCodecName) + " Error: " + text;
    case HmiErrorKind::UnexpectedSequenceNumber: return "Unexpected Sequence Number: " + std::to_string(seq);
    case HmiErrorKind::MalformedResponse: return "Malformed Response";
    case HmiErrorKind::NotFulfilled: return "Response has not been fulfilled yet";
    case HmiErrorKind::Other: return "Other Error: " + text;
  }
  // Reached just for a kind outside the enumeration, since each enumerator returns above.
  return "Other Error: " + text;
}

HmiError HmiError::copy() const {
  if (kind != HmiErrorKind::Io) return *this;
  // The number is rendered to text now and os_error becomes 0, so the copy displays the same
  // message.
  return io_text(io_message());
}

}  // namespace kestrune::hmi
