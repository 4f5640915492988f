/*
 * Checks how joint limits are evaluated from speed and payload, and the JSON and text forms of
 * those limits. The builders at the top make tables with predictable entries and matching JSON
 * fragments, which the tests combine into whole documents. Evaluation results are compared as
 * exact doubles, so the order of floating-point steps in the tested code matters. The round trip
 * feeds the writer's output back to the reader, and the error cases fix the message, line and
 * column of each refusal.
 */
#include "stmo/limits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kestrune::stmo;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Entry i = 10 * (i + 1).
LimitTable tens() {
  LimitTable t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(10 * (i + 1));
  return t;
}

LimitTable filled(float v) {
  LimitTable t{};
  t.fill(v);
  return t;
}

// Each table's entries start at `base`, one apart.
AxisMotionConstraint counting(float base) {
  AxisMotionConstraint c;
  for (std::size_t i = 0; i < 20; ++i) {
    c.no_payload[i] = base + static_cast<float>(i);
    // The second table is negative and an eighth of the first, so a swap of the two shows up;
    // dividing by 8 is exact in binary, so no rounding gets in.
    c.max_payload[i] = -(base + static_cast<float>(i)) / 8;
  }
  return c;
}

JointMovementLimit joint(float base) { return {counting(base), counting(base + 100), counting(base + 200)}; }

// Fills slots 0 to 5 and leaves the last three empty. Slot k starts at k * 1000, so no two slots
// share a table.
JointMovementLimits six_joints() {
  JointMovementLimits v;
  v.vmax = 2000;
  for (std::size_t k = 0; k < 6; ++k) v.joints[k] = joint(static_cast<float>(k * 1000));
  return v;
}

std::string json_of(const JointMovementLimits& v) {
  std::string out;
  // An empty optional means success. ASSERT cannot be used here, because it returns without a
  // value and this function returns a string.
  EXPECT_FALSE(write_limits_json(v, out).has_value());
  return out;
}

// "[v,v,...]" with n entries.
std::string numbers(std::size_t n, const char* v = "1") {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += v;
  }
  return s + "]";
}

// The same table text goes into both fields. With twenty ones it is 41 characters long and the
// whole object 112, which expected columns in JsonReaderErrors depend on.
std::string constraint_json(const std::string& table = numbers(20)) {
  return "{\"no_payload\":" + table + ",\"max_payload\":" + table + "}";
}

std::string joint_json(const std::string& c = constraint_json()) {
  return "{\"velocity\":" + c + ",\"acceleration\":" + c + ",\"jerk\":" + c + "}";
}

std::string slots_json(std::size_t n, const std::string& slot = joint_json()) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += slot;
  }
  return s + "]";
}

// The text before the joints value is 21 characters, so that value starts at column 22; a vmax
// with another number of digits would shift the expected error columns.
std::string limits_json(const std::string& joints = slots_json(9)) {
  return "{\"vmax\":100,\"joints\":" + joints + "}";
}

// ---------------------------------------------------------------- evaluation

TEST(StmoLimits, InterpolationReferenceValues) {
  // Entry i belongs to the speed ratio (i + 1) * 0.05. Both tables are equal, so payload has no
  // influence. Speed 75 with vmax 1000 gives 0.075, halfway between the entries 10 and 20, and
  // rounding makes it 14.999999999999998. Ratios below 0.05 stay at the first entry, while 1100
  // runs past the last one along its slope to about 220.
  AxisMotionConstraint c{tens(), tens()};
  struct Case {
    double tcp_speed;
    double expected;
  };
  const Case cases[] = {
      {50, 10.0},    {20, 10.0},  {500, 100.0}, {1000, 200.0}, {75, 14.999999999999998}, {1100, 220.00000000000003},
      {0, 10.0},     {-5, 10.0},  {100, 20.0},  {2000, 400.0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(calculate(c, k.tcp_speed, 0.0, 1000.0, 10.0), k.expected) << "tcp_speed " << k.tcp_speed;
  }
}

TEST(StmoLimits, InterpolationByRatio) {
  const LimitTable t = tens();
  EXPECT_EQ(interpolate_speed_table(t, 0.05), 10.0);
  EXPECT_EQ(interpolate_speed_table(t, -1.0), 10.0);
  EXPECT_EQ(interpolate_speed_table(t, 1.0), 200.0);
  // NaN must come through as NaN and not be caught by the lower bound. Plus infinity follows the
  // rising last segment, but minus infinity is held at the first entry like other ratios below
  // 0.05.
  EXPECT_TRUE(std::isnan(interpolate_speed_table(t, kNaN)));
  EXPECT_EQ(interpolate_speed_table(t, kInf), kInf);
  EXPECT_EQ(interpolate_speed_table(t, -kInf), 10.0);
  // A flat last segment extrapolates to infinity times zero.
  EXPECT_TRUE(std::isnan(interpolate_speed_table(filled(5), kInf)));
}

TEST(StmoLimits, VmaxNotPositiveGivesTheFirstEntry) {
  AxisMotionConstraint c{tens(), tens()};
  // With vmax 1000, speed 700 would give 140, so the 10 shows the fallback. NaN belongs in the
  // list because a check written as vmax <= 0 would let it pass.
  for (double vmax : {0.0, -1000.0, kNaN, -kInf}) {
    EXPECT_EQ(calculate(c, 700, 0, vmax, 10), 10.0) << vmax;
  }
}

TEST(StmoLimits, PayloadBlend) {
  // The payload share is held between 0 and 1 and blends the two tables: 5 of 10 is 0.5, so 100 +
  // 0.5 * (50 - 100) = 75, and 20 of 10 still gives 50. A maximum payload that is zero, negative
  // or NaN selects the no_payload value.
  AxisMotionConstraint c{filled(100), filled(50)};
  struct Case {
    double payload, max_payload, expected;
  };
  const Case cases[] = {
      {0, 10, 100}, {10, 10, 50}, {20, 10, 50}, {-5, 10, 100}, {5, 10, 75}, {7, 0, 100}, {7, -3, 100}, {7, kNaN, 100},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(calculate(c, 500, k.payload, 1000, k.max_payload), k.expected)
        << k.payload << " of " << k.max_payload;
  }
  // A NaN payload, unlike a NaN maximum, is passed on into the result.
  EXPECT_TRUE(std::isnan(calculate(c, 500, kNaN, 1000, 10)));
}

TEST(StmoLimits, JointCalculateOrder) {
  JointMovementLimit l{{filled(1), filled(1)}, {filled(2), filled(2)}, {filled(3), filled(3)}};
  const std::array<double, 3> r = calculate(l, 10, 0, 100, 1);
  EXPECT_EQ(r, (std::array<double, 3>{1, 2, 3}));
}

// ---------------------------------------------------------------- JSON writer

TEST(StmoLimits, JsonNumberForms) {
  JointMovementLimits v;
  v.vmax = 4294967295u;
  AxisMotionConstraint c;
  // Fifteen values are given and std::array zeroes the other five, hence the 0.0 entries at the
  // end. They cover both number forms: 1e12 is written in full but 1e13 with an exponent, 0.000001
  // plainly but 1.5e-7 not. JSON has no NaN or infinity, so those become null.
  c.no_payload = {1.0f, 250.0f, 0.000001f, 1e13f, 0.00000015f, -2.5f, 0.0f, -0.0f,
                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), 0.1f, 123456.79f, 1e12f, 3.4028235e38f};
  v.joints[0] = JointMovementLimit{c, c, c};
  const std::string s = json_of(v);
  const std::string table =
      "[1.0,250.0,0.000001,1e13,1.5e-7,-2.5,0.0,-0.0,null,null,null,0.1,123456.79,1000000000000.0,3.4028235e38,"
      "0.0,0.0,0.0,0.0,0.0]";
  EXPECT_EQ(s.substr(0, 32), "{\"vmax\":4294967295,\"joints\":[{\"v");
  EXPECT_NE(s.find("{\"no_payload\":" + table + ",\"max_payload\":" + numbers(20, "0.0") + "}"), std::string::npos);
  // Eight empty slots at five characters each, comma included, plus the closing "]}" make 42, so
  // slots 1 to 8 must all be null.
  EXPECT_EQ(s.substr(s.size() - 42), ",null,null,null,null,null,null,null,null]}");
}

TEST(StmoLimits, JsonLayout) {
  JointMovementLimits v;
  v.vmax = 7;
  v.joints[1] = JointMovementLimit{{filled(1), filled(2)}, {filled(3), filled(4)}, {filled(5), filled(6)}};
  const std::string expected = "{\"vmax\":7,\"joints\":[null,{\"velocity\":{\"no_payload\":" + numbers(20, "1.0") +
                               ",\"max_payload\":" + numbers(20, "2.0") + "},\"acceleration\":{\"no_payload\":" +
                               numbers(20, "3.0") + ",\"max_payload\":" + numbers(20, "4.0") +
                               "},\"jerk\":{\"no_payload\":" + numbers(20, "5.0") + ",\"max_payload\":" +
                               numbers(20, "6.0") + "}},null,null,null,null,null,null,null]}";
  EXPECT_EQ(json_of(v), expected);
}

// ---------------------------------------------------------------- JSON round trip and reader

void expect_same(const JointMovementLimits& a, const JointMovementLimits& b) {
  EXPECT_EQ(a.vmax, b.vmax);
  for (std::size_t k = 0; k < kLimitSlots; ++k) {
    // The dereferences below need both slots filled, so this must be an ASSERT; it leaves only
    // this helper, not the calling test.
    ASSERT_EQ(a.joints[k].has_value(), b.joints[k].has_value()) << "slot " << k;
    if (!a.joints[k]) continue;
    const JointMovementLimit& x = *a.joints[k];
    const JointMovementLimit& y = *b.joints[k];
    for (auto m : {&JointMovementLimit::velocity, &JointMovementLimit::acceleration, &JointMovementLimit::jerk}) {
      EXPECT_EQ((x.*m).no_payload, (y.*m).no_payload);
      EXPECT_EQ((x.*m).max_payload, (y.*m).max_payload);
    }
  }
}

TEST(StmoLimits, JsonRoundTrip) {
  JointMovementLimits v = six_joints();
  // Awkward but finite values survive exactly.
  v.joints[2]->jerk.no_payload[3] = 1.17549435e-38f;
  v.joints[2]->jerk.no_payload[4] = 1.4e-45f;
  v.joints[2]->jerk.max_payload[5] = 3.4028235e38f;
  v.joints[2]->jerk.max_payload[6] = 0.3f;
  const std::string text = json_of(v);
  EXPECT_EQ(text.substr(text.size() - 17), ",null,null,null]}");
  JointMovementLimits back;
  ASSERT_FALSE(read_limits_json(text, back).has_value());
  expect_same(v, back);
  // Comparing the text again also catches a lost sign of zero, which == cannot see: max_payload[0]
  // of slot 0 is -0.0.
  EXPECT_EQ(json_of(back), text);
}

TEST(StmoLimits, JsonReadsGapsAndOtherForms) {
  // Null in J1, six records, two nulls; keys in any order with extra keys; array forms.
  // Named strings, not temporaries: "[" + a temporary trips a GCC 12 -Wrestrict false positive.
  const std::string twos = numbers(20, "2"), halves = numbers(20, "-3.5");
  const std::string constraint = constraint_json(), joint = joint_json();
  const std::string c_array = "[" + twos + "," + halves + "]";
  const std::string slot_array = "[" + c_array + "," + constraint + "," + c_array + "]";
  const std::string joints =
      "[null," + joint + "," + slot_array + "," + joint + "," + joint + "," + joint + "," + joint + ",null,null]";
  // The vmax nested under the unknown key must be skipped with it, not taken for the real one,
  // which comes after joints.
  const std::string text = " \t\r\n{\"extra\":{\"vmax\":[1,2]},\"joints\":" + joints + ",\"vmax\":12,\"z\":null}\n ";
  JointMovementLimits v;
  ASSERT_FALSE(read_limits_json(text, v).has_value()) << read_limits_json(text, v)->display();
  EXPECT_EQ(v.vmax, 12u);
  EXPECT_FALSE(v.joints[0]);
  for (std::size_t k = 1; k < 7; ++k) EXPECT_TRUE(v.joints[k]) << k;
  EXPECT_FALSE(v.joints[7]);
  EXPECT_FALSE(v.joints[8]);
  // Slot 2 used the array form, where position replaces the key: no_payload before max_payload,
  // and velocity, acceleration, jerk. Its middle constraint was an object, so both forms may mix
  // within one slot.
  EXPECT_EQ(v.joints[2]->velocity.no_payload, filled(2));
  EXPECT_EQ(v.joints[2]->velocity.max_payload, filled(-3.5f));
  EXPECT_EQ(v.joints[2]->acceleration.no_payload, filled(1));

  JointMovementLimits w;
  ASSERT_FALSE(read_limits_json("[4294967295," + slots_json(9, "null") + "]", w).has_value());
  EXPECT_EQ(w.vmax, 4294967295u);
  for (const auto& slot : w.joints) EXPECT_FALSE(slot);

  // Escaped keys name the same fields.
  ASSERT_FALSE(read_limits_json("{\"vm\\u0061x\":1,\"joints\":" + slots_json(9, "null") + "}", w).has_value());
  EXPECT_EQ(w.vmax, 1u);
}

TEST(StmoLimits, JsonNumbersNarrowToSingle) {
  // 16777217 is 2^24 + 1, which single precision cannot hold; it lies halfway between two floats
  // and rounds to the even 16777216. Numbers beyond the float range become infinity and tiny ones
  // zero, without an error.
  const std::string table = "[0.1,16777217,-16777217,1e39,-1e39,1e-50,5e-324,1E2,0.3e1,-0,2,3,4,5,6,7,8,9,10,11]";
  JointMovementLimits v;
  // Named strings, not temporaries: "[" + a temporary trips a GCC 12 -Wrestrict false positive.
  const std::string joint = joint_json(constraint_json(table));
  ASSERT_FALSE(read_limits_json(limits_json("[" + joint + ",null,null,null,null,null,null,null,null]"), v).has_value());
  const LimitTable& t = v.joints[0]->velocity.no_payload;
  EXPECT_EQ(t[0], 0.1f);
  EXPECT_EQ(t[1], 16777216.0f);
  EXPECT_EQ(t[2], -16777216.0f);
  EXPECT_EQ(t[3], std::numeric_limits<float>::infinity());
  EXPECT_EQ(t[4], -std::numeric_limits<float>::infinity());
  EXPECT_EQ(t[5], 0.0f);
  EXPECT_EQ(t[6], 0.0f);
  EXPECT_EQ(t[7], 100.0f);
  EXPECT_EQ(t[8], 3.0f);
  // The text -0 has no fraction, yet must keep its sign; -0.0f equals 0.0f, so only signbit can
  // tell.
  EXPECT_TRUE(std::signbit(t[9]));
}

struct ReadCase {
  std::string name;
  std::string text;
  std::string error;
};

TEST(StmoLimits, JsonReaderErrors) {
  const std::string nine = slots_json(9, "null");
  const std::string t19 = numbers(19);
  // A wrong scalar is reported one column past its end if more text follows: in {"vmax":-1} the
  // number ends at column 10 and 11 is expected. A bracket of the wrong type is reported at the
  // bracket, and a repeated key at the colon after it, before its value is read. The first problem
  // met wins, so the text with two no_payload keys already stops at the integer 1, and a missing
  // field comes before trailing characters.
  const std::vector<ReadCase> cases = {
      {"missing vmax", "{\"joints\":" + nine + "}", "missing field `vmax` at line 1 column 57"},
      {"missing joints", "{\"vmax\":1}", "missing field `joints` at line 1 column 10"},
      {"missing both", "{}", "missing field `vmax` at line 1 column 2"},
      {"missing in slot", limits_json("[{\"velocity\":" + constraint_json() + "}," + slots_json(8, "null").substr(1)),
       "missing field `acceleration` at line 1 column 148"},
      {"missing table", limits_json("[{\"velocity\":{\"no_payload\":" + numbers(20) + "}}]"),
       "missing field `max_payload` at line 1 column 91"},
      {"duplicate joints", "{\"joints\":" + nine + ",\"joints\":1}", "duplicate field `joints` at line 1 column 66"},
      {"duplicate vmax spaced", "{\"vmax\":1,\n  \"vmax\"  : 2}", "duplicate field `vmax` at line 2 column 11"},
      {"duplicate table", limits_json("[{\"velocity\":{\"no_payload\":1,\"no_payload\":2}}]"),
       "invalid type: integer `1`, expected an array of length 20 at line 1 column 50"},
      {"joints 8", limits_json(slots_json(8, "null")), "invalid length 8, expected an array of length 9 at line 1 column 63"},
      {"joints 3", limits_json("[null,null,null]"), "invalid length 3, expected an array of length 9 at line 1 column 38"},
      {"joints 10", limits_json(slots_json(10, "null")), "trailing characters at line 1 column 68"},
      {"joints object", limits_json("{}"), "invalid type: map, expected an array of length 9 at line 1 column 22"},
      {"table 19", limits_json("[{\"velocity\":{\"no_payload\":" + t19 + "}}]"),
       "invalid length 19, expected an array of length 20 at line 1 column 88"},
      {"table 21", limits_json("[{\"velocity\":{\"no_payload\":" + numbers(21) + "}}]"),
       "trailing characters at line 1 column 90"},
      {"table null", limits_json("[{\"velocity\":{\"no_payload\":[null]}}]"),
       "invalid type: null, expected f32 at line 1 column 54"},
      {"table string", limits_json("[{\"velocity\":{\"no_payload\":[1,\"2\"]}}]"),
       "invalid type: string \"2\", expected f32 at line 1 column 55"},
      {"table bool", limits_json("[{\"velocity\":{\"no_payload\":[true]}}]"),
       "invalid type: boolean `true`, expected f32 at line 1 column 54"},
      {"table nested", limits_json("[{\"velocity\":{\"no_payload\":[[1]]}}]"),
       "invalid type: sequence, expected f32 at line 1 column 50"},
      {"array form 1", "[5]", "invalid length 1, expected struct JointMovementLimits with 2 elements at line 1 column 3"},
      {"array form 3", "[5," + nine + ",6]", "trailing characters at line 1 column 51"},
      {"array form 0", " [ ] ", "invalid length 0, expected struct JointMovementLimits with 2 elements at line 1 column 5"},
      {"slot array 2", limits_json("[[1,2]]"), "invalid type: integer `1`, expected struct AxisMotionConstraint at line 1 column 25"},
      {"slot array short", limits_json("[[]]"),
       "invalid length 0, expected struct JointMovementLimit with 3 elements at line 1 column 25"},
      {"constraint array short", limits_json("[[[" + numbers(20) + "]]]"),
       "invalid length 1, expected struct AxisMotionConstraint with 2 elements at line 1 column 67"},
      {"slot number", limits_json("[7]"), "invalid type: integer `7`, expected struct JointMovementLimit at line 1 column 24"},
      {"slot string", limits_json("[\"x\"]"), "invalid type: string \"x\", expected struct JointMovementLimit at line 1 column 26"},
      {"root number", "42", "invalid type: integer `42`, expected struct JointMovementLimits at line 1 column 2"},
      {"root null", "null ", "invalid type: null, expected struct JointMovementLimits at line 1 column 5"},
      {"root string", "\"a\"", "invalid type: string \"a\", expected struct JointMovementLimits at line 1 column 3"},
      {"vmax negative", "{\"vmax\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {"vmax too big", "{\"vmax\":4294967296,\"joints\":1}", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {"vmax float", "{\"vmax\":1.5}", "invalid type: floating point `1.5`, expected u32 at line 1 column 12"},
      {"vmax exponent", "{\"vmax\":1e2}", "invalid type: floating point `100.0`, expected u32 at line 1 column 12"},
      {"vmax null", "{\"vmax\":null}", "invalid type: null, expected u32 at line 1 column 13"},
      {"vmax array", "{\"vmax\":[]}", "invalid type: sequence, expected u32 at line 1 column 9"},
      {"trailing after value", limits_json(nine) + " x", "trailing characters at line 1 column 70"},
      {"semantic before trailing", "{\"vmax\":1} x", "missing field `joints` at line 1 column 11"},
      {"syntax", "{\"vmax\":1,}", "trailing comma at line 1 column 11"},
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"blank", " \n ", "EOF while parsing a value at line 2 column 1"},
      {"second line", "{\n\"vmax\":1\n}", "missing field `joints` at line 3 column 1"},
  };
  for (const ReadCase& c : cases) {
    JointMovementLimits v;
    // 99 marks the target beforehand: a refused document must leave it alone, even when, as in
    // {"vmax":1}, a valid vmax was read before the error.
    v.vmax = 99;
    auto err = read_limits_json(c.text, v);
    ASSERT_TRUE(err.has_value()) << c.name;
    EXPECT_EQ(err->display(), c.error) << c.name << ": " << c.text;
    EXPECT_EQ(v.vmax, 99u) << c.name;
  }
}

// ---------------------------------------------------------------- text forms

TEST(StmoLimits, TextForms) {
  // This form writes NaN by name and the float 1e16 with an exponent, whereas the JSON writer uses
  // null and has an exponent already at 1e13.
  AxisMotionConstraint c{tens(), filled(0.000015f)};
  c.no_payload[19] = 1e16f;
  c.no_payload[18] = std::numeric_limits<float>::quiet_NaN();
  const std::string no = "[10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 100.0, 110.0, 120.0, 130.0, 140.0, "
                         "150.0, 160.0, 170.0, 180.0, NaN, 1e16]";
  std::string max = "[";
  for (int i = 0; i < 20; ++i) max += i ? ", 1.5e-5" : "1.5e-5";
  max += "]";
  EXPECT_EQ(constraint_text(c), "AxisMotionConstraint(no_payload: " + no + ", max_payload: " + max + ")");

  const std::string ct = constraint_text(c);
  JointMovementLimit l{c, c, c};
  EXPECT_EQ(joint_limit_text(l), "JointMovementLimit(velocity: " + ct + ", acceleration: " + ct + ", jerk: " + ct + ")");

  const std::string inner = "AxisMotionConstraint { no_payload: " + no + ", max_payload: " + max + " }";
  const std::string slot =
      "JointMovementLimit { velocity: " + inner + ", acceleration: " + inner + ", jerk: " + inner + " }";
  JointMovementLimits v;
  v.vmax = 3000;
  EXPECT_EQ(joint_limits_text(v), "JointMovementLimits(vmax: 3000, joints: [])");
  // Empty slots are left out of this text, so slots 1 and 8 appear as neighbours and their numbers
  // are lost.
  v.joints[1] = l;
  v.joints[8] = l;
  EXPECT_EQ(joint_limits_text(v), "JointMovementLimits(vmax: 3000, joints: [" + slot + ", " + slot + "])");
}

}  // namespace
