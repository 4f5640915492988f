// UTF-8 as Python reads it: only the well-formed sequences (no overlong
// forms, no surrogates, nothing beyond U+10FFFF), and on decoding with
// replacement one U+FFFD per maximal invalid subpart, as errors="replace" does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// What starts at one byte of the input.
struct Utf8Seq {
  enum class Kind : std::uint8_t {
    Ok,         // a whole sequence of `len` bytes
    Invalid,    // `len` bytes start a sequence, the byte after them cannot go on (len 0: a bad first byte)
    Truncated,  // `len` bytes start a sequence and the input ends there
  };
  Kind kind;
  std::uint8_t len;

  // Bytes to move on by: the sequence, or the maximal invalid subpart.
  constexpr std::size_t step() const noexcept { return len == 0 ? 1 : len; }
};

// The sequence starting at p; p < end.  Header-inline: readers call it per
// non-ASCII byte.
inline Utf8Seq utf8_seq(const unsigned char* p, const unsigned char* end) noexcept {
  using K = Utf8Seq::Kind;
  const unsigned char c = *p;
  if (c < 0x80) return {K::Ok, 1};
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  std::uint8_t size;
  if (c < 0xC2) {
    return {K::Invalid, 0};
  } else if (c < 0xE0) {
    size = 2;
  } else if (c < 0xF0) {
    size = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c < 0xF5) {
    size = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return {K::Invalid, 0};
  }
  const std::size_t left = static_cast<std::size_t>(end - p);
  for (std::uint8_t k = 1; k < size; ++k, lo = 0x80, hi = 0xBF) {
    if (k == left) return {K::Truncated, k};
    if (p[k] < lo || p[k] > hi) return {K::Invalid, k};
  }
  return {K::Ok, size};
}

// The first fault of a text: at byte `index`, `len` bytes that cannot be
// decoded; len 0 when the text ends inside the sequence.  Index and length
// are those of Python's UnicodeDecodeError (start, end - start).
struct Utf8Fault {
  std::size_t index;
  std::uint32_t len;
};

// nullopt when `s` is valid UTF-8.  No allocation.
std::optional<Utf8Fault> check_utf8(std::string_view s) noexcept;

// U+FFFD as UTF-8.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The code point at s[i] (i < s.size()), moving i past it; an invalid
// subpart gives U+FFFD and is skipped whole.
char32_t next_code_point(std::string_view s, std::size_t& i) noexcept;

// Appends `s` to `out` with each maximal invalid subpart replaced by U+FFFD.
void append_utf8_replaced(std::string& out, std::string_view s);

// How a text is written between double quotes.  Backslash and double quote
// are always escaped; the rest is the rule's:
//   unit     CodePoint: read as UTF-8, each invalid subpart shown as U+FFFD
//            and the C1 controls escaped with C0 and DEL; Byte: byte by byte,
//            every byte from 0x80 up copied as it is.
//   escapes  Debug: \t \r \n \0, every other control as \u{hex} (DEL too);
//            Json: \b \t \n \f \r, every other C0 control as \u00hh, DEL kept.
struct QuoteRule {
  enum class Unit : unsigned char { CodePoint, Byte };
  enum class Escapes : unsigned char { Debug, Json };
  Unit unit;
  Escapes escapes;
};

// The three texts that quote: outside text in log lines and debug forms (so
// it can never steer the terminal that shows it), the value of a JSON error
// message (its text is already decoded), and JSON itself.
inline constexpr QuoteRule kDebugQuote{QuoteRule::Unit::CodePoint, QuoteRule::Escapes::Debug};
inline constexpr QuoteRule kMessageQuote{QuoteRule::Unit::Byte, QuoteRule::Escapes::Debug};
inline constexpr QuoteRule kJsonQuote{QuoteRule::Unit::Byte, QuoteRule::Escapes::Json};

// Appends `s` quoted by `rule`.
void append_quoted(std::string& out, std::string_view s, QuoteRule rule);

// Debug quoting, the one rule for outside text in log lines and debug forms.
inline void append_debug_quoted(std::string& out, std::string_view s) { append_quoted(out, s, kDebugQuote); }

// The longest prefix of `s` of at most `max` bytes that does not end inside
// a sequence (nor inside an invalid subpart that decoding would replace whole).
std::string_view cut_utf8(std::string_view s, std::size_t max) noexcept;

}  // namespace kestrune
