/*
 * Runs a UDP receive loop on its own thread and fans decoded datagrams out to the registrations
 * filed under their sender's IP. Broker::start runs set_up on the new thread and then Server::run,
 * whose loop polls, takes posted registrations, reads datagrams in batches and rescans the
 * connections, in that order, until it is told to stop or a fault ends it. A datagram passes
 * through lookup, a decoder and dispatch, which updates the stream state before deliver puts the
 * packet into the channel. The routes belong to the loop's thread alone; other threads see
 * atomics, channels, stream states and the mutex-guarded fault text.
 */
#include "hspo/thread.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <vector>

#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/poller.hpp"
#include "platform/socket.hpp"
#include "runtime/log.hpp"

namespace kestrune::hspo {

using sync::RecvStatus;
using sync::SendStatus;
using platform::SocketAddr;

struct Broker::Shared {
  std::atomic<bool> errored{false};
  std::atomic<std::uint16_t> port{0};
  mutable std::mutex fault_mu;
  std::optional<std::string> fault;  // guarded by fault_mu
};

namespace {

constexpr std::uint64_t kSocketToken = 0;
constexpr std::uint64_t kWakerToken = 1;
constexpr std::size_t kEvents = 256;
// With kBatchesPerEvent this bounds the reading for one readiness event at 32 * 64 = 2048
// datagrams. RxBatch reserves 32 * 2048 = 65536 bytes of payload space.
constexpr std::size_t kBatch = 32;
// Datagrams read per readiness event before the loop looks at its stop flag,
// registrations and connections again: a flood must not starve them.
constexpr std::size_t kBatchesPerEvent = 64;
constexpr std::size_t kControlLen = platform::kRxTimestampControlLen;
// Room for tens of milliseconds of a dozen fast streams (the kernel counts
// about a kilobyte per small datagram).
constexpr std::size_t kRecvBuffer = 16u << 20;

using Port = runtime::IoPort<Registration>;

// A sender's family and address bytes as received, for a cheap comparison.
struct RawIp {
  // Byte 0 is the family tag, 4 or 6, and the address follows from byte 1. Unused bytes stay zero,
  // so the whole array can be compared.
  std::array<std::uint8_t, 17> b{};
  friend bool operator==(const RawIp&, const RawIp&) = default;
};

// Leaves out the port, because routing goes by IP alone. A family other than these two, or a
// length too short for its family, gives all zeros.
RawIp raw_ip(const sockaddr_storage& ss, socklen_t len) noexcept {
  RawIp r;
  if (ss.ss_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    r.b[0] = 4;
    std::memcpy(&r.b[1], &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, 4);
  } else if (ss.ss_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    r.b[0] = 6;
    std::memcpy(&r.b[1], &reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr, 16);
  }
  return r;
}
using MonoPoint = time_util::MonoClock::time_point;

bool v4_mapped(std::span<const std::byte> b) noexcept {
  if (b.size() != 16) return false;
  for (std::size_t i = 0; i < 10; ++i)
    if (b[i] != std::byte{0}) return false;
  return b[10] == std::byte{0xFF} && b[11] == std::byte{0xFF};
}

ThreadSetupError setup_error(ThreadSetupErrorKind kind) noexcept { return ThreadSetupError{kind, 0}; }

// Building the text may throw, and an exception leaving a noexcept function would end the process,
// so a failed log line is swallowed.
void log_thread_error(const ThreadSetupError& e) noexcept {
  if (!log::enabled(log::Level::Error)) return;
  try {
    const std::string text = e.text();
    KLOG(log::Level::Error, kTarget, "HSPO broker thread exited with error", log::display("error", text));
  } catch (...) {
  }
}

// Splits one channel between the two sides. The counted receiver goes to the reader; the broker
// keeps an uncounted clone, since a counted one would keep Registration::abandoned from ever
// becoming true. The clone must be taken before rx is moved away. Both sides share one
// StreamState.
template <class P>
Lane<P> make_lane(std::size_t capacity, ReaderEnd<P>& reader) {
  auto [tx, rx] = sync::bounded<P>(capacity, sync::ReceiverRole::Counted);
  Lane<P> lane;
  lane.own = rx.clone(sync::ReceiverRole::Uncounted);
  lane.tx = std::move(tx);
  lane.state = std::make_shared<StreamState>();
  reader.rx = std::move(rx);
  reader.state = lane.state;
  return lane;
}

// The first set-up steps on the thread, handed to the loop.
struct Resources {
  std::optional<platform::Poller> poller;
  platform::Fd sock;
};

// The receive side: one batch of datagram buffers with their senders and
// kernel time stamps, allocated once.
struct RxBatch {
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(kBatch * kDatagramBuffer);
  std::array<mmsghdr, kBatch> msgs{};
  std::array<iovec, kBatch> iov{};
  std::array<sockaddr_storage, kBatch> names{};
  struct alignas(platform::kControlAlign) Control {
    unsigned char bytes[kControlLen];
  };
  std::array<Control, kBatch> control{};

  // Has to run before each receive, because the kernel overwrites the name length, control length
  // and flags with the values of the datagram it delivered. Without the reset a later datagram
  // could find too little room for its address or time stamp.
  void arm() noexcept {
    for (std::size_t i = 0; i < kBatch; ++i) {
      iov[i] = iovec{data.data() + i * kDatagramBuffer, kDatagramBuffer};
      msghdr& h = msgs[i].msg_hdr;
      h.msg_name = &names[i];
      h.msg_namelen = sizeof(sockaddr_storage);
      h.msg_iov = &iov[i];
      h.msg_iovlen = 1;
      h.msg_control = control[i].bytes;
      h.msg_controllen = kControlLen;
      h.msg_flags = 0;
      msgs[i].msg_len = 0;
    }
  }

  // The kernel's receive time of datagram i, nanoseconds since the epoch.
  std::optional<std::int64_t> stamp_ns(std::size_t i) const noexcept { return platform::rx_timestamp_ns(msgs[i].msg_hdr); }
};

class Server {
 public:
  // res.poller must hold a value, as it is dereferenced unchecked; set_up fills it before it
  // reports success.
  Server(Resources res, std::shared_ptr<Broker::Shared> shared)
      : poller_(std::move(*res.poller)), sock_(std::move(res.sock)), shared_(std::move(shared)) {}

  // Every way out of the loop, whether stop, abort or exception, reaches the same tail: the
  // connected flags are cleared first, then the routes are dropped with the broker's channel ends,
  // and last the port is closed to new registrations.
  void run(Port& port, RunnerThread& view) {
    port_ = &port;
    try {
      loop(view);
    } catch (const std::exception& e) {
      record_fault(e.what());
    } catch (...) {
      record_fault("unknown internal fault");
    }
    disconnect_all();
    routes_.clear();
    // Registrations that arrive from now on find the channel closed.
    port.finish(view, false, [](Registration&& r) {
      if (r.connected) r.connected->store(false, std::memory_order_relaxed);
    });
  }

 private:
  using Routes = std::unordered_map<SocketAddr, std::vector<Registration>>;

  void loop(RunnerThread& view) {
    std::array<platform::Event, kEvents> events;
    rx_.arm();
    for (;;) {
      // The wait is no longer than the shortest connection time-out registered so far, so that
      // scan_connections runs often enough. With a time-out of 100 ms, a silent sender is noticed
      // between 100 and roughly 200 ms after its last packet.
      const auto timeout = std::max(poll_timeout_, kMinPollTimeout);
      auto n = port_->poll(poller_, events, timeout);
      if (view.stop_requested() || port_->aborted()) return;
      // Registrations are taken before the socket is read, so a datagram waiting in this same turn
      // already reaches a new receiver.
      if (port_->has_posted()) take_registrations();
      const std::size_t count = n ? n.value() : 0;  // a failed wait is a turn without events
      for (std::size_t i = 0; i < count; ++i) {
        if (port_->is_wake(events[i])) continue;
        if (events[i].token == kSocketToken && (events[i].readable() || events[i].error())) read_socket();
      }
      scan_connections();
    }
  }

  void take_registrations() {
    port_->drain([this](Registration&& r) {
      const auto t = r.connection_timeout.saturated();
      // The wait only ever shrinks; it does not grow again when the registration that shortened it
      // goes away.
      if (t < poll_timeout_) poll_timeout_ = t;
      auto& list = routes_[r.ip];
      list.push_back(std::move(r));
      // An unknown sender is cached as a null list, so a new registration must invalidate the
      // cache or its packets would go on being ignored.
      ++routes_generation_;
    });
  }

  // Reads until the socket is empty, an error occurs or the batch limit is reached. Would-block is
  // the normal end and is not logged.
  void read_socket() {
    for (std::size_t b = 0; b < kBatchesPerEvent; ++b) {
      rx_.arm();
      const auto got = platform::recv_batch(sock_.get(), rx_.msgs);
      if (!got) {
        if (!platform::would_block(got.error())) log_recv_error(got.error().value());
        return;
      }
      const std::size_t n = got.value();
      if (n == 0) return;
      // One reading of both clocks serves the batch: its datagrams were all
      // taken from the socket at this moment.
      mono_now_ = time_util::MonoClock::now();
      // The wall clock is read again for each batch, and then only if a datagram in it lacks a
      // kernel time stamp.
      fallback_ = std::nullopt;
      for (std::size_t i = 0; i < n; ++i) handle(i);
      // A batch that is not full means the queue was drained, which saves a further call that
      // would only report would-block.
      if (n < kBatch) return;
    }
  }

  void handle(std::size_t i) {
    const mmsghdr& m = rx_.msgs[i];
    if ((m.msg_hdr.msg_flags & MSG_TRUNC) != 0) return;  // longer than the buffer: never decoded
    const std::size_t len = m.msg_len;
    if (len == 0) return;
    // The sender is looked up before anything is decoded, so datagrams from unregistered addresses
    // cost no decoding. The list can be empty, since scan_connections leaves the key in place
    // after erasing its last registration.
    std::vector<Registration>* list = lookup(i);
    if (list == nullptr || list->empty()) return;
    const std::span<const std::uint8_t> dgram(rx_.data.data() + i * kDatagramBuffer, len);
    const auto kind = peek_kind(dgram);
    if (!kind) return;
    const std::uint64_t now_us = arrival_us(i);
    switch (*kind) {
      case PacketKind::Tcp:
        if (TcpPacket p; decode_tcp(dgram, p)) dispatch(*list, p, &Registration::tcp, now_us);
        break;
      case PacketKind::Joint:
        if (JointPacket p; decode_joint(dgram, p)) dispatch(*list, p, &Registration::joint, now_us);
        break;
      case PacketKind::Var:
        if (VarPacket p; decode_var(dgram, p)) dispatch(*list, p, &Registration::var, now_us);
        break;
    }
  }

  std::vector<Registration>* lookup(std::size_t i) noexcept {
    // Senders come in runs: the previous answer usually holds, found by the
    // raw address bytes alone.
    const RawIp raw = raw_ip(rx_.names[i], rx_.msgs[i].msg_hdr.msg_namelen);
    // The cached pointer stays valid because unordered_map does not move its elements on a rehash
    // and no key is erased while the loop runs.
    if (cache_valid_ && cache_generation_ == routes_generation_ && cache_raw_ == raw) return cache_list_;
    const auto from = SocketAddr::from_sockaddr(reinterpret_cast<const sockaddr*>(&rx_.names[i]),
                                                rx_.msgs[i].msg_hdr.msg_namelen);
    if (!from) return nullptr;
    // An IPv4 sender on a dual-stack socket arrives as a mapped IPv6 address; route_key reduces it
    // to the IPv4 key that make_receiver stored.
    const auto it = routes_.find(route_key(*from));
    cache_raw_ = raw;
    cache_list_ = it == routes_.end() ? nullptr : &it->second;
    cache_generation_ = routes_generation_;
    cache_valid_ = true;
    return cache_list_;
  }

  // Microseconds since the Unix epoch. The kernel stamp is in nanoseconds, so 1500000 becomes
  // 1500; the fallback counts 100 ns ticks and is divided by 10.
  std::uint64_t arrival_us(std::size_t i) noexcept {
    if (const auto ns = rx_.stamp_ns(i)) return static_cast<std::uint64_t>(*ns) / 1000;
    if (!fallback_) {
      const time_util::SystemTime t = time_util::now();
      fallback_ = (t.ticks - time_util::kUnixEpochTicks) / 10;
    }
    return *fallback_;
  }

  template <class P>
  void dispatch(std::vector<Registration>& list, const P& p, Lane<P> Registration::* lane, std::uint64_t now_us) {
    for (Registration& r : list) {
      // Comes before the index check: a packet that the timeline refuses still proves that the
      // sender is alive.
      r.last_packet = mono_now_;
      if (!r.connected->load(std::memory_order_relaxed)) r.connected->store(true, std::memory_order_relaxed);
      Lane<P>& l = r.*lane;
      // The stream state is updated before the packet is sent, so a reader that takes the packet
      // out can already resolve its arrival time.
      if (!l.state->record_arrival(p.index, p.clock, now_us)) continue;
      deliver(l, p);
    }
  }

  // Keeps the newest packets: a full channel loses its oldest one.
  template <class P>
  static void deliver(Lane<P>& l, const P& p) noexcept {
    // Works on a copy, because the same packet goes to every registration in the list. On a full
    // channel one packet is discarded through the uncounted receiver and the send is tried once
    // more; if the reader emptied a slot in between, one more packet than needed is lost.
    P item = p;
    if (l.tx.try_send(item) != SendStatus::Full) return;
    P oldest;
    (void)l.own.try_recv(oldest);
    (void)l.tx.try_send(item);
  }

  // Runs on every turn, including those where the wait timed out, since silence produces no event
  // of its own.
  void scan_connections() {
    const MonoPoint now = time_util::MonoClock::now();
    bool removed = false;
    for (auto& [key, list] : routes_) {
      for (Registration& r : list) {
        bool connected = false;
        if (r.last_packet) {
          // A packet exactly as old as the time-out still counts as connected. A time stamp not
          // before now counts as zero elapsed.
          const auto elapsed = now > *r.last_packet ? now - *r.last_packet : MonoPoint::duration::zero();
          connected = elapsed <= r.connection_timeout.saturated();
          if (!connected) r.last_packet.reset();
        }
        if (r.connected->load(std::memory_order_relaxed) != connected)
          r.connected->store(connected, std::memory_order_relaxed);
      }
      const auto before = list.size();
      // A registration goes only when all three of its channels have lost their counted receivers;
      // a receiver that still holds one channel keeps it.
      std::erase_if(list, [](const Registration& r) { return r.abandoned(); });
      removed = removed || list.size() != before;
    }
    if (removed) ++routes_generation_;
  }

  void disconnect_all() noexcept {
    for (auto& [key, list] : routes_)
      for (Registration& r : list) r.connected->store(false, std::memory_order_relaxed);
  }

  void log_recv_error(int err) noexcept {
    if (!log::enabled(log::Level::Error)) return;
    try {
      const std::string text = platform::os_error_text(err);
      KLOG(log::Level::Error, kTarget, "HSPO broker socket recv error", log::display("error", text));
    } catch (...) {
    }
  }

  void record_fault(const char* what) noexcept {
    try {
      std::lock_guard<std::mutex> lock(shared_->fault_mu);
      shared_->fault = what;
    } catch (...) {
    }
  }

  platform::Poller poller_;
  platform::Fd sock_;
  std::shared_ptr<Broker::Shared> shared_;
  Port* port_ = nullptr;
  std::chrono::nanoseconds poll_timeout_ = kMaxPollTimeout;
  Routes routes_;
  std::uint64_t routes_generation_ = 0;
  RxBatch rx_;
  MonoPoint mono_now_{};
  std::optional<std::uint64_t> fallback_;
  bool cache_valid_ = false;
  std::uint64_t cache_generation_ = 0;
  RawIp cache_raw_{};
  // Points into routes_ and is used only while cache_generation_ matches routes_generation_.
  std::vector<Registration>* cache_list_ = nullptr;
};

// The set-up steps on the thread; the error kinds drop the OS reason.
std::optional<ThreadSetupError> set_up(const SocketAddr& listen_on, runtime::IoShared<Registration>& io, Resources& res,
                                Broker::Shared& shared) {
  auto poller = platform::Poller::create();
  if (!poller) return setup_error(ThreadSetupErrorKind::FailedToCreatePoll);
  auto sock = platform::udp_bind(listen_on);
  if (!sock) return setup_error(ThreadSetupErrorKind::FailedSocketBinding);
  // These calls return an error code, so a true result means failure. The socket must not block:
  // after a full batch read_socket asks again, and a blocking read there would stall the whole
  // loop.
  if (platform::set_nonblocking(sock.value().get(), true)) return setup_error(ThreadSetupErrorKind::FailedSocketBinding);
  // The default buffer holds about a millisecond of many streams: any
  // millisecond the thread is not scheduled would drop datagrams.
  const std::size_t rcvbuf = platform::enlarge_recv_buffer(sock.value().get(), kRecvBuffer);
  KLOG(log::Level::Debug, kTarget, "HSPO receive buffer", log::unum("bytes", rcvbuf));
  // Not fatal: without kernel stamps arrival_us falls back to the wall clock read after the batch
  // was received.
  if (const auto ec = platform::enable_rx_timestamps(sock.value().get())) {
    if (log::enabled(log::Level::Debug)) {
      const std::string text = platform::os_error_text(ec.value());
      KLOG(log::Level::Debug, kTarget, "HSPO kernel rx timestamps unavailable", log::display("error", text));
    }
  }
  if (poller.value().add(sock.value().get(), kSocketToken, platform::Interest::Readable))
    return setup_error(ThreadSetupErrorKind::FailedSocketRegistry);
  auto waker = platform::Waker::create(poller.value(), kWakerToken);
  if (!waker) return setup_error(ThreadSetupErrorKind::FailedWakerCreation);
  if (auto p = platform::local_port(sock.value().get())) shared.port.store(p.value(), std::memory_order_relaxed);
  // The waker and res are filled only after the last step that can fail, so a failed set-up hands
  // over nothing half built.
  io.waker = std::move(waker).value();
  res.poller.emplace(std::move(poller).value());
  res.sock = std::move(sock).value();
  return std::nullopt;
}

}  // namespace

// Splits at the bracket or at the last colon. For "[h]:80" the closing bracket is at 2, so the
// host is substr(1, 1) and the port starts at 4.
std::optional<SocketAddr> parse_socket_addr(std::string_view text) noexcept {
  std::string_view host;
  std::string_view port;
  bool v6 = false;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    v6 = true;
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (port.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so value never exceeds 655359 and cannot overflow however long the
    // digit string is.
    if (value > 65535) return std::nullopt;
  }
  auto addr = SocketAddr::parse(host, static_cast<std::uint16_t>(value));
  // Refuses an IPv6 host without brackets, where the last colon could belong to the address, and
  // an IPv4 host inside them.
  if (!addr || addr->is_v6() != v6) return std::nullopt;
  return addr;
}

// Rebuilding the address from its bytes drops port and scope. For a mapped address the last four
// of the 16 bytes, from offset 12, are the IPv4 part.
SocketAddr route_key(const SocketAddr& a) noexcept {
  const auto b = a.bytes();
  if (v4_mapped(b)) return *SocketAddr::from_bytes(b.subspan(12, 4));
  return *SocketAddr::from_bytes(b);
}

// Both halves share the connected flag, which starts false and stays so until a first datagram is
// dispatched. The registration does nothing until it is posted to a broker.
std::pair<Registration, ReceiverEnds> make_receiver(const SocketAddr& ip, std::size_t capacity,
                                                    runtime::Duration connection_timeout,
                                                    std::shared_ptr<const BrokerLife> life) {
  ReceiverEnds ends;
  ends.connected = std::make_shared<std::atomic<bool>>(false);
  ends.life = std::move(life);
  Registration reg;
  reg.connection_timeout = connection_timeout;
  reg.connected = ends.connected;
  reg.tcp = make_lane(capacity, ends.tcp);
  reg.joint = make_lane(capacity, ends.joint);
  reg.var = make_lane(capacity, ends.var);
  reg.ip = route_key(ip);
  return {std::move(reg), std::move(ends)};
}

std::unique_ptr<Broker> Broker::start(const SocketAddr& listen_on, const std::optional<ThreadConfig>& config,
                                      std::optional<ThreadSetupError>* setup_error_out) {
  auto shared = std::make_shared<Shared>();
  auto res = std::make_shared<Resources>();
  // Shared with the set-up lambda on the new thread. It stays empty if that lambda never ran,
  // which tells a failed spawn from a failed set-up.
  auto failure = std::make_shared<std::optional<ThreadSetupError>>();
  auto link = runtime::start_io_thread_with_setup<Registration>(
      kThreadName, config,
      [listen_on, res, shared, failure](runtime::IoShared<Registration>& io) -> std::error_code {
        if (auto e = set_up(listen_on, io, *res, *shared)) {
          log_thread_error(*e);
          shared->errored.store(true, std::memory_order_relaxed);
          *failure = *e;
          return std::make_error_code(std::errc::io_error);
        }
        return {};
      },
      [res, shared](Port& port, RunnerThread& view) {
        Server server(std::move(*res), shared);
        server.run(port, view);
      });
  if (!link) {
    if (setup_error_out) *setup_error_out = *failure;
    return nullptr;
  }
  return std::unique_ptr<Broker>(new Broker(std::move(link).value(), std::move(shared), std::make_shared<BrokerLife>()));
}

Broker::~Broker() { join(); }

bool Broker::post(Registration&& r) {
  std::error_code wake_error;  // a failed wake only delays the hand-over to the next poll
  return link_.post(std::move(r), wake_error) != runtime::PostStatus::Closed;
}

bool Broker::errored() const noexcept { return shared_->errored.load(std::memory_order_relaxed); }

std::uint16_t Broker::local_port() const noexcept { return shared_->port.load(std::memory_order_relaxed); }

void Broker::request_stop() noexcept {
  // Cleared before the thread is told to stop, so receivers report disconnected at once, even
  // while the loop is still waiting in its poll.
  life_->live.store(false, std::memory_order_relaxed);
  link_.request_stop();
}

void Broker::join() noexcept {
  life_->live.store(false, std::memory_order_relaxed);
  link_.stop();
}

std::optional<std::string> Broker::fault() const {
  std::lock_guard<std::mutex> lock(shared_->fault_mu);
  return shared_->fault;
}

}  // namespace kestrune::hspo
