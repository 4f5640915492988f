/*
 * Runs one thread's work on a socket: posted requests are drained into a send queue and written as
 * lines, and the lines that come back are matched with the requests still waiting. A block moves
 * from the port to queue_, then to in_flight_ once its last byte is sent, and leaves when
 * complete() gives its cell a result. start_runner() sets up the poller and waker, then run()
 * loops until an I/O error, an answered disconnect or a stop, and finish() fails whatever is left.
 */
#include "rmi/runner.hpp"

#include <sys/uio.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "platform/error.hpp"
#include "platform/poller.hpp"
#include "platform/socket.hpp"
#include "rmi/codec.hpp"
#include "runtime/log.hpp"

namespace kestrune::rmi {

namespace {

constexpr const char* kTarget = "kestrune::rmi::driver";
constexpr const char* kHandleTarget = "kestrune::rmi::rmi_handle";
using Port = runtime::IoPort<RmiRequest>;

constexpr std::uint64_t kStreamToken = 0;
constexpr std::uint64_t kWakerToken = 1;
constexpr std::size_t kReadChunk = 8192;
constexpr std::size_t kMaxLine = 1 << 20;

// The generic lambda compiles only while every alternative has a sequence_id of the same type, so
// a new instruction response needs one too.
std::uint32_t instruction_sequence(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.sequence_id; }, r);
}

// The send queue: a ring of blocks, front first, that grows only when more
// requests wait than it holds, so steady traffic allocates nothing.
class SendQueue {
 public:
  SendQueue() : slots_(16) {}

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  // The mask wraps the index, which works only for a power-of-two length: with 16 slots and head_
  // at 14, entry 3 is at 17 & 15, slot 1. Indexes from size() on reach null pointers.
  RmiRequestBlock& operator[](std::size_t i) noexcept { return *slots_[(head_ + i) & (slots_.size() - 1)]; }
  RmiRequestBlock& front() noexcept { return (*this)[0]; }

  void push_back(BlockPtr b) {
    if (size_ == slots_.size()) grow();
    slots_[(head_ + size_) & (slots_.size() - 1)] = std::move(b);
    ++size_;
  }
  // Steps the head back one slot, from 0 to 15 in a ring of 16. Growing comes first, because in a
  // full ring that slot still holds the last entry.
  void push_front(BlockPtr b) {
    if (size_ == slots_.size()) grow();
    head_ = (head_ + slots_.size() - 1) & (slots_.size() - 1);
    slots_[head_] = std::move(b);
    ++size_;
  }
  // Second place, behind the front entry.
  void insert_second(BlockPtr b) {
    // The former front swaps places with the new block. The queue must not be empty, or a null
    // slot would come to the front.
    push_front(std::move(b));
    std::swap(slots_[head_], slots_[(head_ + 1) & (slots_.size() - 1)]);
  }
  BlockPtr pop_front() noexcept {
    BlockPtr b = std::move(slots_[head_]);
    head_ = (head_ + 1) & (slots_.size() - 1);
    --size_;
    return b;
  }

 private:
  // Moves the entries out in queue order, so that head_ can restart at 0; under the wider mask the
  // old positions of wrapped entries would no longer be found.
  void grow() {
    std::vector<BlockPtr> bigger(slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = std::move(slots_[(head_ + i) & (slots_.size() - 1)]);
    slots_ = std::move(bigger);
    head_ = 0;
  }

  std::vector<BlockPtr> slots_;  // a power of two long
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// How the loop ended. The default is an orderly end, for which finish() fills in Disconnected
// itself; err counts only when error is true.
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
    // One more than the limit, since a disconnect is sent even when the in-flight window is full.
    in_flight_.reserve(buffer_cnt_ + 1u);
    rbuf_.resize(2 * kReadChunk);
    lines_.reserve(64);
  }

  // port_ is set only here, so the methods that use it may run only below this call.
  void run(Port& port, RunnerThread& view) {
    port_ = &port;
    End end = loop(view);
    finish(view, std::move(end));
  }

 private:
  End loop(RunnerThread& view) {
    platform::Event events[128];
    for (;;) {
      auto timeout = queue_.empty() ? std::chrono::nanoseconds(8'000'000) : std::chrono::nanoseconds(96'000'000);
      // Keeps a poll from outlasting the stop deadline: with 20 ms left, the 96 ms wait becomes 20
      // ms.
      if (stopping_) timeout = std::min<std::chrono::nanoseconds>(timeout, time_util::remaining(stop_deadline_));
      auto n = port_->poll(poller_, events, timeout);
      if (!n) return io_end(RmiError::os(n.error().value()));
      if (n.value() > 0) port_->stay_busy(Port::kAfterTraffic);
      if (port_->has_posted()) {
        drain();
        port_->stay_busy(Port::kAfterTraffic);
      }
      for (std::size_t i = 0; i < n.value(); ++i) {
        // Any event but the waker's goes to read(), even one that only reports room to write;
        // read() returns when the socket would block, and write() below doesn't depend on the kind
        // of event.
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
        // Takes in a disconnect posted just before the stop request; without this drain
        // disconnect_queued_ could still be false, and the check at the end of the round would
        // leave without sending it.
        drain();
      }
      if (auto e = write()) return std::move(*e);
      if (auto e = update_interest()) return std::move(*e);
      // With no disconnect queued there is no answer to wait for, so a stop ends the loop at once.
      // Otherwise it goes on until the answer sets done_ or the deadline passes.
      if (stopping_ && (!disconnect_queued_ || time_util::expired(stop_deadline_))) return {};
    }
  }

  static End io_end(RmiError e) { return End{true, std::move(e)}; }

  std::optional<End> update_interest() {
    if (want_write_ == has_write_interest_) return std::nullopt;
    const auto interest = want_write_ ? platform::Interest::Both : platform::Interest::Readable;
    if (auto ec = poller_.modify(fd_.get(), kStreamToken, interest)) return io_end(RmiError::os(ec.value()));
    has_write_interest_ = want_write_;
    return std::nullopt;
  }

  void drain() { port_->drain([this](RmiRequest&& r) { enqueue(std::move(r)); }); }

  // Ordinary requests keep their posting order, while a disconnect overtakes all whose bytes
  // haven't started. Those it overtakes are not written any more, since write() stops after a
  // disconnect, and finish() fails them.
  void enqueue(RmiRequest&& r) {
    if (!r.block) return;
    if (r.block->disconnect) {
      disconnect_queued_ = true;
      // Never in the middle of a partly written line.
      if (!queue_.empty() && queue_.front().written > 0) {
        queue_.insert_second(std::move(r.block));
      } else {
        queue_.push_front(std::move(r.block));
      }
    } else {
      queue_.push_back(std::move(r.block));
    }
  }

  // Writes queued lines while the in-flight limit allows, several per call.
  std::optional<End> write() {
    want_write_ = false;
    bool announced = false;
    while (!queue_.empty() && !disconnect_written_) {
      iovec iov[64];
      std::size_t cnt = 0;
      // With a limit of 8 and 6 lines in flight, room is 2. The comparison keeps the unsigned
      // subtraction from wrapping.
      std::size_t room = buffer_cnt_ > in_flight_.size() ? buffer_cnt_ - in_flight_.size() : 0;
      for (std::size_t i = 0; i < queue_.size(); ++i) {
        const RmiRequestBlock& p = queue_[i];
        if (cnt == std::size(iov)) break;
        // Only the front line can be partly written, and its rest must go first, or another line
        // would land in the middle of it. A disconnect ignores the limit.
        if (!p.disconnect && cnt >= room && !(cnt == 0 && p.written > 0)) break;
        iov[cnt].iov_base = const_cast<char*>(p.line.data()) + p.written;
        iov[cnt].iov_len = p.line.size() - p.written;
        ++cnt;
        if (p.disconnect) break;
      }
      if (cnt == 0) break;
      if (!announced) {
        announced = true;
        KLOG(log::Level::Trace, kTarget, "Writing to RMI tcp stream");
      }
      const auto k = platform::send_pieces(fd_.get(), std::span(iov, cnt), platform::Wait::Never);
      if (!k) {
        if (platform::would_block(k.error())) {
          // The unsent lines stay queued with their written counts, and update_interest() asks the
          // poller for a writable event.
          want_write_ = true;
          return std::nullopt;
        }
        const int err = k.error().value();
        KLOG(log::Level::Error, kTarget, "RMI TCP stream write error",
             log::display("error", platform::os_error_text(err)));
        KLOG(log::Level::Trace, kTarget, "Wrote packet to RMI stream",
             log::unum("writes", queue_.front().writes));
        return io_end(RmiError::os(err));
      }
      if (k.value() == 0) {
        KLOG(log::Level::Error, kTarget, "RMI TCP stream write returned 0, peer closed connection");
        return io_end(RmiError::io_msg(IoKind::WriteZero, "failed to write whole buffer"));
      }
      const auto sent_at = time_util::MonoClock::now();
      std::size_t left = k.value();
      // Spreads the bytes taken over the lines from the front. If lines of 100 and 50 bytes were
      // offered and 120 bytes taken, the first moves to in_flight_ and the second stays in front
      // with written at 20, where the next send starts.
      while (left > 0) {
        RmiRequestBlock& p = queue_.front();
        ++p.writes;
        const std::size_t rem = p.line.size() - p.written;
        if (left < rem) {
          p.written += left;
          break;
        }
        left -= rem;
        p.written = p.line.size();
        p.sent = sent_at;
        if (p.disconnect) {
          disconnect_written_ = true;
          KLOG(log::Level::Info, kTarget, "Disconnect sent, terminating runner");
        } else {
          KLOG(log::Level::Trace, kTarget, "Wrote packet to RMI stream", log::unum("writes", p.writes));
        }
        in_flight_.push_back(queue_.pop_front());
      }
      // The answers usually follow within the spin window: keep polling
      // rather than sleep through them.
      port_->sent(sent_at);
    }
    return std::nullopt;
  }

  std::optional<End> read() {
    // Goes on until the socket would block, so one event is enough for all that has arrived.
    for (;;) {
      // Makes room for a chunk: 16384 bytes become 32768 when fewer than 8192 are free. At the cap
      // there is still space, as the tail kept between reads is at most kMaxLine bytes and a '\r'.
      if (rbuf_.size() - rlen_ < kReadChunk) rbuf_.resize(std::min(rbuf_.size() * 2, kMaxLine + kReadChunk));
      const auto got = platform::recv(fd_.get(), std::as_writable_bytes(std::span(rbuf_).subspan(rlen_)),
                                      platform::Wait::Never);
      if (!got) {
        if (platform::would_block(got.error())) return std::nullopt;
        const int err = got.error().value();
        KLOG(log::Level::Error, kTarget, "RMI TCP stream read error",
             log::display("error", platform::os_error_text(err)));
        return io_end(RmiError::os(err));
      }
      const std::size_t n = got.value();
      if (n == 0) {
        KLOG(log::Level::Error, kTarget, "RMI TCP stream read returned 0 bytes, connection lost");
        return io_end(RmiError::of(RmiErrorKind::Disconnected));
      }
      KLOG(log::Level::Trace, kTarget, "Read bytes from RMI stream", log::unum("len", n));
      // Starts one byte back, so that a '\r' that ended the last read is seen together with a '\n'
      // that begins this one.
      std::size_t scan_from = rlen_ > 0 ? rlen_ - 1 : 0;
      rlen_ += n;
      if (skipping_) {
        // The rest of a refused line answers nothing: drop it up to its end.
        std::size_t end = 0;
        if (skip_cr_ && rbuf_[0] == '\n') {
          end = 1;
        } else {
          const std::string_view got(rbuf_.data(), rlen_);
          const std::size_t at = got.find("\r\n");
          end = at == std::string_view::npos ? 0 : at + 2;
        }
        // 0 means no line end was found, as a found one gives at least 1. All bytes are dropped,
        // but skip_cr_ remembers a final '\r' whose '\n' may open the next read.
        if (end == 0) {
          skip_cr_ = rbuf_[rlen_ - 1] == '\r';
          rlen_ = 0;
        } else {
          skipping_ = false;
          std::memmove(rbuf_.data(), rbuf_.data() + end, rlen_ - end);
          rlen_ -= end;
        }
        scan_from = 0;
      }
      lines_.clear();
      const std::size_t start = cut_complete_lines(std::string_view(rbuf_.data(), rlen_), scan_from, lines_);
      KLOG(log::Level::Trace, kTarget, "Variadic string parsed", log::unum("parts", lines_.size()));
      // The lines are views into rbuf_, so they must be handled before the tail is moved over
      // them.
      for (std::string_view line : lines_) {
        handle_line(line);
        if (done_) return std::nullopt;
      }
      // Keep the unfinished tail for the next read.
      if (start > 0) {
        std::memmove(rbuf_.data(), rbuf_.data() + start, rlen_ - start);
        rlen_ -= start;
      }
      // A '\r' at the end may be the first half of the line end.
      const bool cr = rlen_ > 0 && rbuf_[rlen_ - 1] == '\r';
      // Without the '\r' in the count, a line of exactly kMaxLine bytes whose '\n' is still to
      // come isn't refused.
      if (rlen_ - cr > kMaxLine) {
        // One over-long line fails one request, once; its rest is dropped.
        fail_too_long();
        skipping_ = true;
        skip_cr_ = cr;
        rlen_ = 0;
      }
    }
  }

  void fail_too_long() { fail_oldest(RmiError::of(RmiErrorKind::Json, "response line too long")); }

  void fail_oldest(RmiError e) {
    if (in_flight_.empty()) return;
    complete(0, Completion(std::in_place_index<1>, std::move(e)));
  }

  // The block is moved out before the erase, which keeps it alive for the steps below. The others
  // stay in age order, but those behind i shift down by one, so a caller's index is stale
  // afterwards.
  void complete(std::size_t i, Completion c) {
    BlockPtr entry = std::move(in_flight_[i]);
    in_flight_.erase(in_flight_.begin() + static_cast<std::ptrdiff_t>(i));
    // From the wire: a parked runner or a full in-flight window is no answer time.
    port_->record_reply(time_util::MonoClock::now() - entry->sent);
    entry->state.complete(std::move(c));
    if (entry->disconnect) done_ = true;
  }

  // Settles at most one request per line. A line that can't be decoded doesn't tell whose answer
  // it is, so it is charged to the oldest request.
  void handle_line(std::string_view line) {
    if (line.empty()) return;
    if (line.size() > kMaxLine) return fail_too_long();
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
      // The oldest request takes the failure unless a system fault carries the sequence_id of an
      // instruction in flight. 0 is excluded because it marks requests without an id.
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
    // An instruction found by its id but under another name fails itself. When nothing matches,
    // the oldest request fails: with commands A and B waiting in that order, a command reply named
    // C fails A.
    if (at == in_flight_.size() || !same_name) {
      if (at == in_flight_.size()) at = 0;
      complete(at, Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::PacketTypeMismatch)));
      return;
    }
    // The answer is paired but reports an error, so the request gets the id instead of the packet.
    // Logging comes first, as complete() removes the entry that holds the name.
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

  // The port's finish comes first, because its callback may still add requests to queue_, and
  // these must be in place before the queue is emptied below.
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
    while (!queue_.empty()) queue_.pop_front()->state.complete(Completion(std::in_place_index<1>, end.err));
  }

  platform::Fd fd_;
  platform::Poller poller_;
  Port* port_ = nullptr;
  std::size_t buffer_cnt_;
  std::chrono::nanoseconds disconnect_wait_;
  SendQueue queue_;
  std::vector<BlockPtr> in_flight_;  // written, not yet answered, oldest first
  std::vector<char> rbuf_;
  std::size_t rlen_ = 0;
  json::Document doc_;
  std::vector<std::string_view> lines_;
  bool want_write_ = false;
  bool has_write_interest_ = false;
  bool stopping_ = false;
  bool disconnect_queued_ = false;
  bool disconnect_written_ = false;
  bool done_ = false;
  bool skipping_ = false;  // inside an over-long line, dropping to its end
  bool skip_cr_ = false;   // the dropped bytes ended in '\r'
  time_util::Deadline stop_deadline_{};
};

}  // namespace

// The socket is registered before it moves into the Runner, and the waker is made before the
// poller moves too, so this order must stay. The thread's closure owns the Runner, which lives as
// long as the closure does.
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
