// Python-free parts of the RMI driver: sequence numbers, UTF-8 faults,
// controller error texts and the feature gates.
#include <gtest/gtest.h>

#include "rmi/errors.hpp"
#include "rmi/gates.hpp"
#include "rmi/runner.hpp"

namespace kestrune::rmi {
namespace {

TEST(SequenceId, StartsAtOneAndNeverRepeatsAtWrap) {
  std::atomic<std::uint32_t> c{0};
  std::uint32_t prev = 0;
  EXPECT_EQ(next_sequence_id(c, prev), 1u);
  EXPECT_EQ(prev, 0u);
  c = 0xFFFFFFFEu;
  EXPECT_EQ(next_sequence_id(c, prev), 0xFFFFFFFFu);
  EXPECT_EQ(next_sequence_id(c, prev), 1u);
  EXPECT_EQ(prev, 0xFFFFFFFFu);
  EXPECT_EQ(next_sequence_id(c, prev), 2u);
}

TEST(Utf8, FaultsLikeTheStandardDecoder) {
  struct Case {
    std::string_view text;
    bool valid;
    std::size_t index;
    std::uint32_t len;
  } cases[] = {
      {"plain", true, 0, 0},
      {"\xC3\xA9t\xC3\xA9", true, 0, 0},
      {"ab\xFF", false, 2, 1},
      {"ab\xC3", false, 2, 0},
      {"\xE2\x82", false, 0, 0},
      {"\xE2\x82x", false, 0, 2},
      {"\xED\xA0\x80", false, 0, 1},
      {"\xF0\x9F\x98\x80ok", true, 0, 0},
      {"\xF0\x9F\x98x", false, 0, 3},
      {"\xC0\x80", false, 0, 1},
  };
  for (const Case& c : cases) {
    auto f = check_utf8(c.text);
    EXPECT_EQ(!f.has_value(), c.valid) << c.text;
    if (f) {
      EXPECT_EQ(f->index, c.index) << c.text;
      EXPECT_EQ(f->len, c.len) << c.text;
    }
  }
}

TEST(FanucCodes, TextsAndUnlistedNumbers) {
  EXPECT_EQ(fmt_fanuc_error_code(2556929), "Internal System Error. (2556929)");
  EXPECT_EQ(fmt_fanuc_error_code(2556934), "Cannot Execute TP program. (2556934)");
  EXPECT_EQ(fmt_fanuc_error_code(2556936), "Cannot Execute TP program. (2556936)");
  EXPECT_EQ(fmt_fanuc_error_code(2556981), "Invalid Call Program Name. (2556981)");
  EXPECT_EQ(fmt_fanuc_error_code(2556928), "Unrecognized FANUC Error ID (2556928)");
  EXPECT_EQ(fmt_fanuc_error_code(2556982), "Unrecognized FANUC Error ID (2556982)");
  EXPECT_EQ(RmiError::fanuc(1).display(), "Fanuc returned error#: Unrecognized FANUC Error ID (1)");
}

TEST(FeatureGates, Rules) {
  const std::vector<std::uint16_t> none, r921{921}, r640{640};
  struct Case {
    std::vector<const char*> keys;
    std::uint8_t major;
    const std::vector<std::uint16_t>* opts;
    const char* refusal;  // nullptr: passes
  } cases[] = {
      {{"Instruction", "ALIM"}, 4, &r921, "ALIM: Requires major version 5 or higher"},
      {{"Instruction", "ALIM"}, 5, &none, "ALIM: Missing software option 'R921'"},
      {{"Instruction", "ALIMREG"}, 5, &r921, nullptr},
      {{"Instruction", "portNumber"}, 9, &none, "portNumber: Field 'LCBType' is missing, required by 'unknown'"},
      {{"LCBType", "LCBValue", "PortType", "portNumber", "portValue"}, 0, &none, nullptr},
      {{"ToolOffsetPRNumber"}, 4, &none, nullptr},
      {{"ToolOffsetPRNumber"}, 3, &none, "ToolOffsetPRNumber: Requires major version 4 or higher"},
      {{"MROT"}, 9, &r640, "MROT: Field 'WristJoint' is missing, required by 'unknown'"},
      {{"MROT", "WristJoint"}, 9, &r640, nullptr},
      {{"alim"}, 0, &none, nullptr},
  };
  for (const Case& c : cases) {
    auto r = check_feature_gates(c.keys.data(), c.keys.size(), "FRC_LinearMotion", c.major, *c.opts);
    if (c.refusal) {
      ASSERT_TRUE(r.has_value()) << c.refusal;
      EXPECT_EQ(*r, c.refusal);
    } else {
      EXPECT_FALSE(r.has_value()) << (r ? *r : "");
    }
  }
}

TEST(RmiErrorCopy, IoKeepsOnlyTheKind) {
  EXPECT_EQ(RmiError::os(ECONNRESET).copy_out().io_text(), "connection reset");
  EXPECT_EQ(RmiError::os(EPIPE).copy_out().display(), "Failed to send data: broken pipe");
  EXPECT_EQ(RmiError::io_msg(IoKind::Other, "sending on a closed channel").copy_out().io_text(), "other error");
  EXPECT_EQ(RmiError::of(RmiErrorKind::PacketStructure, "x").copy_out().display(), "Rmi packet structure error: x");
}

}  // namespace
}  // namespace kestrune::rmi
