// The HMI runner against a peer on loopback: requests written in order once
// the connect ends, responses paired by sequence byte, a refused request,
// sequence bytes that must wait, and every way the runner ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "hmi/ports.hpp"
#include "hmi/send.hpp"
#include "platform/socket.hpp"
#include "stderr_capture.hpp"
#include "tcp_peer.hpp"

namespace kestrune::hmi {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using Peer = test_support::TcpPeer;

// A response is built from a request header with the packet type switched to Receive. The sequence
// byte is what the runner uses to find the waiting request.
Bytes resp(std::uint8_t seq, std::initializer_list<std::uint8_t> payload = {}) {
  Message m;
  m.header = request_header(seq, Operation::Reading, MessageType::Resp, 0);
  m.header.pkt_type = PacketType::Receive;
  Resp r;
  std::size_t i = 0;
  for (std::uint8_t b : payload) r.payload[i++] = b;
  m.body = r;
  return encode_message(m);
}

// Offset 31 is the message type. Patching the encoded copy lets a test send a value such as 0x42,
// which the decoder does not accept.
Bytes with_type(Bytes b, std::uint8_t msg_type) {
  b[31] = msg_type;
  return b;
}

// Tests declare this after their Peer, so the core is destroyed first and the peer outlives it.
struct Started {
  HmiCore core{*platform::SocketAddr::parse("127.0.0.1")};
};

// A runner connected to `to` and installed in a core.
void start(HmiCore& core, const platform::SocketAddr& to, std::chrono::nanoseconds grace = kStopGrace) {
  auto s = spawn_hmi_runner(to, std::nullopt, grace);
  // A failed assertion returns only from this helper, not from the calling test, which would then
  // go on without a connection.
  ASSERT_TRUE(std::holds_alternative<HmiRunnerHandle>(s)) << std::get<SpawnError>(s).error.display();
  auto& h = std::get<HmiRunnerHandle>(s);
  core.connection.emplace(HmiConnection{std::move(h.link), std::move(h.end), true});
}

// The caller picks the sequence byte instead of taking it from the core's counter, so tests can
// repeat one. It also serves as the address, which makes frames easy to tell apart. A refused send
// gives a null state.
StatePtr send(HmiCore& core, std::uint8_t seq) {
  auto r = send_hmi_message(core, read_request(seq, SegmentSelector::Registers, seq, 1));
  EXPECT_TRUE(r.ok());
  return r.ok() ? std::move(r).value() : nullptr;
}

// The reference points into the state, so the caller's StatePtr must stay alive while it is used.
// If the outcome is an error, std::get throws and the test fails.
const Message& message_of(const StatePtr& s) {
  EXPECT_TRUE(s->wait_for(3s));
  return std::get<Message>(*s->get());
}

const HmiError& error_of(const StatePtr& s) {
  EXPECT_TRUE(s->wait_for(3s));
  return std::get<HmiError>(*s->get());
}

TEST(HmiRunner, QueuedBeforeConnectThenPairedBySequence) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  // Posted before the peer accepts: written once the connect has finished.
  StatePtr a = send(st.core, 10);
  StatePtr b = send(st.core, 11);
  peer.accept();
  // Two requests of 56 bytes each, in the order they were posted.
  const Bytes got = peer.read(112);
  ASSERT_EQ(got.size(), 112u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 56), encode_message(read_request(10, SegmentSelector::Registers, 10, 1)));
  EXPECT_EQ(got[56 + 2], 11);
  // Answered out of order, in one send.
  Bytes both = resp(11, {2, 0});
  const Bytes first = resp(10, {1, 0});
  // Joining the frames makes the runner split one stretch of bytes into two responses, and the
  // reversed order shows that pairing goes by sequence byte and not by position.
  both.insert(both.end(), first.begin(), first.end());
  peer.send(both);
  EXPECT_EQ(std::get<Resp>(message_of(a).body).payload[0], 1);
  EXPECT_EQ(std::get<Resp>(message_of(b).body).payload[0], 2);
  EXPECT_NE(a->timestamp().ticks, 0u);
  EXPECT_TRUE(st.core.connection->link.alive());
}

TEST(HmiRunner, SplitResponseDeliveredAfterItsLastByte) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  peer.accept();
  StatePtr a = send(st.core, 1);
  ASSERT_EQ(peer.read(56).size(), 56u);
  Message m;
  m.header = request_header(1, Operation::Reading, MessageType::ExtResp, 65535);
  m.body = ExtResp{};
  // The largest length a 16-bit field can state; the whole frame is 56 + 65535 = 65591 bytes.
  m.payload.assign(65535, 3);
  const Bytes big = encode_message(m);
  // The first cut falls inside the header, so the runner cannot know the full length yet. The
  // second leaves out just the last byte. The pauses give it time to read each part and, if it
  // were wrong, to deliver too early.
  peer.send(Bytes(big.begin(), big.begin() + 30));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(a->is_set());
  peer.send(Bytes(big.begin() + 30, big.end() - 1));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(a->is_set());
  peer.send(Bytes(big.end() - 1, big.end()));
  EXPECT_EQ(message_of(a).payload.size(), 65535u);
}

TEST(HmiRunner, RejectedRequestFailsAloneAndUnmatchedIsLogged) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  peer.accept();
  StatePtr a = send(st.core, 1);
  StatePtr b = send(st.core, 2);
  ASSERT_EQ(peer.read(112).size(), 112u);
  test_support::StderrCapture cap;
  // A frame of type 0xD1 is a refusal by the controller: it fails only the request with its
  // sequence byte and leaves the connection up.
  Bytes out = with_type(resp(1), 0xD1);
  const Bytes stray = resp(77);
  out.insert(out.end(), stray.begin(), stray.end());
  peer.send(out);
  EXPECT_EQ(error_of(a).display(), "Other Error: Controller rejected the request");
  // This answer is sent after the stray one and read in order, so once b is complete the event
  // about 77 has been logged and the capture can be finished.
  peer.send(resp(2, {9}));
  EXPECT_EQ(std::get<Resp>(message_of(b).body).payload[0], 9);
  const std::string log = cap.finish();
  EXPECT_NE(log.find("HMI runner received response with no awaiting handle seq=77"), std::string::npos) << log;
  EXPECT_TRUE(st.core.connection->link.alive());
}

TEST(HmiRunner, AwaitedSequenceByteIsNotReused) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  peer.accept();
  StatePtr old = send(st.core, 5);
  ASSERT_EQ(peer.read(56).size(), 56u);
  // Two waiting requests with one sequence byte could not be told apart, so the second 5 is held
  // back. The 6 is free but waits too, which keeps the order of posting.
  StatePtr again = send(st.core, 5);
  StatePtr behind = send(st.core, 6);
  // Neither the second 5 nor what queues behind it goes out yet.
  EXPECT_TRUE(peer.silent_for(150ms));
  peer.send(resp(5, {1}));
  EXPECT_EQ(std::get<Resp>(message_of(old).body).payload[0], 1);
  const Bytes next = peer.read(112);
  ASSERT_EQ(next.size(), 112u);
  EXPECT_EQ(next[2], 5);
  EXPECT_EQ(next[56 + 2], 6);
  // The first answer completed only the old request; the repeated one needs an answer of its own.
  EXPECT_FALSE(again->is_set());
  peer.send(resp(5, {2}));
  EXPECT_EQ(std::get<Resp>(message_of(again).body).payload[0], 2);
  EXPECT_FALSE(behind->is_set());
}

TEST(HmiRunner, ShutdownFailsPendingWithNotConnected) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  peer.accept();
  StatePtr a = send(st.core, 1);
  ASSERT_EQ(peer.read(56).size(), 56u);
  test_support::StderrCapture cap(log::Level::Warn);
  std::error_code ec;
  // The shutdown is posted as a request of its own here, and stop() comes only after the pending
  // request has failed.
  ASSERT_EQ(st.core.connection->link.post(shutdown_request(), ec), runtime::PostStatus::Ok);
  EXPECT_EQ(error_of(a).kind, HmiErrorKind::NotConnected);
  // stop() returns once the runner has ended, so the log is complete when it is read.
  st.core.connection->link.stop();
  const std::string log = cap.finish();
  EXPECT_NE(log.find("HMI runner failing pending requests pending=1 error=Not connected"), std::string::npos) << log;
  EXPECT_EQ(log.find("terminated with error"), std::string::npos) << log;
  // An asked-for end is not an error for the link, yet the connection's end still records
  // NotConnected as the reason.
  EXPECT_FALSE(st.core.connection->link.errored());
  EXPECT_EQ(st.core.connection->end->get()->kind, HmiErrorKind::NotConnected);
}

TEST(HmiRunner, StopWithSilentPeerEndsAfterTheGrace) {
  Peer peer;
  Started st;
  start(st.core, peer.addr(), 200ms);
  peer.accept();
  StatePtr a = send(st.core, 1);
  ASSERT_EQ(peer.read(56).size(), 56u);
  const auto t0 = time_util::MonoClock::now();
  st.core.connection->link.stop();
  const auto took = time_util::MonoClock::now() - t0;
  // With a request pending, stop() blocks for the grace of 200 ms in the hope of an answer. The
  // lower bound leaves some room for timer slack, and the upper one catches a runner that waits
  // for the peer for good.
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 1s);
  EXPECT_EQ(error_of(a).display(), "Not connected");
}

TEST(HmiRunner, StopWithNothingPendingEndsAtOnce) {
  Peer peer;
  Started st;
  // The default grace applies, but it is not waited out when no request is pending.
  start(st.core, peer.addr());
  peer.accept();
  const auto t0 = time_util::MonoClock::now();
  st.core.connection->link.stop();
  EXPECT_LT(time_util::MonoClock::now() - t0, 300ms);
}

TEST(HmiRunner, PeerCloseEndsTheRunner) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  peer.accept();
  StatePtr a = send(st.core, 1);
  ASSERT_EQ(peer.read(56).size(), 56u);
  test_support::StderrCapture cap;
  peer.close();
  EXPECT_EQ(error_of(a).kind, HmiErrorKind::NotConnected);
  auto& link = st.core.connection->link;
  // The request may fail before the runner has quite ended, so the link's state and the log are
  // checked only after finished() is set.
  EXPECT_TRUE(link.finished().wait_for(3s));
  EXPECT_FALSE(link.alive());
  // Losing the peer is logged as an error, but the link does not count as errored.
  EXPECT_FALSE(link.errored());
  const std::string log = cap.finish();
  EXPECT_NE(log.find("HMI TCP read returned 0, connection lost"), std::string::npos) << log;
  EXPECT_NE(log.find("HMI runner terminated with error error=Not connected"), std::string::npos) << log;
  // A dead runner refuses at the door.
  auto r = send_hmi_message(st.core, read_request(2, SegmentSelector::Registers, 0, 1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, HmiErrorKind::NotConnected);
}

TEST(HmiRunner, UndecodableFrameEndsTheRunner) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  peer.accept();
  StatePtr a = send(st.core, 1);
  StatePtr b = send(st.core, 2);
  ASSERT_EQ(peer.read(112).size(), 112u);
  test_support::StderrCapture cap;
  peer.send(with_type(resp(1), 0x42));
  // Unlike a 0xD1 refusal, a frame that cannot be decoded ends the runner, so the second request
  // fails with the same error although the bad frame carried the first one's sequence byte.
  for (const StatePtr& s : {a, b}) {
    const HmiError& e = error_of(s);
    EXPECT_EQ(e.kind, HmiErrorKind::Encoding);
    EXPECT_NE(e.display().find("found 0x42"), std::string::npos) << e.display();
  }
  EXPECT_TRUE(st.core.connection->link.finished().wait_for(3s));
  (void)cap.finish();
}

TEST(HmiRunner, RefusedConnectFailsEveryPendingRequestTheSameWay) {
  // A port nobody listens on: bound, never listening.
  platform::Fd hold(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto any = *platform::SocketAddr::parse("127.0.0.1");
  ASSERT_EQ(::bind(hold.get(), any.sockaddr_ptr(), any.sockaddr_len()), 0);
  // The port is read back from the bound socket, as that is the one the runner has to be refused
  // on.
  const auto to = platform::local_addr(hold.get()).value();
  test_support::StderrCapture cap;
  // The refusal can surface at three points depending on timing: from the spawn, from posting, or
  // through the pending request. Several rounds give the different paths a chance, and the text
  // must be the same on each.
  for (int i = 0; i < 5; ++i) {
    auto s = spawn_hmi_runner(to, std::nullopt);
    std::string text;
    if (auto* e = std::get_if<SpawnError>(&s)) {
      text = e->error.display();
    } else {
      auto& h = std::get<HmiRunnerHandle>(s);
      HmiConnection conn{std::move(h.link), std::move(h.end), false};
      auto sent = post_message(conn, init_message());
      if (sent) {
        text = error_of(sent.value()).display();
      } else {
        text = sent.error().display();
      }
      conn.link.stop();
    }
    EXPECT_EQ(text, "I/O Error: Connection refused (os error 111)");
  }
  (void)cap.finish();
}

TEST(HmiRunner, WaitsOnTheRequestPath) {
  HmiHandleState s;
  // Taking without waiting reports NotFulfilled, while waiting reports Timeout, even with a wait
  // of zero. Once the state is complete, a zero wait succeeds.
  EXPECT_EQ(take_response(s).error().kind, HmiErrorKind::NotFulfilled);
  EXPECT_EQ(wait_response_until(s, 0ns).error().kind, HmiErrorKind::Timeout);
  EXPECT_EQ(wait_response_until(s, 20ms).error().kind, HmiErrorKind::Timeout);
  s.complete(HmiOutcome(init_message()));
  EXPECT_TRUE(wait_response_until(s, 0ns).ok());
  HmiRequestHandle<Unit> h{std::make_shared<HmiHandleState>(), &drop_unit_response, 0, 0};
  EXPECT_EQ(wait_command_ack(h, 0ns).error().kind, HmiErrorKind::Timeout);
  h.state->complete(HmiOutcome(HmiError::io(104)));
  const auto e = wait_command_ack(h, 0ns);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().display(), "I/O Error: Connection reset by peer (os error 104)");
  // The error passed on by the wait keeps the full text but not the number: 104 appears only in
  // the message.
  EXPECT_EQ(e.error().os_error, 0);
}

TEST(HmiRequests, RegisterReadAndCommandWithoutConnection) {
  HmiCore core(*platform::SocketAddr::parse("10.0.0.1"));
  EXPECT_EQ(core.addr.port(), kHmiPort);
  // The index is checked before a sequence byte is taken, so this refusal leaves the counter at 0.
  EXPECT_EQ(request_register_read(core, 0, 3).error().kind, HmiErrorKind::ZeroIndex);
  EXPECT_EQ(core.seq.load(), 0);
  // A failed send still used its byte.
  EXPECT_EQ(request_register_read(core, 5, 3).error().kind, HmiErrorKind::NotConnected);
  EXPECT_EQ(core.seq.load(), 1);
  core.seq = 255;
  // next_seq() returns the current byte and then advances, so 255 is still handed out before the
  // wrap to 0.
  EXPECT_EQ(core.next_seq(), 255);
  EXPECT_EQ(core.next_seq(), 0);
}

TEST(HmiRequests, RegisterReadAndCommandOnTheWire) {
  Peer peer;
  Started st;
  start(st.core, peer.addr());
  peer.accept();
  st.core.seq = 7;
  auto rr = request_register_read(st.core, 5, 3);
  ASSERT_TRUE(rr.ok());
  // Register 5 becomes address 4. The handle keeps it with the count, and decode_outcome uses what
  // the handle holds to turn the response into words.
  EXPECT_EQ(rr.value().first, 4);
  EXPECT_EQ(rr.value().second, 3);
  EXPECT_EQ(peer.read(56), encode_message(read_request(7, SegmentSelector::Registers, 4, 3)));
  peer.send(resp(7, {1, 0, 2, 0, 3, 0}));
  ASSERT_TRUE(rr.value().state->wait_for(3s));
  EXPECT_EQ(decode_outcome(rr.value()).value(), (std::vector<std::int16_t>{1, 2, 3}));

  const std::string short_text[] = {"CLRALM"};
  auto c = write_command(st.core, 0, short_text);
  ASSERT_TRUE(c.ok());
  const Bytes w = peer.read(56);
  ASSERT_EQ(w.size(), 56u);
  EXPECT_EQ(w[2], 8);
  EXPECT_EQ(w[31], 0xC0);
  // The six letters just fill the inline payload. Before them come address 0 and length 6, each
  // two bytes with the low one first.
  EXPECT_EQ(Bytes(w.begin() + 42, w.begin() + 54), Bytes({7, 56, 0, 0, 6, 0, 'C', 'L', 'R', 'A', 'L', 'M'}));
  const std::string two[] = {"SETASG 1 2", "R[5] 0"};
  auto c2 = write_command(st.core, 0, two);
  ASSERT_TRUE(c2.ok());
  // 10 + 1 + 6 = 17 bytes of text with the separator, too long for the inline form, so they follow
  // the 56-byte header.
  const Bytes x = peer.read(56 + 17);
  ASSERT_EQ(x.size(), 73u);
  EXPECT_EQ(x[4], 17);
  EXPECT_EQ(x[31], 0x80);
  EXPECT_EQ(std::string(x.begin() + 56, x.end()), "SETASG 1 2\rR[5] 0");
  // The read used 7 and the first command 8, so 9 acknowledges only the second command and the
  // first stays unanswered.
  peer.send(resp(9));
  EXPECT_TRUE(wait_command_ack(c2.value(), 3s).ok());
  EXPECT_FALSE(c.value().state->is_set());
}

}  // namespace
}  // namespace kestrune::hmi
