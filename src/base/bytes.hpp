// Fixed-width numbers in a chosen byte order, read from and written to
// buffers the caller owns.  Floats travel as their bit patterns, so a NaN
// payload or a negative zero arrives as it was sent.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

namespace kestrune {

enum class ByteOrder : unsigned char { Big, Little };

// What a wire field holds: the fixed-width integers, float and double.
template <class T>
concept WireScalar = (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, float> ||
                     std::is_same_v<T, double>;

static_assert(CHAR_BIT == 8);
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
static_assert(std::endian::native == std::endian::big || std::endian::native == std::endian::little);

namespace bytes_detail {

// The unsigned integer of N bytes; void for other widths, which then do not compile.
template <std::size_t N>
using UintOf = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t,
                       std::conditional_t<N == 4, std::uint32_t, std::conditional_t<N == 8, std::uint64_t, void>>>>;

template <class U>
inline U swap(U u) noexcept {
  if constexpr (sizeof(U) == 1) return u;
  if constexpr (sizeof(U) == 2) return __builtin_bswap16(u);
  if constexpr (sizeof(U) == 4) return __builtin_bswap32(u);
  if constexpr (sizeof(U) == 8) return __builtin_bswap64(u);
}

template <ByteOrder O>
inline constexpr bool kNative = (O == ByteOrder::Big) == (std::endian::native == std::endian::big);

}  // namespace bytes_detail

// The value whose sizeof(T) bytes start at p; no bounds check.
template <ByteOrder O, WireScalar T>
inline T load_bytes(const std::uint8_t* p) noexcept {
  using U = bytes_detail::UintOf<sizeof(T)>;
  U u;
  std::memcpy(&u, p, sizeof u);
  if constexpr (!bytes_detail::kNative<O>) u = bytes_detail::swap(u);
  return std::bit_cast<T>(u);
}

// Writes the sizeof(T) bytes of v at p; no bounds check.
template <ByteOrder O, WireScalar T>
inline void store_bytes(std::uint8_t* p, T v) noexcept {
  using U = bytes_detail::UintOf<sizeof(T)>;
  U u = std::bit_cast<U>(v);
  if constexpr (!bytes_detail::kNative<O>) u = bytes_detail::swap(u);
  std::memcpy(p, &u, sizeof u);
}

// Reads a buffer from the front and never past its end.  A read that does
// not fit fails without moving; the failure sticks, so every later read
// fails too (zero, or an empty span) and one ok() after a run of reads
// tells whether all of them were real.
template <ByteOrder O>
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> in) noexcept : in_(in) {}

  bool ok() const noexcept { return ok_; }
  std::size_t position() const noexcept { return pos_; }
  std::size_t remaining() const noexcept { return in_.size() - pos_; }

  template <WireScalar T>
  T get() noexcept {
    if (!take(sizeof(T))) return T{};
    const T v = load_bytes<O, T>(in_.data() + pos_);
    pos_ += sizeof(T);
    return v;
  }

  bool skip(std::size_t n) noexcept {
    if (!take(n)) return false;
    pos_ += n;
    return true;
  }

  // The next n bytes as they are.
  std::span<const std::uint8_t> bytes(std::size_t n) noexcept {
    if (!take(n)) return {};
    const auto s = in_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  bool take(std::size_t n) noexcept {
    if (ok_ && n <= remaining()) return true;
    ok_ = false;
    return false;
  }

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Writes into a fixed buffer from its start, or appends to a vector.  Into a
// fixed buffer it never allocates; a write that does not fit writes nothing
// and the failure sticks like the reader's.  A vector only grows (which may
// throw std::bad_alloc).  To fill a vector's present bytes instead, pass
// std::span(vec).
template <ByteOrder O>
class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::uint8_t> out) noexcept : buf_(out.data()), cap_(out.size()) {}
  explicit ByteWriter(std::vector<std::uint8_t>& out) noexcept : vec_(&out), base_(out.size()) {}

  bool ok() const noexcept { return ok_; }
  // Bytes written by this writer.
  std::size_t size() const noexcept { return vec_ ? vec_->size() - base_ : len_; }
  std::span<const std::uint8_t> written() const noexcept {
    return vec_ ? std::span<const std::uint8_t>(vec_->data() + base_, size()) : std::span<const std::uint8_t>(buf_, len_);
  }

  template <WireScalar T>
  void put(T v) {
    if (std::uint8_t* p = room(sizeof(T))) store_bytes<O, T>(p, v);
  }
  // `b` must not lie in the vector appended to: growing it would move them.
  void put_bytes(std::span<const std::uint8_t> b) {
    if (b.empty()) return;
    if (std::uint8_t* p = room(b.size())) std::memcpy(p, b.data(), b.size());
  }
  // Padding.
  void zeros(std::size_t n) {
    if (n == 0) return;
    if (std::uint8_t* p = room(n)) std::memset(p, 0, n);
  }

  // Where the next n bytes go, or nullptr (and the writer failed) when they do not fit.
  std::uint8_t* room(std::size_t n) {
    if (!ok_) return nullptr;
    if (vec_) {
      const std::size_t at = vec_->size();
      vec_->resize(at + n);
      return vec_->data() + at;
    }
    if (n > cap_ - len_) {
      ok_ = false;
      return nullptr;
    }
    std::uint8_t* p = buf_ + len_;
    len_ += n;
    return p;
  }

 private:
  std::uint8_t* buf_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t len_ = 0;
  std::vector<std::uint8_t>* vec_ = nullptr;
  std::size_t base_ = 0;
  bool ok_ = true;
};

}  // namespace kestrune
