// The HMI I/O thread (the runner) "fanuc-hmi-runner": the one owner of the TCP
// connection to the controller's port 60008.  It writes queued requests in
// order, cuts the byte stream into frames, completes the request whose
// sequence byte a response carries and, when it ends, fails whatever is
// still pending with its last error.  Python-free.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "hmi/errors.hpp"
#include "hmi/wire.hpp"
#include "platform/address.hpp"
#include "runtime/io_link.hpp"
#include "runtime/request_block.hpp"
#include "runtime/thread_util.hpp"
#include "sync/completion.hpp"

namespace kestrune::hmi {

inline constexpr const char* kRunnerTarget = "kestrune::hmi::runner";

// What a request's completion state is set to: the response, or why not.
using HmiOutcome = std::variant<Message, HmiError>;

// One request in one allocation: the completion state its handles share
// (see state_of) and the encoded message.
struct HmiRequestBlock : runtime::RequestBlock<HmiRequestBlock, HmiOutcome> {
  std::array<std::uint8_t, kMessageLen> head{};
  std::vector<std::uint8_t> ext;  // the extension payload, sent right after the head
  std::uint8_t seq = 0;
  bool shutdown = false;

  static constexpr std::size_t kPieces = 2;
  std::size_t size() const noexcept { return kMessageLen + ext.size(); }
  std::size_t unwritten(iovec* out) const noexcept {
    std::size_t n = 0;
    if (written < kMessageLen) {
      out[n++] = iovec{const_cast<std::uint8_t*>(head.data()) + written, kMessageLen - written};
      if (!ext.empty()) out[n++] = iovec{const_cast<std::uint8_t*>(ext.data()), ext.size()};
    } else {
      const std::size_t off = written - kMessageLen;
      out[n++] = iovec{const_cast<std::uint8_t*>(ext.data()) + off, ext.size() - off};
    }
    return n;
  }
};
using HmiHandleState = HmiRequestBlock::State;
using StatePtr = std::shared_ptr<HmiHandleState>;
using BlockPtr = std::shared_ptr<HmiRequestBlock>;
using runtime::state_of;

// The entry of the runner's request queue.
using HmiRunnerRequest = runtime::BlockRequest<HmiRequestBlock>;

// The request that ends the runner at once.
HmiRunnerRequest shutdown_request();

using HmiLink = runtime::IoLink<HmiRunnerRequest>;

// The error the runner ended with; set before it stops taking requests, so
// a sender that finds the channel closed can tell why.
using RunnerEnd = CompletionCell<HmiError>;

struct HmiRunnerHandle {
  HmiLink link;
  std::shared_ptr<const RunnerEnd> end;
};

// A failed start: `error` for a connect that failed at once or a thread
// whose set-up failed, `thread` (non-zero) when no thread could be made.
struct SpawnError {
  HmiError error;
  std::error_code thread;
};

// How long a runner that is asked to stop still waits for the answers of
// requests it has written (a silent controller must not hold a drop).
inline constexpr std::chrono::milliseconds kStopGrace{500};

// How long a sequence byte may stay owed while a request waits for it before
// the connection counts as broken: far above any real answer time.
inline constexpr std::chrono::seconds kOwedBound{5};

// Starts a non-blocking connect to `addr`, spawns the runner on it and waits
// until the thread has handed back its poller's waker.  The connect ends on
// the runner (its first writable event).  Blocks briefly: callers holding
// the interpreter detach first.
std::variant<HmiRunnerHandle, SpawnError> spawn_hmi_runner(const platform::SocketAddr& addr,
                                                           const std::optional<ThreadConfig>& config,
                                                           std::chrono::nanoseconds stop_grace = kStopGrace,
                                                           std::chrono::nanoseconds owed_bound = kOwedBound);

}  // namespace kestrune::hmi
