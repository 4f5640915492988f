/*
 * Validates, decodes, repairs, shortens and quotes UTF-8 text. The verdict on each non-ASCII
 * sequence comes from utf8_seq, which is given the end of the text along with the position, and
 * its step() says how far to move past a fault. Checking and repairing first jump over ASCII runs;
 * quoting instead goes through next_code_point one character at a time. Nothing is kept between
 * calls, and the appending functions leave what `out` already holds in place.
 */
#include "runtime/utf8.hpp"

#include <cstring>

namespace kestrune {

namespace {

using Byte = const unsigned char*;

// Past the run of ASCII bytes at p; peer lines are mostly ASCII, so eight at a time.
Byte skip_ascii(Byte p, Byte e) noexcept {
  while (e - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // The mask tests the top bit of all eight bytes, so byte order does not matter. On a hit the
    // byte loop below finds the exact place.
    if (x & 0x8080808080808080ULL) break;
    p += 8;
  }
  while (p < e && *p < 0x80) ++p;
  return p;
}

}  // namespace

std::optional<Utf8Fault> check_utf8(std::string_view s) noexcept {
  const Byte b = reinterpret_cast<Byte>(s.data());
  const Byte e = b + s.size();
  Byte p = b;
  while ((p = skip_ascii(p, e)) < e) {
    const Utf8Seq q = utf8_seq(p, e);
    if (q.kind != Utf8Seq::Kind::Ok) {
      // Length 0 tells the caller that the text ended inside a sequence, as opposed to holding
      // wrong bytes.
      const std::uint32_t len = q.kind == Utf8Seq::Kind::Truncated ? 0 : static_cast<std::uint32_t>(q.step());
      return Utf8Fault{static_cast<std::size_t>(p - b), len};
    }
    p += q.len;
  }
  return std::nullopt;
}

char32_t next_code_point(std::string_view s, std::size_t& i) noexcept {
  const Byte p = reinterpret_cast<Byte>(s.data()) + i;
  const Utf8Seq q = utf8_seq(p, reinterpret_cast<Byte>(s.data()) + s.size());
  // Moves on for a fault too, so a caller's loop gets past it.
  i += q.step();
  if (q.kind != Utf8Seq::Kind::Ok) return U'\uFFFD';
  switch (q.len) {
    case 1: return p[0];
    case 2: return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
    case 3: return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    default: return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
  }
}

void append_utf8_replaced(std::string& out, std::string_view s) {
  const Byte b = reinterpret_cast<Byte>(s.data());
  const Byte e = b + s.size();
  Byte run = b;  // start of the valid bytes not yet copied
  Byte p = b;
  while ((p = skip_ascii(p, e)) < e) {
    const Utf8Seq q = utf8_seq(p, e);
    if (q.kind == Utf8Seq::Kind::Ok) {
      p += q.len;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out += kReplacementUtf8;
    p += q.step();
    run = p;
  }
  // For "ab", FF, "cd" the loop has copied "ab" and the replacement; this adds "cd".
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(e - run));
}

std::string_view cut_utf8(std::string_view s, std::size_t max) noexcept {
  if (s.size() <= max) return s;
  const Byte b = reinterpret_cast<Byte>(s.data());
  // Every byte that is not a continuation byte starts a unit of decoding, so
  // the unit holding position `max` starts at most three bytes before it.
  for (std::size_t k = 1; k <= 3 && k <= max; ++k) {
    const unsigned char c = b[max - k];
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t start = max - k;
    // "a" followed by E2 82 AC, cut at 2: the unit starts at 1 and ends at 4, so only "a" stays.
    if (start + utf8_seq(b + start, b + s.size()).step() > max) return s.substr(0, start);
    break;
  }
  return s.substr(0, max);
}

void append_debug_quoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(s, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (cp >= 0x10) out += kHex[cp >> 4];
          out += kHex[cp & 0xF];
          out += '}';
        } else if (cp == U'\uFFFD') {
          out += kReplacementUtf8;  // an invalid subpart, replaced whole
        } else {
          out.append(s.substr(start, i - start));
        }
    }
  }
  out += '"';
}

}  // namespace kestrune
