// Number text shared by the JSON writers and the pretty packet text.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::json {

// Shortest text that reads back as the same single-precision value;
// positional notation for decimal exponents -6..12, else d.ddde±X.
// NaN and infinities are written as null.
void write_f32_pretty(std::string& out, float v);

// Shortest text that reads back as the same double; positional notation
// for decimal exponents -5..15.  Single-precision wire values are widened
// to double first, so the wire carries their exact value.
void write_f64(std::string& out, double v);

void write_i64(std::string& out, std::int64_t v);
void write_u64(std::string& out, std::uint64_t v);

}  // namespace kestrune::json
