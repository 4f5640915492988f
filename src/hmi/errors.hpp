// HmiError: every failure of the HMI side, with its fixed display text and
// the copy rule for one failure that completes many requests.  No Python
// here; hmi/errors_py.hpp turns one into an exception.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kestrune::hmi {

// The order is the tag.
enum class HmiErrorKind : std::uint8_t {
  Timeout,
  NotConnected,
  NotStarted,
  Io,
  InvalidIntSize,
  ZeroIndex,
  Encoding,
  UnexpectedSequenceNumber,
  MalformedResponse,
  NotFulfilled,
  Other,
};

struct HmiError {
  HmiErrorKind kind = HmiErrorKind::Other;
  // Io: the OS error number, 0 for an error the module made (or a copy).
  int os_error = 0;
  // Io with os_error 0: the I/O error's text; Encoding, Other: the message.
  std::string text;
  // UnexpectedSequenceNumber.
  std::uint8_t seq = 0;

  static HmiError of(HmiErrorKind k) {
    HmiError e;
    e.kind = k;
    return e;
  }
  static HmiError other(std::string t) { return with_text(HmiErrorKind::Other, std::move(t)); }
  static HmiError encoding(std::string t) { return with_text(HmiErrorKind::Encoding, std::move(t)); }
  static HmiError io(int err) {
    HmiError e = of(HmiErrorKind::Io);
    e.os_error = err;
    return e;
  }
  static HmiError io_text(std::string t) { return with_text(HmiErrorKind::Io, std::move(t)); }
  // An OS error that timed out is Timeout, any other Io.
  static HmiError from_os(int err);
  static HmiError unexpected_seq(std::uint8_t s) {
    HmiError e = of(HmiErrorKind::UnexpectedSequenceNumber);
    e.seq = s;
    return e;
  }

  // Io: the I/O error's own text ("Connection refused (os error 111)").
  std::string io_message() const;
  // "Timeout", "I/O Error: ...", "Other Error: ...".
  std::string display() const;
  // What each of many requests gets: an Io keeps its text, not its number.
  HmiError copy() const;

 private:
  static HmiError with_text(HmiErrorKind k, std::string t) {
    HmiError e = of(k);
    e.text = std::move(t);
    return e;
  }
};

// The name the codec's errors carry in their display text.
inline constexpr const char* kCodecName = "SNPX";

// A value or the HmiError that stopped it.
template <class T>
class [[nodiscard]] HmiResult {
 public:
  HmiResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  HmiResult(HmiError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const HmiError& error() const& { return std::get<1>(v_); }
  HmiError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, HmiError> v_;
};

// The result of a request that yields nothing.
struct Unit {};

}  // namespace kestrune::hmi
