/*
 * Starts the Stream Motion I/O thread, runs its event loop and shuts it down. spawn() packs the
 * socket, the response sender and the settings into a shared launch record; on the new thread
 * set_up() adds a poller to it, and run() then moves the parts into a context. From there the loop
 * reacts to two things, a readable socket and posted requests, until a stop is requested or
 * polling fails. Both ways out lead through the same shutdown steps.
 */
#include "stmo/thread.hpp"

#include <utility>

#include "platform/error.hpp"
#include "platform/poller.hpp"
#include "runtime/log.hpp"

namespace kestrune::stmo {

namespace {

using log::Level;
using Port = runtime::IoPort<StmoRequest>;

// The tokens tell the loop which source woke it, so the two must differ.
constexpr std::uint64_t kSocketToken = 0;
constexpr std::uint64_t kWakerToken = 1;
constexpr std::size_t kEventsPerWait = 64;

// What spawn() hands to the thread; set-up fills in the poller.
struct Launch {
  std::unique_ptr<StmoSocket> socket;
  ResponseSender responses;
  std::shared_ptr<StmoShared> shared;
  bool send_last_command = false;
  std::uint8_t buffer_size_before_drain = 1;
  // Empty until set_up() succeeds; run() dereferences it unchecked, so it may only follow a
  // successful set-up.
  std::optional<platform::Poller> poller;
  std::optional<ThreadSetupError> setup_error;  // read by spawn() after the thread was joined
};

// Runs before the loop and returns the step that failed, or nothing on success. The poller comes
// first because both the socket and the waker register with it, and it moves into the record only
// once everything else has worked.
std::optional<ThreadSetupErrorKind> set_up(Launch& l, runtime::IoShared<StmoRequest>& io) {
  auto poller = platform::Poller::create();
  if (!poller) return ThreadSetupErrorKind::FailedToCreatePoll;
  // add() yields an error, so a true result means failure.
  if (poller.value().add(l.socket->fd(), kSocketToken, platform::Interest::Readable))
    return ThreadSetupErrorKind::FailedSocketRegistry;
  auto waker = platform::Waker::create(poller.value(), kWakerToken);
  if (!waker) return ThreadSetupErrorKind::FailedWakerCreation;
  io.waker = std::move(waker).value();
  l.poller.emplace(std::move(poller).value());
  return std::nullopt;
}

void run(Launch& l, Port& port, RunnerThread& view) {
  KLOG(Level::Debug, kDriverTarget, "Stream motion thread started, entering context loop");
  platform::Poller poller = std::move(*l.poller);
  l.poller.reset();
  StmoContext ctx(ContextParts{std::move(l.socket), std::move(l.responses), l.shared, l.send_last_command,
                                       l.buffer_size_before_drain});
  // Takes everything posted so far and gives it to the context one request at a time, on this
  // thread.
  auto handle_requests = [&] { port.drain([&](StmoRequest&& r) { ctx.handle_request(std::move(r)); }); };

  platform::Event events[kEventsPerWait];
  while (!view.stop_requested()) {
    // No time-out: the socket and the waker are the only reasons to run.
    auto n = port.poll(poller, events, std::nullopt);
    if (!n) {
      KLOG(Level::Error, kDriverTarget, "STMO poll error, breaking event loop",
           log::display("error", platform::error_text(n.error())));
      // Leaves only the loop, so the shutdown below still runs and waiting requests still get
      // their outcome.
      break;
    }
    for (std::size_t i = 0; i < n.value(); ++i) {
      if (events[i].token == kSocketToken) {
        ctx.on_socket_readable();
      } else if (port.is_wake(events[i])) {
        handle_requests();
      }
    }
    // Requests posted while the thread was busy come without a wake.
    if (port.has_posted()) handle_requests();
  }

  // The context ends the connection first. Then requests still in the port are failed, and last
  // those the context had already taken into its own queue, so handles in both places end as
  // NotConnected.
  ctx.exit_connection();
  port.finish(view, false, [](StmoRequest&& r) { fail_request(r, HandleOutcome::NotConnected); });
  ctx.drop_queue(HandleOutcome::NotConnected);
}

}  // namespace

std::variant<StmoIoThread, StmoSpawnError> StmoIoThread::spawn(std::unique_ptr<StmoSocket> socket,
                                                               const StmoThreadSettings& settings) {
  auto shared = std::make_shared<StmoShared>();
  auto [sender, receiver] = sync::make_spsc_channel<StmoResponse>();
  // Shared because spawn() reads setup_error from it after both callbacks have been handed to the
  // thread.
  auto launch = std::make_shared<Launch>();
  launch->socket = std::move(socket);
  launch->responses = std::move(sender);
  launch->shared = shared;
  launch->send_last_command = settings.send_last_command;
  launch->buffer_size_before_drain = settings.buffer_size_before_drain;

  auto link = runtime::start_io_thread_with_setup<StmoRequest>(
      kStmoThreadName, settings.thread_config,
      [launch](runtime::IoShared<StmoRequest>& io) -> std::error_code {
        const std::optional<ThreadSetupErrorKind> failed = set_up(*launch, io);
        if (!failed) return {};
        // Releases the socket at once instead of when the last holder of the launch record goes
        // away.
        launch->socket.reset();
        launch->setup_error = ThreadSetupError{*failed};
        KLOG(Level::Error, kDriverTarget, "Stream motion thread error",
             log::display("error", launch->setup_error->debug()));
        launch->shared->errored.store(true, std::memory_order_release);
        // This code only signals that set-up failed; the actual reason is in setup_error, which
        // spawn() returns in preference to it.
        return std::make_error_code(std::errc::not_connected);
      },
      [launch](Port& port, RunnerThread& view) { run(*launch, port, view); });
  if (!link) {
    // On a set-up failure the thread has been joined, so its record is final.
    if (launch->setup_error) return StmoSpawnError{{}, launch->setup_error};
    // Without a set-up error the start itself failed, and link's own error code is the reason.
    return StmoSpawnError{link.error(), std::nullopt};
  }
  return StmoIoThread(std::move(link).value(), std::move(shared), std::move(receiver));
}

bool StmoIoThread::post(StmoRequest&& request) {
  std::error_code wake_error;
  // A failed wake leaves the request queued; the eventfd write cannot fail
  // while the thread's waker exists.
  if (link_.post(std::move(request), wake_error) != runtime::PostStatus::Closed) return true;
  // The request is used again after the std::move above, so link_.post must leave it intact when
  // it reports Closed.
  fail_request(request, HandleOutcome::NotConnected);
  return false;
}

}  // namespace kestrune::stmo
