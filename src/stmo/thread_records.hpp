// What the Stream Motion driver and its I/O thread share for the life of
// one connection: the health counters, the control-loop state, the errored
// flag, the completion state behind a motion handle, the requests the
// driver sends to the thread and what the thread hands back.  Python-free.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/time_util.hpp"
#include "stmo/answers.hpp"
#include "stmo/errors.hpp"
#include "stmo/records.hpp"
#include "sync/completion.hpp"
#include "sync/notify_event.hpp"

namespace kestrune::stmo {

// Commands the controller's buffer is taken to hold.
inline constexpr std::uint8_t kBufferCapacity = 10;
static_assert(kMaxAnswerSends == kBufferCapacity, "a status's answer fits the controller's buffer");

// Log target of the driver and its I/O thread.
inline constexpr std::string_view kDriverTarget = "kestrune::stmo::driver";

// X(name, type, doc): the health counters of one connection in the order
// StmoStats shows them, each with the type of its copy and what it counts.
#define KESTRUNE_STMO_COUNTERS(X)                                                                            \
  X(send_failures, std::uint64_t, "Sends that failed outright, including those whose retry window expired.") \
  X(short_sends, std::uint64_t, "Sends the kernel accepted for fewer bytes than the encoded packet.")        \
  X(send_retries, std::uint64_t,                                                                             \
    "Sends that entered the retry loop because the socket refused the packet\n"                              \
    "outright. These do not reach the controller twice \xe2\x80\x94 the first attempt\n"                     \
    "put nothing on the wire.")                                                                              \
  X(stale_statuses, std::uint64_t,                                                                           \
    "Status packets ignored because answering them would have repeated a\n"                                  \
    "sequence number the controller already consumed.")                                                      \
  X(tx_errors, std::uint64_t,                                                                                \
    "Transmit errors read off the kernel error queue. Linux only; these are\n"                               \
    "the drops that `send` would otherwise have reported as success.")                                       \
  X(lost_statuses, std::uint64_t,                                                                            \
    "Status packets the controller sent that never arrived, counted from\n"                                  \
    "gaps between consecutively received sequence numbers. Genuine loss on\n"                                \
    "the wire.")                                                                                             \
  X(missed_status_cycles, std::uint64_t,                                                                     \
    "Controller cycles the driver did not answer one at a time. Includes\n"                                  \
    "[`lost_statuses`](Self::lost_statuses), plus cycles whose status did\n"                                 \
    "arrive but landed in the same read as a newer one \xe2\x80\x94 under host load only\n"                  \
    "the newest is answered directly and the rest are refilled in a burst.")                                 \
  X(catchup_commands, std::uint64_t, "Motion commands sent to refill the controller's buffer after a gap.")  \
  X(overflow_skips, std::uint64_t,                                                                           \
    "Cycles left unanswered because the controller's buffer was full and\n"                                  \
    "another command would have overflowed it.")                                                             \
  X(underruns, std::uint64_t,                                                                                \
    "Times the controller's buffer is believed to have run dry mid-motion.\n"                                \
    "Non-zero means the robot faulted.")                                                                     \
  X(statuses_during_retry, std::uint64_t,                                                                    \
    "Status packets received while a send was being retried. These are\n"                                    \
    "forwarded to consumers as they arrive and commanded once the send lands.")                              \
  X(buffer_depth, std::uint8_t,                                                                              \
    "Commands currently believed to be queued on the controller, out of\n"                                   \
    "[`BUFFER_CAPACITY`](super::BUFFER_CAPACITY). A live gauge, not a total.")                               \
  X(cycle_us, std::uint64_t, "Measured interpolation period in microseconds. A live gauge.")              \
  X(held_cycles, std::uint64_t,                                                                              \
    "Fillers sent while a motion was under way: cycles in which the queue had\n"                            \
    "run dry and the I/O thread held the last setpoint. For the robot this is\n"                            \
    "a stop at whatever speed it had.")                                                                      \
  X(unanswered_statuses, std::uint64_t,                                                                      \
    "Fresh ready statuses during a motion that got no command carrying their\n"                             \
    "sequence number: withheld at a full buffer, nothing queued (a control\n"                               \
    "loop that answered late or not at all), a failed send, or read together\n"                             \
    "with a newer one and not refilled. Stale statuses count in\n"                                          \
    "[`stale_statuses`](Self::stale_statuses) instead.")                                                     \
  X(dropped_answers, std::uint64_t,                                                                          \
    "Answer records dropped, oldest first, because more than the driver keeps\n"                            \
    "waited between two calls of\n"                                                                         \
    "[`pull_answers`](super::StreamMotionDriver::pull_answers).")

// A plain copy of the counters, each read on its own.
struct StmoCountersSnapshot {
#define KESTRUNE_STMO_COUNTER_COPY(name, type, doc) type name = 0;
  KESTRUNE_STMO_COUNTERS(KESTRUNE_STMO_COUNTER_COPY)
#undef KESTRUNE_STMO_COUNTER_COPY
};

// The health counters of one connection.  The I/O thread adds to the totals
// and stores the gauges (buffer_depth, cycle_us) and the running totals it
// computes itself (underruns, lost_statuses); the driver adds to
// dropped_answers when it cuts its answer queue back; nothing moves tx_errors.
struct StmoCounters {
#define KESTRUNE_STMO_COUNTER(name, type, doc) std::atomic<std::uint64_t> name{0};
  KESTRUNE_STMO_COUNTERS(KESTRUNE_STMO_COUNTER)
#undef KESTRUNE_STMO_COUNTER

  // Not consistent across fields: each is a separate load.
  StmoCountersSnapshot snapshot() const noexcept {
    StmoCountersSnapshot s;
#define KESTRUNE_STMO_COUNTER_LOAD(name, type, doc) s.name = static_cast<type>(name.load(std::memory_order_relaxed));
    KESTRUNE_STMO_COUNTERS(KESTRUNE_STMO_COUNTER_LOAD)
#undef KESTRUNE_STMO_COUNTER_LOAD
    return s;
  }
};

// Shared by the driver, its control-loop objects and the I/O thread.
struct ControlLoopState {
  // Signalled once per status forwarded while control_loop_active is set,
  // after the status is on the response channel: register a listener, drain,
  // then wait on the listener.
  sync::NotifyEvent status_event;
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
  // Room for the seqs of `commands` commands, made here so that the I/O
  // thread records them without allocating.
  explicit StmoHandleState(std::size_t commands = 0)
      : seqs_(commands > 0 ? std::make_unique<std::uint32_t[]>(commands) : nullptr), capacity_(commands) {}
  StmoHandleState(const StmoHandleState&) = delete;
  StmoHandleState& operator=(const StmoHandleState&) = delete;

  // I/O thread: one of its commands went out under `seq`.  Called before the
  // completion, whose release orders these writes for the readers.
  void record_sent(std::uint32_t seq) noexcept {
    if (count_ < capacity_) seqs_[count_++] = seq;
  }
  // The seqs its commands went out under, in order; empty until done.
  std::span<const std::uint32_t> seqs() const noexcept {
    if (!is_done()) return {};
    return {seqs_.get(), count_};
  }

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
  std::unique_ptr<std::uint32_t[]> seqs_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;  // written by the I/O thread until done
};

using StmoHandlePtr = std::shared_ptr<StmoHandleState>;

// What the driver sends to the I/O thread.
namespace req {
// One command; the handle, if any, records its seq when it has been sent
// and completes then, unless `completes` is false: a command of a batch put
// back after a failed send, whose handle its batch's last command completes.
struct Motion {
  MotionCommand command;
  StmoHandlePtr handle;
  bool completes = true;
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

// What the thread hands back on the response channel, in the order it made
// them: every packet it decoded, and after each status it handled the
// record of what it did with it.
using StmoResponse = std::variant<RobotStatus, CommandPositionResponse, ThresholdTableResponse, VersionNumberResponse,
                                  StatusAnswer>;

// Fails the handle a dropped request carries, if any.
inline void fail_request(StmoRequest& r, HandleOutcome why) noexcept {
  StmoHandlePtr* h = nullptr;
  if (auto* m = std::get_if<req::Motion>(&r)) h = &m->handle;
  if (auto* b = std::get_if<req::Batch>(&r)) h = &b->handle;
  if (h != nullptr && *h) (*h)->fail(why);
}

}  // namespace kestrune::stmo
