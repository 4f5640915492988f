// Number text shared by the JSON writers and the pretty packet text.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::number {

// Shortest text that reads back as the same single-precision value;
// positional notation for decimal exponents -6..12, else d.ddde±X.
// NaN and infinities are written as null.
void write_f32_pretty(std::string& out, float v);

// Shortest text that reads back as the same double; positional notation
// for decimal exponents -5..15.  Single-precision wire values are widened
// to double first, so the wire carries their exact value.
void write_f64(std::string& out, double v);

// Like write_f32_pretty, with the exponent written without '+' ("1e13",
// "1.5e-7"): the stored form of the movement-limit tables.
void write_f32_table(std::string& out, float v);

// Plain text of a single-precision value: the shortest digits that read
// back, never an exponent, no fraction when integral (1 -> "1",
// -2.25 -> "-2.25"); "NaN", "inf", "-inf".
void write_f32_plain(std::string& out, float v);

// Debug text: the shortest digits that read back, at least one fraction
// digit ("1.0"); an exponent from 1e16 up and below 1e-4 ("1e16", "1.5e-5");
// "NaN", "inf", "-inf".
void write_f32_debug(std::string& out, float v);
void write_f64_debug(std::string& out, double v);

void write_i64(std::string& out, std::int64_t v);
void write_u64(std::string& out, std::uint64_t v);

}  // namespace kestrune::number
