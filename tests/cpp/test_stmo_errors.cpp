/*
 * Pins the exact wording of the communication and startup errors, and how errno values sort into
 * error kinds. The tests build error values directly, with no socket involved, and compare text,
 * debug form or kind, so a mere change of wording fails here too. The cases are independent and
 * share no state.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "stmo/errors.hpp"

using kestrune::stmo::StmoErrorKind;
using kestrune::stmo::StmoError;

TEST(StmoErrors, DisplayTexts) {
  EXPECT_EQ(StmoError::of(StmoErrorKind::Timeout).display(), "Timeout");
  EXPECT_EQ(StmoError::of(StmoErrorKind::NotConnected).display(), "Not connected");
  EXPECT_EQ(StmoError::of(StmoErrorKind::NotStarted).display(), "Not started");
  EXPECT_EQ(StmoError::of(StmoErrorKind::NotFulfilled).display(), "Response has not been fulfilled yet");
  EXPECT_EQ(StmoError::joint_data_size(9).display(), "Joint data len is too small: 9");
  EXPECT_EQ(StmoError::invalid_joint_count(3).display(), "Invalid Joint Count: 3");
  EXPECT_EQ(StmoError::with_text(StmoErrorKind::Encoding, "x").display(), "Encoding Error: x");
  EXPECT_EQ(StmoError::with_text(StmoErrorKind::Decoding, "y").display(), "Decoding Error: y");
  EXPECT_EQ(StmoError::with_text(StmoErrorKind::Other, "z").display(), "Other Error: z");
}

TEST(StmoErrors, FromIo) {
  // ETIMEDOUT becomes the dedicated Timeout kind, while ECONNREFUSED below stays a general Io
  // error.
  EXPECT_EQ(StmoError::from_io(ETIMEDOUT).kind, StmoErrorKind::Timeout);
  const auto refused = StmoError::from_io(ECONNREFUSED);
  EXPECT_EQ(refused.kind, StmoErrorKind::Io);
  // rfind with position 0 can match only at the start, so this is a prefix test; whatever follows
  // the system's message is left open.
  EXPECT_EQ(refused.display().rfind("I/O Error: Connection refused", 0), 0u) << refused.display();
}

#include "runtime/startup_error.hpp"

TEST(StartupError, TextsAndDebugForms) {
  using kestrune::ThreadSetupError;
  using kestrune::ThreadSetupErrorKind;
  const ThreadSetupError poll{ThreadSetupErrorKind::FailedToCreatePoll};
  EXPECT_EQ(poll.text(), "Failed to create poll instance");
  EXPECT_EQ(poll.debug(), "FailedToCreatePoll");
  EXPECT_EQ((ThreadSetupError{ThreadSetupErrorKind::FailedSocketRegistry}).text(), "Failed to register socket");
  EXPECT_EQ((ThreadSetupError{ThreadSetupErrorKind::FailedSocketBinding}).debug(), "FailedSocketBinding");
  EXPECT_EQ((ThreadSetupError{ThreadSetupErrorKind::ChannelRecv}).debug(), "ChannelRecv(Disconnected)");
  EXPECT_NE((ThreadSetupError{ThreadSetupErrorKind::ChannelSend}).text().find("send"), std::string::npos);
  // The errno is stored beside the kind and supplies the system message after the prefix.
  const ThreadSetupError io{ThreadSetupErrorKind::Io, ECONNREFUSED};
  EXPECT_EQ(io.text().rfind("IO error: Connection refused", 0), 0u);
  EXPECT_EQ(io.debug().rfind("Io(", 0), 0u);
}
