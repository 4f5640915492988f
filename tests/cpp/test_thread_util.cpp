/*
 * Runs time stamp conversion, thread scheduling and naming, and the shutdown of a runner thread
 * against the real clocks and threads of the system. Settings that belong to a thread are applied
 * and read back inside a short-lived std::thread, and the test reads the results after join(). In
 * most runner tests a body loops until stop_requested() turns true, while the owner ends it
 * through stop() or its destructor, which request the stop, call the waker and join. Copies from
 * thread_handle() share the flags but carry neither the join handle nor the duty to stop. Log
 * output is checked by capturing stderr around the thread's whole life.
 */
#include "runtime/thread_util.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/time_util.hpp"
#include "platform/poller.hpp"
#include "runtime/log.hpp"
#include "stderr_capture.hpp"

namespace {

namespace tu = kestrune::time_util;
using kestrune::RunnerThread;
using kestrune::RunnerWaker;
using kestrune::ThreadConfig;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using kestrune::test_support::StderrCapture;

// Polls the shared flag once a millisecond and joins nothing, so the owner still holds its join
// handle afterwards. The last alive() call decides the result, so a thread that ends right at the
// limit still counts as dead.
bool wait_until_dead(const RunnerThread& t, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (t.alive() && Clock::now() < end) std::this_thread::sleep_for(1ms);
  return !t.alive();
}

// Pid 0 means the calling thread. A failed query counts as not allowed, which makes callers skip
// the pinning checks.
bool cpu0_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_ISSET(0, &set);
}

// Affinity belongs to a thread on Linux, so this has to be called from the thread under test. The
// count check matters: an unpinned thread usually has CPU 0 in its set as well.
bool only_cpu0() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1 && CPU_ISSET(0, &set);
}

// ---- time stamps -------------------------------------------------------

TEST(TimeUtil, ReadingsBeforeEpochClampToEpoch) {
  for (std::int64_t ns : {std::int64_t{-1}, std::int64_t{-1'000'000'000},
                          std::numeric_limits<std::int64_t>::min(), std::int64_t{0}}) {
    const tu::SystemTime t = tu::from_unix_ns(ns);
    EXPECT_EQ(t.ticks, tu::kUnixEpochTicks) << ns;
    EXPECT_EQ(tu::to_unix_seconds(t), 0.0) << ns;
  }
  EXPECT_EQ(tu::kUnixEpochTicks, 0x19DB1DED53E8000ULL);
  // Zero ticks lies below kUnixEpochTicks, so a plain unsigned subtraction would wrap to a huge
  // value; the result has to be 0.0 instead.
  EXPECT_EQ(tu::to_unix_seconds(tu::SystemTime{0}), 0.0);
}

TEST(TimeUtil, ConvertsTicksAndSeconds) {
  const tu::SystemTime t = tu::from_unix_ns(1'500'000'000'123'456'789);
  // Sub-tick nanoseconds (the trailing 89) are truncated.
  EXPECT_EQ(t.ticks, tu::kUnixEpochTicks + 15'000'000'001'234'567ULL);
  // A tick is 100 ns, so seven decimals survive: 1,234,567 ticks past the full second are
  // 0.1234567 s.
  EXPECT_DOUBLE_EQ(tu::to_unix_seconds(t), 1500000000.0 + 0.1234567);
  EXPECT_DOUBLE_EQ(tu::to_unix_seconds(tu::from_unix_ns(2'000'000'000)), 2.0);
}

TEST(TimeUtil, NowIsAfter2020AndTracksTheSystemClock) {
  const double now = tu::to_unix_seconds(tu::now());
  EXPECT_GT(now, 1577836800.0);  // 2020-01-01
  const double sys = std::chrono::duration<double>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The two clocks are read one after the other, so they differ slightly; a wrong epoch or unit
  // would miss by far more than 5 seconds.
  EXPECT_NEAR(now, sys, 5.0);
}

TEST(TimeUtil, DeadlinesSaturateAndExpire) {
  // Adding the largest duration to the current time would overflow the signed count, so the
  // deadline has to stop at the maximum.
  EXPECT_EQ(tu::deadline_after(std::chrono::nanoseconds::max()), tu::Deadline::max());
  EXPECT_TRUE(tu::expired(tu::deadline_after(-1s)));
  EXPECT_EQ(tu::remaining(tu::deadline_after(-1s)), std::chrono::nanoseconds::zero());
  const auto left = tu::remaining(tu::deadline_after(10s));
  // The lower bound is loose so that a slow machine passes. The upper one can be exact because the
  // steady clock never runs backwards.
  EXPECT_GT(left, 5s);
  EXPECT_LE(left, 10s);
}

// ---- thread configuration ----------------------------------------------

TEST(ApplyThreadConfig, AffinityToCpu0Succeeds) {
  if (!cpu0_allowed()) GTEST_SKIP() << "CPU 0 is not available to this process";
  StderrCapture cap;
  bool pinned = false;
  // The pin is applied in a throwaway thread; on the test's own thread it would stay in force and
  // be inherited by threads started later.
  std::thread t([&] {
    ThreadConfig cfg;
    // The value is a bit mask, not a CPU number: bit 0 set, value 1, selects CPU 0.
    cfg.cpu_affinity = 1;
    kestrune::apply_thread_config(cfg);
    pinned = only_cpu0();
  });
  t.join();
  EXPECT_TRUE(pinned);
  EXPECT_EQ(cap.finish(), "");
}

TEST(ApplyThreadConfig, FailuresAreLoggedAndTheThreadCarriesOn) {
  struct Case {
    const char* name;
    ThreadConfig cfg;
    const char* error;
  };
  // Linux real-time priorities end at 99, so 1000 is refused. The second mask is present but
  // empty, unlike std::nullopt, which asks for no affinity change; it leaves no CPU to run on.
  // Both give EINVAL, number 22.
  const Case cases[] = {
      {"priority out of range", ThreadConfig{1000, std::nullopt}, "Invalid argument (os error 22)"},
      {"empty cpu mask", ThreadConfig{0, std::uint64_t{0}}, "Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    StderrCapture cap;
    bool continued = false;
    std::thread t([&] {
      kestrune::apply_thread_config(c.cfg);
      // Reached only if apply_thread_config returns normally; an exception leaving the thread
      // function would end the whole process.
      continued = true;
    });
    t.join();
    const std::string out = cap.finish();
    EXPECT_TRUE(continued) << c.name;
    EXPECT_NE(out.find("kestrune::thread_util"), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(out.find("Failed to configure thread scheduling"), std::string::npos) << out;
    EXPECT_NE(out.find(c.error), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(out.find("\x1b["), std::string::npos) << "colour despite NO_COLOR";
  }
}

TEST(ApplyThreadConfig, NegativePrioritySetsNiceOrLogs) {
  StderrCapture cap;
  int nice = 0;
  std::thread t([&] {
    kestrune::apply_thread_config(ThreadConfig{-1, std::nullopt});
    errno = 0;
    // Linux keeps the nice value per thread, so the thread id is passed where the call would
    // otherwise take a process id.
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  t.join();
  const std::string out = cap.finish();
  // The outcome depends on the privileges of the run. An empty log means the change was accepted,
  // so the nice value must really be -1.
  if (out.empty()) {
    EXPECT_EQ(nice, -1);
  } else {
    // Without CAP_SYS_NICE lowering the nice value is refused.
    EXPECT_NE(out.find("Permission denied (os error 13)"), std::string::npos) << out;
  }
}

TEST(ApplyThreadConfig, DefaultChangesNothing) {
  StderrCapture cap;
  // The start values differ, so the comparison fails if neither query writes a policy.
  int policy_before = -1, policy_after = -2;
  std::thread t([&] {
    sched_param p{};
    pthread_getschedparam(pthread_self(), &policy_before, &p);
    kestrune::apply_thread_config(ThreadConfig{});
    pthread_getschedparam(pthread_self(), &policy_after, &p);
  });
  t.join();
  EXPECT_EQ(policy_before, policy_after);
  EXPECT_EQ(cap.finish(), "");
}

TEST(ThreadName, CutTo15Bytes) {
  // Linux holds 16 bytes for a thread name including the final NUL. The 15-byte name sits exactly
  // on the limit and must stay whole; pthread_setname_np rejects longer ones outright, so the cut
  // has to come first.
  const std::pair<const char*, const char*> cases[] = {
      {"kst-io", "kst-io"},
      {"abcdefghijklmno", "abcdefghijklmno"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"},
  };
  for (const auto& [in, want] : cases) {
    std::string got;
    std::thread t([&, in = in] {
      kestrune::set_current_thread_name(in);
      char buf[64] = {};
      pthread_getname_np(pthread_self(), buf, sizeof buf);
      got = buf;
    });
    t.join();
    EXPECT_EQ(got, want);
  }
}

// ---- runner waker ------------------------------------------------------

TEST(RunnerWaker, EachKindWakes) {
  EXPECT_EQ(RunnerWaker::none().kind(), RunnerWaker::Kind::None);
  // wake() gives a value that tests false on success, and having nothing to wake counts as
  // success.
  EXPECT_FALSE(RunnerWaker::none().wake());

  int calls = 0;
  const RunnerWaker task = RunnerWaker::task([&] { ++calls; });
  EXPECT_EQ(task.kind(), RunnerWaker::Kind::Task);
  EXPECT_FALSE(task.wake());
  // The callback has run by the time wake() returns, so the count can be checked without waiting.
  EXPECT_EQ(calls, 1);

  auto poller = kestrune::platform::Poller::create();
  ASSERT_TRUE(poller);
  auto waker = kestrune::platform::Waker::create(poller.value(), 42);
  ASSERT_TRUE(waker);
  const RunnerWaker pw = RunnerWaker::poller(waker.value());
  EXPECT_EQ(pw.kind(), RunnerWaker::Kind::Poller);
  EXPECT_FALSE(pw.wake());
  std::array<kestrune::platform::Event, 4> ev{};
  // The wake came before this poll, so it must stay pending: a zero timeout still has to deliver
  // one event carrying the waker's token, 42.
  auto n = poller.value().poll(ev, 0ms);
  ASSERT_TRUE(n);
  ASSERT_EQ(n.value(), 1u);
  EXPECT_EQ(ev[0].token, 42u);
}

// ---- runner thread -----------------------------------------------------

TEST(RunnerThread, FreshOwnerState) {
  RunnerThread owner;
  // alive() holds before any thread exists, because it means "not marked as ended" rather than "a
  // thread is running".
  EXPECT_TRUE(owner.alive());
  EXPECT_FALSE(owner.stop_requested());
  EXPECT_TRUE(owner.running());
  EXPECT_FALSE(owner.has_join_handle());
  RunnerThread copy = owner.thread_handle();
  EXPECT_FALSE(copy.running());
  EXPECT_FALSE(copy.has_join_handle());
  copy.mark_ended();
  EXPECT_FALSE(owner.alive());  // flags are shared
}

TEST(RunnerThread, StopWakesThreadBlockedInPoll) {
  auto poller = kestrune::platform::Poller::create();
  ASSERT_TRUE(poller);
  constexpr std::uint64_t kWake = 7;
  auto waker = kestrune::platform::Waker::create(poller.value(), kWake);
  ASSERT_TRUE(waker);

  RunnerThread owner;
  owner.set_waker(RunnerWaker::poller(waker.value()));
  std::atomic<bool> in_loop{false};
  std::atomic<int> wakes{0};
  // The poller moves into the closure and belongs to the thread, while the waker is copied so that
  // the test can still call it after the thread has ended.
  owner.spawn("kst-poll-test", std::nullopt,
              [&, p = std::move(poller).value(), w = waker.value()](RunnerThread& self) mutable {
                std::array<kestrune::platform::Event, 8> ev{};
                in_loop = true;
                while (!self.stop_requested()) {
                  // The timeout is much longer than the 5 seconds allowed for stop(), so a lost
                  // wake-up shows as a failure instead of being hidden by the timeout.
                  auto n = p.poll(ev, 60s);
                  if (!n) break;
                  for (std::size_t i = 0; i < n.value(); ++i) {
                    if (ev[i].token == kWake) {
                      w->drain();
                      wakes.fetch_add(1);
                    }
                  }
                }
              });
  EXPECT_TRUE(owner.has_join_handle());
  while (!in_loop) std::this_thread::sleep_for(1ms);
  // in_loop is set before the first stop check. Without this pause stop() could win that race, and
  // the loop would leave with no wake counted.
  std::this_thread::sleep_for(20ms);  // let it block in epoll_wait

  const auto t0 = Clock::now();
  owner.stop();
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_FALSE(owner.alive());
  EXPECT_TRUE(owner.stop_requested());
  EXPECT_FALSE(owner.running());
  EXPECT_FALSE(owner.has_join_handle());
  EXPECT_GE(wakes.load(), 1);
  EXPECT_FALSE(waker.value()->wake());  // waking after the thread ended is harmless
  owner.stop();                         // a second stop is a no-op
}

TEST(RunnerThread, StopAfterThreadEndedReturnsAtOnce) {
  RunnerThread owner;
  owner.spawn("kst-short", std::nullopt, [](RunnerThread&) {});
  ASSERT_TRUE(wait_until_dead(owner, 5000ms));
  const auto t0 = Clock::now();
  // The body has already returned, but its handle still has to be joined and cleared.
  owner.stop();
  EXPECT_LT(Clock::now() - t0, 1s);
  EXPECT_FALSE(owner.has_join_handle());
}

TEST(RunnerThread, ThreadCopyDoesNotStopOrJoin) {
  RunnerThread owner;
  owner.spawn("kst-copy", std::nullopt, [](RunnerThread& self) {
    while (!self.stop_requested()) std::this_thread::sleep_for(1ms);
  });
  {
    // Covers an explicit stop() on a copy as well as the copy's destructor; the next block covers
    // a handle used to construct another one.
    RunnerThread copy = owner.thread_handle();
    copy.stop();
  }
  {
    RunnerThread moved_into(owner.thread_handle());
  }
  // The body checks the flag about every millisecond, so a stop wrongly passed on by a copy would
  // have ended it by now.
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(owner.stop_requested());
  EXPECT_TRUE(owner.alive());
  EXPECT_TRUE(owner.has_join_handle());
  owner.stop();
  EXPECT_FALSE(owner.alive());
}

TEST(RunnerThread, DestructorStopsAndJoins) {
  std::atomic<bool> finished{false};
  int task_wakes = 0;
  {
    // The inner scope makes the destructor run before the checks, and the captured variables
    // outside it outlive the thread.
    RunnerThread owner;
    owner.set_waker(RunnerWaker::task([&] { ++task_wakes; }));
    owner.spawn("kst-dtor", std::nullopt, [&](RunnerThread& self) {
      while (!self.stop_requested()) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);  // a join that returned early would miss this
      finished = true;
    });
  }
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(task_wakes, 1);
}

TEST(RunnerThread, MovedOwnerKeepsResponsibility) {
  std::atomic<bool> finished{false};
  RunnerThread target;
  {
    RunnerThread owner;
    owner.spawn("kst-move", std::nullopt, [&](RunnerThread& self) {
      while (!self.stop_requested()) std::this_thread::sleep_for(1ms);
      finished = true;
    });
    // The emptied owner is destroyed at the end of this block and must not stop the thread, which
    // now answers to target.
    target = std::move(owner);
    EXPECT_FALSE(owner.running());  // NOLINT(bugprone-use-after-move)
  }
  EXPECT_FALSE(finished.load());
  EXPECT_TRUE(target.alive());
  target.stop();
  EXPECT_TRUE(finished.load());
}

TEST(RunnerThread, ReplacedJoinHandleIsDetachedNotJoined) {
  struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> done{false};
  };
  // The first thread gets detached and could outlive this test, so it shares ownership of the gate
  // instead of referring to a local.
  auto gate = std::make_shared<Gate>();
  RunnerThread owner;
  owner.set_join_handle(std::thread([gate] {
    while (!gate->open) std::this_thread::sleep_for(1ms);
    gate->done = true;
  }));
  // Destroying a std::thread that is still joinable terminates the process, so the replaced handle
  // has to be detached. Joining it here would hang, since the gate is still closed.
  owner.set_join_handle(std::thread([] {}));
  const auto t0 = Clock::now();
  owner.stop();  // joins only the second thread
  EXPECT_LT(Clock::now() - t0, 1s);
  EXPECT_FALSE(gate->done.load());
  gate->open = true;
  const auto end = Clock::now() + 5s;
  while (!gate->done && Clock::now() < end) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(gate->done.load());
}

TEST(RunnerThread, ExceptionInsideFnDoesNotEscape) {
  struct Case {
    const char* name;
    void (*body)();
    const char* logged;
  };
  const Case cases[] = {
      {"std exception", [] { throw std::runtime_error("boom in loop"); }, "boom in loop"},
      {"foreign object", [] { throw 42; }, "unknown exception"},
  };
  for (const Case& c : cases) {
    StderrCapture cap;
    RunnerThread owner;
    owner.spawn("kst-throw", std::nullopt, [body = c.body](RunnerThread&) { body(); });
    // The thread must be marked as ended on the exception path too, or anyone waiting on alive()
    // would wait in vain.
    ASSERT_TRUE(wait_until_dead(owner, 5000ms)) << c.name;
    owner.stop();
    const std::string out = cap.finish();
    EXPECT_FALSE(owner.alive()) << c.name;
    EXPECT_NE(out.find(c.logged), std::string::npos) << c.name << ": " << out;
  }
}

TEST(RunnerThread, SpawnNamesTheThreadAndAppliesConfig) {
  const bool can_pin = cpu0_allowed();
  ThreadConfig cfg;
  if (can_pin) cfg.cpu_affinity = 1;
  std::string name;
  bool pinned = false;
  RunnerThread owner;
  owner.spawn("kestrune-rmi-io-thread", cfg, [&](RunnerThread&) {
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    pinned = only_cpu0();
  });
  // stop() may come before the body has started, yet the body must still run once, since it fills
  // in the name. The join also makes the plain variables readable here.
  owner.stop();
  // The 22-byte name is cut to its first 15 bytes, as set_current_thread_name does.
  EXPECT_EQ(name, "kestrune-rmi-io");
  if (can_pin) {
    EXPECT_TRUE(pinned);
  }
}

}  // namespace
