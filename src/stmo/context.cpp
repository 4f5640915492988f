/*
 * Runs the I/O side of a stream: it drains the socket, keeps the newest status, and answers it
 * with queued commands, a hold of the last setpoint, or nothing. A readable socket enters at
 * on_socket_readable, passes through receive_packets and on_status into handle_status, and leaves
 * as datagrams through send_packet and as records through responses_. Sending can read the socket
 * again while it retries, so pending_status_, the superseded ring and cycle_ may change in the
 * middle of an answer. Motion requests only join the queue; the statuses pace their sending.
 */
#include "stmo/context.hpp"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/error.hpp"
#include "platform/socket.hpp"
#include "runtime/log.hpp"
#include "stmo/wire.hpp"

namespace kestrune::stmo {

namespace {

using namespace std::chrono_literals;
using Clock = time_util::MonoClock;
using log::Level;

constexpr std::uint32_t kInitialVersion = 3;
constexpr auto kSendWindowCap = std::chrono::nanoseconds(250ms);
constexpr auto kRetryPause = std::chrono::nanoseconds(250us);
// The fourth failure in a row sets the errored flag; one packet that lands starts the count again.
constexpr std::uint32_t kFailuresTolerated = 3;
// A seq 1 to 1024 past the last answered one counts as new; anything else, a repeat or a step back
// included, counts as stale.
constexpr std::uint32_t kSequenceWindow = 1024;
// Three stale statuses in a row are passed over; the fourth is taken as the start of a new
// numbering.
constexpr std::uint32_t kStaleLimit = 4;
constexpr std::uint32_t kMaxCycleAdvance = 16;
constexpr auto kMinCycleSample = std::chrono::nanoseconds(1ms);
constexpr auto kMaxCycleSample = std::chrono::nanoseconds(100ms);
constexpr auto kCommandPositionPeriod = std::chrono::nanoseconds(128ms);
constexpr auto kCommandPositionWindow = std::chrono::nanoseconds(2ms);
constexpr auto kRequestWindow = std::chrono::nanoseconds(24ms);
constexpr int kStatusesPerEvent = 32;
constexpr std::uint8_t kReadyForCommands = 0x01;
constexpr std::uint8_t kCommandReceived = 0x02;

inline void spin_hint() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::uint64_t whole_us(std::chrono::nanoseconds d) noexcept {
  return static_cast<std::uint64_t>(d.count()) / 1000;
}

bool is_interrupt(const std::error_code& ec) noexcept {
  return ec.category() == std::system_category() && ec.value() == EINTR;
}

// Keeps the threshold between 1 and the capacity. Depth never grows past the capacity, so a larger
// threshold would leave the cycle unprimed for good, and 0 would rule out every catch-up burst,
// which needs at least one missed cycle and no more than the threshold.
std::uint8_t clamp_drain_size(std::uint8_t n) noexcept {
  if (n == 0) return 1;
  return std::min(n, kBufferCapacity);
}

// Makes the first position request due at once. When the clock has run for less than `by`, it
// gives the present instead of a time before the clock's epoch, and that request waits a full
// period.
MonoInstant before_now(std::chrono::nanoseconds by) noexcept {
  const MonoInstant now = Clock::now();
  if (now.time_since_epoch() < by) return now;
  return now - std::chrono::duration_cast<Clock::duration>(by);
}

}  // namespace

// Estimates what the controller has used up since the last status. From seq 10 to 13 with depth 5,
// advance is 3: two statuses count as lost and depth falls to 2. With depth 2 the same step is one
// underrun and depth 0. The unsigned difference also holds when seq wraps past its maximum.
void StatusAccounting::record(std::uint32_t seq, MonoInstant t, bool primed, std::uint8_t& depth) noexcept {
  if (!last_status_time) {
    // The first status of the thread's life only sets the baseline.
    last_status_seq = seq;
    last_status_time = t;
    return;
  }
  const std::uint32_t advance = seq - last_status_seq;
  std::uint32_t drain = 1;
  // A repeat gives 0 and a step back a huge unsigned number; neither yields a cycle time, and
  // drain stays at 1.
  if (advance >= 1 && advance <= kMaxCycleAdvance) {
    const auto elapsed = t > *last_status_time ? std::chrono::duration_cast<std::chrono::nanoseconds>(t - *last_status_time)
                                               : std::chrono::nanoseconds(0);
    const auto sample = std::clamp(elapsed / advance, kMinCycleSample, kMaxCycleSample);
    // Moves an eighth of the way to the sample: 8 ms with a sample of 16 ms gives 9 ms.
    cycle_period = (7 * cycle_period + sample) / 8;
    lost_statuses += advance - 1;
    drain = advance;
  }
  last_status_seq = seq;
  last_status_time = t;
  // Until the stream is primed depth only grows, as the commands sent so far are taken to be held,
  // not used.
  if (!primed) return;
  if (depth >= drain) {
    depth = static_cast<std::uint8_t>(depth - drain);
  } else {
    ++underruns;
    depth = 0;
  }
}

StmoContext::StmoContext(ContextParts parts)
    : socket_(std::move(parts.socket)),
      responses_(std::move(parts.responses)),
      shared_(std::move(parts.shared)),
      send_last_command_(parts.send_last_command),
      buffer_size_before_drain_(clamp_drain_size(parts.buffer_size_before_drain)),
      last_command_position_request_(before_now(kCommandPositionPeriod)) {}

// ---- send path ----

bool StmoContext::send_packet(std::string_view label, const StmoPacket& packet,
                                      std::chrono::nanoseconds window, bool use_initial_version) {
  const std::uint32_t version = use_initial_version ? kInitialVersion : protocol_version_;
  StmoError err;
  // An encode failure returns without send_failed: no send was tried, so it does not count towards
  // the errored flag.
  const std::size_t len = encode_stmo_packet(packet, version, tx(), err);
  if (len == 0) {
    KLOG(Level::Error, kDriverTarget, "STMO encode failed", log::str("packet", label),
         log::display("error", err.display()));
    return false;
  }
  const std::span<const std::uint8_t> bytes(tx().data(), len);
  const MonoInstant start = Clock::now();
  const auto limit = std::min(window, kSendWindowCap);
  std::uint32_t attempts = 0;
  // Tries at least once, even with a window of 0, because the limit is looked at only after a
  // blocked or interrupted send.
  for (;;) {
    ++attempts;
    auto sent = socket_->send(bytes);
    if (sent && sent.value() == len) return send_landed(label, attempts, start);
    if (sent) {
      // A datagram cut short is not resent: part of it may have gone out.
      shared_->counters.short_sends.fetch_add(1, std::memory_order_relaxed);
      KLOG(Level::Error, kDriverTarget, "STMO UDP send truncated the packet", log::unum("written", sent.value()),
           log::unum("expected", len));
      constexpr std::string_view kShort = "I/O Error: short UDP send";
      KLOG(Level::Error, kDriverTarget, "STMO UDP send error", log::str("packet", label), log::display("error", kShort));
      return send_failed(label, kShort);
    }
    const std::error_code ec = sent.error();
    const bool interrupted = is_interrupt(ec);
    if (interrupted || platform::would_block(ec)) {
      if (Clock::now() - start >= limit)
        return send_failed(label, interrupted ? "operation interrupted" : "operation would block");
      // Keep reading while the socket is congested, so statuses are not
      // left to pile up behind the packet.
      retrying_ = true;
      // Can replace pending_status_, lower depth and grow the superseded ring while an answer is
      // under way. It sends no datagram, so the packet encoded in tx() is not replaced by another
      // one.
      receive_packets();
      retrying_ = false;
      const MonoInstant resume = Clock::now() + kRetryPause;
      while (Clock::now() < resume) spin_hint();
      continue;
    }
    std::string text;  // stays empty (no allocation) while errors are not logged
    if (log::enabled(Level::Error)) text = StmoError::from_io(ec.value()).display();
    KLOG(Level::Error, kDriverTarget, "STMO UDP send error", log::str("packet", label), log::display("error", text));
    return send_failed(label, text);
  }
}

bool StmoContext::send_landed(std::string_view label, std::uint32_t attempts, MonoInstant start) {
  if (attempts > 1) {
    shared_->counters.send_retries.fetch_add(1, std::memory_order_relaxed);
    KLOG(Level::Debug, kDriverTarget, "STMO send landed after retry", log::str("packet", label),
         log::unum("attempts", attempts),
         log::unum("elapsed_us", whole_us(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start))));
  }
  consecutive_send_failures_ = 0;
  return true;
}

bool StmoContext::send_failed(std::string_view label, std::string_view detail) {
  ++consecutive_send_failures_;
  const std::uint64_t total = shared_->counters.send_failures.fetch_add(1, std::memory_order_relaxed) + 1;
  KLOG(Level::Error, kDriverTarget, "STMO send failed", log::str("packet", label), log::display("detail", detail),
       log::unum("consecutive", consecutive_send_failures_), log::unum("total", total));
  if (consecutive_send_failures_ > kFailuresTolerated) shared_->errored.store(true, std::memory_order_release);
  return false;
}

// ---- receive path ----

void StmoContext::receive_packets() {
  std::uint64_t statuses = 0;
  for (;;) {
    auto got = socket_->recv(rx());
    if (!got) {
      const std::error_code ec = got.error();
      if (platform::would_block(ec)) break;
      if (is_interrupt(ec)) continue;
      KLOG(Level::Error, kDriverTarget, "Error receiving packet", log::display("error", platform::error_text(ec)));
      break;
    }
    const Datagram d = got.value();
    if (d.truncated) {
      // The rest is gone, so what is left is never decoded.
      KLOG(Level::Warn, kDriverTarget, "Received packet too long", log::unum("len", d.size));
      continue;
    }
    if (d.len == 0) {
      KLOG(Level::Warn, kDriverTarget, "Received empty packet");
      break;
    }
    const std::span<const std::uint8_t> bytes(rx().data(), d.len);
    std::optional<StmoResponsePacket> packet = decode_stmo_packet(bytes);
    if (!packet) {
      if (log::enabled(Level::Warn)) log_unknown(bytes);
      continue;
    }
    KLOG(Level::Trace, kDriverTarget, "Received packet", log::display("packet", debug_text(*packet)));
    // Noted now because the packet is moved out to responses_ before the control loop is notified.
    // Notifying after the hand-over means the status has already been passed on when the loop
    // wakes.
    bool is_status = false;
    if (const auto* status = std::get_if<RobotStatus>(&*packet)) {
      on_status(*status);
      ++statuses;
      is_status = true;
    } else if (const auto* v = std::get_if<VersionNumberResponse>(&*packet)) {
      protocol_version_ = v->version;
      KLOG(Level::Info, kDriverTarget, "Detected Stream Motion protocol version", log::unum("version", v->version));
    }
    // A driver that is gone no longer takes packets; the accounting above still counts.
    (void)responses_.send(std::visit([](auto& p) -> StmoResponse { return std::move(p); }, *packet));
    if (is_status && shared_->control.control_loop_active.load(std::memory_order_acquire))
      shared_->control.status_event.notify_one();
  }
  if (statuses > 0) {
    publish_gauges();
    if (retrying_) shared_->counters.statuses_during_retry.fetch_add(statuses, std::memory_order_relaxed);
  }
}

// The signed difference orders seqs across the wrap: 1 is newer than 0xFFFFFFFF by 2. An equal seq
// replaces the pending one. Arrivals 5, 4, 6 show the places: 5 is pending at place 0, 4 is
// superseded at once, then 6 pushes 5 in at place 0, so the ring reads 5, 4.
void StmoContext::on_status(const RobotStatus& status) {
  status_.record(status.seq, Clock::now(), cycle_.primed, cycle_.depth);
  // Keep the newest: an older status arriving late does not replace it.
  if (!pending_status_ || static_cast<std::int32_t>(status.seq - pending_status_->seq) >= 0) {
    // It goes among the superseded where it arrived: their records keep the arrival order.
    if (pending_status_) supersede(*pending_status_, pending_place_);
    pending_status_ = status;
    pending_place_ = superseded_count_;
  } else {
    supersede(status, superseded_count_);
  }
}

// Inserts into a ring whose places are counted from superseded_head_. While a status is being
// answered, the first superseded_owned_ entries belong to it; later ones arrived during its
// retries.
void StmoContext::supersede(const RobotStatus& status, std::size_t place) {
  const SupersededStatus passed{status.seq, status.time_stamp, status.status};
  const std::size_t n = superseded_.size();
  if (superseded_count_ == n) {
    // Too many to wait for their superseder: the oldest one's fate is known already.
    if (place == 0) {
      pass_superseded(passed, nullptr, cycle_.motion, cycle_.last_answered_seq, false);
      return;
    }
    pass_superseded(superseded_[superseded_head_], nullptr, cycle_.motion, cycle_.last_answered_seq, false);
    // Dropping the head moves each place down by one, so `place`, the owned count and
    // pending_place_ have to follow, or they would point one entry too far.
    superseded_head_ = (superseded_head_ + 1) % n;
    --superseded_count_;
    --place;
    if (superseded_owned_ > 0) --superseded_owned_;
    if (pending_place_ > 0) --pending_place_;
  }
  for (std::size_t i = superseded_count_; i > place; --i)
    superseded_[(superseded_head_ + i) % n] = superseded_[(superseded_head_ + i - 1) % n];
  superseded_[(superseded_head_ + place) % n] = passed;
  ++superseded_count_;
}

// Tells whether a superseded cycle went without a command. Say 10 was answered, 11 and 12 were
// superseded by 13, and the burst had room for one: 12 went out and is not counted, 11 is.
// `answer` is null when the ring overflowed, and then only the checks that need no superseder
// apply.
void StmoContext::pass_superseded(const SupersededStatus& p, const StatusAnswer* answer, bool in_motion,
                                  std::optional<std::uint32_t> answered_before, bool repeat) {
  StatusAnswer record;
  record.seq = p.seq;
  record.time_stamp = p.time_stamp;
  record.reason = NoAnswerReason::Superseded;
  record.depth = cycle_.depth;
  // A cycle of the motion that no command carrying its seq answered: ready,
  // not one answered or passed over already, not a copy of the superseder
  // (whose record tells that cycle's fate), not refilled by its burst, not
  // after the motion's last command.
  bool unanswered = in_motion && !repeat && (p.status & kReadyForCommands) != 0;
  if (unanswered && answered_before) {
    const std::uint32_t d = p.seq - *answered_before;
    unanswered = d >= 1 && d <= kSequenceWindow;
  }
  if (unanswered && answer != nullptr) {
    unanswered = p.seq != answer->seq && !answer->went_out(p.seq) &&
                 !(motion_end_ && static_cast<std::int32_t>(p.seq - *motion_end_) > 0);
  }
  if (unanswered) shared_->counters.unanswered_statuses.fetch_add(1, std::memory_order_relaxed);
  send_answer(record);
}

void StmoContext::send_answer(StatusAnswer answer) {
  answer.answered_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  (void)responses_.send(StmoResponse{answer});
}

void StmoContext::log_unknown(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "Received unknown packet: [";
  text.reserve(text.size() + bytes.size() * 4 + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  text += ']';
  log::emit(Level::Warn, kDriverTarget, text, {log::unum("len", bytes.size())});
}

// Copies the thread's own numbers into atomics. The four stores are independent, so a reader may
// see values from two different statuses.
void StmoContext::publish_gauges() noexcept {
  auto& c = shared_->counters;
  c.buffer_depth.store(cycle_.depth, std::memory_order_relaxed);
  c.cycle_us.store(whole_us(status_.cycle_period), std::memory_order_relaxed);
  c.underruns.store(status_.underruns, std::memory_order_relaxed);
  c.lost_statuses.store(status_.lost_statuses, std::memory_order_relaxed);
}

// ---- per-status logic ----

void StmoContext::on_socket_readable() {
  receive_packets();
  // At most 32 answers per event, so a steady stream of statuses cannot keep the thread here; one
  // still pending afterwards stays for the next event.
  for (int round = 0; round < kStatusesPerEvent && pending_status_; ++round) {
    const RobotStatus status = *pending_status_;
    // Copied and cleared first: a retry inside handle_status may store a newer status there, which
    // the next round has to find.
    pending_status_.reset();
    handle_status(status);
    publish_gauges();
    receive_packets();
  }
  poll_command_position();
}

void StmoContext::handle_status(const RobotStatus& status) {
  // Everything superseded so far was superseded by this one, or by one it superseded.
  superseded_owned_ = superseded_count_;
  // Taken before the answer: what the statuses it superseded are judged by.
  const bool in_motion = cycle_.motion;
  const std::optional<std::uint32_t> answered_before = cycle_.last_answered_seq;
  answer_ = StatusAnswer{};
  answer_.seq = status.seq;
  answer_.time_stamp = status.time_stamp;
  motion_end_.reset();
  answer_.reason = answer_status(status);
  answer_.depth = cycle_.depth;

  // The superseded ones first: the burst just sent has sealed their fate.
  const std::size_t owned = superseded_owned_;
  const std::size_t first = superseded_head_;
  const std::size_t n = superseded_.size();
  for (std::size_t k = 0; k < owned; ++k) {
    const SupersededStatus& p = superseded_[(first + k) % n];
    bool repeat = false;
    // Looks back at entries already passed, so they stay in the ring until the loop is done. Of
    // several copies of one seq only the first can count as unanswered.
    for (std::size_t j = 0; j < k; ++j) repeat |= superseded_[(first + j) % n].seq == p.seq;
    pass_superseded(p, &answer_, in_motion, answered_before, repeat);
  }
  superseded_head_ = (first + owned) % n;
  superseded_count_ -= owned;
  // pending_place_ counts from the head: the one pending now came after all of these.
  pending_place_ = pending_place_ >= owned ? pending_place_ - owned : 0;
  // Those superseded while this one was being answered wait for their own superseder.
  superseded_owned_ = 0;

  // Stale statuses are counted as such; one not ready asks for nothing.
  const auto r = answer_.reason;
  if (cycle_.motion && (r == NoAnswerReason::BufferFull || r == NoAnswerReason::NothingQueued ||
                        r == NoAnswerReason::SendFailed))
    shared_->counters.unanswered_statuses.fetch_add(1, std::memory_order_relaxed);
  send_answer(answer_);
}

// Gives the reason no command with this seq went out, or nullopt when one did. The order matters:
// staleness and readiness first, then the catch-up burst, then s itself, so that the missed seqs
// go out before s.
std::optional<NoAnswerReason> StmoContext::answer_status(const RobotStatus& status) {
  const std::uint32_t s = status.seq;
  std::uint32_t missed = 0;
  if (cycle_.last_answered_seq) {
    // After 10, seq 14 gives d = 4 and three missed cycles. Seq 10 gives 0 and seq 9 wraps to
    // 4294967295, both outside the window.
    const std::uint32_t d = s - *cycle_.last_answered_seq;
    if (d >= 1 && d <= kSequenceWindow) {
      cycle_.stale_count = 0;
      missed = d - 1;
    } else if (++cycle_.stale_count < kStaleLimit) {
      shared_->counters.stale_statuses.fetch_add(1, std::memory_order_relaxed);
      KLOG(Level::Debug, kDriverTarget, "Stale STMO status, not commanding", log::unum("seq", s));
      return NoAnswerReason::Stale;
    } else {
      // The controller has most likely restarted its numbering.
      cycle_.stale_count = 0;
      // Forgetting the old seq lets s be handled with no missed cycles, and the seq stored further
      // down starts the new count.
      cycle_.last_answered_seq.reset();
      KLOG(Level::Warn, kDriverTarget, "STMO sequence restarted, resyncing", log::unum("seq", s));
    }
  } else {
    cycle_.stale_count = 0;
  }

  if ((status.status & kReadyForCommands) == 0) {
    // Marks the cycle as dealt with, so the next status does not take it for a missed one and
    // refill it.
    cycle_.last_answered_seq = s;
    return NoAnswerReason::NotReady;
  }
  if (const std::uint8_t rate = status.status >> 4; rate != 0)
    KLOG(Level::Debug, kDriverTarget, "Robot status packet rate", log::unum("rate", rate));
  shared_->counters.missed_status_cycles.fetch_add(missed, std::memory_order_relaxed);

  auto& control = shared_->control;
  // Only short gaps are refilled: with a threshold of 3, a gap of 4 is left alone. With a control
  // loop active nothing is refilled.
  if (!control.control_loop_active.load(std::memory_order_acquire) && missed >= 1 &&
      missed <= buffer_size_before_drain_) {
    // Refill the cycles just before s, oldest first, leaving room for s.
    const std::uint32_t room = cycle_.depth >= kBufferCapacity - 1 ? 0 : kBufferCapacity - cycle_.depth - 1;
    const std::uint32_t count = std::min(missed, room);
    if (count > 0) {
      KLOG(Level::Warn, kDriverTarget, "STMO cycles unanswered, refilling controller buffer", log::unum("seq", s),
           log::unum("outstanding", missed), log::unum("burst", count), log::unum("depth", cycle_.depth));
      for (std::uint32_t i = 0; i < count; ++i) {
        std::optional<Next> next = pop_next_motion();
        if (!next) break;
        // When room is short the latest cycles are filled: s = 14, three missed and count 2 give
        // seqs 12 and 13, and 11 stays unanswered.
        next->command.seq = s - count + i;
        held_setpoint_ = next->command;
        prev_real_ = true;
        filler_cycles_ = 0;
        shared_->counters.catchup_commands.fetch_add(1, std::memory_order_relaxed);
        // After a failed send the command is back at the front of the queue, so the code below
        // tries it again, now with seq s.
        if (!send_motion_or_requeue("motion_command_catchup", std::move(*next))) break;
      }
    }
  }

  if (cycle_.depth >= kBufferCapacity) {
    shared_->counters.overflow_skips.fetch_add(1, std::memory_order_relaxed);
    KLOG(Level::Warn, kDriverTarget, "STMO controller buffer full, withholding", log::unum("seq", s));
    cycle_.last_answered_seq = s;
    return NoAnswerReason::BufferFull;
  }

  if (std::optional<Next> next = pop_next_motion()) {
    next->command.seq = s;
    if (filler_cycles_ > 0) {
      KLOG(Level::Debug, kDriverTarget, "STMO queue refilled", log::unum("seq", s),
           log::unum("filler_cycles", filler_cycles_),
           log::unum("starved_us", static_cast<std::uint64_t>(filler_cycles_) * whole_us(status_.cycle_period)));
    }
    // Set before the send: for a last command after_motion_sent clears it, and storing it
    // afterwards would let fillers repeat a motion that has ended.
    held_setpoint_ = next->command;
    prev_real_ = true;
    filler_cycles_ = 0;
    if (next->command.last_command) KLOG(Level::Trace, kDriverTarget, "Last motion command sent");
    if (send_motion_or_requeue("motion_command", std::move(*next))) return std::nullopt;
    // last_answered_seq does not move to s here, so the next status counts s as missed.
    return NoAnswerReason::SendFailed;
  }

  if ((status.status & kCommandReceived) == 0 || control.control_loop_active.load(std::memory_order_acquire) ||
      !held_setpoint_) {
    cycle_.last_answered_seq = s;
    return NoAnswerReason::NothingQueued;
  }
  // Hold the last setpoint, in the form it was given (joints or pose).
  MotionCommand filler;
  filler.seq = s;
  // If set, this one filler ends the motion: after_motion_sent drops the held setpoint, and the
  // next status with an empty queue gets nothing.
  filler.last_command = send_last_command_;
  filler.joint_format = held_setpoint_->joint_format;
  filler.reserved = kMotionReserved;
  filler.position = held_setpoint_->position;
  if (filler_cycles_ == 0) {
    KLOG(Level::Debug, kDriverTarget, "STMO queue starved, holding setpoint", log::unum("seq", s),
         log::flag("prev_real", prev_real_), log::real("j1_held", held_setpoint_->position[0]),
         log::real("j1_actual", status.joints[0]), log::real("rail_held", held_setpoint_->position[6]),
         log::real("rail_actual", status.joints[6]));
  }
  held_setpoint_ = filler;
  prev_real_ = false;
  ++filler_cycles_;
  // A lost filler is not retried: the next status makes a new one.
  if (!send_packet("motion_command_filler", send::Motion{filler}, motion_window(), false))
    return NoAnswerReason::SendFailed;
  shared_->counters.held_cycles.fetch_add(1, std::memory_order_relaxed);
  answer_.filler = true;
  after_motion_sent(filler, nullptr, false);
  return std::nullopt;
}

// Yields one command per call, and nothing once the queue is empty. A batch is read from its back,
// so its commands have to be stored last first: c3, c2, c1 go out as c1, c2, c3.
std::optional<StmoContext::Next> StmoContext::pop_next_motion() {
  while (!queue_.empty()) {
    if (auto* batch = std::get_if<req::Batch>(&queue_.front())) {
      if (batch->commands.size() > 1) {
        // The batch's handle records this one's seq; its last command completes it.
        Next next{batch->commands.back(), batch->handle, false};
        batch->commands.pop_back();
        return next;
      }
      MotionQueue::Entry entry = queue_.pop_front();
      auto& done = std::get<req::Batch>(entry);
      if (done.commands.size() == 1) return Next{done.commands.back(), std::move(done.handle), true};
      // An empty batch is done as soon as it is its turn.
      if (done.handle) done.handle->complete();
      continue;
    }
    MotionQueue::Entry entry = queue_.pop_front();
    auto& m = std::get<req::Motion>(entry);
    return Next{m.command, std::move(m.handle), m.completes};
  }
  return std::nullopt;
}

// At a cycle of 8 ms and depth 4 this is 32 ms. Depth 0 gives a window of 0, so the packet gets
// one try.
std::chrono::nanoseconds StmoContext::motion_window() const noexcept {
  // Primed: as long as the commands believed buffered last; 0 when it ran dry.
  return status_.cycle_period * (cycle_.primed ? cycle_.depth : kBufferCapacity);
}

// The handle is moved only once the send has failed. `completes` goes back with the command: one
// from the middle of a batch is requeued as a single motion and must not complete the handle that
// the rest of the batch still uses.
bool StmoContext::send_motion_or_requeue(std::string_view label, Next&& next) {
  if (send_packet(label, send::Motion{next.command}, motion_window(), false)) {
    after_motion_sent(next.command, next.handle, next.completes);
    return true;
  }
  // Back to the front: the next status sees the missed cycle and resends it.
  queue_.push_front(req::Motion{next.command, std::move(next.handle), next.completes});
  return false;
}

// Called only after a send that landed. Depth is summed as int and capped before the cast back to
// 8 bits. Once it reaches the threshold the cycle is primed, and from then on record() takes the
// cycles run off it.
void StmoContext::after_motion_sent(const MotionCommand& command, const StmoHandlePtr& handle, bool completes) {
  cycle_.depth = static_cast<std::uint8_t>(std::min<int>(cycle_.depth + 1, kBufferCapacity));
  cycle_.last_answered_seq = command.seq;
  cycle_.motion = true;
  if (!cycle_.primed && cycle_.depth >= buffer_size_before_drain_) cycle_.primed = true;
  answer_.add_sent(command.seq);
  if (command.last_command) {
    // The motion is over: nothing of it may be repeated as a filler.
    reset_cycle();
    held_setpoint_.reset();
    motion_end_ = command.seq;
  }
  if (handle) {
    // Recorded first, so that whoever waits for completion finds the last seq already there.
    handle->record_sent(command.seq);
    if (completes) handle->complete();
  }
}

void StmoContext::poll_command_position() {
  if (protocol_version_ == 0) return;
  const MonoInstant now = Clock::now();
  if (now < last_command_position_request_ || now - last_command_position_request_ < kCommandPositionPeriod) return;
  (void)send_packet("command_position_request", send::CommandPositionRequest{}, kCommandPositionWindow, false);
  // Taken after the send and whatever its result, so a failed request also waits the full 128 ms.
  last_command_position_request_ = Clock::now();
}

// ---- requests ----

void StmoContext::handle_request(StmoRequest&& request) {
  if (auto* m = std::get_if<req::Motion>(&request)) {
    queue_.push_back(std::move(*m));
  } else if (auto* b = std::get_if<req::Batch>(&request)) {
    queue_.push_back(std::move(*b));
  } else if (std::holds_alternative<req::Start>(request)) {
    // A new stream: the exit has to stop it again.
    stop_sent_ = false;
    (void)send_packet("start", send::Start{}, kRequestWindow, true);
    (void)send_packet("version_number_request", send::VersionNumberRequest{}, kRequestWindow, true);
  } else if (const auto* stop = std::get_if<req::Stop>(&request)) {
    // Only a stop that landed sets the flag; otherwise exit_connection sends one again.
    if (send_packet("stop", send::Stop{}, kRequestWindow, false)) stop_sent_ = true;
    reset_cycle();
    // Nothing queued or held before a Stop may move the robot after the next Start.
    held_setpoint_.reset();
    filler_cycles_ = 0;
    prev_real_ = false;
    // Runs through the handles of the queued commands, so a caller waiting on one learns that it
    // will not be sent.
    drop_queue(stop->at_disconnect ? HandleOutcome::NotConnected : HandleOutcome::NotStarted);
  } else if (const auto* t = std::get_if<req::ThresholdTableRequest>(&request)) {
    (void)send_packet("threshold_table_request", send::ThresholdTableRequest{t->axis_number, t->limit_type},
                      kRequestWindow, false);
    KLOG(Level::Info, kDriverTarget, "Sent ThresholdTableRequest");
  }
}

void StmoContext::drop_queue(HandleOutcome why) noexcept {
  while (!queue_.empty()) {
    MotionQueue::Entry entry = queue_.pop_front();
    std::visit(
        [why](auto& e) {
          if (e.handle) e.handle->fail(why);
        },
        entry);
  }
}

void StmoContext::exit_connection() {
  if (protocol_version_ == 0) {
    KLOG(Level::Info, kDriverTarget, "StreamMotionContext exiting (never started)");
    return;
  }
  // Skipped when a Stop request has landed and no Start came after it, since Start clears the
  // flag.
  if (!stop_sent_) (void)send_packet("stop", send::Stop{}, kRequestWindow, false);
  KLOG(Level::Info, kDriverTarget, "StreamMotionContext exited");
}

}  // namespace kestrune::stmo
