/*
 * Checks the logger at three levels: reading a level from text, building a line in a caller's
 * string, and raising the level the whole process shares. The formatting tests pass in the
 * timestamp and colour flag, so the expected text is exact. The contention test changes the shared
 * level and leaves it at Debug.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/log.hpp"

namespace log = kestrune::log;
using log::Level;

TEST(Log, LevelFromEnvironmentText) {
  // Outer whitespace and letter case are ignored, and null, empty or unknown text gives Warn. The
  // whole text has to match, so "debug,x=trace" is Warn, not Debug.
  struct {
    const char* text;
    Level level;
  } cases[] = {
      {nullptr, Level::Warn},  {"", Level::Warn},       {"verbose", Level::Warn}, {"debug,x=trace", Level::Warn},
      {"WARN", Level::Warn},   {" warn\t", Level::Warn}, {"OFF", Level::Off},      {"Trace", Level::Trace},
      {"info", Level::Info},   {"error", Level::Error},  {"\xff", Level::Warn},    {"debug\n", Level::Debug},
  };
  for (const auto& c : cases) EXPECT_EQ(log::parse_level(c.text), c.level) << (c.text ? c.text : "(unset)");
}

TEST(Log, PlainLineFormat) {
  std::string line;
  // 2024-01-02T03:04:05.678901Z
  std::int64_t ns = 1704164645LL * 1000000000LL + 678901234LL;
  // The last 234 ns are cut off, and WARN is padded to five characters, hence the two spaces
  // before it.
  log::format_line(line, Level::Warn, "kestrune::stmo::proto", "x", {log::num("len", 3)}, false, ns);
  EXPECT_EQ(line, "2024-01-02T03:04:05.678901Z  WARN kestrune::stmo::proto: x len=3\n");
}

TEST(Log, FieldKindsAndHiddenFields) {
  std::string line;
  // str quotes and escapes its value, display writes it raw, and the log.target field leaves
  // nothing in the line.
  log::format_line(line, Level::Error, "t", "m",
                   {log::str("addr", "a\"b\n"), log::display("error", "Oops (os error 1)"), log::flag("ok", true),
                    log::unum("seq", 7), log::str("log.target", "hidden")},
                   false, 0);
  EXPECT_EQ(line, "1970-01-01T00:00:00.000000Z ERROR t: m addr=\"a\\\"b\\n\" error=Oops (os error 1) ok=true seq=7\n");
}

TEST(Log, ColouredLine) {
  std::string line;
  log::format_line(line, Level::Error, "kestrune::rmi::driver", "boom", {log::num("seq", 1)}, true, 0);
  const std::string e = "\x1b[";
  EXPECT_EQ(line, e + "2m1970-01-01T00:00:00.000000Z" + e + "0m " + e + "31mERROR" + e + "0m " + e +
                      "2mkestrune::rmi::driver" + e + "0m" + e + "2m:" + e + "0m boom " + e + "3mseq" + e + "0m" +
                      e + "2m=" + e + "0m1\n");
}

TEST(Log, RaiseNeverLowersUnderContention) {
  log::setup_from("off", "1");
  std::atomic<bool> bad{false};
  std::vector<std::thread> ts;
  for (int t = 0; t < 16; ++t) {
    ts.emplace_back([t, &bad] {
      std::uint8_t last = 0;
      for (int i = 0; i < 20000; ++i) {
        // 7 and 5 share no factor, so five rounds cover all five levels: t = 0 asks for 0, 2, 4,
        // 1, 3.
        auto want = static_cast<Level>((i * 7 + t) % 5);  // Off..Debug
        auto got = static_cast<std::uint8_t>(log::raise_level(want));
        // A result above want is fine, as another thread may have raised further; one below last
        // means the level fell.
        if (got < last || got < static_cast<std::uint8_t>(want)) bad = true;
        last = got;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(log::current(), Level::Debug);
  EXPECT_TRUE(log::enabled(Level::Debug));
  EXPECT_FALSE(log::enabled(Level::Trace));
}
