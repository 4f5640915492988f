/*
 * Turns numbers into text appended to the caller's string, with one routine for all the float
 * forms and a Style record for their differences. write_float settles NaN, infinity, sign and zero
 * itself, then has std::to_chars produce the shortest digits in scientific form. layout takes
 * those digits and the exponent apart and sets them out again, positionally or with an exponent,
 * as the style asks. Integers go straight through std::to_chars.
 */
#include "base/number.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrune::number {

namespace {

// How one text form writes a float.
struct Style {
  // Both ends are inclusive: with -6..12, 1e12 is written out in full and 1e13 gets an exponent.
  int min_exp, max_exp;        // decimal exponents written positionally
  bool plus_exp;               // "1e+13" rather than "1e13"
  bool integral_fraction;      // "250.0" rather than "250"
  const char* nan;             // texts for the values without digits
  // May be nullptr, and then infinities take the nan text.
  const char* inf;
};

constexpr Style kJsonF32{-6, 12, true, true, "null", nullptr};
constexpr Style kJsonF64{-5, 15, true, true, "null", nullptr};
constexpr Style kTableF32{-6, 12, false, true, "null", nullptr};
// The range is wider than any float exponent, so the exponent branch of layout is not reached.
constexpr Style kPlain{-1000, 1000, false, false, "NaN", "inf"};
constexpr Style kDebug{-4, 15, false, true, "NaN", "inf"};

// Lays out the shortest digits of a finite non-zero magnitude.  `sci` is
// std::to_chars scientific output ("d.ddde±XX").
void layout(std::string& out, const char* sci, std::size_t len, const Style& st) {
  char digits[40];
  int n = 0;
  std::size_t i = 0;
  for (; i < len && sci[i] != 'e'; ++i) {
    if (sci[i] != '.') digits[n++] = sci[i];
  }
  int e = 0;
  // std::from_chars does not accept a leading '+', so it is stepped over; a '-' is parsed as part
  // of the number.
  std::from_chars(sci + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci + len, e);
  while (n > 1 && digits[n - 1] == '0') --n;

  if (e >= st.min_exp && e <= st.max_exp) {
    // No digit falls after the point: digits "15" with e = 3 get two zeros, giving "1500".
    if (e >= n - 1) {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(e - n + 1), '0');
      if (st.integral_fraction) out += ".0";
    } else if (e >= 0) {
      // The point falls among the digits: "2025" with e = 1 gives "20.25".
      out.append(digits, static_cast<std::size_t>(e + 1));
      out += '.';
      out.append(digits + e + 1, static_cast<std::size_t>(n - e - 1));
    } else {
      out += "0.";
      // e = -1 needs no zero after the point; "15" with e = -3 needs two, giving "0.0015".
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(digits, static_cast<std::size_t>(n));
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(n - 1));
  }
  out += 'e';
  if (e < 0) {
    out += '-';
  } else if (st.plus_exp) {
    out += '+';
  }
  char ebuf[8];
  // The exponent is written anew because std::to_chars pads it to two digits: "1e-07" becomes
  // "1e-7".
  auto r = std::to_chars(ebuf, ebuf + sizeof ebuf, e >= 0 ? e : -e);
  out.append(ebuf, r.ptr);
}

template <class F>
void write_float(std::string& out, F v, const Style& st) {
  if (std::isnan(v)) {
    out += st.nan;
    return;
  }
  // One test for infinity: after the negation GCC 12 no longer sees that a style without `inf` returned.
  if (std::isinf(v)) {
    if (!st.inf) {
      out += st.nan;
      return;
    }
    if (std::signbit(v)) out += '-';
    out += st.inf;
    return;
  }
  // Taken before the zero test, so negative zero keeps its sign: "-0.0", or "-0" without a
  // fraction.
  if (std::signbit(v)) {
    out += '-';
    v = -v;
  }
  if (v == 0) {
    out += st.integral_fraction ? "0.0" : "0";
    return;
  }
  char buf[48];
  // F stays float or double up to here, since the shortest digits depend on the type: 0.1f gives
  // "1e-01", but widened to double it would give many more digits.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  layout(out, buf, static_cast<std::size_t>(r.ptr - buf), st);
}

}  // namespace

void write_f32_pretty(std::string& out, float v) { write_float(out, v, kJsonF32); }

void write_f64(std::string& out, double v) { write_float(out, v, kJsonF64); }

void write_f32_table(std::string& out, float v) { write_float(out, v, kTableF32); }

void write_f32_plain(std::string& out, float v) { write_float(out, v, kPlain); }

void write_f32_debug(std::string& out, float v) { write_float(out, v, kDebug); }

void write_f64_debug(std::string& out, double v) { write_float(out, v, kDebug); }

void write_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace kestrune::number
