// The RMI runner thread: writes queued request lines within the in-flight
// limit, reads response lines, pairs each with its request and completes the
// request's cell; at its end every request still open fails.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/fd.hpp"
#include "platform/result.hpp"
#include "rmi/envelope.hpp"
#include "rmi/errors.hpp"
#include "runtime/completion.hpp"
#include "runtime/io_link.hpp"
#include "runtime/mpsc_queue.hpp"
#include "runtime/thread_util.hpp"
#include "runtime/time_util.hpp"

namespace kestrune::rmi {

using Completion = std::variant<ResponsePacket, RmiError>;
using RmiHandleState = CompletionCell<Completion>;
using StatePtr = std::shared_ptr<RmiHandleState>;

// Everything of one request in one allocation: its completion state (which
// handles share, see state_of), its line, and the links that carry it to
// the runner and through the runner's send queue.  The sender fills it in
// before posting; from then on the runner alone touches the rest.
struct RmiRequestBlock : runtime::MpscNode {
  RmiHandleState state;
  std::string line;
  const char* name = "";
  std::uint32_t sequence = 0;     // the counter before this request advanced it
  std::uint32_t sequence_id = 0;  // the instruction's "SequenceID", 0 for others
  bool instruction = false;
  bool disconnect = false;
  // The runner's: bytes of `line` written, sends that took some (for the
  // trace), and when the last byte went.
  std::size_t written = 0;
  std::uint32_t writes = 0;
  time_util::Deadline sent{};
  // The request queue's reference while the block is queued.
  std::shared_ptr<RmiRequestBlock> queued;
};
using BlockPtr = std::shared_ptr<RmiRequestBlock>;

// A new, empty request block.
inline BlockPtr new_request() { return std::make_shared<RmiRequestBlock>(); }

// The block's completion state, sharing the block's ownership.
inline StatePtr state_of(const BlockPtr& b) noexcept { return StatePtr(b, &b->state); }

// The record on the request channel: an owning handle to a block, which is
// itself the channel's node, so posting allocates nothing and takes no lock.
struct RmiRequest {
  using link_queue = runtime::MpscQueue<RmiRequest>;

  BlockPtr block;

  static runtime::MpscNode* into_node(RmiRequest&& r) noexcept {
    RmiRequestBlock* b = r.block.get();
    b->queued = std::move(r.block);
    return b;
  }
  static RmiRequest from_node(runtime::MpscNode* n) noexcept {
    return RmiRequest{std::move(static_cast<RmiRequestBlock*>(n)->queued)};
  }
};

using RmiLink = runtime::IoLink<RmiRequest>;

// Draws the next "SequenceID": never 0, never the same one twice in a row at wrap.
inline std::uint32_t next_sequence_id(std::atomic<std::uint32_t>& counter, std::uint32_t& previous) noexcept {
  std::uint32_t prev = counter.load(std::memory_order_relaxed);
  std::uint32_t next;
  do {
    next = prev == 0xFFFFFFFFu ? 1u : prev + 1u;
  } while (!counter.compare_exchange_weak(prev, next, std::memory_order_seq_cst, std::memory_order_relaxed));
  previous = prev;
  return next;
}

// Starts "fanuc-rmi-runner" on the connected, non-blocking session socket.
// After a stop request the runner waits up to `disconnect_wait` for the
// answer to a queued disconnect.
platform::Result<RmiLink> start_runner(platform::Fd stream, const std::optional<ThreadConfig>& config,
                                       std::uint8_t buffer_cnt, std::chrono::nanoseconds disconnect_wait);

}  // namespace kestrune::rmi
