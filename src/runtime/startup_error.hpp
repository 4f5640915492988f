// The set-up failure of a driver's I/O thread (poller, socket registration,
// waker hand-over), shared by the Stream Motion, HSPO and HMI threads.
// Only logs and error flags show it; no Python code sees it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.hpp"

namespace kestrune {

enum class HspoErrorKind : std::uint8_t {
  Io,
  FailedToCreatePoll,
  FailedSocketBinding,
  FailedSocketRegistry,
  FailedWakerCreation,
  ChannelSend,
  ChannelRecv,  // the only receive failure is Disconnected
};

struct HspoError {
  HspoErrorKind kind = HspoErrorKind::Io;
  int os_error = 0;  // Io only: the poller/bind/registry kinds drop the OS reason

  // The string form: "Failed to create poll instance", "IO error: ...".
  std::string text() const {
    switch (kind) {
      case HspoErrorKind::Io:
        return "IO error: " + platform::os_error_text(os_error);
      case HspoErrorKind::FailedToCreatePoll:
        return "Failed to create poll instance";
      case HspoErrorKind::FailedSocketBinding:
        return "Failed to bind socket";
      case HspoErrorKind::FailedSocketRegistry:
        return "Failed to register socket";
      case HspoErrorKind::FailedWakerCreation:
        return "Failed to create waker";
      case HspoErrorKind::ChannelSend:
        return "Failed to send on an internal channel";
      case HspoErrorKind::ChannelRecv:
        return "Failed to receive on an internal channel: receiving on a closed channel";
    }
    return {};
  }

  // The debug form: the kind's name, with the carried error for Io and ChannelRecv.
  std::string debug() const {
    switch (kind) {
      case HspoErrorKind::Io:
        return "Io(Os { code: " + std::to_string(os_error) + ", message: \"" + platform::os_error_text(os_error) + "\" })";
      case HspoErrorKind::FailedToCreatePoll:
        return "FailedToCreatePoll";
      case HspoErrorKind::FailedSocketBinding:
        return "FailedSocketBinding";
      case HspoErrorKind::FailedSocketRegistry:
        return "FailedSocketRegistry";
      case HspoErrorKind::FailedWakerCreation:
        return "FailedWakerCreation";
      case HspoErrorKind::ChannelSend:
        return "ChannelSend";
      case HspoErrorKind::ChannelRecv:
        return "ChannelRecv(Disconnected)";
    }
    return {};
  }
};

}  // namespace kestrune
