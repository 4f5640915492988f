// A value or an error code, for platform calls that produce something.
#pragma once

#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrune::platform {

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, std::error_code>);

 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(std::error_code ec) : v_(std::in_place_index<1>, ec) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Precondition: ok().
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }

  // The error, or a default (success) code when ok().
  std::error_code error() const noexcept {
    if (const auto* ec = std::get_if<1>(&v_)) return *ec;
    return {};
  }

 private:
  std::variant<T, std::error_code> v_;
};

}  // namespace kestrune::platform
