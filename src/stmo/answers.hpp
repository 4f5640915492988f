// What the I/O thread did with each status it handled: the record it hands
// to the driver after the status was answered (or passed over), and why no
// command carrying the status's own seq went out.  Plain values, no Python.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "table/fields.hpp"

namespace kestrune::stmo {

// X(member): why a status got no command carrying its own seq, in the order
// of the Python enumeration (its int values count from 0).
#define KESTRUNE_STMO_NO_ANSWER_REASONS(X) \
  X(Stale)                                 \
  X(NotReady)                              \
  X(BufferFull)                            \
  X(NothingQueued)                         \
  X(Superseded)                            \
  X(SendFailed)

#define KESTRUNE_STMO_NO_ANSWER_ENUMERATOR(name) name,
enum class NoAnswerReason : std::uint8_t { KESTRUNE_STMO_NO_ANSWER_REASONS(KESTRUNE_STMO_NO_ANSWER_ENUMERATOR) };
#undef KESTRUNE_STMO_NO_ANSWER_ENUMERATOR

#define KESTRUNE_STMO_NO_ANSWER_NAME(name) table::EnumName<NoAnswerReason>{#name, NoAnswerReason::name},
inline constexpr auto kNoAnswerReasonNames =
    std::to_array<table::EnumName<NoAnswerReason>>({KESTRUNE_STMO_NO_ANSWER_REASONS(KESTRUNE_STMO_NO_ANSWER_NAME)});
#undef KESTRUNE_STMO_NO_ANSWER_NAME

// Most commands one status can be answered with: a catch-up burst leaves
// room in the controller's buffer for the answer, so the burst and the
// answer together never exceed the buffer's capacity.
inline constexpr std::size_t kMaxAnswerSends = 10;

// One handled status and what went out for it.
struct StatusAnswer {
  std::uint32_t seq = 0;
  std::uint32_t time_stamp = 0;
  // The seqs of the commands that went out, in the order sent: catch-up
  // commands first, then the queued answer or the filler.
  std::array<std::uint32_t, kMaxAnswerSends> sent{};
  std::uint8_t sent_count = 0;
  bool filler = false;                   // what went out for seq was the hold of the last command
  std::optional<NoAnswerReason> reason;  // none exactly when a command carrying seq went out
  std::uint8_t depth = 0;                // the buffer estimate after it
  // When the record was made, in nanoseconds of the monotonic clock that
  // Python's time.monotonic() reads: statuses that reached the driver together
  // and were answered one by one show it.
  std::int64_t answered_ns = 0;

  std::span<const std::uint32_t> sent_seqs() const noexcept { return {sent.data(), sent_count}; }
  void add_sent(std::uint32_t s) noexcept {
    if (sent_count < sent.size()) sent[sent_count++] = s;
  }
  bool went_out(std::uint32_t s) const noexcept {
    for (std::uint32_t x : sent_seqs())
      if (x == s) return true;
    return false;
  }
};

// "Stale" for NoAnswerReason::Stale.
const char* no_answer_reason_name(NoAnswerReason r) noexcept;

// "StmoAnswer(seq: 12, time_stamp: 96, sent: [11, 12], filler: false, reason: None, depth: 3)".
std::string status_answer_text(const StatusAnswer& a);

}  // namespace kestrune::stmo
