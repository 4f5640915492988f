// RMI wire codec: packet lines, pretty text, and reading response lines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "rmi/records/envelope.hpp"
#include "rmi/wire_json.hpp"

namespace kestrune::rmi {

// Family writers and readers, each defined in its family's unit, rmi/wire_<family>.cpp.
void write_json(JsonOut& w, const Communication& v);
void write_json(JsonOut& w, const CommunicationResponse& v);
void write_json(JsonOut& w, const Command& v);
void write_json(JsonOut& w, const CommandResponse& v);
void write_json(JsonOut& w, const Instruction& v);
void write_json(JsonOut& w, const InstructionResponse& v);
bool read_json(json::Value v, CommunicationResponse& out);
bool read_json(json::Value v, CommandResponse& out);
bool read_json(json::Value v, InstructionResponse& out);

// An envelope as JSON into `w`; false for a Never envelope.
bool write_envelope(JsonOut& w, const SendPacket& p);
bool write_envelope(JsonOut& w, const ResponsePacket& p);

// The compact object of a packet followed by "\r\n", appended to `out`.
// `keys`/`key_count` receive the top-level keys when given.
bool encode_packet_line(std::string& out, const SendPacket& p, const char** keys = nullptr,
                        std::size_t key_capacity = 0, std::size_t* key_count = nullptr);

// The pretty text; an error names the Never envelope.
std::optional<std::string> pretty_text(const SendPacket& p, std::string* error = nullptr);
std::optional<std::string> pretty_text(const ResponsePacket& p, std::string* error = nullptr);

inline constexpr const char* kUntaggedError = "data did not match any variant of untagged enum ResponsePacket";

// One received line into a response; `doc` is reused from line to line.
std::optional<json::Error> parse_response_line(std::string_view line, json::Document& doc, ResponsePacket& out);

// The handshake reply line.
std::optional<json::Error> read_connect_response(std::string_view line, FrcConnectResponse& out);

// Line cutting: parts between "\r\n", empty parts dropped.
enum class VariadicKind { None, Single, Multiple };
struct Variadic {
  VariadicKind kind = VariadicKind::None;
  std::vector<std::string_view> lines;
  std::string debug() const;
};
Variadic split_single_line(std::string_view text);
// Stream form for a receive buffer: the non-empty lines that end in "\r\n"
// (searched from `scan_from`, where the previous call left no line end) are
// appended to `lines`; returns the bytes they take, so the caller keeps the
// unfinished tail.
std::size_t cut_complete_lines(std::string_view buf, std::size_t scan_from, std::vector<std::string_view>& lines);
// The runner's cut of received bytes into response lines; the fuzz target
// goes through the same object.  A line longer than the limit answers
// nothing: a complete one is handed out as it is, for the runner to refuse;
// an unfinished one that outgrows the limit is reported once, and the rest
// of it is dropped as it comes, up to its "\r\n".
class LineFramer {
 public:
  static constexpr std::size_t kMaxLine = 1 << 20;

  // One complete line without its "\r\n", or, with `overflow`, the report
  // of an unfinished line over the limit.
  struct Line {
    std::string_view text;
    bool overflow = false;
    bool empty() const noexcept { return text.empty() && !overflow; }
  };

  explicit LineFramer(std::size_t capacity, std::size_t max_line = kMaxLine);

  // Free room at the end for the next receive, once next() has come back
  // empty: when less than `want` is left the buffer doubles, up to the
  // limit and one receive.
  std::span<char> room(std::size_t want);
  // `n` bytes of the last room() were filled: drops what belongs to a line
  // being dropped and cuts the complete lines.
  void commit(std::size_t n);
  // Lines the last commit cut.
  std::size_t ready() const noexcept { return lines_.size(); }
  // The next line the last commit cut; past the last one the unfinished
  // tail is kept for the next receive (or reported, when over the limit)
  // and an empty Line follows.  Valid until the next call of any member.
  Line next();

  std::size_t max_line() const noexcept { return max_line_; }
  std::size_t buffered() const noexcept { return len_; }

 private:
  std::vector<char> buf_;
  std::size_t len_ = 0;
  std::size_t max_line_;
  std::vector<std::string_view> lines_;
  std::size_t taken_ = 0;    // lines handed out by next()
  std::size_t used_ = 0;     // bytes the cut lines take
  bool tail_due_ = false;    // next() has still to keep or report the tail
  bool skipping_ = false;    // inside an over-long line, dropping to its end
  bool skip_cr_ = false;     // the dropped bytes ended in '\r'
};

// Valid UTF-8 that is only Unicode white space.
bool is_blank_line(std::string_view line);
// Runner form: parts that are only Unicode white space are skipped too.
void cut_response_lines(std::string_view text, std::vector<std::string_view>& lines);

}  // namespace kestrune::rmi
