// The HSPO broker: one thread ("hspo_server") owns one UDP socket, routes
// every datagram by its source IP address to the receivers registered for
// it, and hands the decoded packets over through bounded channels that keep
// the newest ones.  Python-free; the process-wide slot is in
// hspo/broker_py.cpp, the Python classes in the hspo/*_py files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/time_util.hpp"
#include "hspo/timeline.hpp"
#include "hspo/wire.hpp"
#include "platform/address.hpp"
#include "runtime/duration.hpp"
#include "runtime/io_link.hpp"
#include "runtime/startup_error.hpp"
#include "runtime/thread_util.hpp"
#include "sync/bounded_channel.hpp"

namespace kestrune::hspo {

inline constexpr std::string_view kTarget = "kestrune::hspo";
inline constexpr std::string_view kThreadName = "hspo_server";

// Receive buffer per datagram: a longer datagram is cut by the kernel and dropped.
inline constexpr std::size_t kDatagramBuffer = 2048;
// The broker's longest wait, and its shortest: a time-out below 1 ms must not spin.
inline constexpr std::chrono::nanoseconds kMaxPollTimeout = std::chrono::milliseconds(256);
inline constexpr std::chrono::nanoseconds kMinPollTimeout = std::chrono::milliseconds(1);

// A socket address as text: "a.b.c.d:port" or "[v6]:port"; numeric only.
std::optional<platform::SocketAddr> parse_socket_addr(std::string_view text) noexcept;

// The routing key of an address: the IP alone (no port, no scope), with an
// IPv4-mapped IPv6 address (a dual-stack socket's IPv4 sender) as IPv4.
platform::SocketAddr route_key(const platform::SocketAddr& a) noexcept;

// Shared by a broker and the receivers registered with it.
struct BrokerLife {
  std::atomic<bool> live{true};  // cleared by destroy
};

// The broker's ends of one kind's channel.
template <class P>
struct Lane {
  sync::BoundedSender<P> tx;
  sync::BoundedReceiver<P> own;  // uncounted: discards the oldest packet of a full channel
  std::shared_ptr<StreamState> state;
};

// One receiver as the broker thread keeps it.
struct Registration {
  runtime::Duration connection_timeout;
  std::optional<time_util::MonoClock::time_point> last_packet;
  std::shared_ptr<std::atomic<bool>> connected;
  Lane<TcpPacket> tcp;
  Lane<JointPacket> joint;
  Lane<VarPacket> var;
  platform::SocketAddr ip;  // a route_key

  // Nobody outside the broker reads any of the three channels any more.
  bool abandoned() const noexcept {
    return tcp.tx.counted_receivers() == 0 && joint.tx.counted_receivers() == 0 && var.tx.counted_receivers() == 0;
  }
};

// The receiving side of one kind.
template <class P>
struct ReaderEnd {
  sync::BoundedReceiver<P> rx;  // counted
  std::shared_ptr<StreamState> state;
};

// What an HspoReceiver holds.
struct ReceiverEnds {
  std::shared_ptr<std::atomic<bool>> connected;
  std::shared_ptr<const BrokerLife> life;
  ReaderEnd<TcpPacket> tcp;
  ReaderEnd<JointPacket> joint;
  ReaderEnd<VarPacket> var;

  bool is_connected() const noexcept {
    return life && life->live.load(std::memory_order_relaxed) && connected->load(std::memory_order_relaxed);
  }
};

// A registration and the receiver's ends of the same three channels, each of
// `capacity` packets (nothing allocated until packets arrive).
std::pair<Registration, ReceiverEnds> make_receiver(const platform::SocketAddr& ip, std::size_t capacity,
                                                    runtime::Duration connection_timeout,
                                                    std::shared_ptr<const BrokerLife> life);

class Broker {
 public:
  // Starts the thread bound to `listen_on` and waits for its set-up.  A
  // set-up failure has been logged by the thread and is returned in
  // `setup_error`; a thread that could not be spawned leaves it empty.
  static std::unique_ptr<Broker> start(const platform::SocketAddr& listen_on,
                                       const std::optional<ThreadConfig>& config,
                                       std::optional<ThreadSetupError>* setup_error = nullptr);

  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;
  // Stops and joins the thread.
  ~Broker();

  // Queues the registration and wakes the thread; false (the registration
  // dropped) once the thread no longer takes registrations.
  bool post(Registration&& r);

  bool errored() const noexcept;
  bool alive() const noexcept { return link_.alive(); }
  std::shared_ptr<const BrokerLife> life() const noexcept { return life_; }
  // The bound port (the one picked, for port 0).
  std::uint16_t local_port() const noexcept;

  // Marks the broker destroyed (receivers no longer connected), sets the
  // stop flag and wakes the thread.  Does not wait.
  void request_stop() noexcept;
  // Set once the thread has ended.
  const detail::CellCore& finished() const noexcept { return link_.finished(); }
  // Stops and joins.  Blocks: callers holding the interpreter detach first.
  void join() noexcept;

  // The text of the internal fault that ended the thread, if one did.
  std::optional<std::string> fault() const;

  struct Shared;

 private:
  Broker(runtime::IoLink<Registration> link, std::shared_ptr<Shared> shared, std::shared_ptr<BrokerLife> life)
      : link_(std::move(link)), shared_(std::move(shared)), life_(std::move(life)) {}

  runtime::IoLink<Registration> link_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<BrokerLife> life_;
};

}  // namespace kestrune::hspo
