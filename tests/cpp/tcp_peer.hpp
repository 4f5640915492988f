// A controller stand-in for the C++ tests of the TCP drivers: a loopback
// listener, one accepted connection, byte-exact reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "base/time_util.hpp"
#include "platform/socket.hpp"

namespace kestrune::test_support {

class TcpPeer {
 public:
  TcpPeer() {
    auto l = platform::tcp_listen(*platform::SocketAddr::parse("127.0.0.1"), 4);
    EXPECT_TRUE(l.ok());
    listener_ = std::move(l).value();
    addr_ = platform::local_addr(listener_.get()).value();
  }

  const platform::SocketAddr& addr() const { return addr_; }

  void accept() {
    conn_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(conn_.valid());
    (void)platform::set_recv_timeout(conn_.get(), std::chrono::seconds(3));
  }

  // Exactly n bytes, or fewer when the peer stops sending within 3 s.
  std::vector<std::uint8_t> read(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::size_t got = 0;
    while (got < n) {
      auto r = platform::recv(conn_.get(), std::as_writable_bytes(std::span(out.data() + got, n - got)));
      if (!r || r.value() == 0) break;
      got += r.value();
    }
    out.resize(got);
    return out;
  }

  // Whether nothing arrives for `quiet`.
  bool silent_for(std::chrono::milliseconds quiet) {
    return platform::wait_ready(conn_.get(), POLLIN, time_util::deadline_after(quiet)).value() == ETIMEDOUT;
  }

  void send(const std::vector<std::uint8_t>& b) {
    std::size_t at = 0;
    while (at < b.size()) {
      auto r = platform::send(conn_.get(), std::as_bytes(std::span(b.data() + at, b.size() - at)));
      ASSERT_TRUE(r.ok());
      at += r.value();
    }
  }

  void close() { conn_.reset(); }

 private:
  platform::Fd listener_;
  platform::Fd conn_;
  platform::SocketAddr addr_;
};

}  // namespace kestrune::test_support
