// The process-wide HSPO broker slot and the module functions that manage it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "hspo/thread.hpp"
#include "py/typing.hpp"
#include "runtime/duration.hpp"

namespace kestrune::hspo {

// The broker lock: held across waits (a thread start, a join), so waiters
// take it in slices and answer signals between them.
class SlotLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [this] { return !held_; });
    held_ = true;
  }
  bool try_lock() {
    std::lock_guard<std::mutex> lk(mu_);
    if (held_) return false;
    held_ = true;
    return true;
  }
  template <class Rep, class Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> d) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_for(lk, d, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      held_ = false;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
};

// Holds the broker lock while it lives; `broker` is the running broker or nullptr.
struct BrokerGuard {
  std::unique_lock<SlotLock> lock;
  Broker* broker = nullptr;
};

// Takes the broker lock detached from the interpreter, checking for signals
// between waits.  nullopt with the handler's exception set when interrupted.
std::optional<BrokerGuard> lock_broker();

// RuntimeError "HSPO server not initialized. ...".
std::nullptr_t raise_not_initialized();

extern PyMethodDef kInitializeBrokerDef;
extern PyMethodDef kDestroyBrokerDef;
extern PyMethodDef kHasBrokerErroredDef;
// Their types, for the stubs.
extern const std::array<py::Member, 3> kBrokerTyping;

}  // namespace kestrune::hspo
