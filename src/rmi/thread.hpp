// The RMI I/O thread (the runner): writes queued request lines within the in-flight
// limit, reads response lines, pairs each with its request and completes the
// request's cell; at its end every request still open fails.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/fd.hpp"
#include "platform/result.hpp"
#include "rmi/errors.hpp"
#include "rmi/records/envelope.hpp"
#include "runtime/io_link.hpp"
#include "runtime/request_block.hpp"
#include "runtime/thread_util.hpp"

namespace kestrune::rmi {

using Completion = std::variant<ResponsePacket, RmiError>;

// Everything of one request in one allocation: its completion state (which
// handles share, see state_of), its line, and what the runner pairs its
// answer by.
struct RmiRequestBlock : runtime::RequestBlock<RmiRequestBlock, Completion> {
  std::string line;
  const char* name = "";
  std::uint32_t sequence = 0;     // the counter before this request advanced it
  std::uint32_t sequence_id = 0;  // the instruction's "SequenceID", 0 for others
  bool instruction = false;
  bool disconnect = false;

  static constexpr std::size_t kPieces = 1;
  std::size_t size() const noexcept { return line.size(); }
  std::size_t unwritten(iovec* out) const noexcept {
    out[0] = iovec{const_cast<char*>(line.data()) + written, line.size() - written};
    return 1;
  }
};
using RmiHandleState = RmiRequestBlock::State;
using StatePtr = std::shared_ptr<RmiHandleState>;
using BlockPtr = std::shared_ptr<RmiRequestBlock>;
using runtime::state_of;

// A new, empty request block.
inline BlockPtr new_request() { return std::make_shared<RmiRequestBlock>(); }

// The record on the request channel.
using RmiRequest = runtime::BlockRequest<RmiRequestBlock>;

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
