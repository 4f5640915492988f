/*
 * Pins down the exact text the number writers produce for floats, doubles and integers. Tables fix
 * the points where each form changes from positional digits to an exponent and what it writes for
 * NaN and infinity, while a sweep over bit patterns checks that the text parses back to the same
 * value. Small helpers give each check a fresh string, because the writers add to the one they are
 * handed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/number.hpp"

using kestrune::number::write_f32_pretty;
using kestrune::number::write_f64;

namespace {

struct Case {
  float value;
  const char* pretty;
  const char* wire;
};

std::string pretty(float v) {
  std::string s;
  write_f32_pretty(s, v);
  return s;
}
std::string wire(float v) {
  std::string s;
  // Widening is exact, so the digits needed for a double appear: 0.1f gives 0.10000000149011612
  // here but 0.1 from pretty().
  write_f64(s, static_cast<double>(v));
  return s;
}

}  // namespace

TEST(Number, SingleAndWideForms) {
  // The pretty form keeps just enough digits to identify the float and fills up with zeros:
  // 123456789 is stored as 123456792 but reads 123456790.0.
  const Case cases[] = {
      {0.0f, "0.0", "0.0"},
      {-0.0f, "-0.0", "-0.0"},
      {0.1f, "0.1", "0.10000000149011612"},
      {12.3f, "12.3", "12.300000190734863"},
      {180.0f, "180.0", "180.0"},
      {-45.25f, "-45.25", "-45.25"},
      {100.5f, "100.5", "100.5"},
      {12.34f, "12.34", "12.34000015258789"},
      {123456789.0f, "123456790.0", "123456792.0"},
      {1e12f, "1000000000000.0", "999999995904.0"},
      {1e13f, "1e+13", "9999999827968.0"},
      {1e16f, "1e+16", "1.0000000272564224e+16"},
      {0.001f, "0.001", "0.0010000000474974513"},
      {0.0000025f, "0.0000025", "2.499999936844688e-6"},
      {0.000001f, "0.000001", "9.999999974752427e-7"},
      {1e-7f, "1e-7", "1.0000000116860974e-7"},
      {1.5e-7f, "1.5e-7", "1.500000053056283e-7"},
      {std::numeric_limits<float>::denorm_min(), "1e-45", "1.401298464324817e-45"},
      {std::numeric_limits<float>::max(), "3.4028235e+38", "3.4028234663852886e+38"},
      {std::numeric_limits<float>::quiet_NaN(), "null", "null"},
      {std::numeric_limits<float>::infinity(), "null", "null"},
      {-std::numeric_limits<float>::infinity(), "null", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pretty(c.value), c.pretty) << c.pretty;
    EXPECT_EQ(wire(c.value), c.wire) << c.pretty;
  }
}

// Among these powers of ten, 1e-5 and 1e15 are the last written positionally; 1e-6 and 1e16 take
// an exponent.
TEST(Number, DoubleBoundariesOfPositionalForm) {
  std::string s;
  write_f64(s, 0.00001);
  EXPECT_EQ(s, "0.00001");
  s.clear();
  write_f64(s, 0.000001);
  EXPECT_EQ(s, "1e-6");
  s.clear();
  write_f64(s, 1e15);
  EXPECT_EQ(s, "1000000000000000.0");
  s.clear();
  write_f64(s, 1e16);
  EXPECT_EQ(s, "1e+16");
}

// Starts at the smallest subnormal and stops before 0x7F800000, the bits of infinity, which is
// written as null and could not be parsed back. The stride gives roughly 2,160 positive values.
TEST(Number, ShortestTextReadsBack) {
  // Sweep a spread of bit patterns: the pretty text must parse to the same float.
  for (std::uint32_t bits = 1; bits < 0x7F800000u; bits += 0x000F1A3Bu) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    std::string t = pretty(f);
    // Has to parse as a float: the short text "0.1" read as a double is not equal to 0.1f.
    EXPECT_EQ(std::strtof(t.c_str(), nullptr), f) << t;
    std::string w = wire(f);
    EXPECT_EQ(std::strtod(w.c_str(), nullptr), static_cast<double>(f)) << w;
  }
}

TEST(Number, Integers) {
  std::string s;
  kestrune::number::write_i64(s, -128);
  s += ' ';
  kestrune::number::write_u64(s, 4294967295u);
  s += ' ';
  kestrune::number::write_i64(s, 0);
  EXPECT_EQ(s, "-128 4294967295 0");
}

namespace {

// F is deduced from the value, so one helper serves both the float and the double writers.
template <class F, class W>
std::string text_of(W write, F v) {
  std::string s;
  write(s, v);
  return s;
}

}  // namespace

TEST(Number, PlainDebugAndTableForms) {
  using namespace kestrune::number;
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float v;
    const char *plain, *debug, *table;
  };
  // Plain stays positional throughout and drops ".0". Debug takes an exponent at 1.5e-5 and 1e16,
  // table at 1.5e-7 and 1e13, and table alone turns non-finite values into null.
  const Row rows[] = {
      {1.0f, "1", "1.0", "1.0"},
      {-2.25f, "-2.25", "-2.25", "-2.25"},
      {250.0f, "250", "250.0", "250.0"},
      {0.0f, "0", "0.0", "0.0"},
      {-0.0f, "-0", "-0.0", "-0.0"},
      {0.1f, "0.1", "0.1", "0.1"},
      {0.0001f, "0.0001", "0.0001", "0.0001"},
      {0.000015f, "0.000015", "1.5e-5", "0.000015"},
      {0.000001f, "0.000001", "1e-6", "0.000001"},
      {1.5e-7f, "0.00000015", "1.5e-7", "1.5e-7"},
      {1e13f, "10000000000000", "10000000000000.0", "1e13"},
      {1e16f, "10000000000000000", "1e16", "1e16"},
      {-3e20f, "-300000000000000000000", "-3e20", "-3e20"},
      {inf, "inf", "inf", "null"},
      {-inf, "-inf", "-inf", "null"},
      {nan, "NaN", "NaN", "null"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.debug);
    EXPECT_EQ(text_of(write_f32_plain, r.v), r.plain);
    EXPECT_EQ(text_of(write_f32_debug, r.v), r.debug);
    EXPECT_EQ(text_of(write_f32_table, r.v), r.table);
  }
  EXPECT_EQ(text_of(write_f64_debug, 0.1), "0.1");
  EXPECT_EQ(text_of(write_f64_debug, 1e16), "1e16");
  // The closest double below 1e16, so it must stay positional and not round up to the exponent
  // form.
  EXPECT_EQ(text_of(write_f64_debug, 9999999999999998.0), "9999999999999998.0");
  EXPECT_EQ(text_of(write_f64_debug, 14.999999999999998), "14.999999999999998");
  EXPECT_EQ(text_of(write_f64_debug, 2.5), "2.5");
}
