#include "rmi/runner.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "platform/error.hpp"
#include "platform/poller.hpp"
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
constexpr auto kSpinFor = std::chrono::microseconds(50);

std::uint32_t instruction_sequence(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.sequence_id; }, r);
}

struct InFlight {
  const char* name;
  StatePtr state;
  std::uint32_t sequence_id;
  bool instruction;
  bool disconnect;
};

struct Pending {
  RmiRequest req;
  std::size_t written = 0;
  std::uint32_t writes = 0;  // sends that took bytes of this line, for the trace
};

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
    in_flight_.reserve(buffer_cnt_ + 1u);
    rbuf_.resize(2 * kReadChunk);
    lines_.reserve(64);
  }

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
      if (stopping_) timeout = std::min<std::chrono::nanoseconds>(timeout, time_util::remaining(stop_deadline_));
      // Shortly after traffic the thread polls without sleeping: an answer
      // or a new request usually follows within microseconds, and a sleep
      // would cost a wake-up on both sides.
      if (time_util::MonoClock::now() < busy_until_) timeout = std::chrono::nanoseconds(0);
      auto n = port_->poll(poller_, events, timeout);
      if (!n) return io_end(RmiError::os(n.error().value()));
      if (n.value() > 0) busy_until_ = time_util::MonoClock::now() + kSpinFor;
      if (port_->has_posted()) {
        drain();
        busy_until_ = time_util::MonoClock::now() + kSpinFor;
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
        drain();
      }
      if (auto e = write()) return std::move(*e);
      if (auto e = update_interest()) return std::move(*e);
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

  void enqueue(RmiRequest&& r) {
    if (r.disconnect) {
      disconnect_queued_ = true;
      // Never in the middle of a partly written line.
      auto at = queue_.begin();
      if (at != queue_.end() && at->written > 0) ++at;
      queue_.insert(at, Pending{std::move(r)});
    } else {
      queue_.push_back(Pending{std::move(r)});
    }
  }

  // Writes queued lines while the in-flight limit allows, several per call.
  std::optional<End> write() {
    want_write_ = false;
    bool announced = false;
    while (!queue_.empty() && !disconnect_written_) {
      iovec iov[64];
      std::size_t cnt = 0;
      std::size_t room = buffer_cnt_ > in_flight_.size() ? buffer_cnt_ - in_flight_.size() : 0;
      for (const Pending& p : queue_) {
        if (cnt == std::size(iov)) break;
        if (!p.req.disconnect && cnt >= room && !(cnt == 0 && p.written > 0)) break;
        iov[cnt].iov_base = const_cast<char*>(p.req.line.data()) + p.written;
        iov[cnt].iov_len = p.req.line.size() - p.written;
        ++cnt;
        if (p.req.disconnect) break;
      }
      if (cnt == 0) break;
      if (!announced) {
        announced = true;
        KLOG(log::Level::Trace, kTarget, "Writing to RMI tcp stream");
      }
      msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = cnt;
      const ssize_t k = ::sendmsg(fd_.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          want_write_ = true;
          return std::nullopt;
        }
        const int err = errno;
        KLOG(log::Level::Error, kTarget, "RMI TCP stream write error",
             log::display("error", platform::os_error_text(err)));
        KLOG(log::Level::Trace, kTarget, "Wrote packet to RMI stream",
             log::unum("writes", queue_.front().writes));
        return io_end(RmiError::os(err));
      }
      if (k == 0) {
        KLOG(log::Level::Error, kTarget, "RMI TCP stream write returned 0, peer closed connection");
        return io_end(RmiError::io_msg(IoKind::WriteZero, "failed to write whole buffer"));
      }
      std::size_t left = static_cast<std::size_t>(k);
      while (left > 0) {
        Pending& p = queue_.front();
        ++p.writes;
        const std::size_t rem = p.req.line.size() - p.written;
        if (left < rem) {
          p.written += left;
          break;
        }
        left -= rem;
        RmiRequest& r = p.req;
        in_flight_.push_back(InFlight{r.name, std::move(r.state), r.sequence_id, r.instruction, r.disconnect});
        if (r.disconnect) {
          disconnect_written_ = true;
          KLOG(log::Level::Info, kTarget, "Disconnect sent, terminating runner");
        } else {
          KLOG(log::Level::Trace, kTarget, "Wrote packet to RMI stream", log::unum("writes", p.writes));
        }
        queue_.pop_front();
      }
    }
    return std::nullopt;
  }

  std::optional<End> read() {
    for (;;) {
      if (rbuf_.size() - rlen_ < kReadChunk) rbuf_.resize(std::min(rbuf_.size() * 2, kMaxLine + kReadChunk));
      const ssize_t n = ::recv(fd_.get(), rbuf_.data() + rlen_, rbuf_.size() - rlen_, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        const int err = errno;
        KLOG(log::Level::Error, kTarget, "RMI TCP stream read error",
             log::display("error", platform::os_error_text(err)));
        return io_end(RmiError::os(err));
      }
      if (n == 0) {
        KLOG(log::Level::Error, kTarget, "RMI TCP stream read returned 0 bytes, connection lost");
        return io_end(RmiError::of(RmiErrorKind::Disconnected));
      }
      KLOG(log::Level::Trace, kTarget, "Read bytes from RMI stream", log::unum("len", static_cast<std::uint64_t>(n)));
      std::size_t scan_from = rlen_ > 0 ? rlen_ - 1 : 0;
      rlen_ += static_cast<std::size_t>(n);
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

  void complete(std::size_t i, Completion c) {
    InFlight entry = std::move(in_flight_[i]);
    in_flight_.erase(in_flight_.begin() + static_cast<std::ptrdiff_t>(i));
    entry.state->complete(std::move(c));
    if (entry.disconnect) done_ = true;
  }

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
      std::size_t at = 0;
      if (const auto* c = std::get_if<0>(&resp)) {
        if (const auto* f = std::get_if<FrcSystemFaultResponse>(c)) {
          for (std::size_t i = 0; i < in_flight_.size(); ++i)
            if (in_flight_[i].instruction && in_flight_[i].sequence_id == f->sequence_id && f->sequence_id != 0) at = i;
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
        if (in_flight_[i].instruction && in_flight_[i].sequence_id == seq) {
          at = i;
          same_name = nv == in_flight_[i].name;
          break;
        }
      }
    } else {
      for (std::size_t i = 0; i < in_flight_.size(); ++i) {
        if (!in_flight_[i].instruction && nv == in_flight_[i].name) {
          at = i;
          same_name = true;
          break;
        }
      }
    }
    if (at == in_flight_.size() || !same_name) {
      if (at == in_flight_.size()) at = 0;
      complete(at, Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::PacketTypeMismatch)));
      return;
    }
    if (const std::uint32_t id = response_error_id(resp); id != 0) {
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kHandleTarget, "RMI response error", log::str("packet", in_flight_[at].name),
             log::display("error", fmt_fanuc_error_code(id)));
      }
      complete(at, Completion(std::in_place_index<1>, RmiError::fanuc(id)));
      return;
    }
    complete(at, Completion(std::in_place_index<0>, std::move(resp)));
  }

  void finish(RunnerThread& view, End end) {
    port_->finish(view, end.error, [this](RmiRequest&& r) { enqueue(std::move(r)); });
    if (end.error) {
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kTarget, "RMI runner terminated with error", log::display("error", end.err.display()));
      }
    } else {
      ::shutdown(fd_.get(), SHUT_RDWR);
      KLOG(log::Level::Info, kTarget, "RMI Runner thread terminating");
      end.err = RmiError::of(RmiErrorKind::Disconnected);
    }
    for (InFlight& f : in_flight_) f.state->complete(Completion(std::in_place_index<1>, end.err));
    for (Pending& p : queue_) p.req.state->complete(Completion(std::in_place_index<1>, end.err));
    in_flight_.clear();
    queue_.clear();
  }

  platform::Fd fd_;
  platform::Poller poller_;
  Port* port_ = nullptr;
  time_util::Deadline busy_until_{};
  std::size_t buffer_cnt_;
  std::chrono::nanoseconds disconnect_wait_;
  std::deque<Pending> queue_;
  std::vector<InFlight> in_flight_;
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
