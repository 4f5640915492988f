// The Stream Motion I/O thread "fanuc-stmo-runner" and the driver's side of
// it.  Python-free.
//
// How a driver uses it:
//
//   auto spawned = StmoIoThread::spawn(std::make_unique<UdpStmoSocket>(std::move(fd)), settings);
//   if (auto* err = std::get_if<StmoSpawnError>(&spawned)) {
//     // err->setup: the thread ended during its set-up (it has logged
//     //   "Stream motion thread error"); connect fails with NotConnected.
//     // otherwise err->os_error: no thread could be spawned (OSError).
//   }
//   StmoIoThread io = std::get<StmoIoThread>(std::move(spawned));
//   io.post(req::Start{});                  // false once the thread has ended
//   io.responses().recv_until(packet, deadline);   // start's wait
//   io.responses().try_recv(packet);        // drains; Closed once the thread has ended
//   io.counters().snapshot();               // stats
//   io.errored(); io.running();             // has_connection_errored, is_connected
//   io.control().control_loop_active;       // StmoControlLoop
//   io.post(req::Stop{.at_disconnect = true});
//   io.stop();                              // stop flag, wake, join
//
// The thread waits in its poller without a time-out and runs only when the
// socket is readable or a request was posted.  On each readable event it
// answers the newest status (stmo/context.hpp).  It ends when stopped or when
// its poll fails: it sends Stop if the controller's version is known and no
// Stop went out since the last Start, clears the running flag, and fails the
// handles of every command still queued or posted with NotConnected.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>

#include "runtime/io_link.hpp"
#include "runtime/startup_error.hpp"
#include "runtime/thread_util.hpp"
#include "stmo/context.hpp"
#include "stmo/io_socket.hpp"
#include "stmo/thread_records.hpp"

namespace kestrune::stmo {

inline constexpr std::string_view kStmoThreadName = "fanuc-stmo-runner";

struct StmoThreadSettings {
  std::optional<ThreadConfig> thread_config;  // applied by the thread as its first step
  bool send_last_command = false;             // the last_command flag of fillers
  std::uint8_t buffer_size_before_drain = 1;  // clamped to 1..10
};

// Why spawn() gave no thread.
struct StmoSpawnError {
  std::error_code os_error;        // no thread could be spawned (set when `setup` is empty)
  std::optional<ThreadSetupError> setup;  // the thread ended during its set-up
};

// The driver's side of one connection's I/O thread.  Destroying it stops and
// joins the thread.  Calls from several threads at once are fine except for
// responses(), whose consumer must be one thread at a time.
class StmoIoThread {
 public:
  // Starts the thread on a bound, connected UDP socket and waits until it has
  // set up its poller and handed back its waker.  The settings are copied.
  static std::variant<StmoIoThread, StmoSpawnError> spawn(std::unique_ptr<StmoSocket> socket,
                                                          const StmoThreadSettings& settings);

  StmoIoThread(StmoIoThread&&) noexcept = default;
  StmoIoThread& operator=(StmoIoThread&&) noexcept = default;

  // Queues the request for the thread and wakes it.  False when the thread
  // has ended: the request is dropped and the handle it carries fails with
  // NotConnected.
  bool post(StmoRequest&& request);

  // Every packet the thread decoded, in arrival order.
  ResponseReceiver& responses() noexcept { return responses_; }

  StmoCounters& counters() noexcept { return shared_->counters; }
  const StmoCounters& counters() const noexcept { return shared_->counters; }
  ControlLoopState& control() noexcept { return shared_->control; }
  // The records shared with the thread, for objects that outlive a borrow.
  const std::shared_ptr<StmoShared>& shared() const noexcept { return shared_; }

  bool errored() const noexcept { return shared_->errored.load(std::memory_order_acquire); }
  // The running flag: true from spawn until the thread's loop has ended.
  bool running() const noexcept { return link_.alive(); }

  // Sets the stop flag, wakes the thread and joins it.  Blocks: callers
  // holding the interpreter detach first.
  void stop() noexcept { link_.stop(); }

  // Added for the driver's disconnect, whose join must keep answering
  // Ctrl-C: sets the stop flag and wakes the thread without joining; wait
  // on finished() in slices, then stop() joins at once.
  void request_stop() noexcept { link_.request_stop(); }
  const detail::CellCore& finished() const noexcept { return link_.finished(); }

 private:
  StmoIoThread(runtime::IoLink<StmoRequest> link, std::shared_ptr<StmoShared> shared,
               ResponseReceiver responses) noexcept
      : shared_(std::move(shared)), responses_(std::move(responses)), link_(std::move(link)) {}

  std::shared_ptr<StmoShared> shared_;
  ResponseReceiver responses_;
  runtime::IoLink<StmoRequest> link_;  // last: destroyed (and joined) first
};

}  // namespace kestrune::stmo
