// The Stream Motion I/O thread's state and what it does on each event: the
// send path with its retry window, the receive path with the per-status
// accounting, the answer to each status (queued command, catch-up burst,
// filler or nothing) and the driver's requests.  Used by one thread only;
// the thread itself (poller, loop, start-up, exit) is stmo/thread.hpp.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/time_util.hpp"
#include "stmo/io_socket.hpp"
#include "stmo/records.hpp"
#include "stmo/thread_records.hpp"
#include "sync/spsc_channel.hpp"

namespace kestrune::stmo {

using MonoInstant = time_util::MonoClock::time_point;
using ResponseSender = sync::SpscSender<StmoResponse>;
using ResponseReceiver = sync::SpscReceiver<StmoResponse>;

// What the receive path keeps per status: the cycle estimate, the sequence
// baseline and the loss and underrun totals.  Lives as long as the thread.
struct StatusAccounting {
  std::chrono::nanoseconds cycle_period{std::chrono::milliseconds(8)};
  std::uint32_t last_status_seq = 0;
  std::optional<MonoInstant> last_status_time;  // empty until the first status
  std::uint64_t lost_statuses = 0;
  std::uint64_t underruns = 0;

  // Status `seq` handled at `t`.  While `primed`, lowers `depth` by the
  // cycles the controller has run since the previous status.
  void record(std::uint32_t seq, MonoInstant t, bool primed, std::uint8_t& depth) noexcept;
};

// The cycle accounting that a Stop and a sent last command start over.
struct CycleAccounting {
  std::uint8_t depth = 0;  // commands believed queued on the controller, 0 to 10
  bool primed = false;     // received statuses drain `depth`
  std::optional<std::uint32_t> last_answered_seq;
  std::uint32_t stale_count = 0;
  bool motion = false;  // a command went out since the accounting started over
};

// A status that was never handled because a newer one was read with it (or
// it came older than the one pending): what its answer record needs.
struct SupersededStatus {
  std::uint32_t seq = 0;
  std::uint32_t time_stamp = 0;
  std::uint8_t status = 0;
};

// Commands waiting to be sent: a ring that grows when the driver queues more
// than it has held before and never shrinks, so taking and putting back
// commands does not allocate.
class MotionQueue {
 public:
  using Entry = std::variant<req::Motion, req::Batch>;

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  Entry& front() noexcept { return slots_[head_]; }

  void push_back(Entry&& e) {
    grow_if_full();
    slots_[(head_ + size_) & (slots_.size() - 1)] = std::move(e);
    ++size_;
  }
  void push_front(Entry&& e) {
    grow_if_full();
    head_ = (head_ + slots_.size() - 1) & (slots_.size() - 1);
    slots_[head_] = std::move(e);
    ++size_;
  }
  Entry pop_front() noexcept {
    Entry e = std::move(slots_[head_]);
    head_ = (head_ + 1) & (slots_.size() - 1);
    --size_;
    return e;
  }

 private:
  void grow_if_full() {
    if (size_ < slots_.size()) return;
    std::vector<Entry> bigger(slots_.empty() ? 16 : slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = std::move(slots_[(head_ + i) & (slots_.size() - 1)]);
    slots_.swap(bigger);
    head_ = 0;
  }

  std::vector<Entry> slots_;  // a power of two long
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// What the thread hands to its context.
struct ContextParts {
  std::unique_ptr<StmoSocket> socket;
  ResponseSender responses;
  std::shared_ptr<StmoShared> shared;
  bool send_last_command = false;
  std::uint8_t buffer_size_before_drain = 1;  // clamped to 1..10
};

class StmoContext {
 public:
  explicit StmoContext(ContextParts parts);
  StmoContext(const StmoContext&) = delete;
  StmoContext& operator=(const StmoContext&) = delete;

  // The socket is readable: reads, answers the newest status (at most 32
  // rounds) and asks for the command position every 128 ms.
  void on_socket_readable();
  // Carries out one request of the driver.
  void handle_request(StmoRequest&& request);
  // The packet part of a normal end: Stop unless one went out since the
  // last Start (only once the controller's version is known), and its log.
  void exit_connection();
  // Fails every queued command's handle with `why` and empties the queue.
  void drop_queue(HandleOutcome why) noexcept;

  // Puts one packet on the wire within `window` (at most 250 ms), receiving
  // between tries while the socket cannot take it.  True when it went out.
  bool send_packet(std::string_view label, const StmoPacket& packet, std::chrono::nanoseconds window,
                   bool use_initial_version);
  // Reads every waiting datagram and forwards what decodes.
  void receive_packets();

  // State, for tests and diagnostics.
  CycleAccounting& cycle() noexcept { return cycle_; }
  const StatusAccounting& status_accounting() const noexcept { return status_; }
  std::uint32_t protocol_version() const noexcept { return protocol_version_; }
  bool stop_sent() const noexcept { return stop_sent_; }
  std::size_t queued() const noexcept { return queue_.size(); }
  const std::optional<MotionCommand>& held_setpoint() const noexcept { return held_setpoint_; }
  std::uint32_t filler_cycles() const noexcept { return filler_cycles_; }
  std::uint32_t consecutive_send_failures() const noexcept { return consecutive_send_failures_; }
  std::uint8_t buffer_size_before_drain() const noexcept { return buffer_size_before_drain_; }
  std::size_t superseded_waiting() const noexcept { return superseded_count_; }

  // Superseded statuses kept until the status that superseded them is
  // handled; beyond this the oldest one's record is made at once.
  static constexpr std::size_t kSupersededKept = 16;

 private:
  struct Next {
    MotionCommand command;
    StmoHandlePtr handle;
    bool completes = true;  // false: the handle only records the seq (a batch's earlier command)
  };

  std::span<std::uint8_t> rx() noexcept { return {io_.data(), kRxLen}; }
  std::span<std::uint8_t> tx() noexcept { return {io_.data() + kRxLen, kTxLen}; }

  void on_status(const RobotStatus& status);
  void handle_status(const RobotStatus& status);
  // The answer itself; nothing when a command carrying the status's seq went out.
  std::optional<NoAnswerReason> answer_status(const RobotStatus& status);
  std::optional<Next> pop_next_motion();
  bool send_motion_or_requeue(std::string_view label, Next&& next);
  void after_motion_sent(const MotionCommand& command, const StmoHandlePtr& handle, bool completes);
  // Keeps `status` among the superseded at `place` (its arrival order).
  void supersede(const RobotStatus& status, std::size_t place);
  // The record of a superseded status.  `answer`: the record of the status
  // that superseded it, whose sends may have covered it; nullptr when it is
  // passed over at once (the store is full).  `repeat`: a status of the same
  // seq went before it in the same flush.
  void pass_superseded(const SupersededStatus& p, const StatusAnswer* answer, bool in_motion,
                       std::optional<std::uint32_t> answered_before, bool repeat);
  void send_answer(StatusAnswer answer);
  std::chrono::nanoseconds motion_window() const noexcept;
  void publish_gauges() noexcept;
  void poll_command_position();
  bool send_landed(std::string_view label, std::uint32_t attempts, MonoInstant start);
  bool send_failed(std::string_view label, std::string_view detail);
  void reset_cycle() noexcept { cycle_ = CycleAccounting{}; }
  void log_unknown(std::span<const std::uint8_t> bytes);

  static constexpr std::size_t kRxLen = 2048;
  static constexpr std::size_t kTxLen = 1024;

  std::unique_ptr<StmoSocket> socket_;
  ResponseSender responses_;
  std::shared_ptr<StmoShared> shared_;
  const bool send_last_command_;
  const std::uint8_t buffer_size_before_drain_;

  MotionQueue queue_;
  CycleAccounting cycle_;
  StatusAccounting status_;
  std::optional<RobotStatus> pending_status_;
  MonoInstant last_command_position_request_;
  std::uint32_t protocol_version_ = 0;
  std::uint32_t consecutive_send_failures_ = 0;
  bool retrying_ = false;
  std::optional<MotionCommand> held_setpoint_;
  std::uint32_t filler_cycles_ = 0;
  bool prev_real_ = false;
  bool stop_sent_ = false;
  // The record of the status being handled; sent commands add their seqs.
  StatusAnswer answer_;
  // The seq of a command flagged last that went out for it: the motion ended there.
  std::optional<std::uint32_t> motion_end_;
  // Superseded statuses in the order they arrived (a ring); the first
  // `superseded_owned_` belong to the status being handled.
  std::array<SupersededStatus, kSupersededKept> superseded_{};
  std::size_t superseded_head_ = 0;
  std::size_t superseded_count_ = 0;
  std::size_t superseded_owned_ = 0;
  // Where the pending status goes among them if it is superseded in turn.
  std::size_t pending_place_ = 0;
  // Receive buffer, then transmit buffer: a receive made while a packet
  // waits to be resent leaves the encoded packet alone.
  std::array<std::uint8_t, kRxLen + kTxLen> io_{};
};

}  // namespace kestrune::stmo
