// The set-up failure of a driver's I/O thread (poller, socket registration,
// waker hand-over), shared by the Stream Motion, HSPO and HMI threads.
// Only logs and error flags show it; no Python code sees it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.hpp"

namespace kestrune {

enum class ThreadSetupErrorKind : std::uint8_t {
  Io,
  FailedToCreatePoll,
  FailedSocketBinding,
  FailedSocketRegistry,
  FailedWakerCreation,
  ChannelSend,
  ChannelRecv,  // the only receive failure is Disconnected
};

struct ThreadSetupError {
  ThreadSetupErrorKind kind = ThreadSetupErrorKind::Io;
  int os_error = 0;  // Io only: the poller/bind/registry kinds drop the OS reason

  // The string form: "Failed to create poll instance", "IO error: ...".
  std::string text() const {
    switch (kind) {
      case ThreadSetupErrorKind::Io:
        return "IO error: " + platform::os_error_text(os_error);
      case ThreadSetupErrorKind::FailedToCreatePoll:
        return "Failed to create poll instance";
      case ThreadSetupErrorKind::FailedSocketBinding:
        return "Failed to bind socket";
      case ThreadSetupErrorKind::FailedSocketRegistry:
        return "Failed to register socket";
      case ThreadSetupErrorKind::FailedWakerCreation:
        return "Failed to create waker";
      case ThreadSetupErrorKind::ChannelSend:
        return "Failed to send on an internal channel";
      case ThreadSetupErrorKind::ChannelRecv:
        return "Failed to receive on an internal channel: receiving on a closed channel";
    }
    return {};
  }

  // The debug form: the kind's name, with the carried error for Io and ChannelRecv.
  std::string debug() const {
    switch (kind) {
      case ThreadSetupErrorKind::Io:
        return "Io(Os { code: " + std::to_string(os_error) + ", message: \"" + platform::os_error_text(os_error) + "\" })";
      case ThreadSetupErrorKind::FailedToCreatePoll:
        return "FailedToCreatePoll";
      case ThreadSetupErrorKind::FailedSocketBinding:
        return "FailedSocketBinding";
      case ThreadSetupErrorKind::FailedSocketRegistry:
        return "FailedSocketRegistry";
      case ThreadSetupErrorKind::FailedWakerCreation:
        return "FailedWakerCreation";
      case ThreadSetupErrorKind::ChannelSend:
        return "ChannelSend";
      case ThreadSetupErrorKind::ChannelRecv:
        return "ChannelRecv(Disconnected)";
    }
    return {};
  }
};

}  // namespace kestrune
