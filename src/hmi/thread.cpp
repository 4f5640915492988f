#include "hmi/thread.hpp"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <string>

#include "base/time_util.hpp"
#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/poller.hpp"
#include "platform/socket.hpp"
#include "runtime/log.hpp"
#include "runtime/startup_error.hpp"
#include "runtime/stream.hpp"

namespace kestrune::hmi {

namespace {

using Port = runtime::IoPort<HmiRunnerRequest>;
using Shared = runtime::IoShared<HmiRunnerRequest>;

constexpr std::uint64_t kStreamToken = 0;
constexpr std::uint64_t kWakerToken = 1;
constexpr std::size_t kReadChunk = 2048;
constexpr std::size_t kMaxEvents = 64;
constexpr auto kTurn = std::chrono::milliseconds(96);

// How the loop ended: the error every pending request gets, and whether
// the end is a failure (anything but a shutdown or a stop).
struct End {
  HmiError error;
  bool failure = false;
  bool sets_flag = false;  // has_connection_errored turns True
};

End quiet_end() { return End{HmiError::of(HmiErrorKind::NotConnected), false}; }
End failed(HmiError e) { return End{std::move(e), true}; }

class Runner {
 public:
  Runner(platform::Fd fd, std::shared_ptr<RunnerEnd> end, std::chrono::nanoseconds grace,
         std::chrono::nanoseconds owed_bound)
      : fd_(std::move(fd)), end_(std::move(end)), grace_(grace), owed_bound_(owed_bound) {}

  bool setup_failed() const noexcept { return setup_failed_; }

  // On the thread: the poller, the stream's registration and the waker.
  std::error_code setup(Shared& shared) {
    auto poller = platform::Poller::create();
    if (!poller) return setup_error(shared, ThreadSetupErrorKind::FailedToCreatePoll, poller.error());
    poller_.emplace(std::move(poller).value());
    // Writable readiness tells when the connect has finished.
    if (auto ec = poller_->add(fd_.get(), kStreamToken, platform::Interest::Both))
      return setup_error(shared, ThreadSetupErrorKind::FailedSocketRegistry, ec);
    auto waker = platform::Waker::create(*poller_, kWakerToken);
    if (!waker) return setup_error(shared, ThreadSetupErrorKind::ChannelSend, waker.error());
    shared.waker = std::move(waker).value();
    return {};
  }

  void run(Port& port, RunnerThread& view) {
    port_ = &port;
    End e = loop(view);
    exit(view, std::move(e));
  }

 private:
  std::error_code setup_error(Shared& shared, ThreadSetupErrorKind kind, std::error_code ec) {
    if (log::enabled(log::Level::Error)) {
      const ThreadSetupError err{kind, 0};
      KLOG(log::Level::Error, kRunnerTarget, "HMI runner thread setup failed", log::display("error", err.debug()));
    }
    shared.errored.store(true, std::memory_order_release);
    setup_failed_ = true;
    return ec ? ec : std::make_error_code(std::errc::io_error);
  }

  End loop(RunnerThread& view) {
    platform::Event events[kMaxEvents];
    for (;;) {
      if (port_->has_posted()) drain();
      if (closing_) return quiet_end();
      if (auto e = write_pending()) return std::move(*e);
      if (auto e = update_interest()) return std::move(*e);

      auto timeout = std::chrono::nanoseconds(kTurn);
      if (stopping_) timeout = std::min(timeout, time_util::remaining(stop_deadline_));
      auto n = port_->poll(*poller_, events, timeout);
      if (!n) {
        // An owner that gave up waiting ends the runner like a shutdown.
        if (port_->aborted()) return quiet_end();
        return failed(HmiError::from_os(n.error().value()));
      }
      if (n.value() > 0) port_->stay_busy(Port::kAfterTraffic);
      for (std::size_t i = 0; i < n.value(); ++i) {
        const platform::Event& ev = events[i];
        if (port_->is_wake(ev)) {
          drain();
          continue;
        }
        if (ev.token != kStreamToken) continue;
        if (!connected_ && (ev.writable() || ev.error() || ev.hangup())) {
          if (auto e = finish_connect()) return std::move(*e);
        }
        if (connected_ && (ev.readable() || ev.error() || ev.hangup())) {
          if (auto e = read()) return std::move(*e);
        }
      }
      if (port_->has_posted()) {
        drain();
        port_->stay_busy(Port::kAfterTraffic);
      }
      if (auto e = write_pending()) return std::move(*e);
      if (closing_) return quiet_end();
      if (view.stop_requested()) {
        if (!stopping_) {
          stopping_ = true;
          stop_deadline_ = time_util::deadline_after(grace_);
        }
        if ((writer_.queue().empty() && awaiting_count_ == 0) || time_util::expired(stop_deadline_))
          return quiet_end();
      }
    }
  }

  // Takes what the channel holds; a shutdown ends the drain, the entries
  // behind it stay until the end fails them.
  void drain() {
    if (closing_) return;
    port_->drain([this](HmiRunnerRequest&& r) {
      if (closing_) {
        leftovers_.push_back(std::move(r.block));
      } else if (r.block->shutdown) {
        closing_ = true;
      } else {
        writer_.queue().push_back(std::move(r.block));
      }
    });
  }

  std::optional<End> finish_connect() {
    if (auto ec = platform::connect_result(fd_.get())) return failed(HmiError::from_os(ec.value()));
    if (platform::set_nodelay(fd_.get(), true)) return failed(HmiError::io_text("Failed to set TCP_NODELAY"));
    connected_ = true;
    return std::nullopt;
  }

  std::optional<End> update_interest() {
    const bool want = !connected_ || writer_.blocked();
    if (want == write_interest_) return std::nullopt;
    const auto interest = want ? platform::Interest::Both : platform::Interest::Readable;
    if (auto ec = poller_->modify(fd_.get(), kStreamToken, interest)) return failed(HmiError::from_os(ec.value()));
    write_interest_ = want;
    return std::nullopt;
  }

  // A sequence byte still awaited is not used again until its answer came:
  // a late answer to the old request must not complete the new one.
  bool seq_free(std::uint8_t seq, const std::bitset<256>& batch) const noexcept {
    return !awaiting_[seq] && !batch.test(seq);
  }

  void complete(const BlockPtr& b, HmiOutcome outcome) noexcept { b->state.complete(std::move(outcome)); }

  // What the stream writer asks of HMI.
  struct Sending {
    // A failed send fails only the request being written; a broken
    // connection then shows on the receive side.
    static constexpr runtime::OnWriteError kOnWriteError = runtime::OnWriteError::FailFrontRequest;
    // Requests per send: two pieces each.
    static constexpr std::size_t kBatch = 32;

    Runner& r;
    std::bitset<256> batch;  // the sequence bytes of the send being gathered

    bool done() const noexcept { return false; }
    void begin_batch() noexcept { batch.reset(); }
    runtime::Admit admit(const HmiRequestBlock& b, std::size_t) noexcept {
      if (b.written == 0 && !r.seq_free(b.seq, batch)) return runtime::Admit::No;
      batch.set(b.seq);
      return runtime::Admit::Yes;
    }
    // The front waits for its sequence byte.
    std::optional<End> held(const HmiRequestBlock& front) const { return r.owed_too_long(front.seq); }
    void announce() const { KLOG(log::Level::Trace, kRunnerTarget, "Writing to HMI tcp stream"); }
    void request_failed(BlockPtr b, int err) const {
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kRunnerTarget, "HMI TCP write error",
             log::display("error", platform::os_error_text(err)));
      }
      r.complete(b, HmiOutcome(HmiError::io(err)));
    }
    End write_zero() const {
      KLOG(log::Level::Error, kRunnerTarget, "HMI TCP write returned 0, peer closed connection");
      return failed(HmiError::of(HmiErrorKind::NotConnected));
    }
    // Awaited only once its last byte is with the socket; a handle that
    // outlives it need not keep a large payload.
    void sent(BlockPtr b) {
      if (!b->ext.empty()) std::vector<std::uint8_t>().swap(b->ext);
      const std::uint8_t seq = b->seq;
      r.awaiting_[seq] = std::move(b);
      ++r.awaiting_count_;
    }
  };

  // What the stream reader hands to HMI.
  struct Receiving {
    Runner& r;

    End read_failed(int err) const {
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kRunnerTarget, "HMI TCP read error",
             log::display("error", platform::os_error_text(err)));
      }
      return failed(HmiError::io(err));
    }
    End peer_closed() const {
      KLOG(log::Level::Error, kRunnerTarget, "HMI TCP read returned 0, connection lost");
      return failed(HmiError::of(HmiErrorKind::NotConnected));
    }
    void received(std::size_t, const FrameBuffer&) const noexcept {}
    std::optional<End> frame(std::span<const std::uint8_t> f) { return r.handle_frame(f); }
  };

  std::optional<End> write_pending() {
    if (!connected_) return std::nullopt;
    Sending policy{*this, {}};
    return writer_.write(fd_.get(), policy, *port_);
  }

  // A byte is never used again while its answer is owed, so a controller
  // that never answers one would hold every later request for good: past
  // the bound the connection counts as broken.
  std::optional<End> owed_too_long(std::uint8_t seq) {
    if (!awaiting_[seq]) return std::nullopt;
    const auto owed = time_util::MonoClock::now() - awaiting_[seq]->sent;
    if (owed < owed_bound_) return std::nullopt;
    const double secs = std::chrono::duration<double>(owed).count();
    KLOG(log::Level::Error, kRunnerTarget, "HMI controller never answered a request, connection broken",
         log::unum("seq", seq), log::real("owed_secs", secs));
    char text[96];
    std::snprintf(text, sizeof text, "no answer to sequence byte %u within %g s", static_cast<unsigned>(seq),
                  std::chrono::duration<double>(owed_bound_).count());
    End e = failed(HmiError::io_text(text));
    e.sets_flag = true;
    return e;
  }

  std::optional<End> read() {
    Receiving sink{*this};
    return reader_.read(fd_.get(), sink);
  }

  BlockPtr take_awaiting(std::uint8_t seq) noexcept {
    BlockPtr st = std::move(awaiting_[seq]);
    if (st) {
      --awaiting_count_;
      port_->record_reply(time_util::MonoClock::now() - st->sent);
    }
    return st;
  }

  void unmatched(std::uint8_t seq) {
    KLOG(log::Level::Error, kRunnerTarget, "HMI runner received response with no awaiting handle",
         log::unum("seq", seq));
  }

  std::optional<End> handle_frame(std::span<const std::uint8_t> frame) {
    Inbound in = read_frame(frame);
    if (auto* m = std::get_if<Message>(&in)) {
      const std::uint8_t seq = m->seq();
      if (BlockPtr st = take_awaiting(seq)) {
        complete(st, HmiOutcome(std::move(*m)));
      } else if (std::holds_alternative<Resp>(m->body) || std::holds_alternative<ExtResp>(m->body)) {
        unmatched(seq);
      }
      return std::nullopt;
    }
    if (const auto* r = std::get_if<Rejected>(&in)) {
      // Refuses one request only; the connection goes on.
      if (BlockPtr st = take_awaiting(r->seq)) {
        complete(st, HmiOutcome(HmiError::other("Controller rejected the request")));
      } else {
        unmatched(r->seq);
      }
      return std::nullopt;
    }
    return failed(HmiError::encoding(std::get<CodecError>(std::move(in)).text));
  }

  void exit(RunnerThread& view, End e) {
    // The last error first: a sender that then finds the channel closed reads it.
    end_->complete(e.error.copy());
    port_->finish(view, e.sets_flag, [this](HmiRunnerRequest&& r) { leftovers_.push_back(std::move(r.block)); });
    fd_.reset();
    auto& queue = writer_.queue();
    for (BlockPtr& b : leftovers_) {
      if (!b->shutdown) queue.push_back(std::move(b));
    }
    leftovers_.clear();
    const std::size_t pending = queue.size() + awaiting_count_;
    if (pending > 0 && log::enabled(log::Level::Warn)) {
      KLOG(log::Level::Warn, kRunnerTarget, "HMI runner failing pending requests", log::unum("pending", pending),
           log::display("error", e.error.display()));
    }
    for (BlockPtr& b : awaiting_) {
      if (b) complete(std::exchange(b, nullptr), HmiOutcome(e.error.copy()));
    }
    awaiting_count_ = 0;
    while (!queue.empty()) complete(queue.pop_front(), HmiOutcome(e.error.copy()));
    if (e.failure && log::enabled(log::Level::Error)) {
      KLOG(log::Level::Error, kRunnerTarget, "HMI runner terminated with error",
           log::display("error", e.error.display()));
    }
  }

  platform::Fd fd_;
  std::shared_ptr<RunnerEnd> end_;
  std::chrono::nanoseconds grace_;
  std::chrono::nanoseconds owed_bound_;
  std::optional<platform::Poller> poller_;
  Port* port_ = nullptr;
  runtime::StreamWriter<HmiRequestBlock> writer_;
  runtime::StreamReader<FrameBuffer> reader_{kReadChunk, kReadChunk};
  std::vector<BlockPtr> leftovers_;
  std::array<BlockPtr, 256> awaiting_{};  // by sequence byte; each block's `sent` is when it went out
  std::size_t awaiting_count_ = 0;
  bool setup_failed_ = false;
  bool connected_ = false;
  bool write_interest_ = true;  // registered for both at set-up
  bool closing_ = false;
  bool stopping_ = false;
  time_util::Deadline stop_deadline_{};
};

}  // namespace

HmiRunnerRequest shutdown_request() {
  auto b = std::make_shared<HmiRequestBlock>();
  b->shutdown = true;
  return HmiRunnerRequest{std::move(b)};
}

std::variant<HmiRunnerHandle, SpawnError> spawn_hmi_runner(const platform::SocketAddr& addr,
                                                           const std::optional<ThreadConfig>& config,
                                                           std::chrono::nanoseconds stop_grace,
                                                           std::chrono::nanoseconds owed_bound) {
  // The runner sees the connect end as its first writable event.
  auto started = platform::tcp_connect_start(addr);
  if (!started) return SpawnError{HmiError::io(started.error().value()), {}};
  if (log::enabled(log::Level::Trace)) {
    KLOG(log::Level::Trace, kRunnerTarget, "HMI runner connected", log::display("addr", addr.to_string()));
  }
  auto end = std::make_shared<RunnerEnd>();
  auto runner = std::make_shared<Runner>(std::move(started.value().fd), end, stop_grace, owed_bound);
  auto link = runtime::start_io_thread_with_setup<HmiRunnerRequest>(
      "fanuc-hmi-runner", config, [runner](Shared& shared) { return runner->setup(shared); },
      [runner](Port& port, RunnerThread& view) { runner->run(port, view); });
  if (!link) {
    // A failed set-up hands no waker back: the spawning side sees the hand-over closed.
    if (runner->setup_failed()) return SpawnError{HmiError::io_text("receiving on a closed channel"), {}};
    return SpawnError{HmiError::of(HmiErrorKind::Io), link.error()};
  }
  KLOG(log::Level::Trace, kRunnerTarget, "HMI runner started");
  return HmiRunnerHandle{std::move(link).value(), std::move(end)};
}

}  // namespace kestrune::hmi
