// The UTF-8 helper: faults where Python's strict decoder reports them,
// replacement as errors="replace" does, and cutting at character boundaries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"

namespace kestrune {
namespace {

constexpr std::size_t kValid = static_cast<std::size_t>(-1);

// Expected values are Python's: bytes.decode() -> UnicodeDecodeError (start, end - start),
// except that a text ending inside a sequence has length 0.
TEST(Utf8Check, FaultsAsATable) {
  const struct {
    std::string_view text;
    std::size_t index;  // kValid: no fault
    std::uint32_t len;
  } cases[] = {
      {"", kValid, 0},
      {"plain ascii", kValid, 0},
      {"\x7F\xC2\x80\xDF\xBF", kValid, 0},          // U+007F, U+0080, U+07FF
      {"\xE0\xA0\x80\xEF\xBF\xBF", kValid, 0},      // U+0800, U+FFFF
      {"\xED\x9F\xBF\xEE\x80\x80", kValid, 0},      // U+D7FF, U+E000 around the surrogates
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", kValid, 0},  // U+10000, U+10FFFF
      // overlong forms
      {"\xC0\x80", 0, 1},
      {"\xC1\xBF", 0, 1},
      {"\xE0\x80\xAF", 0, 1},
      {"\xE0\x9F\xBF", 0, 1},
      {"\xF0\x8F\xBF\xBF", 0, 1},
      // surrogates
      {"\xED\xA0\x80", 0, 1},
      {"\xED\xBF\xBF", 0, 1},
      // beyond U+10FFFF
      {"\xF4\x90\x80\x80", 0, 1},
      {"\xF5\x80\x80\x80", 0, 1},
      {"\xF8\x88\x80\x80\x80", 0, 1},
      {"\xFF", 0, 1},
      // stray continuation bytes
      {"\x80", 0, 1},
      {"ab\xBF", 2, 1},
      {"\xC3\xA9\x80", 2, 1},
      // a sequence broken off by a byte that cannot continue it
      {"\xC3\x28", 0, 1},
      {"\xE2\x82x", 0, 2},
      {"\xF0\x9F\x98x", 0, 3},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", 0, 3},
      // the text ends inside a sequence
      {"ab\xC3", 2, 0},
      {"\xE2\x82", 0, 0},
      {"\xF0\x9F\x98", 0, 0},
      {"\xF0", 0, 0},
      // the first fault counts, past an ASCII run longer than a word
      {"0123456789abcdef\xE2\x82\xAC\xFF\xC3", 19, 1},
      {"0123456789abcdefghij\xE2\x82", 20, 0},
  };
  for (const auto& c : cases) {
    const auto f = check_utf8(c.text);
    if (c.index == kValid) {
      EXPECT_FALSE(f) << testing::PrintToString(c.text);
      continue;
    }
    ASSERT_TRUE(f) << testing::PrintToString(c.text);
    EXPECT_EQ(f->index, c.index) << testing::PrintToString(c.text);
    EXPECT_EQ(f->len, c.len) << testing::PrintToString(c.text);
  }
}

// Peer bytes need not be UTF-8: a sequence cut off by the end of the buffer
// must not be read past it (the exact-size heap copy lets AddressSanitizer see it).
TEST(Utf8Check, NeverReadsPastTheEnd) {
  for (std::string_view text : {"\xC2", "\xE2\x80", "\xF0\x9F\x98", "01234567\xF0\x9F"}) {
    auto buf = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), buf.get());
    const std::string_view exact(buf.get(), text.size());
    const auto f = check_utf8(exact);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->len, 0u);
    std::string out;
    append_utf8_replaced(out, exact);
    EXPECT_EQ(out, std::string(exact.substr(0, f->index)) + std::string(kReplacementUtf8));
    std::size_t i = f->index;
    EXPECT_EQ(next_code_point(exact, i), U'\uFFFD');
    EXPECT_EQ(i, exact.size());
  }
}

#define R "\xEF\xBF\xBD"

TEST(Utf8Decode, CodePointsAndReplacement) {
  const struct {
    std::string_view text;
    std::u32string code_points;
    std::string_view replaced;
  } cases[] = {
      {"", U"", ""},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {R, U"\uFFFD", R},  // a real U+FFFD
      // one replacement per maximal invalid subpart
      {"\xC0\x80", U"\uFFFD\uFFFD", R R},
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", R R R},
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", R R R R},
      {"\xE0\x9F\xBF", U"\uFFFD\uFFFD\uFFFD", R R R},
      {"\xE2\x82x", U"\uFFFDx", R "x"},
      {"\xF0\x9F\x98x", U"\uFFFDx", R "x"},
      {"\xF0\x9F\x98", U"\uFFFD", R},
      {"\xE2\x82", U"\uFFFD", R},
      {"a\x80\xBF" "b", U"a\uFFFD\uFFFDb", "a" R R "b"},
      {"\xF5\x80", U"\uFFFD\uFFFD", R R},
      {"\xC3\x28", U"\uFFFD(", R "("},
      {"0123456789\xFF" "abcdefgh\xC3", U"0123456789\uFFFDabcdefgh\uFFFD", "0123456789" R "abcdefgh" R},
  };
  for (const auto& c : cases) {
    std::u32string got;
    for (std::size_t i = 0; i < c.text.size();) got += next_code_point(c.text, i);
    EXPECT_EQ(got, c.code_points) << testing::PrintToString(c.text);
    std::string out = ">";  // appends, keeping what is there
    append_utf8_replaced(out, c.text);
    // A named string, not a temporary: ">" + a temporary trips a GCC 12 -Wrestrict false positive.
    const std::string replaced(c.replaced);
    EXPECT_EQ(out, ">" + replaced) << testing::PrintToString(c.text);
    EXPECT_FALSE(check_utf8(out));
  }
}

#undef R

TEST(Utf8Decode, ValidTextIsCopiedAsItIs) {
  const std::string text = "0123456789 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end of a longer line";
  std::string out;
  append_utf8_replaced(out, text);
  EXPECT_EQ(out, text);
}

TEST(Utf8Cut, AtMostNBytesAtABoundary) {
  const struct {
    std::string_view text;
    std::size_t max;
    std::string_view cut;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a\xC3\xA9", 2, "a"},
      {"a\xC3\xA9" "b", 3, "a\xC3\xA9"},
      {"\xE2\x82\xAC", 1, ""},
      {"\xE2\x82\xAC", 2, ""},
      {"x\xF0\x9F\x98\x80", 4, "x"},
      {"x\xF0\x9F\x98\x80y", 5, "x\xF0\x9F\x98\x80"},
      // invalid bytes: the cut never splits what decoding replaces as one
      {"a\xF0\x9F\x98" "b", 3, "a"},
      {"a\xF0\x9F\x98" "b", 4, "a\xF0\x9F\x98"},
      {"a\x80\x80\x80\x80" "b", 3, "a\x80\x80"},
      {"\xC0\x80x", 1, "\xC0"},
      {"\xED\xA0\x80", 2, "\xED\xA0"},
      {"\xFF\xFF", 1, "\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_utf8(c.text, c.max), c.cut) << testing::PrintToString(c.text) << " max " << c.max;
  }
}

// Over every cut of a mixed text: within the limit, and decoding the cut
// gives a prefix of what decoding the whole gives.
TEST(Utf8Cut, NeverSplitsADecodedUnit) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC0\x80\xE2\x82x\xF0\x9F\x98\xED\xA0\x80z";
  std::u32string whole;
  for (std::size_t i = 0; i < text.size();) whole += next_code_point(text, i);
  std::size_t last = 0;
  for (std::size_t max = 0; max <= text.size() + 1; ++max) {
    const std::string_view cut = cut_utf8(text, max);
    ASSERT_LE(cut.size(), max);
    ASSERT_EQ(cut, text.substr(0, cut.size()));
    EXPECT_GE(cut.size(), last);
    EXPECT_GE(cut.size() + 3, std::min(max, text.size()));  // gives up at most one unit
    last = cut.size();
    std::u32string part;
    for (std::size_t i = 0; i < cut.size();) part += next_code_point(cut, i);
    EXPECT_EQ(part, whole.substr(0, part.size())) << "max " << max;
  }
}

// The one debug quoting of outside text: nothing in it can reach a terminal raw.
TEST(Utf8DebugQuote, EscapesEveryControlCharacter) {
  const struct {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain é €", R"("plain é €")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"a\tb\r\n", R"("a\tb\r\n")"},
      {std::string_view("\x1b[2J\0\x07", 6), R"("\u{1b}[2J\0\u{7}")"},
      {"\x7f\x01\x1f", R"("\u{7f}\u{1}\u{1f}")"},
      {"\xC2\x9B" "1m\xC2\x85", R"("\u{9b}1m\u{85}")"},  // C1 controls, CSI among them
      {"\xC2\xA0", "\"\xC2\xA0\""},                      // the first character past C1 is printable
      {"x\x9By\xFF", "\"x\xEF\xBF\xBDy\xEF\xBF\xBD\""},   // bytes that are not UTF-8: U+FFFD
  };
  for (const auto& c : cases) {
    std::string out = "values=";
    append_debug_quoted(out, c.text);
    EXPECT_EQ(out, "values=" + std::string(c.quoted)) << testing::PrintToString(c.text);
  }
}

// The three rules of the one quoter on the same texts: where they part is
// what a log line, a JSON error message and a JSON string each need.
TEST(Utf8Quote, TheRulesSideBySide) {
  const struct {
    std::string_view text;
    std::string_view debug, message, json;
  } cases[] = {
      {"a\"b\\c\t\r\n", R"("a\"b\\c\t\r\n")", R"("a\"b\\c\t\r\n")", R"("a\"b\\c\t\r\n")"},
      {std::string_view("\0\b\f\x1b", 4), R"("\0\u{8}\u{c}\u{1b}")", R"("\0\u{8}\u{c}\u{1b}")",
       R"("\u0000\b\f\u001b")"},
      {"\x7f", R"("\u{7f}")", R"("\u{7f}")", "\"\x7f\""},
      {"\xC2\x85 \xE2\x82\xAC", "\"\\u{85} \xE2\x82\xAC\"", "\"\xC2\x85 \xE2\x82\xAC\"", "\"\xC2\x85 \xE2\x82\xAC\""},
      {"x\xFFy", "\"x\xEF\xBF\xBDy\"", "\"x\xFFy\"", "\"x\xFFy\""},
  };
  for (const auto& c : cases) {
    const auto quoted = [&](QuoteRule rule) {
      std::string out;
      append_quoted(out, c.text, rule);
      return out;
    };
    EXPECT_EQ(quoted(kDebugQuote), c.debug) << testing::PrintToString(c.text);
    EXPECT_EQ(quoted(kMessageQuote), c.message) << testing::PrintToString(c.text);
    EXPECT_EQ(quoted(kJsonQuote), c.json) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace kestrune
