// The one TCP stream under both TCP runners, on real loopback sockets: the
// writer's batches, admission, partial sends and its two write-error
// choices; the reader under both framers and every way it stops; the RMI
// line framer's limit and skip state.
#include "runtime/stream.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/time_util.hpp"
#include "hmi/wire.hpp"
#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/socket.hpp"
#include "rmi/wire.hpp"
#include "runtime/request_block.hpp"

namespace kestrune::runtime {
namespace {

using namespace std::chrono_literals;
using platform::Fd;
using rmi::LineFramer;

// Two ends of one loopback connection; `near` is non-blocking, as a
// runner's socket is.
struct Conn {
  Fd near, far;
};

// The listener's backlog of one lets the connect finish before anyone accepts, so a single thread
// can build both ends. The address to connect to is read back from the listener, since the text it
// is bound from names no port. Checks here are EXPECT and not ASSERT because a fatal check can't
// be used in a function that returns a value.
Conn connect_loopback() {
  Conn c;
  auto l = platform::tcp_listen(*platform::SocketAddr::parse("127.0.0.1"), 1);
  EXPECT_TRUE(l.ok());
  auto near = platform::tcp_connect(platform::local_addr(l.value().get()).value(), 5s);
  EXPECT_TRUE(near.ok());
  c.near = std::move(near).value();
  c.far.reset(::accept4(l.value().get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_TRUE(c.far.valid());
  EXPECT_FALSE(platform::set_nonblocking(c.near.get(), true));
  return c;
}

// The five seconds bound a failing test; a socket with data waiting returns at once. A close or a
// reset by the peer also wakes POLLIN, which the tests of the reader's ends rely on.
bool readable(int fd) { return !platform::wait_ready(fd, POLLIN, time_util::deadline_after(5s)); }

// Exactly n bytes from a blocking socket, or what came before it went quiet.
std::string read_exactly(int fd, std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  // The socket blocks, so each receive is preceded by a bounded wait. Asking for zero bytes skips
  // the loop and returns an empty string without waiting.
  while (got < n && readable(fd)) {
    auto r = platform::recv(fd, std::as_writable_bytes(std::span(out).subspan(got)));
    if (!r || r.value() == 0) break;
    got += r.value();
  }
  // Cut to what really came, so a short read fails the caller's comparison instead of being padded
  // with zeros.
  out.resize(got);
  return out;
}

// A send may take only part of the bytes, so the view shrinks by what was taken until nothing is
// left. A failed ASSERT leaves only this helper; the calling test runs on, already marked as
// failed.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto k = platform::send(fd, std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(k.ok()) << k.error().message();
    bytes.remove_prefix(k.value());
  }
}

// ---------------------------------------------------------------- the writer

struct Block : RequestBlock<Block, int> {
  std::string bytes;
  int id = 0;
  bool last = false;   // admitted as the batch's last
  bool refuse = false;  // not admitted

  static constexpr std::size_t kPieces = 1;
  std::size_t size() const noexcept { return bytes.size(); }
  // Starts behind what earlier sends took: with 10 bytes and `written` at 3, the entry covers the
  // last 7. The cast is there because iovec has no const form. An empty block still yields one
  // entry, of length zero.
  std::size_t unwritten(iovec* out) const noexcept {
    out[0] = iovec{const_cast<char*>(bytes.data()) + written, bytes.size() - written};
    return 1;
  }
};
using Ptr = std::shared_ptr<Block>;

Ptr block(int id, std::string bytes, bool last = false, bool refuse = false) {
  auto b = std::make_shared<Block>();
  b->id = id;
  b->bytes = std::move(bytes);
  b->last = last;
  b->refuse = refuse;
  return b;
}

struct End {
  int err = 0;
  std::string why;
};

// Records every question the writer asks.
template <std::size_t Batch, OnWriteError Choice = OnWriteError::EndConnection>
struct Policy {
  static constexpr std::size_t kBatch = Batch;
  static constexpr OnWriteError kOnWriteError = Choice;

  std::vector<int> sent_ids;
  std::vector<std::pair<int, int>> failed;  // id, error
  int batches = 0;
  int announced = 0;
  // -1 means the writer never asked about a held front; the ids used in the tests are zero or
  // more.
  int held_front = -1;
  // Left empty, a held front just stays queued; a test sets it to make the hold end the
  // connection.
  std::optional<End> held_end;

  bool done() const noexcept { return false; }
  void begin_batch() noexcept { ++batches; }
  // A refusal wins over `last`. The second argument is ignored, so admission here depends on the
  // block alone.
  Admit admit(const Block& b, std::size_t) const noexcept {
    if (b.refuse) return Admit::No;
    return b.last ? Admit::Last : Admit::Yes;
  }
  std::optional<End> held(const Block& front) {
    held_front = front.id;
    return held_end;
  }
  void announce() { ++announced; }
  // Names the front block in the reason, so a test can tell which one was at the front when the
  // send failed.
  End write_failed(int err, const Block& front) { return End{err, "ended at " + std::to_string(front.id)}; }
  void request_failed(Ptr b, int err) { failed.emplace_back(b->id, err); }
  End write_zero() { return End{0, "zero"}; }
  void sent(Ptr b) { sent_ids.push_back(b->id); }
};

// Stands in for the runner's side of a send and only counts. Failed sends must not show up here,
// which the shutdown test checks by expecting zero.
struct FakePort {
  int sends = 0;
  void sent(time_util::Deadline) noexcept { ++sends; }
};

TEST(StreamWriter, GathersWhatThePolicyAdmitsInQueueOrder) {
  struct Case {
    const char* name;
    std::vector<Ptr> queue;
    std::vector<int> sent;  // ids, in order
    int sends;              // sends that took bytes
    std::size_t left;       // blocks still queued
    int held;               // the front the policy held, -1 for none
  };
  const auto many = [] {
    std::vector<Ptr> q;
    for (int i = 0; i < 5; ++i) q.push_back(block(i, "line " + std::to_string(i) + "\r\n"));
    return q;
  };
  // Every case runs with batches of at most two. Five blocks therefore go as 2 + 2 + 1, three
  // sends. Two blocks marked last close their batches early, so three blocks take three sends as
  // well. The empty block shares its batch with "x", hence one send for both.
  Case cases[] = {
      {"one send for what fits a batch", {block(0, "a"), block(1, "bc")}, {0, 1}, 1, 0, -1},
      {"batches of two", many(), {0, 1, 2, 3, 4}, 3, 0, -1},
      {"a refused block holds the rest", {block(0, "a"), block(1, "b", false, true), block(2, "c")}, {0}, 1, 2, 1},
      {"a last block ends its batch", {block(0, "a", true), block(1, "b", true), block(2, "c")}, {0, 1, 2}, 3, 0, -1},
      {"a refused front sends nothing", {block(0, "a", false, true), block(1, "b")}, {}, 0, 2, 0},
      {"an empty block goes too", {block(0, ""), block(1, "x")}, {0, 1}, 1, 0, -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conn conn = connect_loopback();
    StreamWriter<Block> w;
    std::string expect;
    // The queue gets a copy of the pointer, so the case still holds each block after the writer
    // has dropped it and can look at its counters below.
    for (Ptr& b : c.queue) w.queue().push_back(b);
    // Ids double as indexes into the case's queue, so a block's id must equal its position there.
    for (int id : c.sent) expect += c.queue[static_cast<std::size_t>(id)]->bytes;
    Policy<2> p;
    FakePort port;
    EXPECT_FALSE(w.write(conn.near.get(), p, port).has_value());
    EXPECT_EQ(p.sent_ids, c.sent);
    EXPECT_EQ(port.sends, c.sends);
    EXPECT_EQ(w.queue().size(), c.left);
    EXPECT_EQ(p.held_front, c.held);
    // One announcement covers the whole call, however many batches it sent, and none is made when
    // nothing went out.
    EXPECT_EQ(p.announced, c.sends > 0 ? 1 : 0);
    EXPECT_FALSE(w.blocked());
    for (const Ptr& b : c.queue) {
      // Leaves out refused blocks, which have nothing written, and the empty block, whose
      // `written` equals its size from the start.
      if (b->written == b->size() && b->size() > 0) {
        EXPECT_GE(b->writes, 1u);
        EXPECT_NE(b->sent, time_util::Deadline{});
      }
    }
    EXPECT_EQ(read_exactly(conn.far.get(), expect.size()), expect);
  }
}

// The refused front makes the writer ask `held`, and the End it gets back must come out of `write`
// unchanged, with nothing announced.
TEST(StreamWriter, HeldFrontCanEndTheConnection) {
  Conn conn = connect_loopback();
  StreamWriter<Block> w;
  w.queue().push_back(block(7, "x", false, true));
  Policy<4> p;
  p.held_end = End{0, "owed too long"};
  FakePort port;
  auto e = w.write(conn.near.get(), p, port);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->why, "owed too long");
  EXPECT_EQ(p.announced, 0);
}

// All 32 blocks fit one batch of 64 by count, so it is the full socket that stops the writer and
// not the batch limit.
TEST(StreamWriter, FullSocketKeepsPartialProgressUntilWritable) {
  Conn conn = connect_loopback();
  StreamWriter<Block> w;
  std::string expect;
  std::vector<int> ids;
  for (int i = 0; i < 32; ++i) {
    ids.push_back(i);
    // Each block is 1 MiB of a single letter, going back to 'a' at block 26, so bytes lost,
    // repeated or out of order between neighbours show in the final comparison.
    Ptr b = block(i, std::string(1 << 20, static_cast<char>('a' + i % 26)));
    expect += b->bytes;
    w.queue().push_back(std::move(b));
  }
  Policy<64> p;
  FakePort port;
  EXPECT_FALSE(w.write(conn.near.get(), p, port).has_value());
  ASSERT_TRUE(w.blocked()) << "32 MiB fit the socket buffers";
  ASSERT_FALSE(w.queue().empty());
  // This reference is good only while the block stays queued; the writes in the loop below pop it,
  // so it must not be used after them.
  const Block& front = w.queue().front();
  EXPECT_LT(front.written, front.size());
  EXPECT_EQ(p.announced, 1);
  const std::size_t before = p.sent_ids.size();

  // The peer drains; the writer goes on where it stopped, to the byte.
  std::string got;
  while (got.size() < expect.size()) {
    // Reads at most 64 KiB a turn, which frees room in the socket bit by bit and makes the writer
    // resume many times. The cap at the bytes still missing keeps the last read from waiting for
    // data that will never come.
    std::string more = read_exactly(conn.far.get(), std::min<std::size_t>(1 << 16, expect.size() - got.size()));
    ASSERT_FALSE(more.empty());
    got += more;
    if (!w.queue().empty()) {
      // Filling the socket again is no error: the call returns no End, and the next turn tries
      // once more.
      EXPECT_FALSE(w.write(conn.near.get(), p, port).has_value());
    }
  }
  EXPECT_EQ(got, expect);
  EXPECT_TRUE(w.queue().empty());
  EXPECT_EQ(p.sent_ids, ids);
  EXPECT_GT(p.sent_ids.size(), before);
}

// Two blocks written to a socket that is shut: every send fails with EPIPE.
template <OnWriteError Choice>
struct AfterShutdown {
  Policy<4, Choice> policy;
  std::optional<End> end;
  std::size_t left = 0;
  int sends = 0;
};

template <OnWriteError Choice>
AfterShutdown<Choice> write_after_shutdown() {
  AfterShutdown<Choice> out;
  Conn conn = connect_loopback();
  // Shutting down the near end itself makes the very first send fail, with no dependence on when
  // the peer's state arrives.
  platform::shutdown(conn.near.get());
  StreamWriter<Block> w;
  w.queue().push_back(block(1, "a"));
  w.queue().push_back(block(2, "b"));
  FakePort port;
  // The policy is the one inside `out`, so what it recorded is still there after the connection
  // and the writer are gone.
  out.end = w.write(conn.near.get(), out.policy, port);
  out.left = w.queue().size();
  out.sends = port.sends;
  return out;
}

TEST(StreamWriter, WriteErrorDoesWhatThePolicyChose) {
  // The first error ends the write: the End names block 1, and both blocks stay queued.
  const auto ends = write_after_shutdown<OnWriteError::EndConnection>();
  ASSERT_TRUE(ends.end.has_value());
  EXPECT_EQ(ends.end->err, EPIPE);
  EXPECT_EQ(ends.end->why, "ended at 1");
  EXPECT_EQ(ends.left, 2u);  // the runner's end fails them
  EXPECT_TRUE(ends.policy.failed.empty());

  // Here an error costs only the front block. Block 1 is handed to `request_failed` and popped,
  // then block 2 meets the same EPIPE, so the queue empties and the connection gets no End.
  const auto fails = write_after_shutdown<OnWriteError::FailFrontRequest>();
  EXPECT_FALSE(fails.end.has_value());
  EXPECT_EQ(fails.policy.failed, (std::vector<std::pair<int, int>>{{1, EPIPE}, {2, EPIPE}}));
  EXPECT_EQ(fails.left, 0u);
  EXPECT_TRUE(fails.policy.sent_ids.empty());
  EXPECT_EQ(fails.sends, 0);
}

// Block 100 goes before the twenty already queued and block 200 right behind it, so the order must
// be 100, 200, 0 to 19, and then the twenty pushed afterwards.
TEST(BlockQueue, FrontPlacesSurviveGrowth) {
  BlockQueue<Block> q;
  for (int i = 0; i < 20; ++i) q.push_back(block(i, ""));
  q.push_front(block(100, ""));
  q.insert_second(block(200, ""));
  for (int i = 0; i < 20; ++i) q.push_back(block(20 + i, ""));
  std::vector<int> ids;
  while (!q.empty()) ids.push_back(q.pop_front()->id);
  std::vector<int> want = {100, 200};
  for (int i = 0; i < 40; ++i) want.push_back(i);
  EXPECT_EQ(ids, want);
}

// ---------------------------------------------------------------- the reader

constexpr const char* kTooLong = "<too long>";

// Collects what a framer cuts; stops on the frame `stop_at`.
template <class Frame>
struct Sink {
  std::vector<std::string> frames;
  std::vector<std::size_t> receives;
  // Must be set by a test that expects line text: at zero, any line that isn't empty is recorded
  // as too long.
  std::size_t max_line = 0;
  // The default is a count no test reaches, so the sink doesn't stop by itself.
  std::size_t stop_at = SIZE_MAX;

  End read_failed(int err) { return End{err, "read failed"}; }
  End peer_closed() { return End{0, "closed"}; }
  template <class F>
  void received(std::size_t n, const F&) {
    receives.push_back(n);
  }
  std::optional<End> frame(const Frame& f) {
    // A line over the limit may arrive flagged as overflow or simply with a text that is too long;
    // both are recorded as the same marker. Other frames are taken as byte spans. Either way the
    // bytes are copied, so `frames` doesn't depend on the reader's buffer.
    if constexpr (std::is_same_v<Frame, LineFramer::Line>) {
      frames.emplace_back(f.overflow || f.text.size() > max_line ? std::string(kTooLong) : std::string(f.text));
    } else {
      frames.emplace_back(reinterpret_cast<const char*>(f.data()), f.size());
    }
    // Checked after the frame is stored, so the frame that stops the reader is itself among those
    // collected.
    if (frames.size() == stop_at) return End{0, "stopped"};
    return std::nullopt;
  }
};
using LineSink = Sink<LineFramer::Line>;

// Sends each piece and lets the reader take it before the next one.
std::optional<End> feed(Conn& conn, StreamReader<LineFramer>& r, LineSink& sink,
                        const std::vector<std::string>& pieces) {
  for (const std::string& p : pieces) {
    send_all(conn.far.get(), p);
    EXPECT_TRUE(readable(conn.near.get()));
    // An End leaves the remaining pieces unsent.
    if (auto e = r.read(conn.near.get(), sink)) return e;
  }
  return std::nullopt;
}

TEST(StreamReader, LinesComeWholeWhereverTheStreamIsCut) {
  // Blank lines give no frame. The limit counts the text without its line end: "abcd\r" is five
  // bytes but still a good line at limit 4, while "abcde" is refused. A refused line yields one
  // marker however many receives it spans. In "abcdefg\r" then "\r\nok", the first \r ends
  // nothing, as another \r follows it; the line ends at the second.
  struct Case {
    const char* name;
    std::size_t max_line;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {"lines in one receive", 16, {"a\r\nbb\r\n\r\nccc\r\n"}, {"a", "bb", "ccc"}},
      {"a line over two receives", 16, {"ab", "c\r\nd", "\r\n"}, {"abc", "d"}},
      {"the line end split", 16, {"xy\r", "\nz\r\n"}, {"xy", "z"}},
      {"exactly the limit, end split", 4, {"abcd\r", "\n", "ok\r\n"}, {"abcd", "ok"}},
      {"one past the limit, unfinished", 4, {"abcde", "fgh\r\nok\r\n"}, {kTooLong, "ok"}},
      {"the rest of a refused line is dropped", 4, {"abcdefgh", "ijk", "lm\r", "\nok\r\n"}, {kTooLong, "ok"}},
      {"a refused line ends in the next receive", 4, {"abcdefg\r", "\r\nok\r\n"}, {kTooLong, "ok"}},
      {"a long line that came whole", 4, {"abcdefgh\r\nok\r\n"}, {kTooLong, "ok"}},
      {"two refused lines", 2, {"abc", "d\r\nefg", "\r\nok\r\n"}, {kTooLong, kTooLong, "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conn conn = connect_loopback();
    StreamReader<LineFramer> r(64, 128, c.max_line);
    LineSink sink;
    // The sink applies the same limit as the framer, so a long line that came whole is marked too.
    sink.max_line = c.max_line;
    EXPECT_FALSE(feed(conn, r, sink, c.pieces).has_value());
    EXPECT_EQ(sink.frames, c.lines);
  }
}

TEST(StreamReader, EndsWhereTheSocketOrTheSinkSays) {
  {
    SCOPED_TRACE("nothing to read");
    Conn conn = connect_loopback();
    StreamReader<LineFramer> r(64, 128);
    LineSink sink;
    // A non-blocking socket with nothing waiting is not an end, and the sink must not hear of a
    // receive.
    EXPECT_FALSE(r.read(conn.near.get(), sink).has_value());
    EXPECT_TRUE(sink.receives.empty());
  }
  {
    SCOPED_TRACE("peer closed after its last line");
    Conn conn = connect_loopback();
    StreamReader<LineFramer> r(64, 128);
    LineSink sink;
    sink.max_line = LineFramer::kMaxLine;
    send_all(conn.far.get(), "last\r\nhalf");
    conn.far.reset();
    std::optional<End> e;
    // The line and the close may be seen by different calls to `read`, so it is repeated until an
    // End comes; the count keeps a reader that never reports one from looping forever. The
    // unfinished "half" is dropped.
    for (int i = 0; i < 100 && !e; ++i) {
      ASSERT_TRUE(readable(conn.near.get()));
      e = r.read(conn.near.get(), sink);
    }
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->why, "closed");
    EXPECT_EQ(sink.frames, (std::vector<std::string>{"last"}));
  }
  {
    SCOPED_TRACE("connection reset");
    Conn conn = connect_loopback();
    StreamReader<LineFramer> r(64, 128);
    LineSink sink;
    // Lingering switched on with a time of zero makes close send a reset instead of an orderly
    // end, so the reader gets ECONNRESET rather than a zero-byte receive.
    const linger hard{1, 0};
    ASSERT_EQ(::setsockopt(conn.far.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    conn.far.reset();
    ASSERT_TRUE(readable(conn.near.get()));
    auto e = r.read(conn.near.get(), sink);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->why, "read failed");
    EXPECT_EQ(e->err, ECONNRESET);
  }
  {
    SCOPED_TRACE("the sink stops at its second line");
    Conn conn = connect_loopback();
    StreamReader<LineFramer> r(64, 128);
    LineSink sink;
    sink.max_line = LineFramer::kMaxLine;
    sink.stop_at = 2;
    // All three lines arrive together, so "c" is already received when the sink stops at "b" and
    // must still not be delivered.
    auto e = feed(conn, r, sink, {"a\r\nb\r\nc\r\n"});
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->why, "stopped");
    EXPECT_EQ(sink.frames, (std::vector<std::string>{"a", "b"}));
  }
}

TEST(StreamReader, HmiFramesComeWholeToo) {
  hmi::Message m;
  m.header = hmi::request_header(9, hmi::Operation::Reading, hmi::MessageType::Resp, 0);
  m.body = hmi::Resp{};
  const std::vector<std::uint8_t> frame = hmi::encode_message(m);
  const std::string one(frame.begin(), frame.end());
  Conn conn = connect_loopback();
  StreamReader<hmi::FrameBuffer> r(2048, 2048);
  Sink<std::span<const std::uint8_t>> sink;
  // The first cut falls 3 bytes into the frame; the second piece completes it and carries the
  // first 40 bytes of the next, which must be kept for the third. This needs a frame longer than
  // 40 bytes, or the last piece would be empty and the wait for it would time out.
  const std::string pieces[] = {one.substr(0, 3), one.substr(3) + one.substr(0, 40), one.substr(40)};
  for (const std::string& p : pieces) {
    send_all(conn.far.get(), p);
    ASSERT_TRUE(readable(conn.near.get()));
    EXPECT_FALSE(r.read(conn.near.get(), sink).has_value());
  }
  EXPECT_EQ(sink.frames, (std::vector<std::string>{one, one}));
}

// ---------------------------------------------------------------- the line framer

TEST(LineFramer, RoomDoublesUpToTheLimitAndOneReceive) {
  // Starts with 16 bytes of room and a line limit of 100. Each step's `fill` adds to what is
  // buffered: 10, 32, 64, then 100.
  LineFramer f(16, 100);
  struct Step {
    std::size_t want, room, fill;
  } steps[] = {
      {8, 16, 10},   // room enough
      {8, 22, 22},   // 6 left: doubled to 32
      {80, 32, 32},  // nothing left: doubled to 64
      {80, 64, 36},  // doubled to 128
      {80, 80, 0},   // 28 left: up to the limit and one receive, 180
  };
  // One call doubles the buffer at most once, so room can be smaller than asked: 80 wanted at 32
  // full gives 32. In the last step doubling 128 would give 256, but the cap is 100 + 80 = 180,
  // which leaves 80.
  for (const Step& s : steps) {
    const auto room = f.room(s.want);
    EXPECT_EQ(room.size(), s.room) << "want " << s.want << " after " << f.buffered();
    std::memset(room.data(), 'x', s.fill);
    f.commit(s.fill);
    // The filler has no line end, so nothing may be cut, not even with the buffer exactly at the
    // limit of 100.
    EXPECT_TRUE(f.next().empty());
  }
  EXPECT_EQ(f.buffered(), 100u);
}

TEST(LineFramer, ReadyCountsTheLinesOfTheLastReceive) {
  LineFramer f(64);
  const std::string_view in = "a\r\n\r\nb\r\nc";
  auto room = f.room(32);
  std::memcpy(room.data(), in.data(), in.size());
  f.commit(in.size());
  // Asked before any line is taken: the blank line and the unfinished "c" don't count, which
  // leaves "a" and "b".
  EXPECT_EQ(f.ready(), 2u);
  EXPECT_EQ(f.next().text, "a");
  EXPECT_EQ(f.next().text, "b");
  EXPECT_TRUE(f.next().empty());
  EXPECT_EQ(f.buffered(), 1u);  // "c" waits for its end
}

}  // namespace
}  // namespace kestrune::runtime
