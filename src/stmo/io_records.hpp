// What the Stream Motion driver and its I/O thread share for the life of
// one connection: the health counters, the control-loop state, the errored
// flag, the completion state behind a motion handle, and the requests the
// driver sends to the thread.  Python-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/completion.hpp"
#include "runtime/notify_event.hpp"
#include "runtime/time_util.hpp"
#include "stmo/errors.hpp"
#include "stmo/records.hpp"

namespace kestrune::stmo {

// Commands the controller's buffer is taken to hold.
inline constexpr std::uint8_t kBufferCapacity = 10;

// Log target of the driver and its I/O thread.
inline constexpr std::string_view kDriverTarget = "kestrune::stmo::driver";

// A plain copy of the counters, each read on its own.
struct StmoCountersSnapshot {
  std::uint64_t send_failures = 0;
  std::uint64_t short_sends = 0;
  std::uint64_t send_retries = 0;
  std::uint64_t stale_statuses = 0;
  std::uint64_t tx_errors = 0;
  std::uint64_t lost_statuses = 0;
  std::uint64_t missed_status_cycles = 0;
  std::uint64_t catchup_commands = 0;
  std::uint64_t overflow_skips = 0;
  std::uint64_t underruns = 0;
  std::uint64_t statuses_during_retry = 0;
  std::uint8_t buffer_depth = 0;
  std::uint64_t cycle_us = 0;
};

// The health counters of one connection.  The I/O thread adds to the totals
// and stores the gauges (buffer_depth, cycle_us) and the running totals it
// computes itself (underruns, lost_statuses); nothing moves tx_errors.
struct StmoCounters {
  std::atomic<std::uint64_t> send_failures{0};
  std::atomic<std::uint64_t> short_sends{0};
  std::atomic<std::uint64_t> send_retries{0};
  std::atomic<std::uint64_t> stale_statuses{0};
  std::atomic<std::uint64_t> tx_errors{0};
  std::atomic<std::uint64_t> lost_statuses{0};
  std::atomic<std::uint64_t> missed_status_cycles{0};
  std::atomic<std::uint64_t> catchup_commands{0};
  std::atomic<std::uint64_t> overflow_skips{0};
  std::atomic<std::uint64_t> underruns{0};
  std::atomic<std::uint64_t> statuses_during_retry{0};
  std::atomic<std::uint64_t> buffer_depth{0};
  std::atomic<std::uint64_t> cycle_us{0};

  // Not consistent across fields: each is a separate load.
  StmoCountersSnapshot snapshot() const noexcept {
    constexpr auto r = std::memory_order_relaxed;
    StmoCountersSnapshot s;
    s.send_failures = send_failures.load(r);
    s.short_sends = short_sends.load(r);
    s.send_retries = send_retries.load(r);
    s.stale_statuses = stale_statuses.load(r);
    s.tx_errors = tx_errors.load(r);
    s.lost_statuses = lost_statuses.load(r);
    s.missed_status_cycles = missed_status_cycles.load(r);
    s.catchup_commands = catchup_commands.load(r);
    s.overflow_skips = overflow_skips.load(r);
    s.underruns = underruns.load(r);
    s.statuses_during_retry = statuses_during_retry.load(r);
    s.buffer_depth = static_cast<std::uint8_t>(buffer_depth.load(r));
    s.cycle_us = cycle_us.load(r);
    return s;
  }
};

// Shared by the driver, its control-loop objects and the I/O thread.
struct ControlLoopState {
  // Signalled once per status forwarded while control_loop_active is set,
  // after the status is on the response channel: register a listener, drain,
  // then wait on the listener.
  runtime::NotifyEvent status_event;
  // While set the thread sends no catch-up bursts and no fillers.
  std::atomic<bool> control_loop_active{false};
};

// Everything the thread and the driver share, in one reference-counted block.
struct StmoShared {
  StmoCounters counters;
  ControlLoopState control;
  // Set by a failed thread set-up and by the fourth send failure in a row;
  // never cleared.
  std::atomic<bool> errored{false};
};

// How a motion handle ended: its commands went out, or they were dropped.
enum class HandleOutcome : std::uint8_t {
  Sent,
  NotStarted,    // dropped by a Stop
  NotConnected,  // dropped because the connection ended or the request was undeliverable
};

// The completion state behind a StmoHandle.  "Set" means sent: a handle
// whose commands were dropped is done (its waiters wake) but never set.
class StmoHandleState {
 public:
  StmoHandleState() = default;
  StmoHandleState(const StmoHandleState&) = delete;
  StmoHandleState& operator=(const StmoHandleState&) = delete;

  // The commands went out: stamps the wall clock.  The first completion
  // (sent or failed) wins; every call wakes the waiters.
  void complete() noexcept { cell_.complete(HandleOutcome::Sent); }
  // The commands were dropped; `why` is NotStarted or NotConnected.
  void fail(HandleOutcome why) noexcept { cell_.complete(why == HandleOutcome::Sent ? HandleOutcome::NotConnected : why); }

  bool is_set() const noexcept {
    const HandleOutcome* o = cell_.get();
    return o != nullptr && *o == HandleOutcome::Sent;
  }
  // Sent or failed: nothing will change any more.
  bool is_done() const noexcept { return cell_.is_set(); }
  std::optional<HandleOutcome> outcome() const noexcept {
    const HandleOutcome* o = cell_.get();
    return o ? std::optional<HandleOutcome>(*o) : std::nullopt;
  }
  // The error a waiter reports for a dropped handle.
  std::optional<StmoErrorKind> failure() const noexcept {
    const HandleOutcome* o = cell_.get();
    if (o == nullptr || *o == HandleOutcome::Sent) return std::nullopt;
    return *o == HandleOutcome::NotStarted ? StmoErrorKind::NotStarted : StmoErrorKind::NotConnected;
  }
  // When the commands went out; nothing unless set.
  std::optional<time_util::SystemTime> timestamp() const noexcept {
    if (!is_set()) return std::nullopt;
    return cell_.timestamp();
  }

  // Blocks until done or the monotonic deadline; returns is_done().  Callers
  // holding the interpreter detach first.
  bool wait_until(time_util::Deadline deadline) const noexcept { return cell_.wait_until(deadline); }
  // Called once when done (sent or failed); check is_done() afterwards.
  void register_waker(WakerFn w) noexcept { cell_.register_waker(w); }
  // The cell that becomes set when the handle is done, for generic waits.
  const detail::CellCore& done_cell() const noexcept { return cell_; }

 private:
  CompletionCell<HandleOutcome> cell_;
};

using StmoHandlePtr = std::shared_ptr<StmoHandleState>;

// What the driver sends to the I/O thread.
namespace req {
// One command; the handle, if any, completes when it has been sent.
struct Motion {
  MotionCommand command;
  StmoHandlePtr handle;
};
// Commands stored last-first (the back is sent next); the handle completes
// when the last of them has been sent, at once when there are none.
struct Batch {
  std::vector<MotionCommand> commands;
  StmoHandlePtr handle;
};
// Sends the start packet and a version-number request.
struct Start {};
// Sends the stop packet and drops the queued commands and the held setpoint.
// `at_disconnect`: the driver is going away, so dropped handles report
// NotConnected instead of NotStarted.
struct Stop {
  bool at_disconnect = false;
};
struct ThresholdTableRequest {
  std::uint32_t axis_number = 0;
  std::uint32_t limit_type = 0;
};
}  // namespace req

using StmoRequest = std::variant<req::Motion, req::Batch, req::Start, req::Stop, req::ThresholdTableRequest>;

// Fails the handle a dropped request carries, if any.
inline void fail_request(StmoRequest& r, HandleOutcome why) noexcept {
  StmoHandlePtr* h = nullptr;
  if (auto* m = std::get_if<req::Motion>(&r)) h = &m->handle;
  if (auto* b = std::get_if<req::Batch>(&r)) h = &b->handle;
  if (h != nullptr && *h) (*h)->fail(why);
}

}  // namespace kestrune::stmo
