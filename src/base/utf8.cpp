/*
 * Checks, decodes, repairs, cuts and quotes UTF-8 text. The functions share utf8_seq for deciding
 * what starts at a byte, and move on by its step(), so they agree on where an invalid subpart
 * ends. Scans of whole texts jump over ASCII runs first and call utf8_seq at the bytes that stop
 * them. Output is copied in runs: bytes that need no change are left pending until something must
 * be replaced or escaped, or the text ends.
 */
#include "base/utf8.hpp"

#include <cstring>

namespace kestrune {

namespace {

using Byte = const unsigned char*;

// Past the run of ASCII bytes at p; peer lines are mostly ASCII, so eight at a time.
Byte skip_ascii(Byte p, Byte e) noexcept {
  while (e - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // A set high bit in one of the eight bytes means non-ASCII; the byte loop below then finds
    // which one.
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
      // "a" followed by E2 82 at the end of the text gives index 1, len 0; with another "a" after
      // them it gives index 1, len 2. A bad first byte has q.len 0, which step() turns into 1.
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
  i += q.step();
  if (q.kind != Utf8Seq::Kind::Ok) return U'\uFFFD';
  // utf8_seq has already checked the ranges, so the payload bits are just joined: C3 A9 gives 3 <<
  // 6 | 0x29 = U+00E9.
  switch (q.len) {
    case 1: return p[0];
    case 2: return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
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
  // Copies the valid tail, or the whole text when nothing was replaced.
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
    // With C3 A9 at bytes 1 and 2 and max = 2, the unit starts at 1 and ends at 3, past the cut,
    // so one byte is kept.
    if (start + utf8_seq(b + start, b + s.size()).step() > max) return s.substr(0, start);
    break;
  }
  return s.substr(0, max);
}

void append_quoted(std::string& out, std::string_view s, QuoteRule rule) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool json = rule.escapes == QuoteRule::Escapes::Json;
  // Expects a character below 0x100, as the hex forms have room for two digits.
  const auto escape = [&](char32_t c) {
    switch (c) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\t': out += "\\t"; return;
      case '\r': out += "\\r"; return;
      case '\n': out += "\\n"; return;
    }
    if (json) {
      if (c == '\b') {
        out += "\\b";
      } else if (c == '\f') {
        out += "\\f";
      } else {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    } else if (c == 0) {
      out += "\\0";
    } else {
      out += "\\u{";
      if (c >= 0x10) out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += '}';
    }
  };
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && rule.unit == QuoteRule::Unit::CodePoint) {
      const std::size_t start = i;
      const char32_t cp = next_code_point(s, i);
      // The lower bound needs no test: a sequence whose first byte is 0x80 or more never decodes
      // below U+0080.
      const bool c1 = cp < 0xA0;
      // A U+FFFD that was validly present in the text also goes on to the replacement below, which
      // writes the same three bytes.
      if (!c1 && cp != U'\uFFFD') continue;  // copied with the run
      out.append(s.substr(run, start - run));
      if (c1) {
        escape(cp);
      } else {
        out += kReplacementUtf8;  // an invalid subpart, replaced whole
      }
      run = i;
    } else if (c < 0x20 || c == '"' || c == '\\' || (c == 0x7F && !json)) {
      out.append(s.substr(run, i - run));
      escape(c);
      // The escaped byte is left out of the next run, which starts just after it.
      run = ++i;
    } else {
      // Under Unit::Byte, bytes from 0x80 up come here too and are copied unread.
      ++i;
    }
  }
  out.append(s.substr(run));
  out += '"';
}

}  // namespace kestrune
