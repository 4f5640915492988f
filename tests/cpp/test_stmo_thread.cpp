// The Stream Motion I/O thread against a controller played by a loopback UDP
// socket: statuses in, commands out.  The per-cycle logic runs on the test
// thread through StmoContext (so several datagrams can be waiting
// before one readiness event); the thread itself through StmoIoThread.
// Send failures a loopback socket cannot show come from a scripted socket.
#include "stmo/thread.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "allocation_count.hpp"
#include "platform/socket.hpp"
#include "runtime/log.hpp"
#include "stderr_capture.hpp"
#include "stmo/context.hpp"
#include "sync/spsc_channel.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kestrune::stmo;
namespace platform = kestrune::platform;
namespace sync = kestrune::sync;
using kestrune::ThreadSetupErrorKind;
using kestrune::ThreadConfig;
using kestrune::log::Level;
using kestrune::test_support::CountAllocations;
using kestrune::test_support::StderrCapture;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Plays the robot controller on a loopback UDP socket and checks what the Stream Motion code sends
// back, counts, logs and hands to the driver. Most tests build a rig whose context runs on the
// test thread: commands are queued, encoded statuses are sent, one readiness event is handled, and
// then the datagrams on the controller's side and the packets on the response channel are read. A
// scripted socket can replace the real one to make sends fail on demand. The last tests start the
// real thread, where the test must wait for a datagram, an event or a handle before it looks at a
// result. Sequence numbers tie the parts together: a command carries the number of the status it
// answers.
constexpr std::uint8_t kReady = 0x01;
constexpr std::uint8_t kReceived = 0x02;
// The usual status: ready lets a queued command go out, and the received bit in addition allows a
// filler when the queue is empty.
constexpr std::uint8_t kAsks = kReady | kReceived;

// ---- wire helpers (the controller's side of the format) ----

void put32(Bytes& b, std::uint32_t v) {
  // The format is big-endian, so the shifts run 24, 16, 8, 0. The counter has to be signed: it
  // ends the loop at -8, where an unsigned one would wrap around.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
// Sends the bit pattern of the float, not its value converted to an integer.
void putf32(Bytes& b, float v) { put32(b, std::bit_cast<std::uint32_t>(v)); }

std::uint32_t get32(const Bytes& b, std::size_t at) {
  // at() throws on a datagram that is too short, so a truncated packet fails the test instead of
  // reading past the end. Widening each byte first keeps a top byte of 0x80 or more from
  // overflowing a signed int in the shift.
  return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) | (std::uint32_t{b.at(at + 2)} << 8) |
         b.at(at + 3);
}
std::uint64_t get64(const Bytes& b, std::size_t at) {
  return (std::uint64_t{get32(b, at)} << 32) | get32(b, at + 4);
}

// Builds a 132-byte status: the sequence number at offset 8, the status bits at 12, the time stamp
// at 20, the pose at 24, the joints at 60 and the motor currents at 96. The order of the calls is
// the layout, so a field added or moved here shifts everything after it, including the stamp that
// stamped() overwrites.
Bytes status_bytes(std::uint32_t seq, std::uint8_t bits = kAsks, float j1 = 0, float rail = 0) {
  Bytes b;
  put32(b, 0);
  put32(b, 0);
  put32(b, seq);
  b.push_back(bits);
  b.push_back(0);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  put32(b, 0);
  for (int i = 0; i < 9; ++i) putf32(b, 0);  // pose
  // Fills joint 1 from `j1` and the seventh axis from `rail`; the other seven stay 0.
  for (int i = 0; i < 9; ++i) putf32(b, i == 0 ? j1 : i == 6 ? rail : 0.0f);
  for (int i = 0; i < 9; ++i) putf32(b, 0);  // motor current
  return b;
}

Bytes version_bytes(std::uint32_t version) {
  Bytes b;
  // Type 6 is used both ways: the module's request and the controller's answer carry the same
  // number.
  put32(b, 6);
  put32(b, version);
  return b;
}

// One datagram the module sent.
struct Sent {
  Bytes raw;
  // The first eight bytes, type and version, are in all the packets the tests look at; the
  // accessors further down need a motion command and throw on a shorter packet.
  std::uint32_t type() const { return get32(raw, 0); }
  std::uint32_t version() const { return get32(raw, 4); }
  // Type 1 carries single-precision positions and type 5 double-precision ones.
  bool is_motion() const { return type() == 1 || type() == 5; }
  std::uint32_t seq() const { return get32(raw, 8); }
  bool last_command() const { return raw.at(12) != 0; }
  bool joint_format() const { return raw.at(18) != 0; }
  double position(std::size_t i) const {
    // The doubles begin at offset 32 and take 8 bytes each; the floats of type 1 begin at 28 and
    // take 4. Widening the float is exact, so values such as 1.5 or 100.5 compare equal in either
    // form.
    if (type() == 5) return std::bit_cast<double>(get64(raw, 32 + 8 * i));
    return std::bit_cast<float>(get32(raw, 28 + 4 * i));
  }
};

std::vector<std::uint32_t> seqs(const std::vector<Sent>& v) {
  std::vector<std::uint32_t> out;
  for (const Sent& s : v) out.push_back(s.seq());
  return out;
}
std::vector<double> j1s(const std::vector<Sent>& v) {
  std::vector<double> out;
  for (const Sent& s : v) out.push_back(s.position(0));
  return out;
}
// Leaves out other packets, such as the command-position requests that begin once a version is
// known. They have eight bytes, so asking them for a sequence number would throw.
std::vector<Sent> motions_of(const std::vector<Sent>& v) {
  std::vector<Sent> out;
  for (const Sent& s : v)
    if (s.is_motion()) out.push_back(s);
  return out;
}

// The seventh axis gets j1 + 100, so a test can tell that a whole setpoint was repeated and not
// just its first value: 5.5 goes with 105.5.
MotionCommand joints_at(double j1) {
  MotionCommand c;
  c.joint_format = true;
  c.position[0] = j1;
  c.position[6] = j1 + 100;
  return c;
}
MotionCommand pose_at(double x) {
  MotionCommand c;
  c.joint_format = false;
  c.position[0] = x;
  return c;
}

// Counts matches that do not overlap, since the search goes on behind each match. `what` must not
// be empty, or the position would never advance.
std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  // A timeout and a failed poll both count as not readable. A pending socket error makes poll
  // return too, which the receive-error test depends on.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// The controller: a UDP socket on 127.0.0.1 connected to the module's socket.
class Controller {
 public:
  Controller() {
    auto fd = platform::udp_bind(*platform::SocketAddr::parse("127.0.0.1"));
    EXPECT_TRUE(fd);
    fd_ = std::move(fd).value();
    // The address is read back from the bound socket, because the port is not named in the bind.
    addr_ = platform::local_addr(fd_.get()).value();
  }

  const platform::SocketAddr& addr() const { return addr_; }
  // udp_connect returns an error value, so a false result is the success.
  void connect(const platform::SocketAddr& peer) { EXPECT_FALSE(platform::udp_connect(fd_.get(), peer)); }
  void send(const Bytes& b) {
    auto r = platform::send(fd_.get(), std::as_bytes(std::span<const std::uint8_t>(b)));
    EXPECT_TRUE(r && r.value() == b.size());
  }
  void close() { fd_.reset(); }
  // Reads away whatever waits, without allocating.
  void discard() {
    std::array<std::byte, 2048> buf;
    while (wait_readable(fd_.get(), 0ms) && platform::recv(fd_.get(), buf)) {
    }
  }

  std::optional<Sent> recv(std::chrono::milliseconds timeout) {
    // No datagram in time and a failed receive both come out as nullopt, so drain() stops at
    // either.
    if (!wait_readable(fd_.get(), timeout)) return std::nullopt;
    std::array<std::byte, 4096> buf;
    auto r = platform::recv(fd_.get(), buf);
    if (!r) return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(buf.data());
    return Sent{Bytes(p, p + r.value())};
  }
  // Everything sent until `quiet` passes without a datagram.
  std::vector<Sent> drain(std::chrono::milliseconds quiet = 10ms) {
    // `quiet` is the longest gap allowed between two datagrams, not a limit on the whole call.
    // With 0 ms just what has already arrived is taken.
    std::vector<Sent> out;
    while (auto s = recv(quiet)) out.push_back(std::move(*s));
    return out;
  }
  // Waits for the next datagram of `type`, skipping others.
  std::optional<Sent> next_of(std::uint32_t type, std::chrono::milliseconds timeout = 2000ms) {
    // The deadline is fixed at the start, so skipped datagrams do not lengthen the wait. What is
    // skipped is consumed and cannot be looked at later.
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      // The conversion to whole milliseconds rounds down; the extra millisecond keeps the last
      // stretch from becoming a busy loop of zero-length waits.
      auto s = recv(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) + 1ms);
      if (s && s->type() == type) return s;
    }
    return std::nullopt;
  }

 private:
  platform::Fd fd_;
  platform::SocketAddr addr_;
};

// The module's socket, connected to `ctl` and `ctl` to it.
platform::Fd module_socket(Controller& ctl) {
  // Each end is connected to the other, so neither takes datagrams from elsewhere, and a closed
  // peer is reported as a socket error. The controller can connect just after this socket is
  // bound, as it needs the address.
  auto fd = platform::udp_bind(*platform::SocketAddr::parse("127.0.0.1"));
  EXPECT_TRUE(fd);
  platform::Fd out = std::move(fd).value();
  EXPECT_FALSE(platform::udp_connect(out.get(), ctl.addr()));
  ctl.connect(platform::local_addr(out.get()).value());
  // Receiving reads until nothing is left, so the socket must report would-block at that point
  // instead of waiting.
  EXPECT_FALSE(platform::set_nonblocking(out.get(), true));
  return out;
}

// The real socket with a script of send outcomes in front of it: each step
// fails with an errno or reports a short send; without steps (or after
// them) sends go out.  Receives always come from the real socket.
class ScriptedSocket final : public StmoSocket {
 public:
  // For example {EAGAIN, 0} fails one attempt with would-block, and {0, 5} claims that five bytes
  // were taken.
  struct Step {
    int error = 0;            // fail with this errno
    std::size_t accepted = 0;  // else: report this many bytes taken, send nothing
  };

  explicit ScriptedSocket(platform::Fd fd) : real_(std::move(fd)) {}

  int fd() const noexcept override { return real_.fd(); }
  platform::Result<std::size_t> send(std::span<const std::uint8_t> d) noexcept override {
    ++attempts;
    // Keeps a copy of each attempt, so a test can compare a retry with the first try. The copy
    // allocates, so the tests that count allocations use the plain socket.
    attempted.emplace_back(d.begin(), d.end());
    // The hook is emptied before it runs, so it fires once even if it leads to another send.
    if (on_attempt) std::exchange(on_attempt, {})();
    // A permanent failure goes ahead of the script, and the script ahead of the real socket.
    if (fail_always != 0) return platform::os_error(fail_always);
    if (script.empty()) return real_.send(d);
    const Step s = script.front();
    script.pop_front();
    if (s.error != 0) return platform::os_error(s.error);
    // Nothing goes out in this case; the caller just sees a count that may be smaller than the
    // packet.
    return s.accepted;
  }
  platform::Result<Datagram> recv(std::span<std::uint8_t> buf) noexcept override { return real_.recv(buf); }

  std::deque<Step> script;
  // Run once, at the next attempt: what the controller does meanwhile.
  std::function<void()> on_attempt;
  int fail_always = 0;
  int attempts = 0;
  std::vector<Bytes> attempted;

 private:
  UdpStmoSocket real_;
};

// A context on the test thread with its controller.
struct Rig {
  explicit Rig(std::uint8_t drain_size = 1, bool send_last_command = false, bool scripted = false) {
    platform::Fd fd = module_socket(ctl);
    // The number is noted before the descriptor moves into the socket object; the tests poll it to
    // learn when datagrams have arrived.
    module_fd = fd.get();
    std::unique_ptr<StmoSocket> socket;
    if (scripted) {
      auto s = std::make_unique<ScriptedSocket>(std::move(fd));
      // Keeps a typed pointer before ownership goes to the context, because the context sees just
      // the base class.
      script = s.get();
      socket = std::move(s);
    } else {
      socket = std::make_unique<UdpStmoSocket>(std::move(fd));
    }
    auto [tx, rx] = sync::make_spsc_channel<StmoResponse>();
    responses = std::move(rx);
    ctx = std::make_unique<StmoContext>(
        ContextParts{std::move(socket), std::move(tx), shared, send_last_command, drain_size});
  }

  // The controller sends; then the thread's handling of one readiness event.
  void feed(const std::vector<Bytes>& datagrams) {
    // All datagrams are sent before the single readiness event, so one call of the context finds
    // them waiting together. Feeding them one by one would give a separate event, and an answer,
    // for each.
    for (const Bytes& d : datagrams) ctl.send(d);
    if (!datagrams.empty()) {
      EXPECT_TRUE(wait_readable(module_fd, 1000ms));
    }
    ctx->on_socket_readable();
  }
  void status(std::uint32_t seq, std::uint8_t bits = kAsks) { feed({status_bytes(seq, bits)}); }
  // Queuing sends nothing; the command waits for a status that is ready.
  void queue(const MotionCommand& c, StmoHandlePtr h = nullptr) { ctx->handle_request(req::Motion{c, std::move(h)}); }
  // Statuses 1 to n, each answered with a command queued just before it.
  void answered_through(std::uint32_t n) {
    // Each answer adds one to the estimated depth. With a drain size above `n` the buffer stays
    // unprimed, so the statuses take nothing off and the depth ends at `n`.
    for (std::uint32_t s = 1; s <= n; ++s) {
      queue(joints_at(s));
      status(s);
    }
  }
  std::vector<Sent> motions() { return motions_of(ctl.drain()); }
  // The decoded packets handed back since the last look (the answer records
  // handed back with them go to `records`).
  std::vector<StmoResponse> forwarded() {
    take();
    // Hands over the collected packets and leaves the list empty, so the next call gives just
    // newer ones.
    return std::exchange(packets, {});
  }
  // The answer records handed back since the last look.
  std::vector<StatusAnswer> answers() {
    take();
    return std::exchange(records, {});
  }
  // Empties the channel into two lists. The order between packets and answer records is lost in
  // this, so a test that checks that order reads the channel itself.
  void take() {
    StmoResponse p;
    while (responses.try_recv(p) == sync::RecvStatus::Ok) {
      if (auto* a = std::get_if<StatusAnswer>(&p)) {
        records.push_back(*a);
      } else {
        packets.push_back(p);
      }
    }
  }
  StmoCountersSnapshot counters() const { return shared->counters.snapshot(); }

  Controller ctl;
  // Stays valid while the context lives, because the context owns the socket behind it.
  int module_fd = -1;
  ScriptedSocket* script = nullptr;  // owned by ctx
  std::shared_ptr<StmoShared> shared = std::make_shared<StmoShared>();
  ResponseReceiver responses;
  std::vector<StmoResponse> packets;
  std::vector<StatusAnswer> records;
  // Declared last and so destroyed first, while the channel's receiver, the shared state and the
  // controller still exist.
  std::unique_ptr<StmoContext> ctx;
};

StmoHandlePtr new_handle() { return std::make_shared<StmoHandleState>(); }

// ---- shared records ----

TEST(StmoHandleState, SentSetsTheStampAndWinsOverALaterFailure) {
  // The outcome is settled once: after complete(), a later fail() changes neither the outcome nor
  // the stamp.
  StmoHandleState h;
  EXPECT_FALSE(h.is_set());
  EXPECT_FALSE(h.is_done());
  EXPECT_FALSE(h.timestamp());
  h.complete();
  EXPECT_TRUE(h.is_set());
  ASSERT_TRUE(h.timestamp());
  // The stamp counts from a starting point before the Unix epoch, so a current time lies above
  // that constant.
  EXPECT_GT(h.timestamp()->ticks, kestrune::time_util::kUnixEpochTicks);
  h.fail(HandleOutcome::NotConnected);
  EXPECT_TRUE(h.is_set());
  EXPECT_EQ(h.outcome(), HandleOutcome::Sent);
  EXPECT_FALSE(h.failure());
}

TEST(StmoHandleState, DroppedHandleIsDoneButNeverSetAndWakesItsWaiters) {
  for (HandleOutcome why : {HandleOutcome::NotStarted, HandleOutcome::NotConnected}) {
    StmoHandleState h;
    std::atomic<bool> woke{false};
    // wait_until tells whether the handle was done in time. A missed wake-up would show as false
    // after five seconds instead of hanging the test.
    std::thread waiter([&] { woke = h.wait_until(kestrune::time_util::deadline_after(5s)); });
    // Gives the waiter time to block, so that fail() has to wake it and does not merely find the
    // handle settled beforehand.
    std::this_thread::sleep_for(20ms);
    h.fail(why);
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(h.is_done());
    EXPECT_FALSE(h.is_set());
    EXPECT_FALSE(h.timestamp());
    EXPECT_EQ(h.failure(), why == HandleOutcome::NotStarted ? StmoErrorKind::NotStarted : StmoErrorKind::NotConnected);
    h.complete();  // a late send cannot turn it into a success
    EXPECT_FALSE(h.is_set());
  }
}

TEST(StmoCounters, NewConnectionReadsThirteenZeros) {
  StmoShared shared;
  const StmoCountersSnapshot s = shared.counters.snapshot();
  // The terms are unsigned, so the sum of these small counters is 0 just when each of them is. The
  // cycle time is 0 as well: the 8 ms starting estimate appears once a context publishes it.
  EXPECT_EQ(s.send_failures + s.short_sends + s.send_retries + s.stale_statuses + s.tx_errors + s.lost_statuses +
                s.missed_status_cycles + s.catchup_commands + s.overflow_skips + s.underruns +
                s.statuses_during_retry + s.buffer_depth + s.cycle_us,
            0u);
  EXPECT_FALSE(shared.errored);
  EXPECT_FALSE(shared.control.control_loop_active);
}

// ---- receive-side status accounting ----

TEST(StmoStatusAccounting, CycleEstimateFollowsTheStatusSpacing) {
  // The estimate starts at 8 ms, and a new sample counts for one eighth: (7 * old + sample) / 8.
  // Samples of 8 ms therefore leave it unchanged.
  StatusAccounting a;
  std::uint8_t depth = 0;
  const MonoInstant t0 = MonoInstant{} + 10s;
  a.record(100, t0, false, depth);
  a.record(101, t0 + 8ms, false, depth);
  a.record(102, t0 + 16ms, false, depth);
  EXPECT_EQ(a.cycle_period, 8ms);
  EXPECT_EQ(a.lost_statuses, 0u);
  // 32 ms over an advance of 3: a sample of 10.666666 ms.
  a.record(105, t0 + 48ms, false, depth);
  // The sample is 32 ms / 3 = 10666666 ns, so the estimate becomes (7 * 8000000 + 10666666) / 8 =
  // 8333333 after rounding down. An advance of 3 means two statuses were lost.
  EXPECT_EQ(a.cycle_period.count(), 8333333);
  EXPECT_EQ(a.lost_statuses, 2u);
  EXPECT_EQ(a.last_status_seq, 105u);
}

TEST(StmoStatusAccounting, SamplesAreClampedToOneAndAHundredMilliseconds) {
  StatusAccounting a;
  std::uint8_t depth = 0;
  const MonoInstant t0 = MonoInstant{} + 10s;
  a.record(1, t0, false, depth);
  a.record(2, t0 + 500ms, false, depth);  // counts as 100 ms
  // The gap of 498 ms is held to 100 ms: (7 * 8 + 100) / 8 = 19.5 ms. Without the limit one pause
  // would throw the estimate far off.
  EXPECT_EQ(a.cycle_period.count(), 19500000);
  a.record(3, t0 + 500ms, false, depth);  // no time passed: 1 ms
  // (7 * 19.5 + 1) / 8 = 17.1875 ms.
  EXPECT_EQ(a.cycle_period.count(), 17187500);
  a.record(4, t0 + 400ms, false, depth);  // an earlier reading: 1 ms too
  EXPECT_EQ(a.cycle_period.count(), (7 * 17187500 + 1000000) / 8);
}

TEST(StmoStatusAccounting, DrainsByTheAdvanceWhilePrimed) {
  // An advance from 1 to 16 drains that many commands, counts the skipped statuses as lost and
  // gives a timing sample. Anything else, that is a repeat, an older number or a larger jump,
  // drains one and touches neither the loss count nor the estimate. Draining more than is there
  // stops at 0 and counts one underrun, however large the shortfall.
  struct Row {
    const char* name;
    std::uint32_t prev, seq;
    std::uint8_t depth_before, depth_after;
    std::uint64_t underruns, lost;
    bool estimate_moves;
  };
  const Row rows[] = {
      {"advance 3 with depth 2 underruns once", 10, 13, 2, 0, 1, 2, true},
      {"advance 2 with depth 2 empties it", 10, 12, 2, 0, 0, 1, true},
      {"a repeat drains one", 10, 10, 5, 4, 0, 0, false},
      {"an older status drains one", 10, 9, 5, 4, 0, 0, false},
      {"an advance above 16 drains one", 10, 27, 5, 4, 0, 0, false},
      {"an advance of 16 drains 16", 10, 26, 9, 0, 1, 15, true},
      {"the wrap after 4294967295 is an advance of 1", 0xFFFFFFFF, 0, 5, 4, 0, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StatusAccounting a;
    std::uint8_t depth = r.depth_before;
    const MonoInstant t0 = MonoInstant{} + 10s;
    // The first status has no predecessor, so it sets the baseline and drains nothing even though
    // the buffer is primed.
    a.record(r.prev, t0, true, depth);
    EXPECT_EQ(depth, r.depth_before) << "the first status never drains";
    // 20 ms divided by any advance used in the table is never exactly 8 ms, so a sample that was
    // used is sure to move the estimate.
    a.record(r.seq, t0 + 20ms, true, depth);
    EXPECT_EQ(depth, r.depth_after);
    EXPECT_EQ(a.underruns, r.underruns);
    EXPECT_EQ(a.lost_statuses, r.lost);
    EXPECT_EQ(a.cycle_period != 8ms, r.estimate_moves);
  }
  // With `primed` false the depth stays at 3 although the sequence advances.
  StatusAccounting unprimed;
  std::uint8_t depth = 3;
  unprimed.record(1, MonoInstant{} + 1s, false, depth);
  unprimed.record(2, MonoInstant{} + 1s + 8ms, false, depth);
  EXPECT_EQ(depth, 3) << "statuses do not drain before the buffer is primed";
}

// ---- send path ----

TEST(StmoSendPath, SendThatGoesOutAtOnce) {
  Rig r(1, false, true);
  // One scripted failure, then the real socket. The second call is a new send and not a retry: the
  // retry counter stays 0, while its success clears the run of failures.
  r.script->script = {{ECONNREFUSED, 0}};
  StderrCapture cap(Level::Debug);
  EXPECT_FALSE(r.ctx->send_packet("stop", send::Stop{}, 24ms, false));
  EXPECT_EQ(r.ctx->consecutive_send_failures(), 1u);
  EXPECT_TRUE(r.ctx->send_packet("stop", send::Stop{}, 24ms, false));
  const std::string log = cap.finish();
  EXPECT_EQ(r.ctx->consecutive_send_failures(), 0u);
  EXPECT_EQ(r.counters().send_retries, 0u);
  EXPECT_EQ(count_of(log, "STMO send landed after retry"), 0u);
  auto got = r.ctl.drain();
  ASSERT_EQ(got.size(), 1u);
  // A Stop is type 2 followed by the protocol version, still 0 because no version response has
  // come.
  EXPECT_EQ(got[0].raw, Bytes({0, 0, 0, 2, 0, 0, 0, 0}));
}

TEST(StmoSendPath, FailuresThatEndTheSendAtOnce) {
  struct Row {
    const char* name;
    ScriptedSocket::Step step;
    std::chrono::milliseconds window;
    std::string detail;
    bool udp_error_event;
    std::uint64_t short_sends;
  };
  // Would-block and interrupted are worth another try, so they need a zero window to fail at once.
  // The other rows allow 24 ms and still end after one attempt, because their failures are final.
  // Those also log a UDP send error; running out of window does not.
  const Row rows[] = {
      {"would-block with no window", {EAGAIN, 0}, 0ms, "detail=operation would block", false, 0},
      {"interrupted with no window", {EINTR, 0}, 0ms, "detail=operation interrupted", false, 0},
      {"another OS error", {ECONNREFUSED, 0}, 24ms, "detail=I/O Error: " + platform::os_error_text(ECONNREFUSED), true, 0},
      {"an OS time-out", {ETIMEDOUT, 0}, 24ms, "detail=Timeout", true, 0},
      {"a short send is never retried", {0, 5}, 24ms, "detail=I/O Error: short UDP send", true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig r(1, false, true);
    r.script->script = {row.step};
    StderrCapture cap(Level::Debug);
    EXPECT_FALSE(r.ctx->send_packet("stop", send::Stop{}, row.window, false));
    const std::string log = cap.finish();
    EXPECT_EQ(r.script->attempts, 1);
    // The message is matched as one piece, so the order of its fields is part of the check.
    EXPECT_NE(log.find("STMO send failed packet=\"stop\" " + row.detail + " consecutive=1 total=1"), std::string::npos)
        << log;
    EXPECT_EQ(count_of(log, "STMO UDP send error"), row.udp_error_event ? 1u : 0u);
    const auto c = r.counters();
    EXPECT_EQ(c.send_failures, 1u);
    EXPECT_EQ(c.short_sends, row.short_sends);
    EXPECT_EQ(c.send_retries, 0u);
    // The Stop packet has 8 bytes and the script reports 5 of them taken.
    if (row.short_sends) {
      EXPECT_NE(log.find("STMO UDP send truncated the packet written=5 expected=8"), std::string::npos);
    }
    EXPECT_TRUE(r.ctl.drain(5ms).empty());
  }
}

TEST(StmoSendPath, RetriesReceiveMeanwhileAndResendTheSameBytes) {
  Rig r(1, false, true);
  // Two would-blocks, then the real socket: three attempts in all, counted as one retried send.
  r.script->script = {{EAGAIN, 0}, {EAGAIN, 0}};
  // Waiting while the packet cannot go out: a status and a version response.
  r.ctl.send(status_bytes(7));
  r.ctl.send(version_bytes(2));
  ASSERT_TRUE(wait_readable(r.module_fd, 1000ms));
  StderrCapture cap(Level::Debug);
  EXPECT_TRUE(r.ctx->send_packet("stop", send::Stop{}, 24ms, false));
  const std::string log = cap.finish();
  EXPECT_EQ(r.script->attempts, 3);
  ASSERT_EQ(r.script->attempted.size(), 3u);
  // The packet is encoded once and its bytes are kept, so the resend still carries version 0
  // although version 2 was learned in between.
  EXPECT_EQ(r.script->attempted[0], r.script->attempted[2]);
  EXPECT_EQ(get32(r.script->attempted[2], 4), 0u) << "encoded before the version arrived";
  EXPECT_EQ(r.ctx->protocol_version(), 2u);
  const auto c = r.counters();
  EXPECT_EQ(c.send_retries, 1u);
  EXPECT_EQ(c.send_failures, 0u);
  EXPECT_EQ(c.statuses_during_retry, 1u);
  EXPECT_NE(log.find("STMO send landed after retry packet=\"stop\" attempts=3 elapsed_us="), std::string::npos) << log;
  EXPECT_EQ(r.forwarded().size(), 2u);
  // A status received outside a retry does not count as received during one.
  r.status(8);
  EXPECT_EQ(r.counters().statuses_during_retry, 1u);
}

TEST(StmoSendPath, WindowIsCappedAtAQuarterSecond) {
  Rig r(1, false, true);
  // The socket never recovers, so just the limit on the window can end the call.
  r.script->fail_always = EAGAIN;
  StderrCapture cap(Level::Error);
  const auto t0 = Clock::now();
  EXPECT_FALSE(r.ctx->send_packet("stop", send::Stop{}, 1s, false));
  const auto took = Clock::now() - t0;
  const std::string log = cap.finish();
  // One second was asked for, but 250 ms is the cap. The upper bound leaves room for a slow
  // machine yet stays below the requested second.
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 700ms);
  // More than ten attempts in that time show that the send is tried repeatedly and not just at the
  // start and the end of the window.
  EXPECT_GT(r.script->attempts, 10);
  EXPECT_NE(log.find("detail=operation would block"), std::string::npos);
  EXPECT_EQ(count_of(log, "STMO UDP send error"), 0u);
}

TEST(StmoSendPath, TheFourthFailureInARowSetsErrored) {
  Rig r(1, false, true);
  StderrCapture cap(Level::Error);
  auto fail = [&] {
    r.script->script = {{ECONNREFUSED, 0}};
    EXPECT_FALSE(r.ctx->send_packet("stop", send::Stop{}, 24ms, false));
  };
  // Three failures are tolerated. The success below sets the run back to zero, so the next three
  // are tolerated too, and the flag is raised by the fourth in an unbroken run.
  for (int i = 0; i < 3; ++i) fail();
  EXPECT_FALSE(r.shared->errored);
  EXPECT_TRUE(r.ctx->send_packet("stop", send::Stop{}, 24ms, false));
  for (int i = 0; i < 3; ++i) fail();
  EXPECT_FALSE(r.shared->errored) << "three, a success and three more";
  fail();
  EXPECT_TRUE(r.shared->errored);
  EXPECT_TRUE(r.ctx->send_packet("stop", send::Stop{}, 24ms, false));
  EXPECT_TRUE(r.shared->errored) << "never cleared";
  const std::string log = cap.finish();
  // The run of failures and the total are separate: 4 in a row at the end, but 3 + 3 + 1 = 7
  // overall.
  EXPECT_NE(log.find("consecutive=4 total=7"), std::string::npos) << log;
  EXPECT_EQ(r.counters().send_failures, 7u);
}

// ---- receive path ----

TEST(StmoReceivePath, UndecodableDatagramsAreLoggedAndReadingGoesOn) {
  Rig r;
  StderrCapture cap(Level::Warn);
  // Four datagrams are read in one call: an unknown type, three bytes that cannot hold a type, a
  // status relabelled as a motion command, and a good status. The last must still be decoded after
  // the three bad ones.
  r.ctl.send({0, 0, 0, 9});
  r.ctl.send({1, 2, 3});
  Bytes wrong_way = status_bytes(1);
  wrong_way[3] = 1;  // a motion command's type: never accepted
  r.ctl.send(wrong_way);
  r.ctl.send(status_bytes(5));
  ASSERT_TRUE(wait_readable(r.module_fd, 1000ms));
  r.ctx->receive_packets();
  const std::string log = cap.finish();
  EXPECT_NE(log.find("Received unknown packet: [00, 00, 00, 09] len=4"), std::string::npos) << log;
  // The short datagram is logged twice, once as too short and once as unknown with its bytes.
  EXPECT_NE(log.find("Received packet too short len=3"), std::string::npos);
  EXPECT_NE(log.find("Received unknown packet: [01, 02, 03] len=3"), std::string::npos);
  EXPECT_NE(log.find("Received unknown packet: [00, 00, 00, 01, "), std::string::npos);
  const auto got = r.forwarded();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<RobotStatus>(got[0]).seq, 5u);
}

TEST(StmoReceivePath, AnEmptyDatagramEndsTheCall) {
  Rig r;
  StderrCapture cap(Level::Warn);
  // The empty datagram sits between two statuses. The first call stops there and leaves status 2
  // in the socket, and the second call picks it up.
  r.ctl.send(status_bytes(1));
  r.ctl.send({});
  r.ctl.send(status_bytes(2));
  ASSERT_TRUE(wait_readable(r.module_fd, 1000ms));
  r.ctx->receive_packets();
  auto got = r.forwarded();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<RobotStatus>(got[0]).seq, 1u);
  r.ctx->receive_packets();
  got = r.forwarded();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<RobotStatus>(got[0]).seq, 2u);
  EXPECT_EQ(count_of(cap.finish(), "Received empty packet"), 1u);
}

TEST(StmoReceivePath, ADatagramLongerThanTheBufferIsDroppedUndecoded) {
  Rig r;
  Bytes huge = status_bytes(1);
  huge.resize(3000, 0xAB);  // a valid status followed by surplus: decoding it would answer seq 1
  r.queue(joints_at(1.5));
  StderrCapture cap(Level::Warn);
  r.feed({huge, status_bytes(9)});
  const std::string log = cap.finish();
  // The log names the full length of the datagram, not the part that fitted into the buffer.
  EXPECT_NE(log.find("Received packet too long len=3000"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "decoded length does not match"), 0u);
  const auto got = r.forwarded();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<RobotStatus>(got[0]).seq, 9u);
  // The queued command goes out under 9. Had the long datagram been decoded, status 1 would have
  // reached the driver as well.
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({9}));
}

TEST(StmoReceivePath, AReceiveErrorEndsTheCall) {
  Rig r;
  r.ctl.close();
  // The controller's port is closed: the send draws an ICMP error that the
  // next receive reports.
  EXPECT_TRUE(r.ctx->send_packet("stop", send::Stop{}, 24ms, false));
  // No datagram comes here; the wait returns because the pending error makes the socket ready.
  ASSERT_TRUE(wait_readable(r.module_fd, 1000ms));
  StderrCapture cap(Level::Error);
  r.ctx->receive_packets();
  const std::string log = cap.finish();
  EXPECT_NE(log.find("Error receiving packet error=" + platform::os_error_text(ECONNREFUSED)), std::string::npos)
      << log;
}

TEST(StmoReceivePath, VersionResponsesSetTheVersionAndAreForwarded) {
  Rig r;
  StderrCapture cap(Level::Info);
  r.feed({version_bytes(2)});
  EXPECT_EQ(r.ctx->protocol_version(), 2u);
  // The same version again is logged and forwarded again, not taken as a repeat.
  r.feed({version_bytes(2)});
  const std::string log = cap.finish();
  EXPECT_EQ(count_of(log, "Detected Stream Motion protocol version version=2"), 2u);
  const auto got = r.forwarded();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<VersionNumberResponse>(got[0]).version, 2u);
}

TEST(StmoReceivePath, KeepsTheNewestStatusAndPublishesTheGauges) {
  Rig r;
  r.queue(joints_at(1));
  r.queue(joints_at(2));
  r.status(19);
  r.feed({status_bytes(20), status_bytes(18), status_bytes(23)});
  // Only the newest is answered; the late 18 is never handled.
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({19, 23}));
  const auto c = r.counters();
  EXPECT_EQ(c.stale_statuses, 0u);
  // Status 23 is measured against 19, the last one answered, so 20, 21 and 22 count as missed even
  // though 20 did arrive.
  EXPECT_EQ(c.missed_status_cycles, 3u);
  // The receive path saw 20, 18, 23: the late 18 reset its baseline (23 - 18
  // loses 4), and draining a primed buffer that held one command underran twice.
  EXPECT_EQ(c.lost_statuses, 4u);
  // The depth is 1 after 19. Status 20 takes it to 0, then 18 and 23 each find the buffer empty,
  // which makes two underruns.
  EXPECT_EQ(c.underruns, 2u);
  EXPECT_EQ(c.buffer_depth, r.ctx->cycle().depth);
  EXPECT_EQ(c.cycle_us, static_cast<std::uint64_t>(r.ctx->status_accounting().cycle_period.count() / 1000));
  EXPECT_EQ(c.tx_errors, 0u);
  EXPECT_EQ(r.forwarded().size(), 4u);
}

TEST(StmoReceivePath, StatusEventOnlyWhileTheControlLoopIsActive) {
  Rig r;
  auto& control = r.shared->control;
  // The listener is made before the status is sent; one made afterwards would miss the signal even
  // if it had been given.
  auto idle = control.status_event.listen();
  r.status(1);
  EXPECT_FALSE(idle.notified());
  // This flag gates the event: the first listener was not notified because the flag was still off
  // when status 1 came.
  control.control_loop_active = true;
  auto active = control.status_event.listen();
  r.feed({version_bytes(1)});
  EXPECT_FALSE(active.notified()) << "only statuses signal";
  r.status(2);
  EXPECT_TRUE(active.notified());
  // The signal follows the forwarding: the status is there for the waiter.
  bool found = false;
  for (const auto& p : r.forwarded()) found |= std::holds_alternative<RobotStatus>(p) && std::get<RobotStatus>(p).seq == 2;
  EXPECT_TRUE(found);
}

TEST(StmoReceivePath, AccountingGoesOnWhenTheDriverIsGone) {
  Rig r;
  // Closes the receiving end, so packets can no longer be handed over. Answering the robot and
  // keeping the counters must not depend on that.
  r.responses.close();
  r.queue(joints_at(1));
  r.status(3);
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({3}));
  EXPECT_EQ(r.counters().buffer_depth, 1u);
}

// ---- answers to statuses ----

TEST(StmoCycle, FirstReadyStatusIsAnsweredWithTheQueuedCommand) {
  Rig r;
  auto h = new_handle();
  // With nothing answered before, there is no number to measure a gap from: starting at 500 counts
  // no missed cycles and causes no burst.
  r.queue(joints_at(1.5), h);
  r.status(500);
  const auto sent = r.motions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type(), 1u) << "version 0: single precision";
  EXPECT_EQ(sent[0].seq(), 500u);
  EXPECT_TRUE(sent[0].joint_format());
  EXPECT_EQ(sent[0].position(0), 1.5);
  EXPECT_TRUE(h->is_set());
  EXPECT_EQ(r.counters().missed_status_cycles, 0u);
  EXPECT_EQ(r.counters().catchup_commands, 0u);
  EXPECT_EQ(r.ctx->cycle().last_answered_seq, 500u);
  EXPECT_EQ(r.ctx->cycle().depth, 1);
}

TEST(StmoCycle, AStatusNotReadyIsPassedOver) {
  Rig r;
  r.queue(joints_at(1));
  r.status(7, kReceived);
  EXPECT_TRUE(r.motions().empty());
  // The status is marked as dealt with although nothing was sent. Status 8 is then the next in
  // line and not one that follows a missed cycle.
  EXPECT_EQ(r.ctx->cycle().last_answered_seq, 7u);
  EXPECT_EQ(r.ctx->queued(), 1u);
  r.status(8);
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({8}));
  EXPECT_EQ(r.counters().missed_status_cycles, 0u);
}

TEST(StmoCycle, SequenceWindowAfterTheLastAnsweredStatus) {
  struct Row {
    std::uint32_t seq;
    bool fresh;
    std::uint64_t missed;
  };
  // The last answered number is 4294967295, so 0 is an advance of 1 and 1023 an advance of 1024,
  // the largest still accepted. 1024 is one too far; the same number and an older one are stale as
  // well.
  const Row rows[] = {{0, true, 0}, {1023, true, 1023}, {1024, false, 0}, {0xFFFFFFFF, false, 0}, {0xFFFFFF00, false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seq);
    Rig r;
    r.ctx->cycle().last_answered_seq = 0xFFFFFFFF;
    r.queue(joints_at(1));
    r.status(row.seq);
    EXPECT_EQ(r.motions().size(), row.fresh ? 1u : 0u);
    // An accepted advance of 1024 passes over 1023 statuses. A stale one adds nothing here.
    EXPECT_EQ(r.counters().missed_status_cycles, row.missed);
    EXPECT_EQ(r.counters().stale_statuses, row.fresh ? 0u : 1u);
  }
}

TEST(StmoCycle, ThreeStaleStatusesAreSkippedAndTheFourthResyncs) {
  Rig r;
  r.queue(joints_at(1));
  r.queue(joints_at(2));
  r.status(10);
  EXPECT_EQ(r.motions().size(), 1u);
  StderrCapture cap(Level::Debug);
  // Status 10 has been answered, so its repeats are stale. Three in a row may be duplicates; a
  // fourth is taken to mean that the controller restarted its numbering.
  for (int i = 0; i < 3; ++i) r.status(10);
  EXPECT_TRUE(r.motions().empty());
  EXPECT_EQ(r.counters().stale_statuses, 3u);
  r.status(10);
  const std::string log = cap.finish();
  EXPECT_EQ(count_of(log, "Stale STMO status, not commanding seq=10"), 3u);
  EXPECT_EQ(count_of(log, "STMO sequence restarted, resyncing seq=10"), 1u);
  const auto sent = r.motions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].seq(), 10u);
  EXPECT_EQ(sent[0].position(0), 2.0);
  EXPECT_EQ(r.counters().stale_statuses, 3u) << "the fourth is not counted";
  // After a resync the status is treated like a first one, so no gap is worked out from the old
  // number.
  EXPECT_EQ(r.counters().missed_status_cycles, 0u);
}

TEST(StmoCycle, CatchUpBurstRefillsTheCyclesJustBefore) {
  Rig r(5);
  // Four answers with a drain size of 5 leave the buffer one short of primed, so status 8 drains
  // nothing and the depth is still 4 when the burst is sized.
  r.answered_through(4);
  EXPECT_EQ(r.motions().size(), 4u);
  EXPECT_EQ(r.ctx->cycle().depth, 4);
  EXPECT_FALSE(r.ctx->cycle().primed);
  for (int i = 0; i < 6; ++i) r.queue(joints_at(10 + i));
  StderrCapture cap(Level::Warn);
  r.status(8);  // 5, 6 and 7 went unanswered
  const std::string log = cap.finish();
  const auto sent = r.motions();
  // Three cycles are outstanding, within the drain size of 5 and the free room. Queued commands
  // fill 5, 6 and 7 in order, and the next one answers 8.
  EXPECT_EQ(seqs(sent), std::vector<std::uint32_t>({5, 6, 7, 8}));
  EXPECT_EQ(j1s(sent), std::vector<double>({10, 11, 12, 13}));
  EXPECT_EQ(r.counters().catchup_commands, 3u);
  EXPECT_EQ(r.counters().missed_status_cycles, 3u);
  EXPECT_NE(log.find("STMO cycles unanswered, refilling controller buffer seq=8 outstanding=3 burst=3 depth=4"),
            std::string::npos)
      << log;
  // 4 + 3 refilled + 1 answer = 8, which passes the drain size and primes the buffer; two of the
  // six commands stay queued.
  EXPECT_EQ(r.ctx->cycle().depth, 8);
  EXPECT_TRUE(r.ctx->cycle().primed);
  EXPECT_EQ(r.ctx->queued(), 2u);
}

TEST(StmoCycle, BurstSizeIsBoundByDrainSizeAndRoom) {
  struct Row {
    const char* name;
    std::uint8_t drain_size;
    std::uint32_t answered;  // statuses 1..answered answered first (unprimed: depth == answered)
    std::uint32_t next;
    std::vector<std::uint32_t> sent;
    std::uint64_t missed;
  };
  // Six missed cycles exceed the drain size of 5, so none is refilled. Otherwise the burst must
  // leave one of the ten places for the answer itself: at depth 9 nothing is left over, at depth 8
  // one place is, and it goes to the newest missed cycle, 10, rather than to 9.
  const Row rows[] = {
      {"more missed than the drain size: no burst", 5, 1, 8, {8}, 6},
      {"depth 9: no room for a burst", 10, 9, 12, {12}, 2},
      {"room for one of two", 10, 8, 11, {10, 11}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig r(row.drain_size);
    r.answered_through(row.answered);
    r.motions();
    for (int i = 0; i < 4; ++i) r.queue(joints_at(20 + i));
    StderrCapture cap(Level::Warn);
    r.status(row.next);
    const std::string log = cap.finish();
    EXPECT_EQ(seqs(r.motions()), row.sent);
    EXPECT_EQ(r.counters().missed_status_cycles, row.missed);
    // The answer itself is not a catch-up command, hence one less than was sent.
    EXPECT_EQ(r.counters().catchup_commands, row.sent.size() - 1);
    EXPECT_EQ(count_of(log, "refilling controller buffer"), row.sent.size() > 1 ? 1u : 0u);
  }
}

TEST(StmoCycle, AFullBufferWithholdsTheAnswer) {
  Rig r;
  r.queue(joints_at(1));
  // Set by hand: the buffer is full but not primed, so the coming status does not drain it first.
  r.ctx->cycle().depth = kBufferCapacity;
  r.ctx->cycle().last_answered_seq = 1;
  StderrCapture cap(Level::Warn);
  r.status(2);
  EXPECT_NE(cap.finish().find("STMO controller buffer full, withholding seq=2"), std::string::npos);
  EXPECT_TRUE(r.motions().empty());
  EXPECT_EQ(r.counters().overflow_skips, 1u);
  // The withheld cycle counts as dealt with, so the next status does not try to refill it. The
  // command itself stays at the head of the queue.
  EXPECT_EQ(r.ctx->cycle().last_answered_seq, 2u);
  EXPECT_EQ(r.ctx->queued(), 1u);
}

TEST(StmoCycle, StatusesDrainOnlyOnceTheBufferIsPrimed) {
  Rig r(3);
  for (int i = 0; i < 5; ++i) r.queue(joints_at(i));
  // The depth climbs by one per answer until it reaches the drain size of 3. From then on each
  // status takes one off and its answer puts one back, so it holds at 3.
  const std::uint8_t expect_depth[] = {1, 2, 3, 3, 3};
  const bool expect_primed[] = {false, false, true, true, true};
  for (std::uint32_t s = 1; s <= 5; ++s) {
    r.status(s);
    EXPECT_EQ(r.ctx->cycle().depth, expect_depth[s - 1]) << s;
    EXPECT_EQ(r.ctx->cycle().primed, expect_primed[s - 1]) << s;
  }
  EXPECT_EQ(r.ctx->buffer_size_before_drain(), 3);
}

TEST(StmoCycle, DrainSizeIsClamped) {
  // The drain size is held between 1 and 10, the buffer's capacity.
  EXPECT_EQ(Rig(0).ctx->buffer_size_before_drain(), 1);
  EXPECT_EQ(Rig(9).ctx->buffer_size_before_drain(), 9);
  EXPECT_EQ(Rig(11).ctx->buffer_size_before_drain(), 10);
  EXPECT_EQ(Rig(255).ctx->buffer_size_before_drain(), 10);
}

TEST(StmoCycle, FillersHoldTheLastSetpointUntilTheQueueRefills) {
  Rig r;
  r.queue(joints_at(5.5));
  r.status(1);
  StderrCapture cap(Level::Debug);
  // The queue is empty for these three statuses, so each is answered with the setpoint last sent.
  for (std::uint32_t s = 2; s <= 4; ++s) r.status(s);
  auto fillers = r.motions();
  EXPECT_EQ(seqs(fillers), std::vector<std::uint32_t>({1, 2, 3, 4}));
  // The first datagram is the real command for status 1; the checks below are about the fillers.
  fillers.erase(fillers.begin());
  for (const Sent& f : fillers) {
    EXPECT_TRUE(f.joint_format());
    EXPECT_FALSE(f.last_command());
    EXPECT_EQ(f.position(0), 5.5);
    EXPECT_EQ(f.position(6), 105.5);
    // Bytes 26 and 27 belong to the single-precision layout, just before the positions, and a
    // filler must fill them like a real command.
    EXPECT_EQ(get32(f.raw, 24) & 0xFFFF, 0xFFFFu);
  }
  EXPECT_EQ(r.ctx->filler_cycles(), 3u);
  r.queue(joints_at(6));
  r.status(5);
  const std::string log = cap.finish();
  // Logged when the shortage begins and not again for each filler; the matching message comes once
  // the queue has a command again.
  EXPECT_EQ(count_of(log, "STMO queue starved, holding setpoint seq=2 prev_real=true j1_held=5.5"), 1u) << log;
  EXPECT_EQ(count_of(log, "STMO queue starved"), 1u);
  // The time without commands is worked out as fillers times the estimated cycle, not measured.
  const std::string refilled = "STMO queue refilled seq=5 filler_cycles=3 starved_us=" +
                               std::to_string(3 * r.counters().cycle_us);
  EXPECT_NE(log.find(refilled), std::string::npos) << log;
  EXPECT_EQ(j1s(r.motions()), std::vector<double>({6}));
  EXPECT_EQ(r.ctx->filler_cycles(), 0u);
}

TEST(StmoCycle, FillerKeepsTheJointFormatOfTheHeldSetpoint) {
  struct Row {
    const char* name;
    MotionCommand command;
    std::uint32_t type;
    bool joint_format;
  };
  // Once version 2 is known, joint commands go out as type 5 while poses stay type 1. A filler
  // that lost the format would send joint angles as a pose, or the reverse.
  const Row rows[] = {{"a pose stays a pose", pose_at(100.5), 1, false},
                      {"joints stay joints", joints_at(100.5), 5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig r;
    r.feed({version_bytes(2)});  // double precision for joint commands
    r.queue(row.command);
    r.status(1);
    r.status(2);
    r.status(3);
    const auto sent = r.motions();
    ASSERT_EQ(sent.size(), 3u);
    for (const Sent& s : sent) {
      EXPECT_EQ(s.type(), row.type);
      EXPECT_EQ(s.joint_format(), row.joint_format);
      EXPECT_EQ(s.position(0), 100.5);
    }
  }
}

TEST(StmoCycle, NoFillerWithoutCommandReceivedOrWithoutASetpoint) {
  Rig r;
  // No command has been sent yet, so there is no setpoint to repeat.
  r.status(1);  // nothing held yet
  EXPECT_TRUE(r.motions().empty());
  r.queue(joints_at(1));
  r.status(2);
  EXPECT_EQ(r.motions().size(), 1u);
  // Ready without command-received: a queued command could go out, but a filler may not.
  r.status(3, kReady);
  EXPECT_TRUE(r.motions().empty());
  EXPECT_EQ(r.ctx->cycle().last_answered_seq, 3u);
  r.status(4);
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({4}));
  EXPECT_EQ(r.counters().missed_status_cycles, 0u) << "a status passed over is not a missed cycle";
}

TEST(StmoCycle, ALastCommandEndsTheMotion) {
  struct Row {
    const char* name;
    bool send_last_command;
    bool last_flag_on_command;
    std::vector<std::uint32_t> sent;
  };
  // In the first row the queue runs dry and the context itself ends the motion, so the filler for
  // status 2 carries the flag. In the second the queued command carries it, so nothing may follow
  // status 1.
  const Row rows[] = {
      {"a filler with the last-command flag", true, false, {1, 2}},
      {"a queued command with the last-command flag", false, true, {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig r(1, row.send_last_command);
    MotionCommand c = joints_at(1);
    c.last_command = row.last_flag_on_command;
    r.queue(c);
    StderrCapture cap(Level::Trace);
    for (std::uint32_t s = 1; s <= row.sent.back(); ++s) r.status(s);
    const std::string log = cap.finish();
    const auto sent = r.motions();
    EXPECT_EQ(seqs(sent), row.sent);
    EXPECT_TRUE(sent.back().last_command());
    EXPECT_EQ(count_of(log, "Last motion command sent"), row.last_flag_on_command ? 1u : 0u);
    // The accounting starts over and nothing of the motion is repeated.
    EXPECT_EQ(r.ctx->cycle().depth, 0);
    EXPECT_FALSE(r.ctx->cycle().primed);
    EXPECT_FALSE(r.ctx->cycle().last_answered_seq);
    EXPECT_FALSE(r.ctx->held_setpoint());
    // These two statuses ask for commands but find an empty queue and no held setpoint, so the
    // robot gets nothing more from the finished motion.
    r.status(row.sent.back() + 1);
    r.status(row.sent.back() + 2);
    EXPECT_TRUE(r.motions().empty());
  }
}

TEST(StmoCycle, BatchHandleIsSetWhenItsLastCommandHasGoneOut) {
  Rig r;
  auto h = new_handle();
  // Stored last-first: 1 goes first.
  r.ctx->handle_request(req::Batch{{joints_at(3), joints_at(2), joints_at(1)}, h});
  r.status(1);
  r.status(2);
  // Two of the three commands are out; the handle must wait for the last one.
  EXPECT_FALSE(h->is_set());
  r.status(3);
  EXPECT_TRUE(h->is_set());
  EXPECT_EQ(j1s(r.motions()), std::vector<double>({1, 2, 3}));

  auto empty = new_handle();
  // An empty batch has nothing to send, so its handle is completed when the queue is next looked
  // at. That does not use up the status: command 4 still goes out for it.
  r.ctx->handle_request(req::Batch{{}, empty});
  r.queue(joints_at(4));
  r.status(4, kReady);  // ready for commands: the queue is looked at
  EXPECT_TRUE(empty->is_set());
  EXPECT_EQ(j1s(r.motions()), std::vector<double>({4}));
}

TEST(StmoCycle, EmptyBatchWaitsForAStatusThatAsks) {
  Rig r;
  auto empty = new_handle();
  r.ctx->handle_request(req::Batch{{}, empty});
  // A status that is not ready does not look at the queue, so even a batch without commands stays
  // pending.
  r.status(1, kReceived);
  EXPECT_FALSE(empty->is_done());
  r.status(2);
  EXPECT_TRUE(empty->is_set());
}

TEST(StmoCycle, ControlLoopSendsOnlyWhatIsQueued) {
  Rig r(5);
  // With an outside control loop the context adds nothing of its own, neither a burst for missed
  // cycles nor a filler for an empty queue.
  r.shared->control.control_loop_active = true;
  r.queue(joints_at(1));
  r.status(1);
  EXPECT_EQ(r.motions().size(), 1u);
  r.queue(joints_at(2));
  r.queue(joints_at(3));
  r.status(5);  // three missed: counted, not refilled
  // Drain size 5 and a queue of two would have allowed a burst; here status 5 gets one command and
  // the other waits for status 6.
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({5}));
  EXPECT_EQ(r.counters().missed_status_cycles, 3u);
  EXPECT_EQ(r.counters().catchup_commands, 0u);
  r.status(6);
  r.status(7);  // empty queue: no filler
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({6}));
}

TEST(StmoCycle, FailedSendGoesBackToTheFrontAndIsResentForTheCycleItMissed) {
  Rig r(1, false, true);
  r.queue(joints_at(1));
  r.status(1);  // depth 1, primed
  auto h = new_handle();
  r.queue(joints_at(2), h);
  // The next status drains the depth to 0: a zero window, so the first
  // would-block ends the send.
  r.script->script = {{EAGAIN, 0}};
  const int before = r.script->attempts;
  r.status(2);
  EXPECT_EQ(r.script->attempts - before, 1);
  EXPECT_FALSE(h->is_done());
  EXPECT_EQ(r.ctx->queued(), 1u);
  // The failed cycle is not marked as answered. That is what makes status 3 see a gap of one and
  // resend the command under number 2.
  EXPECT_EQ(r.ctx->cycle().last_answered_seq, 1u);
  EXPECT_EQ(r.counters().send_failures, 1u);
  // Status 3 sees cycle 2 missed: the burst resends the command as seq 2,
  // then a filler holding it answers 3.
  r.status(3);
  const auto sent = r.motions();
  // The retried command keeps its place in the sequence: 2 and 3 go out together, and the value 2
  // appears twice because the second is a filler.
  EXPECT_EQ(seqs(sent), std::vector<std::uint32_t>({1, 2, 3}));
  EXPECT_EQ(j1s(sent), std::vector<double>({1, 2, 2}));
  EXPECT_TRUE(h->is_set());
  EXPECT_EQ(r.counters().catchup_commands, 1u);
}

TEST(StmoCycle, CommandPositionIsPolledEvery128msOnceTheVersionIsKnown) {
  Rig r;
  r.status(1);
  EXPECT_TRUE(r.ctl.drain().empty()) << "no version response yet";
  r.feed({version_bytes(1)});
  // The first request goes out as soon as the version is known, without waiting for the interval
  // to pass.
  auto got = r.ctl.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].raw, Bytes({0, 0, 0, 4, 0, 0, 0, 1}));
  r.status(2);
  EXPECT_TRUE(r.ctl.drain().empty()) << "less than 128 ms since the last request";
  std::this_thread::sleep_for(130ms);
  // On the test thread the context acts when it is fed, so a status has to arrive for the elapsed
  // interval to be noticed.
  r.status(3);
  got = r.ctl.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type(), 4u);
}

// ---- requests ----

TEST(StmoRequests, StartSendsStartAndVersionRequestWithVersion3) {
  Rig r;
  r.feed({version_bytes(2)});
  // Clears away the command-position request that the version response set off.
  r.ctl.drain();
  r.ctx->handle_request(req::Start{});
  const auto got = r.ctl.drain();
  ASSERT_EQ(got.size(), 2u);
  // Both packets carry version 3 although the controller has answered with 2: a Start does not use
  // the detected version.
  EXPECT_EQ(got[0].raw, Bytes({0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(got[1].raw, Bytes({0, 0, 0, 6, 0, 0, 0, 3}));
  EXPECT_EQ(r.ctx->protocol_version(), 2u) << "a Start changes nothing in the thread";
}

TEST(StmoRequests, StopResetsTheCycleAndDropsEverythingQueuedOrHeld) {
  struct Row {
    bool at_disconnect;
    StmoErrorKind failure;
  };
  for (const Row row : {Row{false, StmoErrorKind::NotStarted}, Row{true, StmoErrorKind::NotConnected}}) {
    SCOPED_TRACE(row.at_disconnect);
    Rig r;
    r.queue(joints_at(1));
    r.status(1);
    auto single = new_handle();
    auto batch = new_handle();
    r.queue(joints_at(2), single);
    // Batches are given last-first, so this one would send 3 and then 4.
    r.ctx->handle_request(req::Batch{{joints_at(4), joints_at(3)}, batch});
    // Put there by hand, so the check below can tell that a Stop clears it too.
    r.ctx->cycle().stale_count = 2;
    r.motions();
    // The flag changes just the reason given to those who wait: not started for an ordinary Stop,
    // not connected when the connection is being closed.
    r.ctx->handle_request(req::Stop{row.at_disconnect});
    const auto got = r.ctl.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].raw, Bytes({0, 0, 0, 2, 0, 0, 0, 0}));
    EXPECT_TRUE(r.ctx->stop_sent());
    EXPECT_EQ(r.ctx->cycle().depth, 0);
    EXPECT_FALSE(r.ctx->cycle().primed);
    EXPECT_FALSE(r.ctx->cycle().last_answered_seq);
    EXPECT_EQ(r.ctx->cycle().stale_count, 0u);
    EXPECT_FALSE(r.ctx->held_setpoint());
    EXPECT_EQ(r.ctx->queued(), 0u);
    for (const auto& h : {single, batch}) {
      EXPECT_TRUE(h->is_done());
      EXPECT_FALSE(h->is_set());
      EXPECT_EQ(h->failure(), row.failure);
    }
    // After the next Start nothing from before the Stop moves the robot.
    r.ctx->handle_request(req::Start{});
    // Both statuses ask for commands. A leftover command or a held setpoint would show up here as
    // a motion packet.
    r.status(2);
    r.status(3);
    EXPECT_TRUE(r.motions().empty());
  }
}

TEST(StmoRequests, RequestsAreCarriedOutInArrivalOrder) {
  Rig r;
  // A command queued before a Start is kept by it; it is the later Stop that drops what is queued.
  r.queue(joints_at(1));
  r.ctx->handle_request(req::Start{});
  r.queue(joints_at(2));
  r.ctx->handle_request(req::Stop{});
  r.queue(joints_at(3));
  r.ctx->handle_request(req::Start{});
  r.queue(joints_at(4));
  r.ctl.drain();
  r.status(1);
  r.status(2);
  EXPECT_EQ(j1s(r.motions()), std::vector<double>({3, 4})) << "the Stop dropped 1 and 2, kept what came after";
}

TEST(StmoRequests, ThresholdTableRequestIsLoggedWhetherOrNotItWentOut) {
  Rig r(1, false, true);
  r.feed({version_bytes(1)});
  r.ctl.drain();
  StderrCapture cap(Level::Info);
  r.ctx->handle_request(req::ThresholdTableRequest{7, 2});
  // Makes the second request fail. The message is logged for it all the same, so the log alone
  // does not prove that a request reached the controller.
  r.script->script = {{ECONNREFUSED, 0}};
  r.ctx->handle_request(req::ThresholdTableRequest{1, 0});
  const std::string log = cap.finish();
  EXPECT_EQ(count_of(log, "Sent ThresholdTableRequest"), 2u);
  const auto got = r.ctl.drain();
  ASSERT_EQ(got.size(), 1u);
  // Type 3, the detected version 1, then the two arguments as 32-bit numbers.
  EXPECT_EQ(got[0].raw, Bytes({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 2}));
}

TEST(StmoRequests, WhenTheExitSendsStop) {
  struct Row {
    const char* name;
    // A function rather than a stored list, because the loop moves the requests out and so needs a
    // new list of its own.
    std::vector<StmoRequest> (*requests)();
    bool stop_fails;
    bool exit_stop;
  };
  // At exit a Stop is owed unless one has gone out with no Start after it. A Stop whose send
  // failed does not count as sent.
  const Row rows[] = {
      {"no Stop yet", [] { return std::vector<StmoRequest>{}; }, false, true},
      {"after a Stop", [] { return std::vector<StmoRequest>{req::Stop{}}; }, false, false},
      {"after a Stop that failed", [] { return std::vector<StmoRequest>{req::Stop{}}; }, true, true},
      {"after a Stop and a new Start", [] { return std::vector<StmoRequest>{req::Stop{}, req::Start{}}; }, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig r(1, false, true);
    // Without a version response the exit takes the never-started path seen at the end of this
    // test and sends no Stop.
    r.feed({version_bytes(2)});
    if (row.stop_fails) r.script->script = {{ECONNREFUSED, 0}};
    StderrCapture cap(Level::Error);
    for (StmoRequest& q : row.requests()) r.ctx->handle_request(std::move(q));
    r.ctl.drain();
    StderrCapture info(Level::Info);
    r.ctx->exit_connection();
    const std::string log = info.finish();
    const auto got = r.ctl.drain();
    EXPECT_EQ(got.size(), row.exit_stop ? 1u : 0u);
    if (row.exit_stop) {
      EXPECT_EQ(got.at(0).raw, Bytes({0, 0, 0, 2, 0, 0, 0, 2}));
    }
    EXPECT_NE(log.find("StreamMotionContext exited"), std::string::npos);
  }
  Rig never;
  StderrCapture info(Level::Info);
  never.ctx->exit_connection();
  EXPECT_NE(info.finish().find("StreamMotionContext exiting (never started)"), std::string::npos);
  EXPECT_TRUE(never.ctl.drain().empty());
}

// ---- what the thread says it did with each status ----

// A status with the time stamp `stamp`.
Bytes stamped(std::uint32_t seq, std::uint32_t stamp, std::uint8_t bits = kAsks) {
  Bytes b = status_bytes(seq, bits);
  // The stamp sits at offset 20 in big-endian order, so it replaces the zeros that status_bytes()
  // wrote there.
  for (int i = 0; i < 4; ++i) b[20 + i] = static_cast<std::uint8_t>(stamp >> (24 - 8 * i));
  return b;
}
// Statuses of the answer tests carry the stamp 1000 + 8 * seq.
Bytes st(std::uint32_t seq, std::uint8_t bits = kAsks) { return stamped(seq, 1000 + 8 * seq, bits); }

// One expected answer record: which status it is for, the numbers sent because of it, whether a
// filler was used, and why nothing was sent if so.
struct WantAnswer {
  std::uint32_t seq;
  std::vector<std::uint32_t> sent;
  bool filler;
  std::optional<NoAnswerReason> reason;
  std::uint8_t depth;
};
// An empty reason means that the status was answered.
constexpr std::optional<NoAnswerReason> kAnswered;

std::vector<std::uint32_t> sent_of(const StatusAnswer& a) { return {a.sent_seqs().begin(), a.sent_seqs().end()}; }

void expect_answers(const std::vector<StatusAnswer>& got, const std::vector<WantAnswer>& want) {
  // Stops this helper when the counts differ, so the loop cannot index past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].seq, want[i].seq);
    EXPECT_EQ(got[i].time_stamp, 1000 + 8 * want[i].seq);
    EXPECT_EQ(sent_of(got[i]), want[i].sent);
    EXPECT_EQ(got[i].filler, want[i].filler);
    EXPECT_EQ(got[i].reason, want[i].reason);
    EXPECT_EQ(got[i].depth, want[i].depth) << "the estimate after the status";
  }
}

TEST(StmoAnswers, OneRecordPerStatusHandledTellsWhatWentOut) {
  // `before` brings the rig into a state and its records are thrown away; `step` causes the
  // records that are compared. `held` and `unanswered` are the growth of the counters during the
  // step alone.
  struct Row {
    const char* name;
    std::uint8_t drain_size;
    bool scripted;
    void (*before)(Rig&);
    void (*step)(Rig&);
    std::vector<WantAnswer> want;
    std::uint64_t held, unanswered;
  };
  // A status counts as unanswered when the motion was under way and no command went out under its
  // number. Fillers count as answers, and a number refilled by a burst does too. Stale, not-ready
  // and repeated statuses do not count, nor does one that finds no motion running.
  const Row rows[] = {
      {"the queued answer", 1, false, [](Rig& r) { r.queue(joints_at(1)); }, [](Rig& r) { r.feed({st(1)}); },
       {{1, {1}, false, kAnswered, 1}}, 0, 0},
      {"a catch-up burst, then the answer", 5, false,
       [](Rig& r) {
         r.answered_through(4);
         for (int i = 0; i < 6; ++i) r.queue(joints_at(10 + i));
       },
       [](Rig& r) { r.feed({st(8)}); }, {{8, {5, 6, 7, 8}, false, kAnswered, 8}}, 0, 0},
      {"a stall of the queue: fillers", 1, false,
       [](Rig& r) {
         r.queue(joints_at(1));
         r.status(1);
       },
       [](Rig& r) {
         for (std::uint32_t s = 2; s <= 4; ++s) r.feed({st(s)});
       },
       {{2, {2}, true, kAnswered, 1}, {3, {3}, true, kAnswered, 1}, {4, {4}, true, kAnswered, 1}}, 3, 0},
      {"a repeat is stale", 1, false,
       [](Rig& r) {
         // Depth 1 after the first answer; the repeat still drains one, which is why its record
         // shows 0.
         r.queue(joints_at(1));
         r.queue(joints_at(2));
         r.status(10);
       },
       [](Rig& r) { r.feed({st(10)}); }, {{10, {}, false, NoAnswerReason::Stale, 0}}, 0, 0},
      {"not ready", 1, false,
       [](Rig& r) {
         r.queue(joints_at(1));
         r.status(1);
       },
       [](Rig& r) { r.feed({st(2, kReceived)}); }, {{2, {}, false, NoAnswerReason::NotReady, 0}}, 0, 0},
      {"withheld at a full buffer", 1, false,
       [](Rig& r) {
         r.queue(joints_at(1));
         r.status(10);
         r.queue(joints_at(2));
         r.ctx->cycle().depth = kBufferCapacity;
         r.ctx->cycle().primed = false;  // the next status does not drain it
       },
       [](Rig& r) { r.feed({st(11)}); }, {{11, {}, false, NoAnswerReason::BufferFull, 10}}, 0, 1},
      {"a control loop that skips two statuses", 1, false,
       [](Rig& r) {
         // During the two statuses without a command the motion is still on, so both count as
         // unanswered. The depth goes from 1 to 0 and stays there until command 2 is sent.
         r.shared->control.control_loop_active = true;
         r.queue(joints_at(1));
         r.status(1);
       },
       [](Rig& r) {
         r.feed({st(2)});
         r.feed({st(3)});
         r.queue(joints_at(2));
         r.feed({st(4)});
       },
       {{2, {}, false, NoAnswerReason::NothingQueued, 0},
        {3, {}, false, NoAnswerReason::NothingQueued, 0},
        {4, {4}, false, kAnswered, 1}},
       0, 2},
      {"command_received clear mid-motion", 1, false,
       [](Rig& r) {
         // No filler may go out without command-received, but the motion has not ended, so this
         // status is missing a command.
         r.queue(joints_at(1));
         r.status(1);
       },
       [](Rig& r) { r.feed({st(2, kReady)}); }, {{2, {}, false, NoAnswerReason::NothingQueued, 0}}, 0, 1},
      {"nothing queued before the motion: not unanswered", 1, false, [](Rig&) {},
       [](Rig& r) { r.feed({st(1)}); }, {{1, {}, false, NoAnswerReason::NothingQueued, 0}}, 0, 0},
      {"after the command flagged last: not unanswered", 1, false,
       [](Rig& r) {
         // After a command flagged last the motion is over, so the next status has nothing to
         // miss.
         MotionCommand last = joints_at(1);
         last.last_command = true;
         r.queue(last);
         r.status(1);
       },
       [](Rig& r) { r.feed({st(2)}); }, {{2, {}, false, NoAnswerReason::NothingQueued, 0}}, 0, 0},
      {"a failed send", 1, true,
       [](Rig& r) {
         r.queue(joints_at(1));
         r.status(1);
         r.queue(joints_at(2));
         r.script->script = {{EAGAIN, 0}};  // the drained buffer gives a zero window
       },
       [](Rig& r) { r.feed({st(2)}); }, {{2, {}, false, NoAnswerReason::SendFailed, 0}}, 0, 1},
      {"read together, refilled by the burst", 5, false,
       [](Rig& r) {
         // The records of 5 and 6 show depth 7, the value after the burst: they are written once 7
         // has been handled, not when they were read.
         r.answered_through(4);
         for (int i = 0; i < 4; ++i) r.queue(joints_at(10 + i));
       },
       [](Rig& r) { r.feed({st(5), st(6), st(7)}); },
       {{5, {}, false, NoAnswerReason::Superseded, 7},
        {6, {}, false, NoAnswerReason::Superseded, 7},
        {7, {5, 6, 7}, false, kAnswered, 7}},
       0, 0},
      {"read together, a burst with room for one of two", 10, false,
       [](Rig& r) {
         // Depth 8 leaves one place besides the answer, so 10 is refilled and 9 stays without a
         // command. That makes one unanswered status out of two superseded ones.
         r.answered_through(8);
         for (int i = 0; i < 4; ++i) r.queue(joints_at(20 + i));
       },
       [](Rig& r) { r.feed({st(9), st(10), st(11)}); },
       {{9, {}, false, NoAnswerReason::Superseded, 10},
        {10, {}, false, NoAnswerReason::Superseded, 10},
        {11, {10, 11}, false, kAnswered, 10}},
       0, 1},
      {"read together in a control loop: no burst", 1, false,
       [](Rig& r) {
         r.shared->control.control_loop_active = true;
         r.queue(joints_at(1));
         r.status(1);
         r.queue(joints_at(2));
       },
       [](Rig& r) { r.feed({st(2), st(3)}); },
       {{2, {}, false, NoAnswerReason::Superseded, 1}, {3, {3}, false, kAnswered, 1}}, 0, 1},
      {"a copy read with its original", 1, false,
       [](Rig& r) {
         // The first copy is superseded by the second, but number 2 does get its command, so
         // nothing is unanswered.
         r.queue(joints_at(1));
         r.status(1);
         r.queue(joints_at(2));
       },
       [](Rig& r) { r.feed({st(2), st(2)}); },
       {{2, {}, false, NoAnswerReason::Superseded, 1}, {2, {2}, false, kAnswered, 1}}, 0, 0},
      {"an older status arriving late", 1, false,
       [](Rig& r) {
         // Of the two superseded statuses just 20 is unanswered: 18 is older than 19, which has
         // had its answer.
         r.queue(joints_at(1));
         r.status(19);
         r.queue(joints_at(2));
       },
       [](Rig& r) { r.feed({st(20), st(18), st(23)}); },
       {{20, {}, false, NoAnswerReason::Superseded, 1},
        {18, {}, false, NoAnswerReason::Superseded, 1},
        {23, {23}, false, kAnswered, 1}},
       0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig r(row.drain_size, false, row.scripted);
    row.before(r);
    // Takes away the records left by the setup, so those returned later belong to the step.
    r.answers();
    const auto before = r.counters();
    row.step(r);
    expect_answers(r.answers(), row.want);
    const auto after = r.counters();
    EXPECT_EQ(after.held_cycles - before.held_cycles, row.held);
    EXPECT_EQ(after.unanswered_statuses - before.unanswered_statuses, row.unanswered);
    // No status may be left without its record once the readiness event has been handled.
    EXPECT_EQ(r.ctx->superseded_waiting(), 0u);
  }
}

TEST(StmoAnswers, EachRecordComesAfterItsStatusAndItsCommands) {
  Rig r(5);
  r.answered_through(4);
  // Empties the channel of what the setup produced, since it is read directly below.
  r.take();
  r.packets.clear();
  r.records.clear();
  r.motions();
  for (int i = 0; i < 4; ++i) r.queue(joints_at(10 + i));
  r.feed({st(5), st(6), st(7)});
  // On the channel: the three statuses as they were read, then the records.
  std::vector<std::size_t> kinds;
  StmoResponse p;
  while (r.responses.try_recv(p) == sync::RecvStatus::Ok) kinds.push_back(p.index());
  // Index 0 is a status and 4 an answer record. The driver therefore has a status in hand before
  // it reads what became of it.
  EXPECT_EQ(kinds, std::vector<std::size_t>({0, 0, 0, 4, 4, 4}));
  // The commands were on the wire before the records were made.
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({5, 6, 7}));
}

TEST(StmoAnswers, TooManyStatusesReadTogetherArePassedOverOldestFirst) {
  Rig r;
  r.queue(joints_at(1));
  r.status(1);
  r.answers();
  r.queue(joints_at(2));
  // More statuses than are kept at a time. Those that do not fit must still get their record, and
  // in the right order.
  const std::uint32_t n = StmoContext::kSupersededKept + 4;
  std::vector<Bytes> bunch;
  for (std::uint32_t s = 2; s < 2 + n; ++s) bunch.push_back(st(s));
  const auto before = r.counters().unanswered_statuses;
  r.feed(bunch);
  const auto got = r.answers();
  ASSERT_EQ(got.size(), n);
  for (std::uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].seq, 2 + i) << "oldest first";
    EXPECT_EQ(got[i].reason, i + 1 < n ? std::optional(NoAnswerReason::Superseded) : kAnswered);
  }
  // The bunch starts at 2 and has `n` statuses, so the last one is n + 1.
  EXPECT_EQ(sent_of(got.back()), std::vector<std::uint32_t>({n + 1}));
  EXPECT_EQ(r.counters().unanswered_statuses - before, n - 1) << "drain size 1: nothing refilled";
  EXPECT_EQ(r.ctx->superseded_waiting(), 0u);
}

TEST(StmoAnswers, StatusesReadDuringARetryWaitForTheirOwnSuperseder) {
  Rig r(10, false, true);  // never primed here: the send window is ten cycles
  r.queue(joints_at(1));
  r.status(1);
  r.answers();
  for (int i = 0; i < 3; ++i) r.queue(joints_at(2 + i));
  // Status 2's answer meets a full socket; 3 and 4 arrive while it is retried.
  r.script->script = {{EAGAIN, 0}};
  r.script->on_attempt = [&] {
    r.ctl.send(st(3));
    r.ctl.send(st(4));
    ASSERT_TRUE(wait_readable(r.module_fd, 1000ms));
  };
  const auto before = r.counters();
  r.feed({st(2)});
  // Status 2 keeps its own answer although newer statuses came in during its send. Afterwards 4 is
  // the newest, so 3 is recorded as superseded by it and refilled in its burst.
  expect_answers(r.answers(), {{2, {2}, false, kAnswered, 2},
                               {3, {}, false, NoAnswerReason::Superseded, 4},
                               {4, {3, 4}, false, kAnswered, 4}});
  EXPECT_EQ(r.counters().statuses_during_retry - before.statuses_during_retry, 2u);
  EXPECT_EQ(r.counters().unanswered_statuses, before.unanswered_statuses) << "3 was refilled";
}

TEST(StmoAnswers, NoRecordWithoutAStatusAndNoneLostWhenTheDriverIsGone) {
  Rig r;
  r.queue(joints_at(1));
  // A queued command and a Start are requests, not statuses, and must leave no record.
  r.ctx->handle_request(req::Start{});
  r.feed({version_bytes(2)});
  EXPECT_TRUE(r.answers().empty()) << "requests and other packets make no records";
  r.responses.close();
  r.status(1);
  EXPECT_EQ(seqs(r.motions()), std::vector<std::uint32_t>({1}));
}

TEST(StmoHandleSeqs, TheSeqsItsCommandsWentOutUnder) {
  Rig r(1, false, true);
  // The argument matches the number of commands the handle stands for: 1 here, 3 for the batch
  // below and 0 for an empty one.
  auto single = std::make_shared<StmoHandleState>(1);
  r.queue(joints_at(1), single);
  EXPECT_TRUE(single->seqs().empty());
  r.status(7);
  EXPECT_EQ(std::vector<std::uint32_t>(single->seqs().begin(), single->seqs().end()), std::vector<std::uint32_t>{7});

  // A batch of three whose second command's send fails: put back, it goes
  // out in the next status's burst under the seq it missed, and only the
  // batch's last command completes the handle.
  auto batch = std::make_shared<StmoHandleState>(3);
  r.ctx->handle_request(req::Batch{{joints_at(4), joints_at(3), joints_at(2)}, batch});
  r.status(8);
  EXPECT_FALSE(batch->is_done());
  EXPECT_TRUE(batch->seqs().empty()) << "nothing until done";
  r.script->script = {{EAGAIN, 0}};
  // Status 9 drains the depth from 1 to 0, which leaves no time for a retry, so the one
  // would-block ends this send.
  r.status(9);
  EXPECT_FALSE(batch->is_done());
  r.status(10);
  EXPECT_TRUE(batch->is_set());
  // The numbers are those the commands were finally sent under. The second command failed at
  // first, yet it appears under 9 because the burst of status 10 refilled that cycle.
  EXPECT_EQ(std::vector<std::uint32_t>(batch->seqs().begin(), batch->seqs().end()),
            std::vector<std::uint32_t>({8, 9, 10}));
  EXPECT_EQ(j1s(r.motions()), std::vector<double>({1, 2, 3, 4}));

  // Dropped by a Stop after one of two went out: that one's seq.
  auto dropped = std::make_shared<StmoHandleState>(2);
  r.ctx->handle_request(req::Batch{{joints_at(6), joints_at(5)}, dropped});
  r.status(11);
  // Command 5 had gone out under 11 when the Stop dropped 6. The handle fails as a whole but still
  // tells how far the batch got.
  r.ctx->handle_request(req::Stop{});
  EXPECT_TRUE(dropped->is_done());
  EXPECT_FALSE(dropped->is_set());
  EXPECT_EQ(std::vector<std::uint32_t>(dropped->seqs().begin(), dropped->seqs().end()),
            std::vector<std::uint32_t>{11});

  auto empty = std::make_shared<StmoHandleState>(0);
  r.ctx->handle_request(req::Start{});
  r.ctx->handle_request(req::Batch{{}, empty});
  r.status(12);
  EXPECT_TRUE(empty->is_set());
  EXPECT_TRUE(empty->seqs().empty());
}

TEST(StmoAnswers, BunchedStatusesDoNotAllocate) {
  Rig r(3);
  r.feed({version_bytes(2)});
  // Commands and encoded statuses are made ahead, so that the measured part has nothing of the
  // test's own to allocate. The cycles take 79 and 300 statuses, 379 of the 400.
  for (int i = 0; i < 400; ++i) r.queue(joints_at(i));
  std::vector<Bytes> statuses;
  for (std::uint32_t s = 1; s <= 400; ++s) statuses.push_back(st(s));
  std::uint32_t next = 1;
  auto cycle = [&](std::uint32_t together) {
    // `next` is the sequence number and starts at 1, so the encoded status lies one place lower.
    for (std::uint32_t k = 0; k < together; ++k) r.ctl.send(statuses[next++ - 1]);
    if (!wait_readable(r.module_fd, 1000ms)) return;
    r.ctx->on_socket_readable();
    // The channel is read into a local packet and the controller's side is cleared with discard(),
    // because the collecting helpers grow vectors and would be counted.
    StmoResponse p;
    while (r.responses.try_recv(p) == sync::RecvStatus::Ok) {
    }
    r.ctl.discard();
  };
  for (int i = 0; i < 40; ++i) cycle(1 + i % 3);  // warm-up: channel nodes come into use
  const auto saved = kestrune::log::detail::g_level.load();
  // Logging is switched off for the measurement, since writing messages could allocate and hide
  // what is being measured.
  kestrune::log::detail::g_level.store(static_cast<std::uint8_t>(Level::Off));
  std::size_t allocations = 0;
  {
    // The counting covers this block; the allocations made by the expectations afterwards stay out
    // of it.
    CountAllocations counting(allocations);
    for (int i = 0; i < 150; ++i) cycle(1 + i % 3);
  }
  kestrune::log::detail::g_level.store(saved);
  EXPECT_EQ(allocations, 0u);
  // Shows that bursts really took place, so the zero above covers that path too.
  EXPECT_GT(r.counters().catchup_commands, 0u);
}

// ---- the steady-state path allocates nothing ----

TEST(StmoCycle, SteadyCyclesDoNotAllocate) {
  Rig r(3);
  r.feed({version_bytes(2)});
  std::vector<StmoHandlePtr> handles;
  for (int i = 0; i < 200; ++i) {
    handles.push_back(new_handle());
    // The handles are made here and kept in a list, so completing one during the measurement frees
    // nothing and allocates nothing on the test's side.
    r.queue(joints_at(i), handles.back());
  }
  std::vector<Bytes> statuses;
  for (std::uint32_t s = 1; s <= 260; ++s) statuses.push_back(status_bytes(s));
  auto run = [&](std::uint32_t from, std::uint32_t to) {
    // After a multiple of 7 two numbers are skipped: 7 is followed by 10, so 8 and 9 are refilled,
    // which the drain size of 3 allows.
    for (std::uint32_t s = from; s <= to; s += (s % 7 == 0 ? 3 : 1)) {  // gaps make catch-up bursts
      r.ctl.send(statuses[s - 1]);
      ASSERT_TRUE(wait_readable(r.module_fd, 1000ms));
      r.ctx->on_socket_readable();
      r.forwarded();
      r.ctl.drain(0ms);
    }
  };
  run(1, 40);  // warm-up: channel nodes and buffers come into use
  const auto saved = kestrune::log::detail::g_level.load();
  kestrune::log::detail::g_level.store(static_cast<std::uint8_t>(Level::Off));
  std::size_t allocations = 0;
  std::vector<StmoResponse> sink;
  sink.reserve(8);
  {
    CountAllocations counting(allocations);
    // Goes on where the warm-up stopped. There are 200 commands for numbers up to 250, so the
    // queue runs dry on the way and the last statuses are answered by fillers.
    for (std::uint32_t s = 41; s <= 250; s += (s % 7 == 0 ? 3 : 1)) {  // queued answers, bursts, then fillers
      r.ctl.send(statuses[s - 1]);
      // Breaks off instead of asserting, so the saved log level is still put back below.
      if (!wait_readable(r.module_fd, 1000ms)) break;
      r.ctx->on_socket_readable();
      StmoResponse p;
      while (r.responses.try_recv(p) == sync::RecvStatus::Ok) {
      }
      r.ctl.discard();
    }
  }
  kestrune::log::detail::g_level.store(saved);
  EXPECT_EQ(allocations, 0u);
  // The last handle is set just if the whole queue has gone out; together with the two counters
  // this proves that commands, bursts and fillers were all measured.
  EXPECT_TRUE(handles.back()->is_set());
  EXPECT_GT(r.counters().catchup_commands, 0u);
  EXPECT_GT(r.ctx->filler_cycles(), 0u);
}

// ---- the thread ----

struct ThreadRig {
  explicit ThreadRig(StmoThreadSettings settings = {}) {
    // spawn gives either the running thread or an error. On an error `io` stays empty, so each
    // test checks it before using it.
    auto spawned = StmoIoThread::spawn(std::make_unique<UdpStmoSocket>(module_socket(ctl)), settings);
    if (auto* err = std::get_if<StmoSpawnError>(&spawned)) {
      // The error holds either a set-up failure or a system error, and the message shows whichever
      // is there.
      ADD_FAILURE() << "spawn failed: " << (err->setup ? err->setup->debug() : err->os_error.message());
      return;
    }
    io.emplace(std::get<StmoIoThread>(std::move(spawned)));
  }
  // Start, then the controller's version response.
  void start(std::uint32_t version) {
    ASSERT_TRUE(io->post(req::Start{}));
    // The version request follows the Start packet, so seeing it means that both have been sent
    // and read away.
    ASSERT_TRUE(ctl.next_of(6));
    ctl.send(version_bytes(version));
    StmoResponse p;
    // Waits until the thread has passed the version on. After that it is known to the thread, and
    // the channel holds nothing from the start-up.
    ASSERT_EQ(io->responses().recv_until(p, kestrune::time_util::deadline_after(2s)), sync::RecvStatus::Ok);
    ASSERT_TRUE(std::holds_alternative<VersionNumberResponse>(p));
  }

  // Declared before the thread, so the controller's socket is still open when `io` is destroyed.
  Controller ctl;
  std::optional<StmoIoThread> io;
};

TEST(StmoThread, StartsAnswersStatusesAndStopsAtTheEnd) {
  StderrCapture cap(Level::Debug);
  ThreadRig t;
  ASSERT_TRUE(t.io);
  EXPECT_TRUE(t.io->running());
  ASSERT_TRUE(t.io->post(req::Start{}));
  auto start = t.ctl.recv(2000ms);
  auto version_request = t.ctl.recv(2000ms);
  ASSERT_TRUE(start && version_request);
  EXPECT_EQ(start->raw, Bytes({0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(version_request->raw, Bytes({0, 0, 0, 6, 0, 0, 0, 3}));
  t.ctl.send(version_bytes(2));
  // Command-position requests begin with the version.
  auto cpr = t.ctl.next_of(4);
  ASSERT_TRUE(cpr);
  EXPECT_EQ(cpr->version(), 2u);

  auto h = new_handle();
  ASSERT_TRUE(t.io->post(req::Batch{{joints_at(3), joints_at(2), joints_at(1)}, h}));
  for (std::uint32_t s = 1; s <= 3; ++s) {
    // Checked before the status is sent: each of the three statuses releases one command, and the
    // handle must not be set until the last of them is out.
    EXPECT_FALSE(h->is_set());
    t.ctl.send(status_bytes(s));
    // Type 5, because version 2 sends joint commands in double precision.
    auto cmd = t.ctl.next_of(5);
    ASSERT_TRUE(cmd) << s;
    EXPECT_EQ(cmd->seq(), s);
    EXPECT_EQ(cmd->position(0), static_cast<double>(s));
    EXPECT_EQ(cmd->version(), 2u);
  }
  // The controller can have the datagram before the thread has marked the handle, so the test
  // waits instead of looking at once.
  EXPECT_TRUE(h->wait_until(kestrune::time_util::deadline_after(2s)));
  EXPECT_TRUE(h->is_set());

  // Everything decoded came back in order.
  std::vector<std::size_t> kinds;
  StmoResponse p;
  // The answer records are left out because the last one may not have arrived yet; the decoded
  // packets are already there, since a status is passed on before it is answered.
  while (t.io->responses().try_recv(p) == sync::RecvStatus::Ok)
    if (!std::holds_alternative<StatusAnswer>(p)) kinds.push_back(p.index());
  EXPECT_EQ(kinds, std::vector<std::size_t>({3, 0, 0, 0}));

  t.io->stop();
  // Read after the thread has ended, so nothing can change the counters any more.
  EXPECT_EQ(t.io->counters().snapshot().buffer_depth, 1u);  // primed at once: each status drains one
  EXPECT_FALSE(t.io->running());
  auto stop = t.ctl.next_of(2);
  ASSERT_TRUE(stop);
  // The Stop sent at the end carries the detected version, 2.
  EXPECT_EQ(stop->raw, Bytes({0, 0, 0, 2, 0, 0, 0, 2}));
  // The last status's answer record may have come after the drain above.
  sync::RecvStatus left;
  while ((left = t.io->responses().try_recv(p)) == sync::RecvStatus::Ok)
    EXPECT_TRUE(std::holds_alternative<StatusAnswer>(p));
  // Closed comes once the channel is empty and the thread's end is gone; packets still in it are
  // delivered first.
  EXPECT_EQ(left, sync::RecvStatus::Closed);
  const std::string log = cap.finish();
  EXPECT_NE(log.find("Stream motion thread started, entering context loop"), std::string::npos);
  EXPECT_NE(log.find("StreamMotionContext exited"), std::string::npos);
  EXPECT_FALSE(t.io->errored());
}

TEST(StmoThread, EndsQuietlyWhenNeverStarted) {
  StderrCapture cap(Level::Info);
  ThreadRig t;
  ASSERT_TRUE(t.io);
  t.io->stop();
  // A test for silence: no Stop goes to a controller that was never started.
  EXPECT_TRUE(t.ctl.drain(50ms).empty());
  EXPECT_NE(cap.finish().find("StreamMotionContext exiting (never started)"), std::string::npos);
}

TEST(StmoThread, AStopThenAStartIsStoppedAgainAtTheEnd) {
  for (bool restart : {false, true}) {
    SCOPED_TRACE(restart);
    ThreadRig t;
    ASSERT_TRUE(t.io);
    t.start(1);
    ASSERT_TRUE(t.io->post(req::Stop{}));
    // Reads away the requested Stop, so that another type 2 packet later can just be the one sent
    // at the end.
    ASSERT_TRUE(t.ctl.next_of(2));
    if (restart) {
      ASSERT_TRUE(t.io->post(req::Start{}));
      ASSERT_TRUE(t.ctl.next_of(6));
    }
    t.io->stop();
    // Without a new Start the controller has already been stopped and nothing more is due; after
    // one it has to be stopped again.
    EXPECT_EQ(t.ctl.next_of(2, 100ms).has_value(), restart);
  }
}

TEST(StmoThread, CommandsLeftAtTheEndFailAsNotConnected) {
  ThreadRig t;
  ASSERT_TRUE(t.io);
  t.start(1);
  auto queued = new_handle();
  auto batch = new_handle();
  ASSERT_TRUE(t.io->post(req::Motion{joints_at(1), queued}));
  ASSERT_TRUE(t.io->post(req::Batch{{joints_at(2)}, batch}));
  std::this_thread::sleep_for(20ms);  // taken into the queue; no status asks for them
  t.io->stop();
  for (const auto& h : {queued, batch}) {
    EXPECT_TRUE(h->is_done());
    EXPECT_FALSE(h->is_set());
    EXPECT_EQ(h->failure(), StmoErrorKind::NotConnected);
  }
  // The thread is gone: a request cannot be delivered.
  auto late = new_handle();
  // post() reports the failure and also settles the handle, so nobody waits for a command that can
  // never be sent.
  EXPECT_FALSE(t.io->post(req::Motion{joints_at(3), late}));
  EXPECT_EQ(late->failure(), StmoErrorKind::NotConnected);
}

TEST(StmoThread, DisconnectStopDropsAsNotConnected) {
  ThreadRig t;
  ASSERT_TRUE(t.io);
  t.start(1);
  auto h = new_handle();
  ASSERT_TRUE(t.io->post(req::Motion{joints_at(1), h}));
  // Follows the command through the same queue of requests, so the command is there to be dropped
  // when the Stop is carried out.
  ASSERT_TRUE(t.io->post(req::Stop{.at_disconnect = true}));
  t.io->stop();
  EXPECT_EQ(h->failure(), StmoErrorKind::NotConnected);
  // One Stop only: the requested one went out, so the exit sends none.
  EXPECT_TRUE(t.ctl.next_of(2, 500ms));
  EXPECT_FALSE(t.ctl.next_of(2, 100ms));
}

TEST(StmoThread, ControlLoopWaiterSeesEachStatus) {
  ThreadRig t;
  ASSERT_TRUE(t.io);
  t.start(1);
  t.io->control().control_loop_active = true;
  for (std::uint32_t s = 1; s <= 3; ++s) {
    // The listener is made before the status goes out. The other way round, the thread could
    // signal before anyone listens, and the wait would run into its limit.
    auto l = t.io->control().status_event.listen();
    t.ctl.send(status_bytes(s));
    ASSERT_TRUE(l.wait_until(kestrune::time_util::deadline_after(2s))) << s;
    StmoResponse p;
    bool found = false;
    // The status must be in the channel already when the event wakes the waiter; an answer record
    // may lie beside it and is passed over.
    while (t.io->responses().try_recv(p) == sync::RecvStatus::Ok)
      found |= std::holds_alternative<RobotStatus>(p) && std::get<RobotStatus>(p).seq == s;
    EXPECT_TRUE(found) << s;
  }
}

TEST(StmoThread, ASchedulingRequestThatCannotApplyIsLoggedAndTheThreadRuns) {
  // The mask below names CPU 63, which exists on a machine with 64 or more; there the request
  // could succeed.
  if (std::thread::hardware_concurrency() >= 64) GTEST_SKIP() << "needs a CPU number that does not exist";
  StderrCapture cap(Level::Error);
  StmoThreadSettings s;
  s.thread_config = ThreadConfig{0, std::uint64_t{1} << 63};
  ThreadRig t(s);
  ASSERT_TRUE(t.io);
  // The thread must carry on with ordinary scheduling, and a Start that reaches the controller
  // shows that it does.
  ASSERT_TRUE(t.io->post(req::Start{}));
  EXPECT_TRUE(t.ctl.next_of(6));
  t.io->stop();
  EXPECT_NE(cap.finish().find("Failed to configure thread scheduling"), std::string::npos);
}

// A socket the poller cannot watch.
class NoSocket final : public StmoSocket {
 public:
  // A descriptor of -1 is invalid, so registering it with the poller fails during set-up, before
  // anything is sent or received.
  int fd() const noexcept override { return -1; }
  platform::Result<std::size_t> send(std::span<const std::uint8_t>) noexcept override {
    return platform::os_error(EBADF);
  }
  platform::Result<Datagram> recv(std::span<std::uint8_t>) noexcept override { return platform::os_error(EBADF); }
};

TEST(StmoThread, SetUpFailuresAreReportedWithTheirKind) {
  StderrCapture cap(Level::Error);
  auto spawned = StmoIoThread::spawn(std::make_unique<NoSocket>(), {});
  const auto* err = std::get_if<StmoSpawnError>(&spawned);
  ASSERT_NE(err, nullptr);
  ASSERT_TRUE(err->setup);
  EXPECT_EQ(err->setup->kind, ThreadSetupErrorKind::FailedSocketRegistry);
  // A set-up failure and a system error are alternatives; this one came from the thread's set-up,
  // so the other stays empty.
  EXPECT_FALSE(err->os_error);
  EXPECT_NE(cap.finish().find("Stream motion thread error error=FailedSocketRegistry"), std::string::npos);
}

TEST(StmoThread, APollerThatCannotBeCreatedEndsTheSetUp) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime needs descriptors of its own under the lowered limit";
#endif
  Controller ctl;
  // The sockets are opened before the limit is lowered, since they need descriptors of their own.
  auto socket = std::make_unique<UdpStmoSocket>(module_socket(ctl));
  // No descriptor left for the poller: the lowest free one is the limit.
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  StderrCapture cap(Level::Error);  // its descriptors are taken before the limit drops
  rlimit tight = saved;
  // The limit is one above the highest number allowed, so with the lowest free number as the limit
  // no new descriptor can be opened while those in use keep working. Just the soft limit changes,
  // so it can be raised again afterwards.
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto spawned = StmoIoThread::spawn(std::move(socket), {});
  ::setrlimit(RLIMIT_NOFILE, &saved);
  const auto* err = std::get_if<StmoSpawnError>(&spawned);
  ASSERT_NE(err, nullptr);
  ASSERT_TRUE(err->setup);
  // The poller is the first descriptor the thread asks for here, so its creation is what fails,
  // not the registration of the socket.
  EXPECT_EQ(err->setup->kind, ThreadSetupErrorKind::FailedToCreatePoll);
  const std::string log = cap.finish();
  EXPECT_NE(log.find("Stream motion thread error error=FailedToCreatePoll"), std::string::npos) << log;
}

}  // namespace
