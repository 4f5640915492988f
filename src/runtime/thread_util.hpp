// Background threads of the drivers: scheduling set-up, OS names, and the
// owner handle that stops and joins a driver's I/O thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "platform/poller.hpp"
#include "sync/completion.hpp"

namespace kestrune {

struct ThreadConfig {
  // > 0: SCHED_FIFO at this priority; < 0: this nice value; 0: unchanged.
  std::int32_t priority = 0;
  // Bit n allows CPU n.
  std::optional<std::uint64_t> cpu_affinity;
};

// Applied by a thread to itself as its first step.  Failures are logged at
// ERROR and the thread carries on with whatever the OS left in place.
void apply_thread_config(const ThreadConfig& config) noexcept;

// Linux keeps at most 15 bytes of a thread name; longer names are cut.
void set_current_thread_name(std::string_view name) noexcept;

// How the owner gets a driver's thread out of a blocking wait.
class RunnerWaker {
 public:
  enum class Kind : std::uint8_t { None, Poller, Task };

  RunnerWaker() = default;
  static RunnerWaker none() { return {}; }
  static RunnerWaker poller(std::shared_ptr<platform::Waker> waker) {
    RunnerWaker w;
    w.v_ = std::move(waker);
    return w;
  }
  // The callable must not throw; an exception is reported as an error.
  static RunnerWaker task(std::function<void()> fn) {
    RunnerWaker w;
    w.v_ = std::move(fn);
    return w;
  }

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }

  std::error_code wake() const noexcept;

 private:
  std::variant<std::monostate, std::shared_ptr<platform::Waker>, std::function<void()>> v_;
};

// A driver's background thread.  The owner (running() true) stops and joins
// the thread when stopped or destroyed; the thread's own copy, made with
// thread_handle(), shares the flags and waker but stops and joins nothing.
class RunnerThread {
 public:
  RunnerThread();
  ~RunnerThread();

  RunnerThread(RunnerThread&& o) noexcept;
  RunnerThread& operator=(RunnerThread&& o) noexcept;
  RunnerThread(const RunnerThread&) = delete;
  RunnerThread& operator=(const RunnerThread&) = delete;

  RunnerThread thread_handle() const;

  void set_waker(RunnerWaker waker);
  // A previous handle is detached, not joined.
  void set_join_handle(std::thread thread);

  // Starts the thread: sets its OS name (cut to 15 bytes), applies `config`
  // if given, then runs fn(handle) with the thread's copy.  Nothing thrown
  // by fn escapes the thread; alive() clears when fn returns or throws.
  template <class Fn>
  void spawn(std::string_view name, std::optional<ThreadConfig> config, Fn&& fn);

  bool stop_requested() const noexcept;
  bool alive() const noexcept;
  bool running() const noexcept { return running_; }
  bool has_join_handle() const noexcept { return thread_.joinable(); }

  // Thread side: the loop has ended.
  void mark_ended() const noexcept;

  // Set by a spawned thread as its last act, so an owner can wait for the
  // end in slices (and keep answering signals) before a join that is then
  // short.  Never set for a thread not started by spawn().  Not on a
  // moved-from handle.
  const detail::CellCore& finished() const noexcept { return shared_->finished; }

  // Wakes the thread without asking it to stop.  Runs the waker under a
  // lock, so a task waker must not call back into this handle.
  std::error_code wake() const noexcept;

  // Owner: sets the stop flag, wakes the thread, joins it.  Afterwards this
  // handle is released (running() false).  No effect on the thread's copy.
  void stop() noexcept;

  // Owner: sets the stop flag and wakes the thread without joining; the
  // handle stays the owner, so stop() or the destructor still joins.
  void request_stop() noexcept;

 private:
  struct Shared {
    std::atomic<bool> alive{true};
    std::atomic<bool> stop{false};
    StampCell finished;
    mutable std::mutex waker_mu;  // set_waker may race a wake from another handle
    RunnerWaker waker;
  };

  explicit RunnerThread(std::shared_ptr<Shared> shared) noexcept
      : shared_(std::move(shared)), running_(false) {}

  static void report_exception(std::exception_ptr e) noexcept;
  void release() noexcept;

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool running_ = true;
};

template <class Fn>
void RunnerThread::spawn(std::string_view name, std::optional<ThreadConfig> config, Fn&& fn) {
  RunnerThread handle = thread_handle();
  try {
    std::thread t([handle = std::move(handle), name = std::string(name), config,
                   fn = std::forward<Fn>(fn)]() mutable noexcept {
      set_current_thread_name(name);
      if (config) apply_thread_config(*config);
      try {
        fn(handle);
      } catch (...) {
        report_exception(std::current_exception());
      }
      handle.mark_ended();
      handle.shared_->finished.complete();
    });
    set_join_handle(std::move(t));
  } catch (...) {
    // No thread ever ran, so nothing else will clear the flag.
    mark_ended();
    shared_->finished.complete();
    throw;
  }
}

}  // namespace kestrune
