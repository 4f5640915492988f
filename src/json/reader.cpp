/*
 * Turns JSON text into a flat array of nodes in text order, in one pass and without recursion.
 * Parser::run moves a cursor over the text, hands each scalar to a helper that checks it and
 * appends its node, and keeps open containers on a fixed stack until their closing bracket
 * completes their nodes. A failing step stores a message and offset and returns nullptr, which
 * travels up to parse_into, where the offset becomes a line and column. String contents are only
 * checked here, and decoding waits until a Value is read.
 */
#include "json/reader.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/utf8.hpp"

namespace kestrune::json {

namespace {

const char kEofList[] = "EOF while parsing a list";
const char kEofObject[] = "EOF while parsing an object";
const char kEofString[] = "EOF while parsing a string";
const char kEofValue[] = "EOF while parsing a value";
const char kExpectedColon[] = "expected `:`";
const char kExpectedListCommaOrEnd[] = "expected `,` or `]`";
const char kExpectedObjectCommaOrEnd[] = "expected `,` or `}`";
const char kExpectedIdent[] = "expected ident";
const char kExpectedValue[] = "expected value";
const char kInvalidEscape[] = "invalid escape";
const char kInvalidNumber[] = "invalid number";
const char kNumberOutOfRange[] = "number out of range";
const char kInvalidUnicode[] = "invalid unicode code point";
const char kControlCharacter[] = "control character (\\u0000-\\u001F) found while parsing a string";
const char kKeyMustBeString[] = "key must be a string";
const char kLoneLeadingSurrogate[] = "lone leading surrogate in hex escape";
const char kTrailingComma[] = "trailing comma";
const char kTrailingCharacters[] = "trailing characters";
const char kUnexpectedEndOfHexEscape[] = "unexpected end of hex escape";
const char kRecursionLimit[] = "recursion limit exceeded";

inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }

inline int hex_value(unsigned char c) {
  if (static_cast<unsigned>(c - '0') < 10u) return c - '0';
  // Folds upper case onto lower case: 'F' (0x46) becomes 0x66 and yields 15. The unsigned
  // comparison also rejects bytes below 'a', which wrap to large values.
  c |= 0x20;
  if (static_cast<unsigned>(c - 'a') < 6u) return c - 'a' + 10;
  return -1;
}

// Bytes a string may hold as they are: everything but the quote, the
// backslash, control characters and the non-ASCII bytes (checked as UTF-8).
struct PlainTable {
  bool v[256];
  constexpr PlainTable() : v() {
    for (int c = 0x20; c < 0x80; ++c) v[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;

// High bit set in each byte of eight (little-endian) that is not plain.
// Borrows may flag bytes above a flagged one, so only the lowest flag is
// exact.
inline std::uint64_t special_bytes(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Subtracting 1 from a zero byte borrows into its high bit; `& ~v` drops bytes whose high bit
  // was set to begin with.
  auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  // The same trick with 0x20: 0x1F wraps to 0xFF and is flagged, 0x20 gives 0 and is not. A 0x20
  // just above a 0x1F loses one more to the borrow and is flagged wrongly, which is why only the
  // lowest flag counts.
  const std::uint64_t below_space = (x - ones * 0x20) & ~x & highs;
  return below_space | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\')) | (x & highs);
}

// Whether an out-of-range decimal overflowed (else it underflowed): the
// power of ten of its first non-zero digit is positive.
bool overflows(const char* b, const char* e) {
  // Runs only on text that number() has already accepted, so a digit is certain to follow the
  // exponent mark and its sign.
  if (*b == '-') ++b;
  long long lead = 0;  // power of ten of the first non-zero digit
  bool found = false;
  long long int_digits = 0;
  const char* p = b;
  for (; p < e && is_digit(*p); ++p, ++int_digits) {
    if (!found && *p != '0') {
      found = true;
      lead = -int_digits;  // fixed up by int_digits below
    }
  }
  // For 12345 the first digit is found at index 0 and five digits are counted, so lead is 0 + 5 -
  // 1 = 4. For 0.001 the fraction loop sets lead to -3 instead.
  if (found) lead += int_digits - 1;
  if (p < e && *p == '.') {
    long long k = 0;
    for (++p; p < e && is_digit(*p); ++p) {
      ++k;
      if (!found && *p != '0') {
        found = true;
        lead = -k;
      }
    }
  }
  long long exp = 0;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    for (; p < e; ++p) {
      // Stops growing once past 10^9, so an exponent of any length stays within long long.
      if (exp < 1000000000LL) exp = exp * 10 + (*p - '0');
    }
    if (neg) exp = -exp;
  }
  // The sign is enough because from_chars has already found the value out of range: 1e400 gives
  // 400 and overflows, 0.001e-400 gives -403 and underflows.
  return lead + exp > 0;
}

using Cursor = const unsigned char*;

// Cursors are kept in locals and passed by value: a member would have to be
// stored back before every byte load, since a char may alias anything.
class Parser {
 public:
  Parser(std::string_view text, std::vector<detail::Node>& nodes)
      : s_(reinterpret_cast<Cursor>(text.data())), e_(s_ + text.size()), nodes_(nodes), capacity_(nodes.size()) {}

  // Just past the value, or nullptr with `msg_` and `at_` set.
  Cursor run();

  const char* msg_ = nullptr;
  std::size_t at_ = 0;
  std::size_t used_ = 0;  // nodes filled

 private:
  // Returns nullptr so that a caller can record the failure and leave in one statement.
  std::nullptr_t fail(const char* msg, Cursor at) {
    msg_ = msg;
    at_ = static_cast<std::size_t>(at - s_);
    return nullptr;
  }
  Cursor skip_blanks(Cursor p) const {
    const Cursor e = e_;
    while (p < e && is_blank(*p)) ++p;
    return p;
  }
  detail::Node& push(Kind kind, Cursor begin, Cursor end) {
    // The vector's size serves as the buffer's capacity, growing 0, 16, 32 and so on, while used_
    // counts the filled nodes. Growing moves the nodes, so a returned reference holds only until
    // the next push.
    if (used_ == capacity_) {
      capacity_ = capacity_ < 16 ? 16 : 2 * capacity_;
      nodes_.resize(capacity_);
    }
    detail::Node& node = nodes_[used_++];
    // Nodes are reused between parses, so these four fields are always overwritten. count and the
    // union keep old contents until the caller or the close step sets them, and mean something
    // only for the kinds that use them.
    node.kind = kind;
    node.escaped = false;
    node.begin = static_cast<std::size_t>(begin - s_);
    node.end = static_cast<std::size_t>(end - s_);
    return node;
  }
  Cursor literal(Cursor p, const char* rest, Kind kind, bool b);
  Cursor number(Cursor p);
  Cursor string(Cursor p);
  Cursor escape(Cursor p);
  Cursor hex4(Cursor p, unsigned& out);
  Cursor utf8(Cursor p);

  const Cursor s_;
  const Cursor e_;
  std::vector<detail::Node>& nodes_;
  std::size_t capacity_;  // nodes_.size(), kept here to spare a division
};

Cursor Parser::run() {
  struct Frame {
    // An index and not a pointer, since a push may move the buffer while the container is open.
    std::size_t node;
    std::size_t count;
    bool object;
  };
  Frame stack[kMaxDepth];
  int depth = 0;
  const Cursor e = e_;

  Cursor p = skip_blanks(s_);
// p is at the first byte of a value, with blanks skipped. Nested values jump back here instead of
// calling run again, so depth costs a stack entry and no call.
value:
  if (p == e) return fail(kEofValue, e);
  switch (*p) {
    case '[':
    case '{': {
      // Keeps the frame array in bounds: 127 open containers fit and the 128th bracket is refused.
      if (depth == kMaxDepth) return fail(kRecursionLimit, p + 1);
      const bool object = *p == '{';
      // used_ is read before the push, so it is the index of the container's own node.
      stack[depth++] = {used_, 0, object};
      push(object ? Kind::Object : Kind::Array, p, p);
      p = skip_blanks(p + 1);
      if (object) {
        if (p == e) return fail(kEofObject, e);
        if (*p == '"') goto key;
        if (*p != '}') return fail(kKeyMustBeString, p + 1);
      } else {
        if (p == e) return fail(kEofList, e);
        if (*p != ']') goto value;
      }
      // Only an empty container gets here; it closes with a count of 0 and a span of 1.
      ++p;
      goto close;
    }
    case '"':
      p = string(p);
      break;
    case 't':
      p = literal(p, "rue", Kind::Bool, true);
      break;
    case 'f':
      p = literal(p, "alse", Kind::Bool, false);
      break;
    case 'n':
      p = literal(p, "ull", Kind::Null, false);
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      p = number(p);
      break;
    default:
      return fail(kExpectedValue, p + 1);
  }
  // One check serves all the scalar helpers above, which have already recorded their failure.
  if (!p) return nullptr;

next:
  // A value is complete; what may follow depends on the enclosing container.
  if (depth == 0) return p;
  {
    Frame& top = stack[depth - 1];
    // Counts finished values. Keys do not pass through here, so for an object this is the number
    // of members.
    ++top.count;
    p = skip_blanks(p);
    if (top.object) {
      if (p == e) return fail(kEofObject, e);
      if (*p == ',') {
        p = skip_blanks(p + 1);
        if (p == e) return fail(kEofValue, e);
        if (*p == '"') goto key;
        // After a comma only another key may come, so {"a":1,} is refused at the brace and
        // {"a":1,2} at the 2.
        return fail(*p == '}' ? kTrailingComma : kKeyMustBeString, p + 1);
      }
      if (*p != '}') return fail(kExpectedObjectCommaOrEnd, p + 1);
    } else {
      if (p == e) return fail(kEofList, e);
      if (*p == ',') {
        p = skip_blanks(p + 1);
        if (p == e) return fail(kEofValue, e);
        if (*p == ']') return fail(kTrailingComma, p + 1);
        goto value;
      }
      if (*p != ']') return fail(kExpectedListCommaOrEnd, p + 1);
    }
    ++p;
  }

close:
  // p is just past the closing bracket of the innermost container.
  {
    const Frame& top = stack[--depth];
    detail::Node& node = nodes_[top.node];
    node.end = static_cast<std::size_t>(p - s_);
    node.count = top.count;
    // Everything pushed since the opening bracket belongs to this container. In [1,[2]] the inner
    // array closes with span 4 - 2 = 2 and the outer one with 4 - 0 = 4, which is how far
    // next_sibling jumps.
    node.span = used_ - top.node;
  }
  // A closed container is itself a complete value: it is counted in its parent, or ends the run if
  // it was the outermost.
  goto next;

// string() pushes the key as an ordinary String node, and the value's nodes follow directly.
// Member and MemberIterator rely on that order.
key:
  // p is at the key's opening quote.
  p = string(p);
  if (!p) return nullptr;
  p = skip_blanks(p);
  if (p == e) return fail(kEofObject, e);
  if (*p != ':') return fail(kExpectedColon, p + 1);
  p = skip_blanks(p + 1);
  goto value;
}

// The caller's switch has matched the first letter and `rest` holds the others. What follows the
// word is not looked at, so the x in "truex" is left for the next step to refuse.
Cursor Parser::literal(Cursor p, const char* rest, Kind kind, bool b) {
  const Cursor begin = p++;
  for (; *rest; ++rest) {
    if (p == e_) return fail(kEofValue, e_);
    if (*p++ != static_cast<unsigned char>(*rest)) return fail(kExpectedIdent, p);
  }
  push(kind, begin, p).b = b;
  return p;
}

// Checks the grammar while gathering the digits as mantissa * 10^exp10, then picks the narrowest
// fitting kind. 1.25 becomes 125 and -2.
Cursor Parser::number(Cursor p) {
  const Cursor begin = p;
  const Cursor e = e_;
  const bool negative = *p == '-';
  if (negative && ++p == e) return fail(kInvalidNumber, e);

  std::uint64_t mantissa = 0;
  int digits = 0;     // digits taken into the mantissa
  bool wide = false;  // the integer does not fit 64 bits
  if (*p == '0') {
    ++p;
    // A leading zero must stand alone, so 01 fails just past the 1.
    if (p < e && is_digit(*p)) return fail(kInvalidNumber, p + 1);
  } else if (is_digit(*p)) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 10;
    for (; p < e && is_digit(*p); ++p, ++digits) {
      const unsigned d = *p - '0';
      // The largest 64-bit value ends in 5, so 18446744073709551615 still fits and ...616 sets
      // wide. The mantissa wraps from then on, but such a number has at least 20 digits and is
      // converted from its text below.
      if (mantissa > limit || (mantissa == limit && d > 5)) wide = true;
      mantissa = mantissa * 10 + d;
    }
  } else {
    return fail(kInvalidNumber, p + 1);
  }

  bool fractional = false;
  int exp10 = 0;
  if (p < e && *p == '.') {
    if (++p == e) return fail(kInvalidNumber, e);
    if (!is_digit(*p)) return fail(kInvalidNumber, p + 1);
    for (; p < e && is_digit(*p); ++p) {
      // Nineteen digits stay below 2^64, so the mantissa cannot wrap here. Later digits are left
      // out of it but still counted, and a count above 19 rules out the short conversion below.
      if (digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        --exp10;
      }
      ++digits;
    }
    fractional = true;
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool minus = p < e && *p == '-';
    if (p < e && (*p == '+' || *p == '-')) ++p;
    if (p == e) return fail(kInvalidNumber, e);
    if (!is_digit(*p)) return fail(kInvalidNumber, p + 1);
    int x = 0;
    for (; p < e && is_digit(*p); ++p) {
      // Capped so that x cannot overflow. A capped exponent is far outside -22..22, so the number
      // is converted from its text, where the exponent is complete.
      if (x < 100000) x = x * 10 + (*p - '0');
    }
    exp10 += minus ? -x : x;
    fractional = true;
  }

  if (!fractional && !wide) {
    if (!negative) {
      push(Kind::Unsigned, begin, p).u = mantissa;
      return p;
    }
    // -0 stays a double so that its sign survives.
    if (mantissa != 0 && mantissa <= (std::uint64_t{1} << 63)) {
      // The negation is done unsigned, so a mantissa of 2^63 gives the lowest int64 without signed
      // overflow. One more, -9223372036854775809, becomes a Double.
      push(Kind::Signed, begin, p).i = static_cast<std::int64_t>(0 - mantissa);
      return p;
    }
  }
  double d = 0;
  // Integers up to 2^53 and powers of ten up to 10^22 are exact doubles. 1.25 is computed as 125 /
  // 100, and -0 also passes here, as 0 * 1 negated.
  if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && exp10 >= -22 && exp10 <= 22) {
    // Both operands are exact, so one IEEE operation rounds correctly.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    d = static_cast<double>(mantissa);
    d = exp10 < 0 ? d / kPow10[-exp10] : d * kPow10[exp10];
    if (negative) d = -d;
  } else {
    const char* b = reinterpret_cast<const char*>(begin);
    const char* end = reinterpret_cast<const char*>(p);
    // from_chars leaves d unchanged when the result is out of range, so an underflow such as
    // -1e-400 has to be given its signed zero by hand.
    if (std::from_chars(b, end, d).ec == std::errc::result_out_of_range) {
      if (overflows(b, end)) return fail(kNumberOutOfRange, p);
      d = negative ? -0.0 : 0.0;
    }
  }
  push(Kind::Double, begin, p).d = d;
  return p;
}

// p is at the opening quote. The node covers both quotes, and Value::raw strips them again.
Cursor Parser::string(Cursor p) {
  const Cursor begin = p++;
  const Cursor e = e_;
  bool escaped = false;
  for (;;) {
    // The lowest flag must belong to the first byte in memory, which holds only on little-endian
    // machines; elsewhere the byte loop below does all the work.
    if constexpr (std::endian::native == std::endian::little) {
      while (e - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        if (const std::uint64_t m = special_bytes(x)) {
          // The flag is the top bit of its byte: in abc" it is bit 31, and 31 / 8 moves p by 3,
          // onto the quote.
          p += std::countr_zero(m) / 8;
          break;
        }
        p += 8;
      }
    }
    while (p < e && kPlain.v[*p]) ++p;
    if (p == e) return fail(kEofString, e);
    const unsigned char c = *p;
    if (c == '"') {
      ++p;
      break;
    }
    if (c == '\\') {
      escaped = true;
      p = escape(p + 1);
    } else if (c < 0x20) {
      return fail(kControlCharacter, p + 1);
    } else {
      p = utf8(p);
    }
    if (!p) return nullptr;
  }
  // Lets readers use the raw slice directly when nothing needs decoding.
  push(Kind::String, begin, p).escaped = escaped;
  return p;
}

Cursor Parser::hex4(Cursor p, unsigned& out) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p == e_) return fail(kEofString, e_);
    const int h = hex_value(*p++);
    if (h < 0) return fail(kInvalidEscape, p);
    v = v << 4 | static_cast<unsigned>(h);
  }
  // Written only on success; a bad digit or the end of the text leaves the caller's value alone.
  out = v;
  return p;
}

// p is just past the backslash.
Cursor Parser::escape(Cursor p) {
  if (p == e_) return fail(kEofString, e_);
  // Checks the escape without decoding it. decode() in value.cpp depends on this check and does
  // none of its own.
  switch (*p++) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return p;
    case 'u':
      break;
    default:
      return fail(kInvalidEscape, p);
  }
  unsigned cp = 0;
  if (!(p = hex4(p, cp))) return nullptr;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(kLoneLeadingSurrogate, p);
  if (cp < 0xD800 || cp > 0xDBFF) return p;
  // A leading surrogate must be followed at once by \u and a trailing one.
  for (const unsigned char want : {'\\', 'u'}) {
    if (p == e_) return fail(kEofString, e_);
    if (*p++ != want) return fail(kUnexpectedEndOfHexEscape, p);
  }
  // The second half replaces the first in cp, since only its range matters here.
  if (!(p = hex4(p, cp))) return nullptr;
  if (cp < 0xDC00 || cp > 0xDFFF) return fail(kLoneLeadingSurrogate, p);
  return p;
}

// p is at a byte of 0x80 or more: one well-formed UTF-8 sequence.
Cursor Parser::utf8(Cursor p) {
  const Utf8Seq q = utf8_seq(p, e_);
  switch (q.kind) {
    case Utf8Seq::Kind::Ok: return p + q.len;
    // A sequence cut off by the end of the text counts as an unfinished string, not as bad UTF-8.
    case Utf8Seq::Kind::Truncated: return fail(kEofString, e_);
    case Utf8Seq::Kind::Invalid: break;
  }
  // Just past the first byte that cannot go on.
  return fail(kInvalidUnicode, p + q.len + 1);
}

std::optional<Error> parse_into(std::vector<detail::Node>& nodes, std::size_t& used, std::string_view text,
                                std::size_t* end, bool whole) {
  // Cleared first and set only at the end, so after any failure, trailing characters included, the
  // Document has no root.
  used = 0;
  Parser parser(text, nodes);
  const Cursor stop = parser.run();
  if (!stop) return error_at(text, parser.at_, parser.msg_);
  const std::size_t at = static_cast<std::size_t>(stop - reinterpret_cast<Cursor>(text.data()));
  if (whole) {
    if (auto err = check_trailing(text, at)) return err;
  }
  used = parser.used_;
  if (end) *end = at;
  return std::nullopt;
}

}  // namespace

Position position_of(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  Position pos;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      line_start = i + 1;
    }
  }
  pos.column = offset - line_start;
  return pos;
}

std::string Error::display() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Error error_at(std::string_view text, std::size_t offset, std::string message) {
  const Position p = position_of(text, offset);
  return {std::move(message), p.line, p.column};
}

std::optional<Error> Document::parse(std::string_view text) {
  // Set even if the parse then fails, so position() and error_at() refer to the text just tried.
  text_ = text;
  return parse_into(nodes_, used_, text, nullptr, true);
}

std::optional<Error> Document::parse_prefix(std::string_view text, std::size_t& end) {
  text_ = text;
  // `end` is left untouched on failure.
  return parse_into(nodes_, used_, text, &end, false);
}

std::optional<Error> check_trailing(std::string_view text, std::size_t end) {
  for (std::size_t i = end; i < text.size(); ++i) {
    // i + 1 counts the offending byte as read, like the parser's own failures.
    if (!is_blank(static_cast<unsigned char>(text[i]))) return error_at(text, i + 1, kTrailingCharacters);
  }
  return std::nullopt;
}

}  // namespace kestrune::json
