/*
 * Turns packets into JSON text and received bytes into response packets. On the way out,
 * write_envelope() picks the family writer, and the result becomes either a "\r\n" line or pretty
 * text. On the way in, LineFramer gathers bytes, cuts complete lines and keeps the unfinished
 * tail; parse_response_line() then tries the families on a line, while the handshake reply has a
 * reader of its own with exact error positions. The framer must be driven as room(), commit(),
 * then next() until it returns an empty Line, because its lines are views into the buffer that the
 * next round moves or overwrites.
 */
#include "rmi/wire.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/struct_text.hpp"
#include "base/utf8.hpp"

namespace kestrune::rmi {

// ---------------------------------------------------------------- writing

bool write_envelope(JsonOut& w, const SendPacket& p) {
  // The case numbers follow the order of the alternatives in SendPacket, so reordering the variant
  // means reordering these. The default is the Never envelope, for which no family writer runs.
  switch (p.index()) {
    case 0: write_json(w, std::get<0>(p)); return true;
    case 1: write_json(w, std::get<1>(p)); return true;
    case 2: write_json(w, std::get<2>(p)); return true;
    default: return false;
  }
}

bool write_envelope(JsonOut& w, const ResponsePacket& p) {
  switch (p.index()) {
    case 0: write_json(w, std::get<0>(p)); return true;
    case 1: write_json(w, std::get<1>(p)); return true;
    case 2: write_json(w, std::get<2>(p)); return true;
    default: return false;
  }
}

bool encode_packet_line(std::string& out, const SendPacket& p, const char** keys, std::size_t key_capacity,
                        std::size_t* key_count) {
  JsonOut w(out, false);
  // Capture has to be on before the first key is written. Without `keys`, `key_count` is left
  // untouched.
  if (keys) w.capture_top_keys(keys, key_capacity, key_count);
  if (!write_envelope(w, p)) return false;
  out += "\r\n";
  return true;
}

namespace {
// `never` is the message for an envelope that cannot be written; it is copied to `error` only when
// the caller passed one.
template <class Packet>
std::optional<std::string> pretty_of(const Packet& p, const char* never, std::string* error) {
  std::string out;
  out.reserve(128);
  JsonOut w(out, true);
  if (!write_envelope(w, p)) {
    if (error) *error = never;
    return std::nullopt;
  }
  return out;
}
}  // namespace

std::optional<std::string> pretty_text(const SendPacket& p, std::string* error) {
  return pretty_of(p, "the enum variant SendPacket::Never cannot be serialized", error);
}
std::optional<std::string> pretty_text(const ResponsePacket& p, std::string* error) {
  return pretty_of(p, "the enum variant ResponsePacket::Never cannot be serialized", error);
}

// ---------------------------------------------------------------- reading

std::optional<json::Error> parse_response_line(std::string_view line, json::Document& doc, ResponsePacket& out) {
  std::size_t end = 0;
  // Only the first JSON value is read here; `end` marks where it stops, and the text behind it is
  // judged last. A line that fits no family thus gives the untagged error even if it also has
  // trailing text. `out` may already be filled when the trailing check fails, so it counts only
  // when no error is returned.
  if (auto err = doc.parse_prefix(line, end)) return err;
  json::Value v = doc.root();
  // The families are tried in order on the one buffered value.
  bool ok = false;
  // The first family that accepts the value wins. The order matters most for arrays, which carry
  // no tag name: one starting with 0 goes to the first family whose kind 0 takes that many
  // elements.
  if (CommunicationResponse c; read_json(v, c)) {
    out = ResponsePacket(std::in_place_index<0>, std::move(c));
    ok = true;
  } else if (CommandResponse c; read_json(v, c)) {
    out = ResponsePacket(std::in_place_index<1>, std::move(c));
    ok = true;
  } else if (InstructionResponse c; read_json(v, c)) {
    out = ResponsePacket(std::in_place_index<2>, std::move(c));
    ok = true;
  }
  if (!ok) return json::Error{kUntaggedError};
  return json::check_trailing(line, end);
}

namespace {

struct ConnectKey {
  const char* name;
  bool wide;  // u32, else u16
};
// The order is also the order of the elements in the array form and of `vals` in
// read_connect_response(), which copies them out by index.
constexpr ConnectKey kConnectKeys[4] = {
    {"ErrorID", true}, {"PortNumber", false}, {"MajorVersion", false}, {"MinorVersion", false}};

// A streaming reader refuses an array or object at its opening bracket.
std::size_t refused_at(json::Value v) {
  // In {"ErrorID":[1]} the bracket is at offset 11, so the result is 12; a string or number gives
  // its end instead.
  return v.is_array() || v.is_object() ? v.begin_offset() + 1 : v.end_offset();
}

std::optional<json::Error> connect_value(const json::Document& doc, json::Value v, bool wide, std::uint32_t& out) {
  const char* expected = wide ? "u32" : "u16";
  // For a u16 field 65535 passes and 65536 is an invalid value. A Signed number is refused without
  // a range check, and a fraction or a non-number is an invalid type.
  std::uint64_t limit = wide ? 0xFFFFFFFFull : 0xFFFFull;
  if (v.kind() == json::Kind::Unsigned) {
    if (v.as_unsigned() > limit) {
      return doc.error_at(v.end_offset(), "invalid value: " + json::describe(v) + ", expected " + expected);
    }
    out = static_cast<std::uint32_t>(v.as_unsigned());
    return std::nullopt;
  }
  if (v.kind() == json::Kind::Signed) {
    return doc.error_at(v.end_offset(), "invalid value: " + json::describe(v) + ", expected " + expected);
  }
  return doc.error_at(refused_at(v), "invalid type: " + json::describe(v) + ", expected " + expected);
}

}  // namespace

std::optional<json::Error> read_connect_response(std::string_view line, FrcConnectResponse& out) {
  json::Document doc;
  std::size_t end = 0;
  if (auto err = doc.parse_prefix(line, end)) return err;
  json::Value v = doc.root();
  std::uint32_t vals[4] = {};
  if (v.is_object()) {
    bool seen[4] = {};
    // Keys that match no name are skipped. A repeated key is refused at the key, before its second
    // value is looked at.
    for (json::Member m : v.members()) {
      for (int i = 0; i < 4; ++i) {
        if (!m.key().equals(kConnectKeys[i].name)) continue;
        if (seen[i]) {
          return doc.error_at(m.key().end_offset(), std::string("duplicate field `") + kConnectKeys[i].name + "`");
        }
        seen[i] = true;
        if (auto err = connect_value(doc, m.value(), kConnectKeys[i].wide, vals[i])) return err;
      }
    }
    // With several fields missing, the first in table order is named.
    for (int i = 0; i < 4; ++i) {
      if (!seen[i]) return doc.error_at(v.end_offset(), std::string("missing field `") + kConnectKeys[i].name + "`");
    }
  } else if (v.is_array()) {
    std::size_t i = 0;
    for (json::Value e : v.elements()) {
      // A fifth element is refused as soon as it is met, whereas too few are noticed only at the
      // end: three elements give "invalid length 3".
      if (i == 4) return doc.error_at(e.begin_offset() + 1, "trailing characters");
      if (auto err = connect_value(doc, e, kConnectKeys[i].wide, vals[i])) return err;
      ++i;
    }
    if (i < 4) {
      return doc.error_at(v.end_offset(), "invalid length " + std::to_string(i) +
                                              ", expected struct FrcConnectResponse with 4 elements");
    }
  } else {
    return doc.error_at(refused_at(v), "invalid type: " + json::describe(v) + ", expected struct FrcConnectResponse");
  }
  if (auto err = json::check_trailing(line, end)) return err;
  // `out` is written only after every check has passed, so an error leaves it as it was.
  // connect_value() held the last three to 0xFFFF, so the casts lose nothing.
  out.error_id = vals[0];
  out.port_number = static_cast<std::uint16_t>(vals[1]);
  out.major_version = static_cast<std::uint16_t>(vals[2]);
  out.minor_version = static_cast<std::uint16_t>(vals[3]);
  return std::nullopt;
}

// ---------------------------------------------------------------- lines

namespace {

// "a\r\n\r\nb" gives "a" and "b": the last part needs no line end, unlike in cut_complete_lines().
// A lone '\r' or '\n' stays inside its part.
template <class F>
void for_each_part(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t cut = text.find("\r\n", start);
    std::size_t stop = cut == std::string_view::npos ? text.size() : cut;
    if (stop > start) f(text.substr(start, stop - start));
    if (cut == std::string_view::npos) break;
    start = cut + 2;
  }
}

bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// next_code_point() moves `i` on, which is what ends the loop. Empty text counts as only space.
bool only_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_unicode_space(next_code_point(s, i))) return false;
  }
  return true;
}

}  // namespace

std::string Variadic::debug() const {
  std::string out;
  switch (kind) {
    case VariadicKind::None: return "None";
    case VariadicKind::Single:
      out = "Single(";
      append_debug_quoted(out, lines[0]);
      out += ')';
      return out;
    case VariadicKind::Multiple:
      out = "Multiple(";
      append_list(out, lines, [](std::string& o, std::string_view s) { append_debug_quoted(o, s); });
      out += ')';
      return out;
  }
  return out;
}

// The parts are views into `text`, which must outlive the result. debug() relies on the kind
// matching the count, as it reads lines[0] for Single.
Variadic split_single_line(std::string_view text) {
  Variadic v;
  for_each_part(text, [&](std::string_view part) { v.lines.push_back(part); });
  v.kind = v.lines.empty() ? VariadicKind::None : v.lines.size() == 1 ? VariadicKind::Single : VariadicKind::Multiple;
  return v;
}

std::size_t cut_complete_lines(std::string_view buf, std::size_t scan_from, std::vector<std::string_view>& lines) {
  std::size_t start = 0;
  // Stopping one short leaves a final '\r' undecided: "ab\r\ncd\r" yields "ab" and returns 4, so
  // "cd\r" stays as the tail. `start` is 0 whatever `scan_from` is, so the first line includes
  // bytes kept from earlier calls.
  for (std::size_t i = scan_from; i + 1 < buf.size(); ++i) {
    if (buf[i] == '\r' && buf[i + 1] == '\n') {
      if (i > start) lines.push_back(buf.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  return start;
}

LineFramer::LineFramer(std::size_t capacity, std::size_t max_line) : buf_(capacity), max_line_(max_line) {
  lines_.reserve(64);
}

std::span<char> LineFramer::room(std::size_t want) {
  // The buffer grows at most once per call, so the span can be shorter than `want`: size 100 with
  // 90 used and 300 wanted grows to 200 and returns 110. Growing can move the buffer, which would
  // leave lines not yet taken dangling.
  if (buf_.size() - len_ < want) buf_.resize(std::max(buf_.size(), std::min(buf_.size() * 2, max_line_ + want)));
  return std::span<char>(buf_.data() + len_, buf_.size() - len_);
}

void LineFramer::commit(std::size_t n) {
  // One byte back, because the kept tail may end in a '\r' whose '\n' has only now arrived.
  std::size_t scan_from = len_ > 0 ? len_ - 1 : 0;
  len_ += n;
  if (skipping_) {
    // The rest of a refused line answers nothing: drop it up to its end.
    std::size_t end = 0;
    // The '\r' went with the bytes dropped last time, so this '\n' alone finishes the refused
    // line.
    if (skip_cr_ && buf_[0] == '\n') {
      end = 1;
    } else {
      const std::string_view got(buf_.data(), len_);
      const std::size_t at = got.find("\r\n");
      end = at == std::string_view::npos ? 0 : at + 2;
    }
    // Zero means no line end yet, as a match gives at least 1. All bytes are dropped, and a final
    // '\r' is remembered for the next commit.
    if (end == 0) {
      skip_cr_ = buf_[len_ - 1] == '\r';
      len_ = 0;
    } else {
      skipping_ = false;
      // What follows the refused line may hold whole lines, so it moves to the front and is
      // scanned from 0.
      std::memmove(buf_.data(), buf_.data() + end, len_ - end);
      len_ -= end;
    }
    scan_from = 0;
  }
  lines_.clear();
  taken_ = 0;
  used_ = cut_complete_lines(std::string_view(buf_.data(), len_), scan_from, lines_);
  tail_due_ = true;
}

LineFramer::Line LineFramer::next() {
  // Lines are handed out before the tail moves, since the move overwrites the bytes they point to.
  // Once the tail is settled, further calls return an empty Line until the next commit.
  if (taken_ < lines_.size()) return Line{lines_[taken_++], false};
  if (!tail_due_) return Line{};
  tail_due_ = false;
  // Keep the unfinished tail for the next receive.
  if (used_ > 0) {
    std::memmove(buf_.data(), buf_.data() + used_, len_ - used_);
    len_ -= used_;
    used_ = 0;
  }
  // A '\r' at the end may be the first half of the line end.
  const bool cr = len_ > 0 && buf_[len_ - 1] == '\r';
  // The '\r' is not counted: with a limit of 10, ten bytes and a '\r' are kept, as they may still
  // become a line of exactly 10.
  if (len_ - cr <= max_line_) return Line{};
  // One over-long line is reported once; its rest is dropped.
  skipping_ = true;
  skip_cr_ = cr;
  len_ = 0;
  return Line{{}, true};
}

bool is_blank_line(std::string_view line) { return only_space(line); }

// Appends without clearing `lines`; the views point into `text`.
void cut_response_lines(std::string_view text, std::vector<std::string_view>& lines) {
  for_each_part(text, [&](std::string_view part) {
    if (!only_space(part)) lines.push_back(part);
  });
}

}  // namespace kestrune::rmi
