#include "json/reader.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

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

// True when one of the eight bytes is not plain.
inline bool has_special(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  const std::uint64_t below_space = (x - ones * 0x20) & ~x & highs;
  return (below_space | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\')) | (x & highs)) != 0;
}

// Whether an out-of-range decimal overflowed (else it underflowed): the
// power of ten of its first non-zero digit is positive.
bool overflows(const char* b, const char* e) {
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
      if (exp < 1000000000LL) exp = exp * 10 + (*p - '0');
    }
    if (neg) exp = -exp;
  }
  return lead + exp > 0;
}

class Parser {
 public:
  Parser(std::string_view text, std::vector<detail::Node>& nodes)
      : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), nodes_(nodes) {}

  // On failure `msg_` and `at_` describe it.
  bool run();

  std::size_t pos_ = 0;
  const char* msg_ = nullptr;
  std::size_t at_ = 0;

 private:
  bool fail(const char* msg, std::size_t at) {
    msg_ = msg;
    at_ = at;
    return false;
  }
  void skip_blanks() {
    while (pos_ < n_ && is_blank(s_[pos_])) ++pos_;
  }
  detail::Node& push(Kind kind) {
    detail::Node& node = nodes_.emplace_back();
    node.kind = kind;
    node.begin = pos_;
    return node;
  }
  bool literal(const char* rest, Kind kind, bool b);
  bool number();
  bool string();
  bool escape();
  bool hex4(unsigned& out);
  bool utf8();

  const unsigned char* s_;
  std::size_t n_;
  std::vector<detail::Node>& nodes_;
};

bool Parser::run() {
  struct Frame {
    std::size_t node;
    std::size_t count;
    bool object;
  };
  Frame stack[kMaxDepth];
  int depth = 0;

  skip_blanks();
value:
  if (pos_ == n_) return fail(kEofValue, n_);
  switch (s_[pos_]) {
    case '[':
    case '{': {
      if (depth == kMaxDepth) return fail(kRecursionLimit, pos_ + 1);
      const bool object = s_[pos_] == '{';
      stack[depth++] = {nodes_.size(), 0, object};
      push(object ? Kind::Object : Kind::Array);
      ++pos_;
      skip_blanks();
      if (object) {
        if (pos_ == n_) return fail(kEofObject, n_);
        if (s_[pos_] == '"') goto key;
        if (s_[pos_] != '}') return fail(kKeyMustBeString, pos_ + 1);
      } else {
        if (pos_ == n_) return fail(kEofList, n_);
        if (s_[pos_] != ']') goto value;
      }
      ++pos_;
      goto close;
    }
    case '"':
      if (!string()) return false;
      break;
    case 't':
      if (!literal("rue", Kind::Bool, true)) return false;
      break;
    case 'f':
      if (!literal("alse", Kind::Bool, false)) return false;
      break;
    case 'n':
      if (!literal("ull", Kind::Null, false)) return false;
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
      if (!number()) return false;
      break;
    default:
      return fail(kExpectedValue, pos_ + 1);
  }

next:
  // A value is complete; what may follow depends on the enclosing container.
  if (depth == 0) return true;
  {
    Frame& top = stack[depth - 1];
    ++top.count;
    skip_blanks();
    if (top.object) {
      if (pos_ == n_) return fail(kEofObject, n_);
      const unsigned char c = s_[pos_];
      if (c == ',') {
        ++pos_;
        skip_blanks();
        if (pos_ == n_) return fail(kEofValue, n_);
        if (s_[pos_] == '"') goto key;
        return fail(s_[pos_] == '}' ? kTrailingComma : kKeyMustBeString, pos_ + 1);
      }
      if (c != '}') return fail(kExpectedObjectCommaOrEnd, pos_ + 1);
    } else {
      if (pos_ == n_) return fail(kEofList, n_);
      const unsigned char c = s_[pos_];
      if (c == ',') {
        ++pos_;
        skip_blanks();
        if (pos_ == n_) return fail(kEofValue, n_);
        if (s_[pos_] == ']') return fail(kTrailingComma, pos_ + 1);
        goto value;
      }
      if (c != ']') return fail(kExpectedListCommaOrEnd, pos_ + 1);
    }
    ++pos_;
  }

close:
  // pos_ is just past the closing bracket of the innermost container.
  {
    const Frame& top = stack[--depth];
    detail::Node& node = nodes_[top.node];
    node.end = pos_;
    node.count = top.count;
    node.span = nodes_.size() - top.node;
  }
  goto next;

key:
  // pos_ is at the key's opening quote.
  if (!string()) return false;
  skip_blanks();
  if (pos_ == n_) return fail(kEofObject, n_);
  if (s_[pos_] != ':') return fail(kExpectedColon, pos_ + 1);
  ++pos_;
  skip_blanks();
  goto value;
}

bool Parser::literal(const char* rest, Kind kind, bool b) {
  detail::Node& node = push(kind);
  node.b = b;
  ++pos_;
  for (; *rest; ++rest) {
    if (pos_ == n_) return fail(kEofValue, n_);
    if (s_[pos_++] != static_cast<unsigned char>(*rest)) return fail(kExpectedIdent, pos_);
  }
  node.end = pos_;
  return true;
}

bool Parser::number() {
  const std::size_t begin = pos_;
  const bool negative = s_[pos_] == '-';
  if (negative && ++pos_ == n_) return fail(kInvalidNumber, n_);

  std::uint64_t mantissa = 0;
  bool wide = false;  // the integer does not fit 64 bits
  if (s_[pos_] == '0') {
    ++pos_;
    if (pos_ < n_ && is_digit(s_[pos_])) return fail(kInvalidNumber, pos_ + 1);
  } else if (is_digit(s_[pos_])) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 10;
    for (; pos_ < n_ && is_digit(s_[pos_]); ++pos_) {
      const unsigned d = s_[pos_] - '0';
      if (mantissa > limit || (mantissa == limit && d > 5)) wide = true;
      mantissa = mantissa * 10 + d;
    }
  } else {
    return fail(kInvalidNumber, pos_ + 1);
  }

  bool fractional = false;
  if (pos_ < n_ && s_[pos_] == '.') {
    ++pos_;
    if (pos_ == n_) return fail(kInvalidNumber, n_);
    if (!is_digit(s_[pos_])) return fail(kInvalidNumber, pos_ + 1);
    while (pos_ < n_ && is_digit(s_[pos_])) ++pos_;
    fractional = true;
  }
  if (pos_ < n_ && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n_ && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    if (pos_ == n_) return fail(kInvalidNumber, n_);
    if (!is_digit(s_[pos_])) return fail(kInvalidNumber, pos_ + 1);
    while (pos_ < n_ && is_digit(s_[pos_])) ++pos_;
    fractional = true;
  }

  detail::Node& node = nodes_.emplace_back();
  node.begin = begin;
  node.end = pos_;
  if (!fractional && !wide) {
    if (!negative) {
      node.kind = Kind::Unsigned;
      node.u = mantissa;
      return true;
    }
    // -0 stays a double so that its sign survives.
    if (mantissa != 0 && mantissa <= (std::uint64_t{1} << 63)) {
      node.kind = Kind::Signed;
      node.i = static_cast<std::int64_t>(0 - mantissa);
      return true;
    }
  }
  node.kind = Kind::Double;
  const char* b = reinterpret_cast<const char*>(s_) + begin;
  const char* e = reinterpret_cast<const char*>(s_) + pos_;
  double d = 0;
  const auto r = std::from_chars(b, e, d);
  if (r.ec == std::errc::result_out_of_range) {
    if (overflows(b, e)) return fail(kNumberOutOfRange, pos_);
    d = negative ? -0.0 : 0.0;
  }
  node.d = d;
  return true;
}

bool Parser::string() {
  detail::Node& node = push(Kind::String);
  ++pos_;
  bool escaped = false;
  for (;;) {
    while (pos_ + 8 <= n_) {
      std::uint64_t x;
      std::memcpy(&x, s_ + pos_, 8);
      if (has_special(x)) break;
      pos_ += 8;
    }
    while (pos_ < n_ && kPlain.v[s_[pos_]]) ++pos_;
    if (pos_ == n_) return fail(kEofString, n_);
    const unsigned char c = s_[pos_];
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c == '\\') {
      escaped = true;
      ++pos_;
      if (!escape()) return false;
    } else if (c < 0x20) {
      return fail(kControlCharacter, pos_ + 1);
    } else if (!utf8()) {
      return false;
    }
  }
  node.escaped = escaped;
  node.end = pos_;
  return true;
}

bool Parser::hex4(unsigned& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == n_) return fail(kEofString, n_);
    const int h = hex_value(s_[pos_++]);
    if (h < 0) return fail(kInvalidEscape, pos_);
    out = out << 4 | static_cast<unsigned>(h);
  }
  return true;
}

// pos_ is just past the backslash.
bool Parser::escape() {
  if (pos_ == n_) return fail(kEofString, n_);
  switch (s_[pos_++]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    case 'u':
      break;
    default:
      return fail(kInvalidEscape, pos_);
  }
  unsigned cp;
  if (!hex4(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(kLoneLeadingSurrogate, pos_);
  if (cp < 0xD800 || cp > 0xDBFF) return true;
  // A leading surrogate must be followed at once by \u and a trailing one.
  for (const unsigned char want : {'\\', 'u'}) {
    if (pos_ == n_) return fail(kEofString, n_);
    if (s_[pos_++] != want) return fail(kUnexpectedEndOfHexEscape, pos_);
  }
  if (!hex4(cp)) return false;
  if (cp < 0xDC00 || cp > 0xDFFF) return fail(kLoneLeadingSurrogate, pos_);
  return true;
}

// pos_ is at a byte of 0x80 or more: one well-formed UTF-8 sequence (no
// overlong forms, no surrogates, nothing beyond U+10FFFF).
bool Parser::utf8() {
  const unsigned char c = s_[pos_];
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  int extra;
  if (c < 0xC2) {
    return fail(kInvalidUnicode, pos_ + 1);
  } else if (c < 0xE0) {
    extra = 1;
  } else if (c < 0xF0) {
    extra = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c < 0xF5) {
    extra = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return fail(kInvalidUnicode, pos_ + 1);
  }
  ++pos_;
  for (int i = 0; i < extra; ++i, lo = 0x80, hi = 0xBF) {
    if (pos_ == n_) return fail(kEofString, n_);
    const unsigned char b = s_[pos_++];
    if (b < lo || b > hi) return fail(kInvalidUnicode, pos_);
  }
  return true;
}

std::optional<Error> parse_into(std::vector<detail::Node>& nodes, std::string_view text, std::size_t* end,
                                bool whole) {
  nodes.clear();
  Parser p(text, nodes);
  bool ok = p.run();
  if (ok && whole) {
    std::size_t i = p.pos_;
    while (i < text.size() && is_blank(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size()) {
      ok = false;
      p.msg_ = kTrailingCharacters;
      p.at_ = i + 1;
    }
  }
  if (!ok) {
    nodes.clear();
    return error_at(text, p.at_, p.msg_);
  }
  if (end) *end = p.pos_;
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
  text_ = text;
  return parse_into(nodes_, text, nullptr, true);
}

std::optional<Error> Document::parse_prefix(std::string_view text, std::size_t& end) {
  text_ = text;
  return parse_into(nodes_, text, &end, false);
}

std::optional<Error> check_trailing(std::string_view text, std::size_t end) {
  for (std::size_t i = end; i < text.size(); ++i) {
    if (!is_blank(static_cast<unsigned char>(text[i]))) return error_at(text, i + 1, kTrailingCharacters);
  }
  return std::nullopt;
}

}  // namespace kestrune::json
