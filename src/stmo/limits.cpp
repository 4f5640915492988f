/*
 * Evaluates per-axis limit tables and converts them to and from JSON and display text. An
 * evaluation looks up the speed ratio in the no-payload and the max-payload table, then blends the
 * two results by load. Reading first parses the text into a document, then walks it with nested
 * readers that hand the first error straight up. The caller's value is assigned last, once the
 * text after the JSON value has been checked as well.
 */
#include "stmo/limits.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number.hpp"
#include "base/struct_text.hpp"
#include "json/value.hpp"
#include "runtime/wire.hpp"

namespace kestrune::stmo {

// ---------------------------------------------------------------- evaluation

double interpolate_speed_table(const LimitTable& table, double ratio) {
  constexpr double step = 0.05;
  // The table has no entry for standstill, so its first one, at 5 %, also serves lower and
  // negative ratios.
  if (ratio <= step) return static_cast<double>(table[0]);
  const double last = static_cast<double>(table[19]);
  // Continues the slope of the last two entries. With 90 and 80 there, ratio 1.1 gives 80 + 0.1 *
  // (-10 / 0.05) = 60. The result is not clamped.
  if (ratio > 1.0) return last + (ratio - 1.0) * ((last - static_cast<double>(table[18])) / step);
  // Position in entries, shifted by one because entry 0 stands for 5 %. Ratio 0.12 gives 1.4,
  // which is 40 % of the way from entry 1 (10 %) to entry 2 (15 %).
  const double x = ratio / step - 1.0;
  // Saturating: NaN and negative indices give 0; the cap keeps i + 1 inside.
  const double fl = std::floor(x);
  // At ratio 1.0 the position is 19; the cap picks segment 18 with a fraction of 1, which yields
  // the last entry without reading past the table.
  std::size_t i = fl > 0.0 ? static_cast<std::size_t>(std::min(fl, 18.0)) : 0;
  const double a = static_cast<double>(table[i]);
  const double b = static_cast<double>(table[i + 1]);
  return a + (b - a) * (x - static_cast<double>(i));
}

double calculate(const AxisMotionConstraint& c, double tcp_speed, double payload, double vmax, double max_payload) {
  // Without a positive vmax there is no ratio to form; zero selects the first entry of both tables
  // and avoids the division.
  const double ratio = vmax > 0.0 ? tcp_speed / vmax : 0.0;
  const double low = interpolate_speed_table(c.no_payload, ratio);
  const double high = interpolate_speed_table(c.max_payload, ratio);
  double f = 0.0;
  // Without a positive maximum payload the factor stays 0, so the no-payload table alone decides.
  if (max_payload > 0.0) {
    f = payload / max_payload;
    // A NaN quotient passes both tests and stays NaN.
    if (f < 0.0) f = 0.0;
    // An overload is held at the max-payload limit, not extrapolated as the speed is.
    if (f > 1.0) f = 1.0;
  }
  // A payload of 5 out of 20 gives f = 0.25; with limits of 100 empty and 60 loaded the result is
  // 100 + 0.25 * (60 - 100) = 90.
  return low + f * (high - low);
}

std::array<double, 3> calculate(const JointMovementLimit& l, double tcp_speed, double payload, double vmax,
                                double max_payload) {
  return {calculate(l.velocity, tcp_speed, payload, vmax, max_payload),
          calculate(l.acceleration, tcp_speed, payload, vmax, max_payload),
          calculate(l.jerk, tcp_speed, payload, vmax, max_payload)};
}

// ---------------------------------------------------------------- JSON writer

namespace {

void write_table(std::string& out, const LimitTable& t) {
  out += '[';
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i) out += ',';
    number::write_f32_table(out, t[i]);
  }
  out += ']';
}

void write_constraint(std::string& out, const AxisMotionConstraint& c) {
  out += "{\"no_payload\":";
  write_table(out, c.no_payload);
  out += ",\"max_payload\":";
  write_table(out, c.max_payload);
  out += '}';
}

}  // namespace

// Appends to whatever `out` already holds. No branch here reports a failure, so the result is
// always empty.
std::optional<std::string> write_limits_json(const JointMovementLimits& v, std::string& out) {
  out += "{\"vmax\":";
  number::write_u64(out, v.vmax);
  out += ",\"joints\":[";
  for (std::size_t k = 0; k < v.joints.size(); ++k) {
    if (k) out += ',';
    const auto& slot = v.joints[k];
    // An empty slot still takes its place in the array, because the position is what ties a record
    // to its axis.
    if (!slot) {
      out += "null";
      continue;
    }
    out += "{\"velocity\":";
    write_constraint(out, slot->velocity);
    out += ",\"acceleration\":";
    write_constraint(out, slot->acceleration);
    out += ",\"jerk\":";
    write_constraint(out, slot->jerk);
    out += '}';
  }
  out += "]}";
  return std::nullopt;
}

// ---------------------------------------------------------------- JSON reader

namespace {

using json::Error;
using json::Value;
using Fail = std::optional<Error>;

// Positions are those of a streaming reader: one byte past where it stands
// when it gives up, capped at the end of the text.
class Reader {
 public:
  // Keeps a reference to the document, which must outlive the reader.
  explicit Reader(const json::Document& doc) : doc_(doc), text_(doc.text()) {}

  Fail limits(Value v, JointMovementLimits& out) {
    static constexpr const char* keys[] = {"vmax", "joints"};
    // The index passed to the lambda is the position in `keys`, also in the array form, so the
    // order of the keys and the dispatch below must change together.
    return record(v, "JointMovementLimits", keys, [&](std::size_t i, Value f) -> Fail {
      return i == 0 ? vmax(f, out.vmax) : joints(f, out.joints);
    });
  }

 private:
  // The reader stood at `index`.
  Error at(std::size_t index, std::string message) const {
    // Index 4 of a 12-byte text is reported as 5, while index 12 stays 12.
    return doc_.error_at(std::min(text_.size(), index + 1), std::move(message));
  }
  // A container is refused at its opening bracket, a scalar once read.
  Error refused(Value v, const char* expected) const {
    const std::size_t index = v.is_array() || v.is_object() ? v.begin_offset() : v.end_offset();
    return at(index, "invalid type: " + json::describe(v) + ", expected " + expected);
  }
  // A duplicate key is noticed with the reader at the colon after it.
  Error duplicate(Value key, const char* name) const {
    // JSON allows whitespace between a key and its colon, so the scan steps over it to reach the
    // colon.
    std::size_t i = key.end_offset();
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\n' || text_[i] == '\r')) ++i;
    return at(i, std::string("duplicate field `") + name + "`");
  }
  static std::string length_text(std::size_t n, const char* expected) {
    return "invalid length " + std::to_string(n) + ", expected " + expected;
  }

  // A struct as an object (any order, unknown keys skipped, none twice,
  // all present) or as an array of exactly its fields; `field(i, value)`
  // reads field i.
  template <std::size_t N, class Field>
  Fail record(Value v, const char* name, const char* const (&keys)[N], Field&& field) {
    if (v.is_object()) {
      // Tracks which fields have appeared, to catch both repeated and missing ones.
      bool seen[N] = {};
      for (json::Member m : v.members()) {
        const Value key = m.key();
        for (std::size_t i = 0; i < N; ++i) {
          // A key that matches no name runs off the end of this loop, so its value is skipped
          // without being checked.
          if (!key.equals(keys[i])) continue;
          // Tested before the value is read, so a repeated key is reported even if its second
          // value is malformed for the field.
          if (seen[i]) return duplicate(key, keys[i]);
          seen[i] = true;
          if (auto err = field(i, m.value())) return err;
          break;
        }
      }
      // Runs only after every member was read, so a bad value wins over a missing field. Of
      // several missing fields the first in `keys` order is named: an empty object for the limits
      // reports `vmax`, not `joints`.
      for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i]) return at(v.end_offset(), std::string("missing field `") + keys[i] + "`");
      }
      return std::nullopt;
    }
    if (v.is_array()) {
      std::size_t i = 0;
      for (Value e : v.elements()) {
        // The surplus element is refused before `field` sees it, so the index given to `field`
        // stays below N.
        if (i == N) return at(e.begin_offset(), "trailing characters");
        if (auto err = field(i, e)) return err;
        ++i;
      }
      // A one-element array for the limits reads "invalid length 1, expected struct
      // JointMovementLimits with 2 elements".
      if (i < N) {
        return at(v.end_offset(), length_text(i, ("struct " + std::string(name) + " with " + std::to_string(N) +
                                                  " elements").c_str()));
      }
      return std::nullopt;
    }
    return refused(v, ("struct " + std::string(name)).c_str());
  }

  // An array of exactly `n` elements, each read by `item(i, value)`.
  template <class Item>
  Fail fixed_array(Value v, std::size_t n, const char* expected, Item&& item) {
    if (!v.is_array()) return refused(v, expected);
    std::size_t i = 0;
    for (Value e : v.elements()) {
      // Stops before `item` is called with index n; the callers use that index on arrays of
      // exactly n entries without a check of their own.
      if (i == n) return at(e.begin_offset(), "trailing characters");
      if (auto err = item(i, e)) return err;
      ++i;
    }
    if (i < n) return at(v.end_offset(), length_text(i, expected));
    return std::nullopt;
  }

  Fail vmax(Value v, std::uint32_t& out) {
    // The range test precedes the cast, which would otherwise wrap 4294967296 to 0.
    if (v.kind() == json::Kind::Unsigned && v.as_unsigned() <= 0xFFFFFFFFull) {
      out = static_cast<std::uint32_t>(v.as_unsigned());
      return std::nullopt;
    }
    // An integer that does not fit is a bad value; anything else, such as a string, is a bad type.
    if (v.is_integer()) return at(v.end_offset(), "invalid value: " + json::describe(v) + ", expected u32");
    return refused(v, "u32");
  }

  Fail table(Value v, LimitTable& out) {
    return fixed_array(v, out.size(), "an array of length 20", [&](std::size_t i, Value e) -> Fail {
      if (!e.is_number()) return refused(e, "f32");
      out[i] = e.to_float();
      return std::nullopt;
    });
  }

  Fail constraint(Value v, AxisMotionConstraint& out) {
    static constexpr const char* keys[] = {"no_payload", "max_payload"};
    return record(v, "AxisMotionConstraint", keys, [&](std::size_t i, Value f) -> Fail {
      return table(f, i == 0 ? out.no_payload : out.max_payload);
    });
  }

  Fail joint(Value v, JointMovementLimit& out) {
    static constexpr const char* keys[] = {"velocity", "acceleration", "jerk"};
    // Must stay in the same order as `keys`, since both are indexed by i.
    AxisMotionConstraint* parts[] = {&out.velocity, &out.acceleration, &out.jerk};
    return record(v, "JointMovementLimit", keys, [&](std::size_t i, Value f) -> Fail { return constraint(f, *parts[i]); });
  }

  Fail joints(Value v, std::array<std::optional<JointMovementLimit>, kLimitSlots>& out) {
    return fixed_array(v, out.size(), "an array of length 9", [&](std::size_t i, Value e) -> Fail {
      // Null is how the writer marks an empty slot, so it clears the slot and is no error.
      if (e.is_null()) {
        out[i].reset();
        return std::nullopt;
      }
      // Read into a local first, so that a slot is filled only with a complete record.
      JointMovementLimit l;
      if (auto err = joint(e, l)) return err;
      out[i] = l;
      return std::nullopt;
    });
  }

  const json::Document& doc_;
  std::string_view text_;
};

}  // namespace

std::optional<json::Error> read_limits_json(std::string_view text, JointMovementLimits& out) {
  json::Document doc;
  std::size_t end = 0;
  if (auto err = doc.parse_prefix(text, end)) return err;
  // The readers store fields as they go, so after an error this local may be half filled; `out` is
  // still untouched.
  JointMovementLimits v;
  if (auto err = Reader(doc).limits(doc.root(), v)) return err;
  // What follows the value is looked at only once the value has been read.
  if (auto err = json::check_trailing(text, end)) return err;
  out = v;
  return std::nullopt;
}

// ---------------------------------------------------------------- text forms

namespace {

// A table in its wire text, "[1.0, 2.0]".
auto table_text(const LimitTable& t) {
  // The callable holds a reference, so the table must outlive it.
  return [&t](std::string& out) { wire::Codec<LimitTable>::text(out, t); };
}

// The str() form takes parentheses; a limit inside JointMovementLimits
// takes the structural form, braces all the way down.
std::string constraint_in(const AxisMotionConstraint& c, Brackets b) {
  return StructText("AxisMotionConstraint", b)
      .add("no_payload", table_text(c.no_payload))
      .add("max_payload", table_text(c.max_payload))
      .close();
}

std::string limit_in(const JointMovementLimit& l, Brackets b) {
  // The bracket style is passed on to the nested constraints, so one text never mixes the two
  // forms.
  return StructText("JointMovementLimit", b)
      .add("velocity", constraint_in(l.velocity, b))
      .add("acceleration", constraint_in(l.acceleration, b))
      .add("jerk", constraint_in(l.jerk, b))
      .close();
}

}  // namespace

std::string constraint_text(const AxisMotionConstraint& c) { return constraint_in(c, kParens); }

std::string joint_limit_text(const JointMovementLimit& l) { return limit_in(l, kParens); }

std::string joint_limits_text(const JointMovementLimits& v) {
  auto joints = [&v](std::string& out) {
    out += '[';
    // A flag rather than the slot index decides on the comma: if J1 is empty, the first text
    // printed must still have none before it.
    bool first = true;
    for (const auto& slot : v.joints) {
      // Empty slots leave no trace here, unlike in the JSON: with only J1 and J3 filled the list
      // has two entries and does not show which axes they belong to.
      if (!slot) continue;
      if (!first) out += ", ";
      first = false;
      out += limit_in(*slot, kBraces);
    }
    out += ']';
  };
  return StructText("JointMovementLimits", kParens).add("vmax", v.vmax).add("joints", joints).close();
}

}  // namespace kestrune::stmo
