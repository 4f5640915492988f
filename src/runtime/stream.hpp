// One TCP stream under both TCP runners: a writer that gathers queued
// request blocks into vectored sends and asks the protocol's policy what may
// go, and a reader that receives into a framer's growing buffer and hands
// each complete frame to the protocol's sink.  The runner owns the socket,
// non-blocking, and polls it.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/time_util.hpp"
#include "platform/socket.hpp"

namespace kestrune::runtime {

// The blocks waiting to be written, front first: a ring that grows only
// when more wait than it holds, so steady traffic allocates nothing.
template <class Block>
class BlockQueue {
 public:
  using Ptr = std::shared_ptr<Block>;

  BlockQueue() : slots_(16) {}

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  Block& operator[](std::size_t i) noexcept { return *slots_[(head_ + i) & (slots_.size() - 1)]; }
  Block& front() noexcept { return (*this)[0]; }

  void push_back(Ptr b) {
    if (size_ == slots_.size()) grow();
    slots_[(head_ + size_) & (slots_.size() - 1)] = std::move(b);
    ++size_;
  }
  void push_front(Ptr b) {
    if (size_ == slots_.size()) grow();
    head_ = (head_ + slots_.size() - 1) & (slots_.size() - 1);
    slots_[head_] = std::move(b);
    ++size_;
  }
  // Second place, behind the front entry.
  void insert_second(Ptr b) {
    push_front(std::move(b));
    std::swap(slots_[head_], slots_[(head_ + 1) & (slots_.size() - 1)]);
  }
  Ptr pop_front() noexcept {
    Ptr b = std::move(slots_[head_]);
    head_ = (head_ + 1) & (slots_.size() - 1);
    --size_;
    return b;
  }

 private:
  void grow() {
    std::vector<Ptr> bigger(slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = std::move(slots_[(head_ + i) & (slots_.size() - 1)]);
    slots_ = std::move(bigger);
    head_ = 0;
  }

  std::vector<Ptr> slots_;  // a power of two long
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// What a failed send does: each protocol names its choice in its policy.
enum class OnWriteError : std::uint8_t {
  // The connection ends with the error, and with it every open request.
  EndConnection,
  // The request being written fails alone; writing goes on with the next.
  FailFrontRequest,
};

// Whether a block joins the send being gathered.
enum class Admit : std::uint8_t { No, Yes, Last };

// Writes request blocks (see RequestBlock) in queue order.  The policy, its
// end type End being what write_zero() returns:
//   static constexpr std::size_t kBatch;                // blocks per send at most
//   static constexpr OnWriteError kOnWriteError;
//   bool done() const;                    // nothing more goes on this connection
//   void begin_batch();                   // a send is about to be gathered
//   Admit admit(const Block&, std::size_t gathered);  // No ends the batch before it, Last after it
//   std::optional<End> held(Block& front);  // the front may not go yet
//   void announce();                      // this turn's first send is about to go
//   End write_failed(int err, Block& front);             // with EndConnection
//   void request_failed(std::shared_ptr<Block>, int err);  // with FailFrontRequest
//   End write_zero();                     // the socket took nothing
//   void sent(std::shared_ptr<Block>);    // its last byte is with the socket
template <class Block>
class StreamWriter {
 public:
  using Ptr = std::shared_ptr<Block>;

  BlockQueue<Block>& queue() noexcept { return queue_; }

  // The last write stopped at a full socket: wait until it is writable.
  bool blocked() const noexcept { return blocked_; }

  // Sends what the policy lets go, several blocks per call, until the queue
  // is empty, the policy holds the front or the socket is full.  After each
  // send `port` (an IoPort) keeps polling through the usual answer time.
  template <class Policy, class Port>
  auto write(int fd, Policy& policy, Port& port) -> std::optional<decltype(policy.write_zero())> {
    blocked_ = false;
    bool announced = false;
    while (!queue_.empty() && !policy.done()) {
      iovec iov[Policy::kBatch * Block::kPieces];
      std::size_t pieces = 0;
      std::size_t gathered = 0;
      policy.begin_batch();
      for (std::size_t i = 0; i < queue_.size() && gathered < Policy::kBatch; ++i) {
        const Block& b = queue_[i];
        const Admit a = policy.admit(b, gathered);
        if (a == Admit::No) break;
        pieces += b.unwritten(iov + pieces);
        ++gathered;
        if (a == Admit::Last) break;
      }
      if (gathered == 0) return policy.held(queue_.front());
      if (!announced) {
        announced = true;
        policy.announce();
      }
      const auto k = platform::send_pieces(fd, std::span<const iovec>(iov, pieces), platform::Wait::Never);
      if (!k) {
        if (platform::would_block(k.error())) {
          blocked_ = true;
          return std::nullopt;
        }
        const int err = k.error().value();
        if constexpr (Policy::kOnWriteError == OnWriteError::EndConnection) {
          return policy.write_failed(err, queue_.front());
        } else {
          static_assert(Policy::kOnWriteError == OnWriteError::FailFrontRequest);
          policy.request_failed(queue_.pop_front(), err);
          continue;
        }
      }
      if (k.value() == 0) return policy.write_zero();
      const auto sent_at = time_util::MonoClock::now();
      std::size_t left = k.value();
      while (left > 0) {
        Block& b = queue_.front();
        ++b.writes;
        const std::size_t rem = b.size() - b.written;
        if (left < rem) {
          b.written += left;
          break;
        }
        left -= rem;
        b.written = b.size();
        b.sent = sent_at;
        policy.sent(queue_.pop_front());
      }
      // The answers usually follow within the spin window: poll rather
      // than sleep through them.
      port.sent(sent_at);
    }
    return std::nullopt;
  }

 private:
  BlockQueue<Block> queue_;
  bool blocked_ = false;
};

// Receives into a framer, which offers
//   std::span<T> room(std::size_t want);  // free room at its end, grown as it needs
//   void commit(std::size_t n);           // n bytes of the room were filled
//   Frame next();                         // the next complete frame; empty() when none is left
// and hands what it cuts to the sink, its end type End being what
// peer_closed() returns:
//   End read_failed(int err);
//   End peer_closed();
//   void received(std::size_t n, const Framer&);  // after each receive is committed
//   std::optional<End> frame(const Frame&);       // an end stops the reading
template <class Framer>
class StreamReader {
 public:
  template <class... A>
  explicit StreamReader(std::size_t chunk, A&&... framer_args)
      : chunk_(chunk), framer_(std::forward<A>(framer_args)...) {}

  Framer& framer() noexcept { return framer_; }
  const Framer& framer() const noexcept { return framer_; }

  // Receives until the socket has nothing more; `chunk` is what each
  // receive asks the framer's room for.
  template <class Sink>
  auto read(int fd, Sink& sink) -> std::optional<decltype(sink.peer_closed())> {
    for (;;) {
      const auto room = framer_.room(chunk_);
      const auto got = platform::recv(fd, std::as_writable_bytes(room), platform::Wait::Never);
      if (!got) {
        if (platform::would_block(got.error())) return std::nullopt;
        return sink.read_failed(got.error().value());
      }
      if (got.value() == 0) return sink.peer_closed();
      framer_.commit(got.value());
      sink.received(got.value(), framer_);
      for (auto f = framer_.next(); !f.empty(); f = framer_.next()) {
        if (auto e = sink.frame(f)) return e;
      }
    }
  }

 private:
  std::size_t chunk_;
  Framer framer_;
};

}  // namespace kestrune::runtime
