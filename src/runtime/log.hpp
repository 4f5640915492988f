// Structured logging: events with a level, a target, a message and named
// fields, written as one line each on standard error.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kestrune::log {

// Larger is more verbose; an event passes when its level <= the current level.
enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

namespace detail {
extern std::atomic<std::uint8_t> g_level;
}

// The whole cost of a disabled event: one relaxed atomic load.
inline bool enabled(Level l) noexcept {
  return static_cast<std::uint8_t>(l) <= detail::g_level.load(std::memory_order_relaxed);
}

Level current() noexcept;

// One named value of an event.  Text recorded with `str` is quoted and
// escaped; `display` text is printed as it stands (error descriptions).
struct Field {
  enum class Kind : std::uint8_t { Str, Display, Int, UInt, Float, Bool };
  std::string_view name;
  Kind kind;
  std::string_view text{};
  union {
    std::int64_t i;
    std::uint64_t u;
    double f;
    bool b;
  };
};

inline Field str(std::string_view name, std::string_view v) noexcept {
  Field f{name, Field::Kind::Str, v, {}};
  return f;
}
inline Field display(std::string_view name, std::string_view v) noexcept {
  Field f{name, Field::Kind::Display, v, {}};
  return f;
}
inline Field num(std::string_view name, std::int64_t v) noexcept {
  Field f{name, Field::Kind::Int, {}, {}};
  f.i = v;
  return f;
}
inline Field unum(std::string_view name, std::uint64_t v) noexcept {
  Field f{name, Field::Kind::UInt, {}, {}};
  f.u = v;
  return f;
}
inline Field real(std::string_view name, double v) noexcept {
  Field f{name, Field::Kind::Float, {}, {}};
  f.f = v;
  return f;
}
inline Field flag(std::string_view name, bool v) noexcept {
  Field f{name, Field::Kind::Bool, {}, {}};
  f.b = v;
  return f;
}

// Formats and writes one event unconditionally; callers test `enabled` first
// (the KLOG macro does).  Never throws.
void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {}) noexcept;

// Formats one event into `out` (no trailing write); `unix_ns` is the wall clock.
void format_line(std::string& out, Level level, std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields, bool colour, std::int64_t unix_ns);

// Set-up at import: reads KESTRUNE_LOG and NO_COLOR once.  A second call in
// the same process leaves the first set-up in force.  Returns whether this
// call installed the set-up.
bool setup() noexcept;
bool setup_from(const char* level_env, const char* no_color_env) noexcept;

// Parses the variable's value (trimmed, ASCII lower-cased); anything unknown is warn.
Level parse_level(const char* value) noexcept;

// Raises the level to `requested` if that is more verbose; never lowers it.
// Returns the effective level.  Without an installed set-up it returns
// `requested` and changes nothing.
Level raise_level(Level requested) noexcept;

// For tests of the writer.
void set_colour(bool on) noexcept;

}  // namespace kestrune::log

#define KLOG(level, target, message, ...)                                                   \
  do {                                                                                      \
    if (::kestrune::log::enabled(level))                                                    \
      ::kestrune::log::emit(level, target, message, {__VA_ARGS__});                         \
  } while (0)
