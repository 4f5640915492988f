/*
 * Turns events into text lines on standard error and holds the process-wide level and colour
 * switch. setup_from sets both once from environment strings; after that raise_level can make the
 * level more verbose, and set_colour overrides the colour. emit does not test the level itself: it
 * builds the complete line in memory through format_line, then writes it out. The settings are
 * atomics, so events read them without a lock.
 */
#include "runtime/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/utf8.hpp"

namespace kestrune::log {

namespace detail {
// Warn until set-up reads the environment.
std::atomic<std::uint8_t> g_level{static_cast<std::uint8_t>(Level::Warn)};
}  // namespace detail

namespace {
std::atomic<bool> g_installed{false};
std::atomic<bool> g_colour{true};

// Indexed by the numeric Level, with an empty slot for Off; the padding to five characters keeps
// the columns after it aligned.
constexpr std::string_view kLevelText[] = {"", "ERROR", " WARN", " INFO", "DEBUG", "TRACE"};
constexpr std::string_view kLevelColour[] = {"", "31", "33", "32", "34", "35"};

// Wraps text in a terminal escape and a reset, so a style ends with its own piece: code 31 gives
// ESC[31m, the text, ESC[0m.
void styled(std::string& out, std::string_view code, std::string_view text, bool colour) {
  if (!colour) {
    out += text;
    return;
  }
  out += "\x1b[";
  out += code;
  out += 'm';
  out += text;
  out += "\x1b[0m";
}

template <class N>
void append_number(std::string& out, N v) {
  // A 64-bit integer needs at most 20 characters, sign included, so to_chars cannot run out of
  // room.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_time(std::string& out, std::int64_t unix_ns, bool colour) {
  std::int64_t secs = unix_ns / 1'000'000'000;
  std::int64_t nanos = unix_ns % 1'000'000'000;
  // Division truncates towards zero, so times before 1970 leave a negative remainder. For -1 ns,
  // borrowing a second gives secs -1 and nanos 999999999, printed as 23:59:59.999999 on
  // 1969-12-31.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  char buf[48];
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 > 9999 || tm.tm_year + 1900 < 0) {
    styled(out, "2", "<unknown time>", colour);
    return;
  }
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(nanos / 1000));
  styled(out, "2", buf, colour);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// An environment value that is not valid UTF-8 counts as unset.
bool valid_utf8(std::string_view s) { return !check_utf8(s); }

std::int64_t wall_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

Level current() noexcept { return static_cast<Level>(detail::g_level.load(std::memory_order_relaxed)); }

void set_colour(bool on) noexcept { g_colour.store(on, std::memory_order_relaxed); }

// Appends to out without clearing it. Uncoloured, a Warn event at time 0 with target db, message
// slow and an integer field ms of 5 reads: 1970-01-01T00:00:00.000000Z  WARN db: slow ms=5
void format_line(std::string& out, Level level, std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields, bool colour, std::int64_t unix_ns) {
  auto li = static_cast<std::size_t>(level);
  // Off and out-of-range values are shown as ERROR, which keeps the table lookups in bounds.
  if (li == 0 || li > 5) li = 1;
  append_time(out, unix_ns, colour);
  out += ' ';
  styled(out, kLevelColour[li], kLevelText[li], colour);
  out += ' ';
  styled(out, "2", target, colour);
  styled(out, "2", ":", colour);
  out += ' ';
  out += message;
  for (const Field& f : fields) {
    if (f.name.starts_with("log.")) continue;
    out += ' ';
    styled(out, "3", f.name, colour);
    styled(out, "2", "=", colour);
    switch (f.kind) {
      case Field::Kind::Str: append_debug_quoted(out, f.text); break;
      case Field::Kind::Display: out += f.text; break;
      case Field::Kind::Int: append_number(out, f.i); break;
      case Field::Kind::UInt: append_number(out, f.u); break;
      case Field::Kind::Float: {
        char buf[64];
        // Without a format or precision, to_chars writes the shortest text that reads back as the
        // same double.
        auto r = std::to_chars(buf, buf + sizeof buf, f.f);
        out.append(buf, r.ptr);
        break;
      }
      case Field::Kind::Bool: out += f.b ? "true" : "false"; break;
    }
  }
  out += '\n';
}

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields) noexcept {
  try {
    std::string line;
    line.reserve(160);
    format_line(line, level, target, message, fields, g_colour.load(std::memory_order_relaxed), wall_ns());
    // One write per line, so concurrent events never interleave.
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      // A short write is not an error: the loop goes on from the first unwritten byte, and an
      // interrupted call is repeated.
      ssize_t n = ::write(STDERR_FILENO, p, left);
      if (n < 0 && errno == EINTR) continue;
      // Zero counts as failure too, since retrying without progress could loop for ever. The rest
      // of the line is dropped, and the notice is tried just once.
      if (n <= 0) {
        static constexpr char notice[] = "kestrune: failed to write a log line to standard error\n";
        [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, notice, sizeof notice - 1);
        return;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  } catch (...) {
    // Out of memory while formatting: the line is lost, the program goes on.
  }
}

Level parse_level(const char* value) noexcept {
  if (value == nullptr) return Level::Warn;
  std::string_view s(value);
  if (!valid_utf8(s)) return Level::Warn;
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  // The longest accepted names have five letters, so longer input cannot match, and this bound
  // keeps the copy inside low.
  if (s.size() > 5) return Level::Warn;
  char low[6] = {};
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    low[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view l(low, s.size());
  if (l == "trace") return Level::Trace;
  if (l == "debug") return Level::Debug;
  if (l == "info") return Level::Info;
  if (l == "warn") return Level::Warn;
  if (l == "error") return Level::Error;
  if (l == "off") return Level::Off;
  return Level::Warn;
}

bool setup_from(const char* level_env, const char* no_color_env) noexcept {
  Level initial = parse_level(level_env);
  bool colour = true;
  // An empty NO_COLOR leaves colour on; a non-empty valid value turns it off whatever it says,
  // even 0.
  if (no_color_env != nullptr && no_color_env[0] != '\0' && valid_utf8(no_color_env)) colour = false;
  bool expected = false;
  // The exchange lets exactly one caller through; later ones return before touching the colour or
  // level.
  if (!g_installed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    return false;  // the first set-up stays in force
  }
  g_colour.store(colour, std::memory_order_relaxed);
  detail::g_level.store(static_cast<std::uint8_t>(initial), std::memory_order_release);
  return true;
}

bool setup() noexcept { return setup_from(std::getenv("KESTRUNE_LOG"), std::getenv("NO_COLOR")); }

Level raise_level(Level requested) noexcept {
  if (!g_installed.load(std::memory_order_acquire)) return requested;
  auto want = static_cast<std::uint8_t>(requested);
  auto cur = detail::g_level.load(std::memory_order_relaxed);
  // One read-modify-write: concurrent callers can only ever raise the level.
  while (want > cur && !detail::g_level.compare_exchange_weak(cur, want, std::memory_order_acq_rel)) {
  }
  // A failed exchange reloads cur, so the loop ends once another thread has raised the level far
  // enough; a successful one leaves the old value in cur. From Warn (2), asking for Debug (4)
  // returns Debug, and asking for Error (1) returns Warn.
  return static_cast<Level>(want > cur ? want : cur);
}

}  // namespace kestrune::log
