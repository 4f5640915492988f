#include "runtime/thread_util.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/log.hpp"
#include "platform/error.hpp"

namespace kestrune {

namespace {

constexpr std::string_view kTarget = "kestrune::thread_util";

void log_config_failure(int err) noexcept {
  if (!log::enabled(log::Level::Error)) return;
  try {
    const std::string text = platform::os_error_text(err);
    KLOG(log::Level::Error, kTarget, "Failed to configure thread scheduling",
         log::display("error", text));
  } catch (...) {
    // Out of memory while describing the error: nothing sensible left to do.
  }
}

}  // namespace

void apply_thread_config(const ThreadConfig& config) noexcept {
  if (config.priority > 0) {
    sched_param param{};
    param.sched_priority = config.priority;
    // pthread_* calls return the error instead of setting errno.
    if (const int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); err != 0)
      log_config_failure(err);
  } else if (config.priority < 0) {
    // On Linux the nice value is per thread when addressed by thread id.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), config.priority) != 0)
      log_config_failure(errno);
  }
  if (config.cpu_affinity) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu) {
      if ((*config.cpu_affinity >> cpu) & 1U) CPU_SET(cpu, &set);
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) log_config_failure(errno);
  }
}

void set_current_thread_name(std::string_view name) noexcept {
  char buf[16] = {};
  const std::size_t n = name.size() < 15 ? name.size() : 15;
  std::memcpy(buf, name.data(), n);
  pthread_setname_np(pthread_self(), buf);
}

std::error_code RunnerWaker::wake() const noexcept {
  switch (kind()) {
    case Kind::None:
      return {};
    case Kind::Poller: {
      const auto& w = std::get<1>(v_);
      return w ? w->wake() : std::error_code{};
    }
    case Kind::Task: {
      const auto& fn = std::get<2>(v_);
      if (!fn) return {};
      try {
        fn();
      } catch (...) {
        return std::make_error_code(std::errc::operation_canceled);
      }
      return {};
    }
  }
  return {};
}

RunnerThread::RunnerThread() : shared_(std::make_shared<Shared>()) {}

RunnerThread::~RunnerThread() { release(); }

void RunnerThread::release() noexcept {
  stop();
  // A handle given to a non-owner is let go like any other it replaces.
  if (thread_.joinable()) thread_.detach();
}

RunnerThread::RunnerThread(RunnerThread&& o) noexcept
    : shared_(std::move(o.shared_)),
      thread_(std::move(o.thread_)),
      running_(std::exchange(o.running_, false)) {}

RunnerThread& RunnerThread::operator=(RunnerThread&& o) noexcept {
  if (this != &o) {
    release();
    shared_ = std::move(o.shared_);
    thread_ = std::move(o.thread_);
    running_ = std::exchange(o.running_, false);
  }
  return *this;
}

RunnerThread RunnerThread::thread_handle() const { return RunnerThread(shared_); }

void RunnerThread::set_waker(RunnerWaker waker) {
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(shared_->waker_mu);
  shared_->waker = std::move(waker);
}

void RunnerThread::set_join_handle(std::thread thread) {
  if (thread_.joinable()) thread_.detach();
  thread_ = std::move(thread);
}

bool RunnerThread::stop_requested() const noexcept {
  return !shared_ || shared_->stop.load(std::memory_order_acquire);
}

bool RunnerThread::alive() const noexcept {
  return shared_ && shared_->alive.load(std::memory_order_acquire);
}

void RunnerThread::mark_ended() const noexcept {
  if (shared_) shared_->alive.store(false, std::memory_order_release);
}

std::error_code RunnerThread::wake() const noexcept {
  if (!shared_) return {};
  // Woken under the lock: copying the waker out could allocate, and wakers
  // are a single write or a short callable.
  std::lock_guard<std::mutex> lock(shared_->waker_mu);
  return shared_->waker.wake();
}

void RunnerThread::request_stop() noexcept {
  if (!running_ || !shared_) return;
  shared_->stop.store(true, std::memory_order_release);
  (void)wake();
}

void RunnerThread::stop() noexcept {
  if (!running_) return;
  request_stop();
  running_ = false;
  std::thread t = std::move(thread_);
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    // Stopped from its own thread (e.g. the last owner dropped there):
    // joining would deadlock, and the thread ends by itself.
    t.detach();
    return;
  }
  t.join();
}

void RunnerThread::report_exception(std::exception_ptr e) noexcept {
  if (!log::enabled(log::Level::Error)) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    KLOG(log::Level::Error, kTarget, "Background thread ended by an exception",
         log::display("error", ex.what()));
  } catch (...) {
    KLOG(log::Level::Error, kTarget, "Background thread ended by an exception",
         log::display("error", "unknown exception"));
  }
}

}  // namespace kestrune
