// Strict JSON reader (RFC 8259 exactly: no comments, trailing commas,
// single quotes, NaN or Infinity; blanks are space, tab, LF and CR; strings
// are valid UTF-8 without raw control characters).  One parse fills a
// Document that every reader of the value can walk as often as it likes.
//
// The Document does not copy the text: strings are slices of it, so the
// text must outlive every use of the Document and of its Values.
//
// Positions: a failure is reported at the line and column just past the byte
// where the reader stopped, the offending byte counted as read; when the text
// ends too early, at its end.  A malformed number ("-", "01", "1.", "1e+")
// is "invalid number" even when the text ends inside it; a number whose double
// overflows is "number out of range" just past the number; invalid UTF-8 is
// "invalid unicode code point" at the first byte that cannot continue a valid
// sequence.
#pragma once

#include <cassert>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"

namespace kestrune::json {

// Lines count from 1 and only LF ends a line; the column counts bytes.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
  bool operator==(const Position&) const = default;
};

Position position_of(std::string_view text, std::size_t offset);

struct Error {
  std::string message;
  std::size_t line = 0, column = 0;  // line 0: no position

  // "{message} at line {line} column {column}", or the message alone.
  std::string display() const;
  bool operator==(const Error&) const = default;
};

// `message` at the position of `offset` in `text`.
Error error_at(std::string_view text, std::size_t offset, std::string message);

// Nesting deeper than this many arrays and objects is refused.
inline constexpr int kMaxDepth = 127;

class Document {
 public:
  // The whole text: one value with nothing but blanks around it.
  std::optional<Error> parse(std::string_view text);
  // One value at the start of `text` (blanks before it skipped).  On success
  // `end` is the offset just past the value; the rest is left to the caller
  // (see check_trailing).
  std::optional<Error> parse_prefix(std::string_view text, std::size_t& end);

  // The value of the last successful parse.
  Value root() const {
    assert(used_ > 0);
    return {nodes_.data(), text_.data()};
  }
  std::string_view text() const { return text_; }
  Position position(std::size_t offset) const { return position_of(text_, offset); }
  Error error_at(std::size_t offset, std::string message) const {
    return json::error_at(text_, offset, std::move(message));
  }

  // Nodes held without reallocating; a reused Document keeps them.
  std::size_t capacity() const { return nodes_.size(); }

 private:
  std::vector<detail::Node> nodes_;  // a buffer: the first used_ belong to the last parse
  std::size_t used_ = 0;
  std::string_view text_;
};

// "trailing characters" at the first byte after `end` that is not a blank.
std::optional<Error> check_trailing(std::string_view text, std::size_t end);

}  // namespace kestrune::json
