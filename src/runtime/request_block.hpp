// The request block of both TCP runners: one allocation with the completion
// state its handles share, what the stream writer keeps of it, and the link
// that carries it to the runner and through its send queue.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/time_util.hpp"
#include "sync/completion.hpp"
#include "sync/mpsc_queue.hpp"

namespace kestrune::runtime {

// `Derived` adds its bytes and what its runner pairs answers by, with
//   static constexpr std::size_t kPieces;            // pieces of unwritten() at most
//   std::size_t size() const;                         // its bytes in all
//   std::size_t unwritten(iovec* out) const;          // the bytes from `written` on
// The sender fills it in before posting; from then on the runner alone
// touches the rest.
template <class Derived, class Outcome>
struct RequestBlock : sync::MpscNode {
  using State = CompletionCell<Outcome>;

  State state;
  // The stream writer's: bytes handed to the socket, sends that took some
  // of them, and when the last one went.
  std::size_t written = 0;
  std::uint32_t writes = 0;
  time_util::Deadline sent{};
  // The request queue's reference while the block is queued.
  std::shared_ptr<Derived> queued;
};

// The block's completion state, sharing the block's ownership.
template <class Block>
std::shared_ptr<typename Block::State> state_of(const std::shared_ptr<Block>& b) noexcept {
  return std::shared_ptr<typename Block::State>(b, &b->state);
}

// The record on the request channel: an owning handle to a block, which is
// itself the channel's node, so posting allocates nothing and takes no lock.
template <class Block>
struct BlockRequest {
  using link_queue = sync::MpscQueue<BlockRequest>;

  std::shared_ptr<Block> block;

  static sync::MpscNode* into_node(BlockRequest&& r) noexcept {
    Block* b = r.block.get();
    b->queued = std::move(r.block);
    return b;
  }
  static BlockRequest from_node(sync::MpscNode* n) noexcept {
    return BlockRequest{std::move(static_cast<Block*>(n)->queued)};
  }
};

}  // namespace kestrune::runtime
