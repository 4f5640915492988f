/*
 * Appends numbers to a string as JSON text. write_float settles sign, zero and non-finite values,
 * lets std::to_chars find the shortest digits, and has layout place the point or an exponent. The
 * two float widths differ in the exponent range written without an 'e'; integers are copied as
 * to_chars gives them.
 */
#include "json/number.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrune::json {

namespace {

// Lays out the shortest digits of a finite non-zero magnitude.  `sci` is
// std::to_chars scientific output ("d.ddde±XX").
void layout(std::string& out, const char* sci, std::size_t len, int min_exp, int max_exp) {
  char digits[40];
  int n = 0;
  std::size_t i = 0;
  for (; i < len && sci[i] != 'e'; ++i) {
    if (sci[i] != '.') digits[n++] = sci[i];
  }
  int e = 0;
  // std::from_chars rejects a leading '+', so it is stepped over; a '-' is read as part of the
  // number.
  std::from_chars(sci + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci + len, e);
  while (n > 1 && digits[n - 1] == '0') --n;

  if (e >= min_exp && e <= max_exp) {
    // A whole number: 1.5e3 has digits 15 and e = 3, so two zeros and ".0" make 1500.0.
    if (e >= n - 1) {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(e - n + 1), '0');
      out += ".0";
    } else if (e >= 0) {
      out.append(digits, static_cast<std::size_t>(e + 1));
      out += '.';
      out.append(digits + e + 1, static_cast<std::size_t>(n - e - 1));
    } else {
      // For 2.5e-3 two zeros go before the digits 25, giving 0.0025.
      out += "0.";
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
  out += e >= 0 ? '+' : '-';
  char ebuf[8];
  auto r = std::to_chars(ebuf, ebuf + sizeof ebuf, e >= 0 ? e : -e);
  out.append(ebuf, r.ptr);
}

template <class F>
void write_float(std::string& out, F v, int min_exp, int max_exp) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // The sign bit also catches negative zero, written as -0.0, which a test for v < 0 would miss.
  if (std::signbit(v)) {
    out += '-';
    v = -v;
  }
  if (v == 0) {
    out += "0.0";
    return;
  }
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  layout(out, buf, static_cast<std::size_t>(r.ptr - buf), min_exp, max_exp);
}

}  // namespace

// With these bounds 1e12 is written 1000000000000.0 and 1e13 becomes 1e+13.
void write_f32_pretty(std::string& out, float v) { write_float(out, v, -6, 12); }

void write_f64(std::string& out, double v) { write_float(out, v, -5, 15); }

void write_i64(std::string& out, std::int64_t v) {
  // The longest value, the minimum, takes 20 characters with its sign, so to_chars cannot run out
  // of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace kestrune::json
