// The skeleton every driver's I/O thread shares: callers post requests on a
// channel and wake the thread only when it sleeps in its poller; the thread
// parks, polls, drains, and at its end fails whatever is still queued.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/error.hpp"
#include "platform/poller.hpp"
#include "platform/result.hpp"
#include "runtime/reply_latency.hpp"
#include "runtime/thread_util.hpp"
#include "sync/channel.hpp"
#include "sync/completion.hpp"

namespace kestrune::runtime {

// The queue that carries a link's requests: the locked channel, unless the
// request type names its own with `using link_queue = ...` (an MpscQueue,
// say) offering the same try_send / try_recv / close.
template <class Request, class = void>
struct LinkQueue {
  using type = sync::Channel<Request>;
};
template <class Request>
struct LinkQueue<Request, std::void_t<typename Request::link_queue>> {
  using type = typename Request::link_queue;
};

// What callers and the thread share.  `waker` is set before any caller sees
// the link (by the starter, or handed back by the thread's own set-up).
template <class Request>
struct IoShared {
  typename LinkQueue<Request>::type channel;
  std::shared_ptr<platform::Waker> waker;
  // Senders skip the waker while the thread is busy: it parks only after it
  // has seen every posted request.
  std::atomic<bool> parked{false};
  std::atomic<std::uint64_t> posted{0};
  // Set by an end with an error; read by has_connection_errored.
  std::atomic<bool> errored{false};
  // The owner gave up waiting for a graceful end: the thread's next poll
  // fails, which ends it at once.
  std::atomic<bool> abort{false};
  // Post-to-answer times, kept by the thread (see IoPort::record_reply).
  ReplyLatency latency;
};

enum class PostStatus : std::uint8_t { Ok, Closed, WakeFailed };

// The caller side, owned by a connected driver.  Dropping it stops and joins
// the thread.
template <class Request>
class IoLink {
 public:
  IoLink(RunnerThread runner, std::shared_ptr<IoShared<Request>> shared) noexcept
      : runner_(std::move(runner)), shared_(std::move(shared)) {}

  // Queues the request and wakes the thread if it is parked.  On Closed the
  // request is left with the caller.  WakeFailed: queued, but `wake_error`
  // tells why the thread may not notice before its next poll time-out.
  PostStatus post(Request&& r, std::error_code& wake_error) {
    if (shared_->channel.try_send(std::move(r)) != sync::SendStatus::Ok) return PostStatus::Closed;
    shared_->posted.fetch_add(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!shared_->parked.load(std::memory_order_seq_cst)) return PostStatus::Ok;
    if (auto ec = shared_->waker->wake()) {
      wake_error = ec;
      return PostStatus::WakeFailed;
    }
    return PostStatus::Ok;
  }

  bool alive() const noexcept { return runner_.alive(); }
  bool errored() const noexcept { return shared_->errored.load(std::memory_order_acquire); }

  // How long after a post at `now` its answer is worth busy-waiting for
  // (CellCore::spin_until); zero when answers are slow, none came yet, or
  // the CPUs are contended.
  std::chrono::nanoseconds spin_window(time_util::Deadline now) const noexcept {
    return shared_->latency.spin_window(now);
  }

  // Lets the waits on a request's cell, about to be posted, spin through the
  // usual answer time before they sleep: every handle wait follows this one
  // rule, and where it gives no window they sleep at once.
  void arm_spin(detail::CellCore& cell) const noexcept {
    const auto now = time_util::MonoClock::now();
    if (const auto w = spin_window(now); w.count() > 0) cell.spin_until(now + w);
  }

  // Sets the stop flag, wakes the thread and joins it.  Blocks: callers
  // holding the interpreter detach first.
  void stop() noexcept { runner_.stop(); }

  // Sets the stop flag and wakes the thread; the thread may still finish
  // what a stop lets it finish.  Wait on finished(), then stop() to join.
  void request_stop() noexcept { runner_.request_stop(); }
  const detail::CellCore& finished() const noexcept { return runner_.finished(); }

  // Ends the thread without the grace a stop allows: its poll fails with
  // ECANCELED, so what is still open fails with that error.  Does not join.
  void abort() noexcept {
    shared_->abort.store(true, std::memory_order_seq_cst);
    runner_.request_stop();  // the wake that makes it look
  }

 private:
  RunnerThread runner_;
  std::shared_ptr<IoShared<Request>> shared_;
};

// The thread side.
template <class Request>
class IoPort {
 public:
  explicit IoPort(std::shared_ptr<IoShared<Request>> shared) noexcept : shared_(std::move(shared)) {}

  // Polls.  Unless `timeout` is zero the thread parks first, so a request
  // posted meanwhile either sees it parked and wakes it, or is seen here and
  // turns the wait into a non-blocking poll.  Inside a busy window (see
  // stay_busy) it does not sleep at all.
  platform::Result<std::size_t> poll(platform::Poller& poller, std::span<platform::Event> events,
                                     std::optional<std::chrono::nanoseconds> timeout) noexcept {
    if (aborted()) return platform::os_error(ECANCELED);
    const auto before = time_util::MonoClock::now();
    if (before < busy_until_) {
      auto n = poller.poll(events, std::chrono::nanoseconds(0));
      // A poll that returns at once and still took long lost the CPU.
      const auto after = time_util::MonoClock::now();
      shared_->latency.note_stall(after, after - before);
      if (aborted()) return platform::os_error(ECANCELED);
      return n;
    }
    const bool park = !timeout || timeout->count() != 0;
    if (park) {
      shared_->parked.store(true, std::memory_order_seq_cst);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (has_posted()) timeout = std::chrono::nanoseconds(0);
    }
    auto n = poller.poll(events, timeout);
    if (park) shared_->parked.store(false, std::memory_order_relaxed);
    if (aborted()) return platform::os_error(ECANCELED);
    return n;
  }

  bool aborted() const noexcept { return shared_->abort.load(std::memory_order_acquire); }

  // True (and the waker reset) when the event is the waker's.
  bool is_wake(const platform::Event& e) const noexcept {
    if (e.token != shared_->waker->token()) return false;
    shared_->waker->drain();
    return true;
  }

  // Requests were posted since the last drain.
  bool has_posted() const noexcept { return shared_->posted.load(std::memory_order_acquire) != seen_; }

  // A request was answered `took` after it went out (measured from the
  // wire, not from the post: a wait before the write is no answer time);
  // feeds spin_window().
  void record_reply(std::chrono::nanoseconds took) noexcept { shared_->latency.record(took); }
  std::chrono::nanoseconds spin_window(time_util::Deadline now) const noexcept {
    return shared_->latency.spin_window(now);
  }

  // A request/response thread polls without sleeping for a while after
  // traffic: an answer or a new request usually follows within
  // microseconds, and a sleep would cost a wake-up on both sides.
  static constexpr std::chrono::nanoseconds kAfterTraffic = std::chrono::microseconds(50);
  void stay_busy(std::chrono::nanoseconds for_at_least) noexcept {
    const auto until = time_util::MonoClock::now() + for_at_least;
    if (until > busy_until_) busy_until_ = until;
  }
  // Requests went out at `sent_at`: busy through their usual answer time.
  void sent(time_util::Deadline sent_at) noexcept { stay_busy(spin_window(sent_at)); }

  // Hands every queued request to f(Request&&).
  template <class F>
  void drain(F&& f) {
    seen_ = shared_->posted.load(std::memory_order_acquire);
    Request r;
    while (shared_->channel.try_recv(r) == sync::RecvStatus::Ok) f(std::move(r));
  }

  // The thread's end: marks it ended, records an error end, closes the
  // channel (a send that loses the race then fails instead of waiting for
  // ever) and hands what was still queued to f(Request&&).
  template <class F>
  void finish(const RunnerThread& view, bool error, F&& f) {
    view.mark_ended();
    if (error) shared_->errored.store(true, std::memory_order_release);
    shared_->channel.close();
    drain(std::forward<F>(f));
  }

 private:
  std::shared_ptr<IoShared<Request>> shared_;
  std::uint64_t seen_ = 0;
  time_util::Deadline busy_until_{};  // see stay_busy
};

// Starts a named I/O thread whose waker the caller made on the thread's
// poller.  body(IoPort<Request>&, RunnerThread& view) runs on the thread
// after its ThreadConfig is applied.  Fails only if no thread could start.
template <class Request, class Body>
platform::Result<IoLink<Request>> start_io_thread(std::string_view name, const std::optional<ThreadConfig>& config,
                                                  std::shared_ptr<platform::Waker> waker, Body&& body) {
  auto shared = std::make_shared<IoShared<Request>>();
  shared->waker = waker;
  RunnerThread owner;
  owner.set_waker(RunnerWaker::poller(std::move(waker)));
  try {
    owner.spawn(name, config, [shared, body = std::forward<Body>(body)](RunnerThread& view) mutable {
      IoPort<Request> port(shared);
      body(port, view);
    });
  } catch (const std::system_error& e) {
    return e.code();
  }
  return IoLink<Request>(std::move(owner), std::move(shared));
}

// Starts a named I/O thread that makes its own poller and waker: on the
// thread, setup(IoShared<Request>&) -> std::error_code must set the shared
// waker (that hands it back) or fail; the caller waits for that answer, then
// body(IoPort<Request>&, RunnerThread& view) runs.  A set-up failure joins
// the thread and is returned.
template <class Request, class Setup, class Body>
platform::Result<IoLink<Request>> start_io_thread_with_setup(std::string_view name,
                                                             const std::optional<ThreadConfig>& config,
                                                             Setup&& setup, Body&& body) {
  auto shared = std::make_shared<IoShared<Request>>();
  auto ready = std::make_shared<CompletionCell<std::error_code>>();
  RunnerThread owner;
  try {
    owner.spawn(name, config,
                [shared, ready, setup = std::forward<Setup>(setup), body = std::forward<Body>(body)](
                    RunnerThread& view) mutable {
                  std::error_code ec;
                  try {
                    ec = setup(*shared);
                  } catch (...) {
                    ec = std::make_error_code(std::errc::not_enough_memory);
                  }
                  if (!ec && !shared->waker) ec = std::make_error_code(std::errc::invalid_argument);
                  ready->complete(ec);
                  if (ec) return;
                  IoPort<Request> port(shared);
                  body(port, view);
                });
  } catch (const std::system_error& e) {
    return e.code();
  }
  ready->wait();
  if (const std::error_code ec = *ready->get()) {
    owner.stop();
    return ec;
  }
  owner.set_waker(RunnerWaker::poller(shared->waker));
  return IoLink<Request>(std::move(owner), std::move(shared));
}

}  // namespace kestrune::runtime
