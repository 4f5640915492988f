// The data ports without the interpreter: the port table and its
// addresses, the refusals that leave the sequence counter alone, the
// events of a write, and the exact frames of reads and writes on loopback.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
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
using V = DataPortVariant;

// The core has an address but no connection, so a request that passes its checks ends in
// NotConnected without any network traffic.
HmiCore offline() { return HmiCore(*platform::SocketAddr::parse("10.0.0.1")); }

TEST(HmiPorts, TableAndAddresses) {
  struct Case {
    V v;
    std::uint64_t index;
    std::uint16_t address;
  };
  // An address is the area's base plus the index, less one for ports counted from 1. RobotOutput
  // 60536 gives 5000 + 60536 - 1 = 65535, the last address, while the zero-based RobotInput gets
  // there with 60535.
  const Case cases[] = {
      {V::RobotOutput, 1, 5000}, {V::RobotInput, 0, 5000}, {V::SopInput, 1, 7000}, {V::GroupOutput, 1, 0},
      {V::AnalogInput, 0, 1000}, {V::Register, 1, 0},      {V::Command, 0, 0},     {V::DigitalInput, 65535, 65535},
      {V::DigitalOutput, 65535, 65534}, {V::RobotInput, 65535 - 5000, 65535}, {V::RobotOutput, 65536 - 5000, 65535},
  };
  for (const Case& c : cases) {
    auto a = port_address(c.v, c.index);
    ASSERT_TRUE(a.ok()) << data_port_variant_name(c.v);
    EXPECT_EQ(a.value(), c.address) << data_port_variant_name(c.v);
  }
  // The index itself must fit 16 bits. 65536 is refused even though taking one off would give the
  // valid address 65535.
  EXPECT_EQ(port_address(V::DigitalOutput, 65536).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(port_address(V::DigitalOutput, 0).error().kind, HmiErrorKind::ZeroIndex);
  EXPECT_EQ(port_address(V::SopInput, 0).error().kind, HmiErrorKind::ZeroIndex);
  // The index test comes first.
  EXPECT_EQ(port_address(V::SopInput, 1u << 20).error().kind, HmiErrorKind::InvalidIntSize);
  // No wrap into the area below.
  EXPECT_EQ(port_address(V::RobotInput, 65536 - 5000).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(port_address(V::WireStickOutput, 65537 - 8400).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_STREQ(data_port_variant_name(V::WireStickInput), "WireStickInput");
  // Analog inputs share the AnalogOutput selector and are told apart by their address, which
  // starts at 1000.
  EXPECT_EQ(port_row(V::AnalogInput).segment, SegmentSelector::AnalogOutput);
  EXPECT_EQ(port_row(V::Command).unit, PortUnit::Text);
}

// The counter is checked once after the whole run of refusals, so a single check placed after the
// sequence byte is taken would show up as a non-zero value.
TEST(HmiPorts, RefusalsKeepTheSequenceAndSendsSpendIt) {
  HmiCore core = offline();
  const std::uint8_t one[] = {1};
  const std::int16_t word[] = {1};
  const std::vector<std::uint8_t> too_many_bits(65536, 1);
  // 32768 words are 65536 bytes, one more than a 16-bit length can hold. The 32767 words accepted
  // further down take 65534.
  const std::vector<std::int16_t> too_many_words(32768, 1);
  const std::string big[] = {std::string(65536, 'x')};
  // The separator counts towards the length: 32768 + 1 + 32767 = 65536 is refused, while two texts
  // of 32767 joined the same way make 65535 and pass.
  const std::string split[] = {std::string(32768, 'x'), std::string(32767, 'y')};
  EXPECT_EQ(write_port_bits(core, V::DigitalOutput, 0, one).error().kind, HmiErrorKind::ZeroIndex);
  EXPECT_EQ(write_port_bits(core, V::DigitalOutput, 65536, one).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(write_port_bits(core, V::RobotInput, 65536 - 5000, one).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(write_port_bits(core, V::DigitalOutput, 1, too_many_bits).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(write_register(core, 0, word).error().kind, HmiErrorKind::ZeroIndex);
  EXPECT_EQ(write_port_words(core, V::Register, 1, too_many_words).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(write_command(core, 0, big).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(write_command(core, 0, split).error().kind, HmiErrorKind::InvalidIntSize);
  EXPECT_EQ(read_port(core, V::Register, 0, 1).error().kind, HmiErrorKind::ZeroIndex);
  EXPECT_EQ(read_port(core, V::Register, 0, 2).error().kind, HmiErrorKind::ZeroIndex);
  EXPECT_EQ(read_port(core, V::DigitalInput, 0, 65536).error().kind, HmiErrorKind::InvalidIntSize);
  // Bit reads are widened to whole bytes before the size is tested. Bits 7 to 65541 become 0 to
  // 65543, a count of 65544 that no longer fits 16 bits. The read from 8 with 65528 bits is
  // already aligned and passes.
  EXPECT_EQ(read_port(core, V::DigitalInput, 7, 65535).error().kind, HmiErrorKind::InvalidIntSize);
  // Command has no read form, so it is refused as Other although its index and count are in range.
  EXPECT_EQ(read_port(core, V::Command, 0, 1).error().kind, HmiErrorKind::Other);
  EXPECT_EQ(core.seq.load(), 0);
  // The largest accepted sizes reach the send, which spends the byte.
  const std::vector<std::int16_t> max_words(32767, 1);
  const std::string max_text[] = {std::string(32767, 'x'), std::string(32767, 'y')};
  EXPECT_EQ(write_port_words(core, V::Register, 1, max_words).error().kind, HmiErrorKind::NotConnected);
  EXPECT_EQ(write_command(core, 65535, max_text).error().kind, HmiErrorKind::NotConnected);
  EXPECT_EQ(write_digital_input(core, 0, one).error().kind, HmiErrorKind::NotConnected);
  EXPECT_EQ(read_port(core, V::DigitalInput, 8, 65528).error().kind, HmiErrorKind::NotConnected);
  // Four sends were attempted and each took a byte, even though all of them failed.
  EXPECT_EQ(core.seq.load(), 4);
  // The byte wraps: the write takes 255 and leaves the counter at 0.
  core.seq = 255;
  EXPECT_EQ(write_register(core, 1, word).error().kind, HmiErrorKind::NotConnected);
  EXPECT_EQ(core.seq.load(), 0);
}

// One carriage return goes between neighbours, and empty texts keep theirs, so "A", "", "B" has
// two in a row. A carriage return inside a text is left as it is and cannot be told from a
// separator afterwards.
TEST(HmiPorts, JoinedCommandTexts) {
  const std::string a[] = {"", "X"};
  const std::string b[] = {"A", "", "B"};
  const std::string c[] = {"a\rb", "c"};
  EXPECT_EQ(join_command_text(a), "\rX");
  EXPECT_EQ(join_command_text(b), "A\r\rB");
  EXPECT_EQ(join_command_text(c), "a\rb\rc");
  EXPECT_EQ(join_command_text({}), "");
}

// The events of a write; runs in a child process so that the trace level stays there.
[[noreturn]] void write_events_child() {
  test_support::StderrCapture cap(log::Level::Trace);
  HmiCore core = offline();
  const std::uint8_t bits[] = {1, 0, 1};
  // Four words are eight bytes, more than the six inline ones, which forces the extended form
  // whose events are checked below.
  const std::int16_t words[] = {1, -2, 300, 4};
  (void)write_digital_output(core, 0, bits);
  (void)write_digital_output(core, 7, bits);
  (void)write_register(core, 5, words);
  const std::string out = cap.finish();
  // The write with index 0 must be refused before it logs. For the accepted ones the first event
  // shows the caller's index 7, while the wire event shows the resulting address 6. The results
  // are dropped because these events come out even without a connection.
  const bool ok =
      out.find("Writing to port port=DigitalOutput index=0") == std::string::npos &&
      out.find("kestrune::hmi: Writing to port port=DigitalOutput index=7 values=[true, false, true]") !=
          std::string::npos &&
      out.find("kestrune::hmi::proto::wire: Packing write request into inline payload port=DigitalOutput "
               "index=6 count=3 data=[true, false, true]") != std::string::npos &&
      out.find("Packing write request into extended payload port=Register index=4 count=4 "
               "data=[1, -2, 300, 4]") != std::string::npos &&
      out.find("Extended write payload len=8") != std::string::npos;
  // Standard output is used because the death test captures the child's standard error. The exit
  // code alone carries the verdict to the parent.
  if (!ok) std::fputs(out.c_str(), stdout);
  std::exit(ok ? 0 : 1);
}

// Googletest runs suites whose names end in DeathTest before the others, so the child is started
// before the runner tests create threads.
TEST(HmiPortsDeathTest, WriteEventsComeAfterTheChecks) {
  EXPECT_EXIT(write_events_child(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- on the wire

using Peer = test_support::TcpPeer;

TEST(HmiPorts, FramesOnTheWire) {
  Peer peer;
  HmiCore core(*platform::SocketAddr::parse("127.0.0.1"));
  auto s = spawn_hmi_runner(peer.addr(), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<HmiRunnerHandle>(s));
  auto& h = std::get<HmiRunnerHandle>(s);
  core.connection.emplace(HmiConnection{std::move(h.link), std::move(h.end), true});
  peer.accept();
  // Every request below takes the next byte, so the writes use 5 to 8 and the reads 9 to 11.
  // Adding or moving a request shifts the numbers expected by the later ones.
  core.seq = 5;

  const std::uint8_t one[] = {1};
  ASSERT_TRUE(write_digital_output(core, 3, one).ok());
  // The sequence byte 5 appears at offsets 2 and 30. Offsets 44 and 46 hold address 2 and count 1,
  // low byte first. The value sits at its own bit position within the byte, so address 2 gives 1
  // << 2 = 0x04 at offset 48.
  const Bytes expect = {0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x05, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0x00, 0x01, 0x01,
                        0x07, 0x46, 0x02, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(peer.read(56), expect);

  const std::int16_t words[] = {1, -2, 300, 4};
  ASSERT_TRUE(write_register(core, 5, words).ok());
  // An extended frame is the 56-byte header plus the data, here 56 + 8. Offset 4 holds the data
  // length, and offset 31 is 0x80 instead of the inline 0xC0.
  const Bytes ext = peer.read(64);
  ASSERT_EQ(ext.size(), 64u);
  EXPECT_EQ(ext[4], 8);
  EXPECT_EQ(ext[31], 0x80);
  // Address 4 and count 4 come eight bytes later than in the inline form, followed by the words
  // low byte first: -2 is FE FF and 300 is 2C 01.
  EXPECT_EQ(Bytes(ext.begin() + 42, ext.end()),
            Bytes({0, 0, 0, 0, 0, 0, 1, 1, 7, 8, 4, 0, 4, 0, 0x01, 0x00, 0xFE, 0xFF, 0x2C, 0x01, 0x04, 0x00}));

  // s = 1: 47 values fit inline, 48 do not.
  const std::vector<std::uint8_t> bits47(47, 1), bits48(48, 1);
  ASSERT_TRUE(write_digital_output(core, 2, bits47).ok());
  const Bytes in = peer.read(56);
  EXPECT_EQ(in[31], 0xC0);
  // Output 2 is address 1, so bit 0 of the first byte stays clear and gives 0xFE. 1 + 47 bits fill
  // exactly six bytes; one more value spills into a seventh that holds only 0x01.
  EXPECT_EQ(Bytes(in.begin() + 48, in.begin() + 54), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(write_digital_output(core, 2, bits48).ok());
  const Bytes out = peer.read(63);
  EXPECT_EQ(out[4], 7);
  EXPECT_EQ(Bytes(out.begin() + 56, out.end()), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));

  // Output 12 is address 11, which lies in the byte starting at 8. The request therefore asks for
  // eight bits from 8, and the returned start 3 is the place of the wanted bit within them.
  auto r = read_port(core, V::DigitalOutput, 12, 3);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().first, 3);
  EXPECT_EQ(r.value().second, 3);
  EXPECT_EQ(peer.read(56), encode_message(read_request(9, SegmentSelector::InputBit, 8, 8)));
  auto w = read_port(core, V::AnalogInput, 2, 1);
  ASSERT_TRUE(w.ok());
  // For words nothing is widened, and the handle keeps the caller's index 2 while the request
  // carries 1000 + 2.
  EXPECT_EQ(w.value().first, 2);
  EXPECT_EQ(peer.read(56), encode_message(read_request(10, SegmentSelector::AnalogOutput, 1002, 1)));
  auto reg = read_port(core, V::Register, 5, 3);
  ASSERT_TRUE(reg.ok());
  EXPECT_EQ(peer.read(56), encode_message(read_request(11, SegmentSelector::Registers, 4, 3)));
  // The peer never answers, so requests are still pending here and the stop may last for the
  // runner's grace period.
  core.connection->link.stop();
}

}  // namespace
}  // namespace kestrune::hmi
