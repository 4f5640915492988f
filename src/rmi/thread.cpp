/*
 * Keeps a request and response session going over one socket on its own thread, with the byte
 * transport left to runtime::StreamWriter and StreamReader. Two small structs adapt these to the
 * session: Sending decides which queued lines may go and puts sent ones in flight, and Receiving
 * passes framed lines to handle_line(), which picks the waiting request and completes it. Flags in
 * Runner tie both sides together: a sent disconnect stops the writing, and its answer ends the
 * loop. finish() then fails every request still open.
 */
#include "rmi/thread.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "platform/error.hpp"
#include "platform/poller.hpp"
#include "platform/socket.hpp"
#include "rmi/wire.hpp"
#include "runtime/log.hpp"
#include "runtime/stream.hpp"

namespace kestrune::rmi {

namespace {

constexpr const char* kTarget = "kestrune::rmi::driver";
constexpr const char* kHandleTarget = "kestrune::rmi::rmi_handle";
using Port = runtime::IoPort<RmiRequest>;

constexpr std::uint64_t kStreamToken = 0;
constexpr std::uint64_t kWakerToken = 1;
constexpr std::size_t kReadChunk = 8192;

// Needs a sequence_id of one type in every alternative; a response type without it won't compile.
std::uint32_t instruction_sequence(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.sequence_id; }, r);
}

// An End built without arguments means an orderly close, and finish() then supplies the error for
// the open requests.
struct End {
  bool error = false;
  RmiError err;
};

class Runner {
 public:
  Runner(platform::Fd fd, platform::Poller poller, std::uint8_t buffer_cnt, std::chrono::nanoseconds disconnect_wait)
      : fd_(std::move(fd)),
        poller_(std::move(poller)),
        buffer_cnt_(buffer_cnt),
        disconnect_wait_(disconnect_wait) {
    // Holds the limit and a disconnect on top, which admit() lets out even when the window is
    // full.
    in_flight_.reserve(buffer_cnt_ + 1u);
  }

  void run(Port& port, RunnerThread& view) {
    port_ = &port;
    End end = loop(view);
    finish(view, std::move(end));
  }

 private:
  // Each round takes in requests before it writes, so fresh ones can go out without a further
  // poll. A lost connection returns an End with error set; an answered disconnect or a stop
  // returns one without.
  End loop(RunnerThread& view) {
    platform::Event events[128];
    for (;;) {
      auto timeout =
          writer_.queue().empty() ? std::chrono::nanoseconds(8'000'000) : std::chrono::nanoseconds(96'000'000);
      // With 5 ms left until the stop deadline, the 8 ms wait is cut to 5 ms, so the expiry test
      // below runs on time.
      if (stopping_) timeout = std::min<std::chrono::nanoseconds>(timeout, time_util::remaining(stop_deadline_));
      auto n = port_->poll(poller_, events, timeout);
      if (!n) return io_end(RmiError::os(n.error().value()));
      if (n.value() > 0) port_->stay_busy(Port::kAfterTraffic);
      if (port_->has_posted()) {
        drain();
        port_->stay_busy(Port::kAfterTraffic);
      }
      for (std::size_t i = 0; i < n.value(); ++i) {
        if (port_->is_wake(events[i])) {
          drain();
        } else if (auto e = read()) {
          return std::move(*e);
        }
        if (done_) return {};
      }
      if (!stopping_ && view.stop_requested()) {
        stopping_ = true;
        stop_deadline_ = time_util::deadline_after(disconnect_wait_);
        // Looks once more for a disconnect posted before the stop; if it were missed, the test at
        // the end of the round would leave with it unsent.
        drain();
      }
      if (auto e = write()) return std::move(*e);
      if (auto e = update_interest()) return std::move(*e);
      // Stopping waits only for the answer to a disconnect: with none queued the loop ends now,
      // otherwise at the deadline at the latest.
      if (stopping_ && (!disconnect_queued_ || time_util::expired(stop_deadline_))) return {};
    }
  }

  static End io_end(RmiError e) { return End{true, std::move(e)}; }

  std::optional<End> update_interest() {
    // Read after write() in the same round, so it tells how that attempt ended. The poller is
    // touched only when the wish differs from what is registered.
    const bool want_write = writer_.blocked();
    if (want_write == has_write_interest_) return std::nullopt;
    const auto interest = want_write ? platform::Interest::Both : platform::Interest::Readable;
    if (auto ec = poller_.modify(fd_.get(), kStreamToken, interest)) return io_end(RmiError::os(ec.value()));
    has_write_interest_ = want_write;
    return std::nullopt;
  }

  void drain() { port_->drain([this](RmiRequest&& r) { enqueue(std::move(r)); }); }

  // A disconnect goes ahead of every line that hasn't begun. Lines still queued behind it when the
  // loop ends are failed by finish(), which also uses this method for late requests.
  void enqueue(RmiRequest&& r) {
    if (!r.block) return;
    auto& queue = writer_.queue();
    if (r.block->disconnect) {
      disconnect_queued_ = true;
      // Never in the middle of a partly written line.
      if (!queue.empty() && queue.front().written > 0) {
        queue.insert_second(std::move(r.block));
      } else {
        queue.push_front(std::move(r.block));
      }
    } else {
      queue.push_back(std::move(r.block));
    }
  }

  // What the stream writer asks of RMI.
  struct Sending {
    // A failed send ends the connection: every open request fails with its error.
    static constexpr runtime::OnWriteError kOnWriteError = runtime::OnWriteError::EndConnection;
    static constexpr std::size_t kBatch = 64;

    Runner& r;
    // Taken from in_flight_ by begin_batch() and not lowered by sent(), so it holds for one batch
    // only. With a limit of 8 and 5 lines in flight it is 3.
    std::size_t room = 0;  // lines the in-flight limit lets out

    bool done() const noexcept { return r.disconnect_written_; }
    void begin_batch() noexcept {
      room = r.buffer_cnt_ > r.in_flight_.size() ? r.buffer_cnt_ - r.in_flight_.size() : 0;
    }
    // Within the in-flight limit, but a partly written line is always
    // finished and a disconnect goes at once, last.
    runtime::Admit admit(const RmiRequestBlock& b, std::size_t gathered) const noexcept {
      // With room at 3, the lines at gathered 0, 1 and 2 pass and the fourth is held back. A first
      // line with bytes already out passes whatever the room, because the peer would otherwise be
      // left with half a line.
      if (!b.disconnect && gathered >= room && !(gathered == 0 && b.written > 0)) return runtime::Admit::No;
      return b.disconnect ? runtime::Admit::Last : runtime::Admit::Yes;
    }
    std::optional<End> held(const RmiRequestBlock&) const noexcept { return std::nullopt; }
    void announce() const { KLOG(log::Level::Trace, kTarget, "Writing to RMI tcp stream"); }
    End write_failed(int err, const RmiRequestBlock& front) const {
      KLOG(log::Level::Error, kTarget, "RMI TCP stream write error",
           log::display("error", platform::os_error_text(err)));
      KLOG(log::Level::Trace, kTarget, "Wrote packet to RMI stream", log::unum("writes", front.writes));
      return io_end(RmiError::os(err));
    }
    End write_zero() const {
      KLOG(log::Level::Error, kTarget, "RMI TCP stream write returned 0, peer closed connection");
      return io_end(RmiError::io_msg(IoKind::WriteZero, "failed to write whole buffer"));
    }
    // Written lines wait in flight for their answers.
    void sent(BlockPtr b) {
      // A disconnect goes in flight like any other line, since complete() must find it there to
      // set done_. The flag is read from the block before the move below empties the pointer.
      if (b->disconnect) {
        r.disconnect_written_ = true;
        KLOG(log::Level::Info, kTarget, "Disconnect sent, terminating runner");
      } else {
        KLOG(log::Level::Trace, kTarget, "Wrote packet to RMI stream", log::unum("writes", b->writes));
      }
      r.in_flight_.push_back(std::move(b));
    }
  };

  // What the stream reader hands to RMI.
  struct Receiving {
    Runner& r;

    End read_failed(int err) const {
      KLOG(log::Level::Error, kTarget, "RMI TCP stream read error",
           log::display("error", platform::os_error_text(err)));
      return io_end(RmiError::os(err));
    }
    End peer_closed() const {
      KLOG(log::Level::Error, kTarget, "RMI TCP stream read returned 0 bytes, connection lost");
      return io_end(RmiError::of(RmiErrorKind::Disconnected));
    }
    void received(std::size_t n, const LineFramer& lines) const {
      KLOG(log::Level::Trace, kTarget, "Read bytes from RMI stream", log::unum("len", n));
      KLOG(log::Level::Trace, kTarget, "Variadic string parsed", log::unum("parts", lines.ready()));
    }
    std::optional<End> frame(const LineFramer::Line& line) {
      if (line.overflow) {
        // One over-long line fails one request, once; reading goes on.
        r.fail_too_long();
        return std::nullopt;
      }
      r.handle_line(line.text);
      if (r.done_) return End{};  // the disconnect is answered
      return std::nullopt;
    }
  };

  std::optional<End> write() {
    Sending policy{*this};
    return writer_.write(fd_.get(), policy, *port_);
  }

  std::optional<End> read() {
    Receiving sink{*this};
    return reader_.read(fd_.get(), sink);
  }

  void fail_too_long() { fail_oldest(RmiError::of(RmiErrorKind::Json, "response line too long")); }

  // For failures that can't be tied to a request: the oldest one takes the error. With nothing in
  // flight the error is dropped.
  void fail_oldest(RmiError e) {
    if (in_flight_.empty()) return;
    complete(0, Completion(std::in_place_index<1>, std::move(e)));
  }

  // Takes the block out before erasing its place, so that sent, state and disconnect can still be
  // read. The erase keeps the age order on which index 0 as the oldest relies.
  void complete(std::size_t i, Completion c) {
    BlockPtr entry = std::move(in_flight_[i]);
    in_flight_.erase(in_flight_.begin() + static_cast<std::ptrdiff_t>(i));
    // From the wire: a parked runner or a full in-flight window is no answer time.
    port_->record_reply(time_util::MonoClock::now() - entry->sent);
    entry->state.complete(std::move(c));
    if (entry->disconnect) done_ = true;
  }

  // A line settles one request at most, and empty or blank lines settle none. The UTF-8 check
  // comes before the text is logged or parsed.
  void handle_line(std::string_view line) {
    if (line.empty()) return;
    if (line.size() > reader_.framer().max_line()) return fail_too_long();
    if (auto f = check_utf8(line)) {
      RmiError e = string_parse_error(line, *f);
      if (in_flight_.empty()) {
        KLOG(log::Level::Warn, kTarget, "Failed to read RMI response", log::display("error", e.display()));
        return;
      }
      fail_oldest(std::move(e));
      return;
    }
    if (is_blank_line(line)) return;
    KLOG(log::Level::Debug, kTarget, "RMI Runner received response", log::str("response", line));
    if (in_flight_.empty()) {
      KLOG(log::Level::Warn, kTarget, "No response handle to match incoming response", log::str("response", line));
      return;
    }
    ResponsePacket resp;
    if (auto err = parse_response_line(line, doc_, resp)) {
      fail_oldest(RmiError::of(RmiErrorKind::Json, err->display()));
      return;
    }
    const char* name = response_packet_name(resp);
    const std::string_view nv = name ? name : "";
    if (nv == "FRC_Terminate" || nv == "FRC_SystemFault") {
      KLOG(log::Level::Error, kHandleTarget, "RMI received system fault/terminate", log::str("packet", nv));
      // Index 0, the oldest, is the fallback for FRC_Terminate and for a fault whose id fits no
      // instruction in flight.
      std::size_t at = 0;
      if (const auto* c = std::get_if<0>(&resp)) {
        if (const auto* f = std::get_if<FrcSystemFaultResponse>(c)) {
          for (std::size_t i = 0; i < in_flight_.size(); ++i)
            if (in_flight_[i]->instruction && in_flight_[i]->sequence_id == f->sequence_id && f->sequence_id != 0)
              at = i;
        }
      }
      complete(at, Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::SystemFault)));
      return;
    }
    // Instructions answer when they run, commands at once: pair by
    // "SequenceID" and by name rather than by age.
    std::size_t at = in_flight_.size();
    bool same_name = false;
    // If instructions 6 and 7 are answered as 7, then 6, each still finds its own entry by id.
    // Other requests all carry 0, so they are found by name, the oldest of that name first.
    if (const auto* ins = std::get_if<2>(&resp)) {
      const std::uint32_t seq = instruction_sequence(*ins);
      for (std::size_t i = 0; i < in_flight_.size(); ++i) {
        if (in_flight_[i]->instruction && in_flight_[i]->sequence_id == seq) {
          at = i;
          same_name = nv == in_flight_[i]->name;
          break;
        }
      }
    } else {
      for (std::size_t i = 0; i < in_flight_.size(); ++i) {
        if (!in_flight_[i]->instruction && nv == in_flight_[i]->name) {
          at = i;
          same_name = true;
          break;
        }
      }
    }
    // The entry with the right id but another name fails itself; with no entry found, the oldest
    // fails instead, so one request is settled either way.
    if (at == in_flight_.size() || !same_name) {
      if (at == in_flight_.size()) at = 0;
      complete(at, Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::PacketTypeMismatch)));
      return;
    }
    // An id other than 0 turns a well-paired answer into a failure that carries this id.
    if (const std::uint32_t id = response_error_id(resp); id != 0) {
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kHandleTarget, "RMI response error", log::str("packet", in_flight_[at]->name),
             log::display("error", fmt_fanuc_error_code(id)));
      }
      complete(at, Completion(std::in_place_index<1>, RmiError::fanuc(id)));
      return;
    }
    complete(at, Completion(std::in_place_index<0>, std::move(resp)));
  }

  // Late requests from the port must reach the queue before it is emptied, so port_->finish() runs
  // first. Each cell gets a copy of the error, as the same one serves them all.
  void finish(RunnerThread& view, End end) {
    port_->finish(view, end.error, [this](RmiRequest&& r) { enqueue(std::move(r)); });
    if (end.error) {
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kTarget, "RMI runner terminated with error", log::display("error", end.err.display()));
      }
    } else {
      platform::shutdown(fd_.get());
      KLOG(log::Level::Info, kTarget, "RMI Runner thread terminating");
      end.err = RmiError::of(RmiErrorKind::Disconnected);
    }
    for (BlockPtr& f : in_flight_) f->state.complete(Completion(std::in_place_index<1>, end.err));
    in_flight_.clear();
    auto& queue = writer_.queue();
    while (!queue.empty()) queue.pop_front()->state.complete(Completion(std::in_place_index<1>, end.err));
  }

  platform::Fd fd_;
  platform::Poller poller_;
  Port* port_ = nullptr;
  std::size_t buffer_cnt_;
  std::chrono::nanoseconds disconnect_wait_;
  runtime::StreamWriter<RmiRequestBlock> writer_;
  runtime::StreamReader<LineFramer> reader_{kReadChunk, 2 * kReadChunk};
  std::vector<BlockPtr> in_flight_;  // written, not yet answered, oldest first
  json::Document doc_;
  bool has_write_interest_ = false;
  bool stopping_ = false;
  // Set by enqueue() and never cleared; it tells a stopping loop that an answer is worth waiting
  // for.
  bool disconnect_queued_ = false;
  bool disconnect_written_ = false;
  bool done_ = false;
  time_util::Deadline stop_deadline_{};
};

}  // namespace

// The socket and the waker join the poller before socket and poller move into the Runner. The
// closure owns the Runner, so it must outlive the call to run().
platform::Result<RmiLink> start_runner(platform::Fd stream, const std::optional<ThreadConfig>& config,
                                       std::uint8_t buffer_cnt, std::chrono::nanoseconds disconnect_wait) {
  auto poller = platform::Poller::create();
  if (!poller) return poller.error();
  if (auto ec = poller.value().add(stream.get(), kStreamToken, platform::Interest::Readable)) return ec;
  auto waker = platform::Waker::create(poller.value(), kWakerToken);
  if (!waker) return waker.error();
  auto runner = std::make_unique<Runner>(std::move(stream), std::move(poller).value(), buffer_cnt, disconnect_wait);
  return runtime::start_io_thread<RmiRequest>(
      "fanuc-rmi-runner", config, std::move(waker).value(),
      [r = std::move(runner)](Port& port, RunnerThread& view) mutable { r->run(port, view); });
}

}  // namespace kestrune::rmi
