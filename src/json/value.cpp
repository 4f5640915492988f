/*
 * Reads values out of the nodes and text that the parser left: converts numbers, decodes strings,
 * looks up members and words values for messages. Escaped strings are decoded afresh on each call
 * by decode, which hands pieces to a sink; text gathers them in a buffer, while equals compares
 * them one by one. Strings without escapes bypass it and use the raw slice. find relies on equals,
 * and describe on text.
 */
#include "json/value.hpp"

#include <cstring>
#include <limits>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kestrune::json {

namespace {

unsigned hex4(const char* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    // Digits sort below letters in ASCII, so one comparison tells them apart. Nothing is checked:
    // the four characters must already be known to be hex digits.
    v = v << 4 | (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

// Feeds the decoded text of a raw slice to `sink(const char*, size_t)` in
// pieces; `sink` returns false to stop.  The reader validated the slice.
template <class Sink>
bool decode(std::string_view raw, Sink&& sink) {
  const char* p = raw.data();
  const char* const e = p + raw.size();
  while (p < e) {
    // Copies whole runs between escapes. A backslash byte cannot occur inside a multi-byte UTF-8
    // sequence, so a byte search is enough.
    const char* bs = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(e - p)));
    if (!bs) return sink(p, static_cast<std::size_t>(e - p));
    if (bs > p && !sink(p, static_cast<std::size_t>(bs - p))) return false;
    p = bs + 1;
    char one;
    switch (*p++) {
      case 'b': one = '\b'; break;
      case 'f': one = '\f'; break;
      case 'n': one = '\n'; break;
      case 'r': one = '\r'; break;
      case 't': one = '\t'; break;
      case 'u': {
        unsigned cp = hex4(p);
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(p + 2) - 0xDC00);
          p += 6;
        }
        char buf[4];
        std::size_t n;
        // Encodes the code point as UTF-8, the branch giving the length: U+00E9 takes two bytes,
        // C3 A9. Lone surrogates cannot reach the three-byte branch, as the reader refuses them.
        if (cp < 0x80) {
          buf[0] = static_cast<char>(cp);
          n = 1;
        } else if (cp < 0x800) {
          buf[0] = static_cast<char>(0xC0 | cp >> 6);
          buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
          n = 2;
        } else if (cp < 0x10000) {
          buf[0] = static_cast<char>(0xE0 | cp >> 12);
          buf[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
          buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
          n = 3;
        } else {
          buf[0] = static_cast<char>(0xF0 | cp >> 18);
          buf[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
          buf[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
          buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
          n = 4;
        }
        if (!sink(buf, n)) return false;
        // The piece has been delivered, so the single-character sink call below must be skipped.
        continue;
      }
      default: one = p[-1]; break;  // '"', '\\', '/'
    }
    if (!sink(&one, 1)) return false;
  }
  return true;
}

}  // namespace

double Value::to_double() const {
  switch (kind()) {
    case Kind::Unsigned: return static_cast<double>(node_->u);
    case Kind::Signed: return static_cast<double>(node_->i);
    default: assert(kind() == Kind::Double); return node_->d;
  }
}

float Value::to_float() const {
  switch (kind()) {
    case Kind::Unsigned: return static_cast<float>(node_->u);
    case Kind::Signed: return static_cast<float>(node_->i);
    default: assert(kind() == Kind::Double); return static_cast<float>(node_->d);
  }
}

// The result points into the parsed text or into `scratch`, so it must not outlive either, nor a
// later change to `scratch`.
std::string_view Value::text(std::string& scratch) const {
  if (!has_escapes()) return raw();
  scratch.clear();
  decode(raw(), [&](const char* p, std::size_t n) {
    scratch.append(p, n);
    return true;
  });
  return scratch;
}

std::string Value::decoded() const {
  std::string s;
  // Copies before returning, because the view may point into the local s.
  return std::string(text(s));
}

bool Value::equals(std::string_view s) const {
  if (!has_escapes()) return raw() == s;
  std::size_t at = 0;
  return decode(raw(),
                [&](const char* p, std::size_t n) {
                  // `at` never exceeds s.size(), so the subtraction cannot wrap, and testing the
                  // length first keeps memcmp inside s. The final size check rejects a string that
                  // is only a prefix of s.
                  if (n > s.size() - at || std::memcmp(p, s.data() + at, n) != 0) return false;
                  at += n;
                  return true;
                }) &&
         at == s.size();
}

std::optional<Value> Value::find(std::string_view key) const {
  for (const Member m : members()) {
    if (m.key().equals(key)) return m.value();
  }
  return std::nullopt;
}

std::string describe_unsigned(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }

std::string describe_signed(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }

std::string describe_double(double v) {
  std::string s = "floating point `";
  // Only NaN differs from itself. It and the infinities are worded here, so write_f64 sees finite
  // values only.
  if (v != v) {
    s += "NaN";
  } else if (v == std::numeric_limits<double>::infinity()) {
    s += "inf";
  } else if (v == -std::numeric_limits<double>::infinity()) {
    s += "-inf";
  } else {
    const std::size_t at = s.size();
    number::write_f64(s, v);
    // Messages write the exponent without a plus sign (1e16, 1e-7).
    const std::size_t plus = s.find("e+", at);
    // Removes just the plus: 1e+16 becomes 1e16. A negative exponent has no "e+" and stays as it
    // is.
    if (plus != std::string::npos) s.erase(plus + 1, 1);
  }
  s += '`';
  return s;
}

std::string describe_string(std::string_view decoded) {
  std::string s = "string ";
  append_quoted(s, decoded, kMessageQuote);
  return s;
}

std::string describe_bool(bool v) { return v ? "boolean `true`" : "boolean `false`"; }

std::string describe(Value v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return describe_bool(v.as_bool());
    case Kind::Unsigned: return describe_unsigned(v.as_unsigned());
    case Kind::Signed: return describe_signed(v.as_signed());
    case Kind::Double: return describe_double(v.as_double());
    case Kind::String: {
      // Must live until describe_string returns, since the view may point into it.
      std::string scratch;
      return describe_string(v.text(scratch));
    }
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  // Reached only if the kind is none of the enumerators.
  return {};
}

}  // namespace kestrune::json
