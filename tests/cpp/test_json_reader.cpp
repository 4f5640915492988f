/*
 * Tests the JSON reader from accepted values to exact error texts and positions, ending with
 * damaged input. A Document parses a text into nodes, and the Value and Member handles taken from
 * it are used while that Document and its text are alive. The helpers turn a parsed tree into a
 * compact string or a list of offsets, so that whole documents compare in one step. Offsets count
 * bytes from zero with an exclusive end, while errors give a line from one and a column counted in
 * bytes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

using kestrune::json::check_trailing;
using kestrune::json::describe;
using kestrune::json::Document;
using kestrune::json::Error;
using kestrune::json::Kind;
using kestrune::json::Member;
using kestrune::json::Position;
using kestrune::json::position_of;
using kestrune::json::Value;

namespace {

// Compact picture of a parsed value with the number kinds spelled out:
// u5, i-5, d1.5 (wire notation), "text" (decoded), null, true, [..], {"key":..}.
std::string shape(Value v) {
  // Works by recursion, with duplicates and order left as parsed. Prefixing the number kind makes
  // 1, -1 and 1.0 distinct in a plain string comparison: u1, i-1 and d1.0.
  std::string out;
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "true" : "false";
    case Kind::Unsigned: return "u" + std::to_string(v.as_unsigned());
    case Kind::Signed: return "i" + std::to_string(v.as_signed());
    case Kind::Double:
      out = "d";
      kestrune::number::write_f64(out, v.as_double());
      return out;
    case Kind::String: return "\"" + v.decoded() + "\"";
    case Kind::Array: {
      out = "[";
      for (Value e : v.elements()) {
        // The text starts with one bracket, so a size above 1 means that an element has already
        // been written and a comma is due.
        if (out.size() > 1) out += ',';
        out += shape(e);
      }
      return out + "]";
    }
    case Kind::Object: {
      out = "{";
      for (Member m : v.members()) {
        if (out.size() > 1) out += ',';
        out += "\"" + m.key().decoded() + "\":" + shape(m.value());
      }
      return out + "}";
    }
  }
  // Reached only by a kind not listed above. No expected shape is a bare question mark, so such a
  // kind fails the comparison.
  return "?";
}

// Begin and end offsets of every value and key, in text order.
void spans(Value v, std::vector<std::pair<std::size_t, std::size_t>>& out) {
  // The value's own span goes in before those of its children, and each key before its value. The
  // expected lists below depend on this order.
  out.emplace_back(v.begin_offset(), v.end_offset());
  if (v.is_array()) {
    for (Value e : v.elements()) spans(e, out);
  } else if (v.is_object()) {
    for (Member m : v.members()) {
      out.emplace_back(m.key().begin_offset(), m.key().end_offset());
      spans(m.value(), out);
    }
  }
}

std::string parse_error(std::string_view text) {
  Document doc;
  auto err = doc.parse(text);
  // No error text reads "ok", so success and failure can share one return type.
  return err ? err->display() : "ok";
}

std::string nested(int depth, bool objects) {
  // Depth counts containers, not the number inside: depth 2 with objects gives {"a":{"a":1}}.
  std::string s;
  for (int i = 0; i < depth; ++i) s += objects ? "{\"a\":" : "[";
  s += "1";
  for (int i = 0; i < depth; ++i) s += objects ? "}" : "]";
  return s;
}

// These lines feed both the reuse test and the mutation test. The entry at index 1 has to remain
// the one with the most nodes, as the reuse test sizes its Document with it. The adjacent literals
// of that entry join into a single line.
const char* const kLines[] = {
    R"({"Communication":"FRC_Connect","ErrorID":0,"PortNumber":23000,"MajorVersion":7,"MinorVersion":1})",
    R"({"Command":"FRC_ReadCartesianPosition","ErrorID":0,"TimeTag":1234,"Configuration":{"UToolNumber":1,)"
    R"("UFrameNumber":1,"Front":1,"Up":1,"Left":0,"Flip":0,"Turn4":0,"Turn5":0,"Turn6":0},"Position":{"X":100.5,)"
    R"("Y":-200.25,"Z":300.0,"W":180.0,"P":0.0,"R":90.0,"Ext1":0.0,"Ext2":0.0,"Ext3":0.0},"Group":1})",
    R"({"Instruction":"FRC_LinearMotion","ErrorID":0,"SequenceID":17})",
    R"(["FRC_Disconnect",0,-1,1.5e-3,true,false,null,"\u00e9\"\\\uD83D\uDE00"])",
    "{\"Text\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\",\"E\":[[],{},[{}]]}",
    " \t{\r\n\"a\" : [ 1 , 2 ] }\r\n",
};

}  // namespace

TEST(JsonReader, ValidDocumentsKeepOrderDuplicatesAndNumberKinds) {
  // The spelling decides the number kind. An integer is Unsigned if it fits 64 bits without a
  // sign, Signed if negative and within the signed range, and otherwise a double:
  // -9223372036854775808 is i, one less is d. A fraction or an exponent also makes a double, as
  // 1e2 shows. "-0" is a double too, because an integer could not keep the sign.
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"0", "u0"},
      {"18446744073709551615", "u18446744073709551615"},
      {"-1", "i-1"},
      {"-9223372036854775808", "i-9223372036854775808"},
      {"-9223372036854775809", "d-9.223372036854776e+18"},
      {"18446744073709551616", "d1.8446744073709552e+19"},
      {"1e2", "d100.0"},
      {"1E+2", "d100.0"},
      {"1.0", "d1.0"},
      {"-0.0", "d-0.0"},
      {"-0", "d-0.0"},
      {"2.5e-3", "d0.0025"},
      {"null", "null"},
      {"true", "true"},
      {"false", "false"},
      {"\"\"", "\"\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {" \t\r\n[ 1 ,\n2 ]\r\n ", "[u1,u2]"},
      {R"({"b":1,"a":2,"b":3})", R"({"b":u1,"a":u2,"b":u3})"},
      {R"({"a":{"a":{}},"a":[[],[null]]})", R"({"a":{"a":{}},"a":[[],[null]]})"},
      {R"([1,-2,3.5,"x",true,false,null,[],{}])", R"([u1,i-2,d3.5,"x",true,false,null,[],{}])"},
      {R"({"Command":"FRC_Reset","ErrorID":0})", R"({"Command":"FRC_Reset","ErrorID":u0})"},
      {R"({"":""})", R"({"":""})"},
  };
  for (const auto& c : cases) {
    Document doc;
    auto err = doc.parse(c.text);
    // The message is evaluated only when the assertion fails, so err is set whenever display() is
    // called on it.
    ASSERT_FALSE(err) << c.text << ": " << err->display();
    EXPECT_EQ(shape(doc.root()), c.shape) << c.text;
  }
}


TEST(JsonReader, NavigationSizesFindAndOffsetsAgree) {
  Document doc;
  const std::string_view text = R"({"a":[1,[2,3],{"x":4}],"b":{},"a":5})";
  ASSERT_FALSE(doc.parse(text));
  const Value root = doc.root();
  ASSERT_TRUE(root.is_object());
  // Both "a" members count: duplicates are neither merged nor replaced.
  EXPECT_EQ(root.size(), 3u);
  const Value a = *root.find("a");  // the first of the two
  ASSERT_TRUE(a.is_array());
  // Counts direct children only. The inner list and object are one element each.
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(root.find("b")->size(), 0u);
  EXPECT_FALSE(root.find("c"));
  std::vector<std::size_t> sizes;
  // A number has no size to ask for, so it is entered as 0. The list [2,3] gives 2 and the object
  // gives 1.
  for (Value e : a.elements()) sizes.push_back(e.is_number() ? 0 : e.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 2, 1}));
  // The end offset is exclusive, so the difference is the length and the slice includes both
  // brackets.
  EXPECT_EQ(text.substr(a.begin_offset(), a.end_offset() - a.begin_offset()), R"([1,[2,3],{"x":4}])");
}

TEST(JsonReader, NumbersAreCorrectlyRoundedOrRefused) {
  const double denorm = std::numeric_limits<double>::denorm_min();
  // The smallest positive double is about 4.94e-324. 3e-324 is more than half of it and rounds up,
  // while 2e-324 is less and becomes zero. 9007199254740993.0 is 2^53 + 1, halfway between two
  // doubles, and goes to the even one, ...992. Huge exponents must not overflow the exponent
  // counter: with a zero mantissa the result is simply 0.
  const struct {
    const char* text;
    Kind kind;
    double value;  // for doubles
  } ok[] = {
      {"0.1", Kind::Double, 0.1},
      {"2.2250738585072011e-308", Kind::Double, 2.2250738585072011e-308},
      {"1.7976931348623157e308", Kind::Double, std::numeric_limits<double>::max()},
      {"4.9e-324", Kind::Double, denorm},
      {"3e-324", Kind::Double, denorm},
      {"2e-324", Kind::Double, 0.0},
      {"1e-400", Kind::Double, 0.0},
      {"0e99999999999999999999", Kind::Double, 0.0},
      {"-1e-400", Kind::Double, -0.0},
      {"0.0000001e-99999999999999999999", Kind::Double, 0.0},
      {"9007199254740993.0", Kind::Double, 9007199254740992.0},
      {"9007199254740995", Kind::Unsigned, 0},
      {"123456789012345678901234567890", Kind::Double, 1.2345678901234568e29},
      {"-123456789012345678901234567890.5e-10", Kind::Double, -1.2345678901234568e19},
      {"100000000000000000000000000000000000000000000000000e-50", Kind::Double, 1.0},
  };
  for (const auto& c : ok) {
    Document doc;
    auto err = doc.parse(c.text);
    ASSERT_FALSE(err) << c.text << ": " << err->display();
    ASSERT_EQ(doc.root().kind(), c.kind) << c.text;
    if (c.kind == Kind::Double) {
      EXPECT_EQ(doc.root().as_double(), c.value) << c.text;
      // -1e-400 must give -0.0, which == can't tell from 0.0.
      EXPECT_EQ(std::signbit(doc.root().as_double()), std::signbit(c.value)) << c.text;
    }
  }
  EXPECT_EQ(parse_error("9007199254740995"), "ok");

  // These round to infinity and are refused instead. The judgement is on the value, not on the
  // exponent alone: 0.001e312 is 1e309.
  const char* const out_of_range[] = {
      "1e400", "-1e400", "1.7976931348623159e308", "1e99999999999999999999", "0.001e312",
  };
  for (const char* t : out_of_range) {
    // The error is placed on the last byte of the number, so the expected column equals the text's
    // length.
    EXPECT_EQ(parse_error(t), "number out of range at line 1 column " + std::to_string(std::string_view(t).size()))
        << t;
  }
  // Digits alone can overflow as well: 1 followed by 400 zeros doesn't fit an integer, is tried as
  // a double, and is out of range there too.
  const std::string long_integer = "1" + std::string(400, '0');
  EXPECT_EQ(parse_error(long_integer), "number out of range at line 1 column 401");
}

TEST(JsonReader, DoublesMatchFromCharsBitForBit) {
  // Short decimals take an exact fast path, the others std::from_chars.
  std::mt19937_64 rng(7);
  Document doc;
  for (int i = 0; i < 20000; ++i) {
    // The random shift varies the magnitude, so short and long digit strings both occur, from one
    // digit up to twenty.
    std::string digits = std::to_string(rng() >> (rng() % 64));
    std::string t = rng() % 2 ? "-" : "";
    if (rng() % 5 == 0) {
      t += "0." + std::string(rng() % 6, '0') + digits;
    } else if (digits.size() > 1 && rng() % 4) {
      // The point falls between 1 and size - 1, so there is a digit on each side, as JSON
      // requires. With 4 digits it can be 1, 2 or 3.
      const std::size_t point = 1 + rng() % (digits.size() - 1);
      t += digits.substr(0, point) + "." + digits.substr(point);
    } else {
      t += digits;
    }
    // The exponent runs from -30 to 30, since rng() % 61 gives 0 to 60.
    if (rng() % 2) t += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
    // Without a point or exponent the text would parse as an integer and fail the kind check
    // below.
    if (t.find_first_of(".e") == std::string::npos) t += ".0";
    ASSERT_FALSE(doc.parse(t)) << t;
    double want = 0;
    std::from_chars(t.data(), t.data() + t.size(), want);
    ASSERT_EQ(doc.root().kind(), Kind::Double) << t;
    // Comparing bits instead of values also catches a wrong sign on zero.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(doc.root().as_double()), std::bit_cast<std::uint64_t>(want)) << t;
  }
}

TEST(JsonReader, NumericConversions) {
  // to_float has to round once, straight from the stored number. In the last case floats are 2^37
  // apart and the value is just above halfway, so it rounds up. Going through double would drop
  // the final 1, leave an exact tie and round down to 2^60. Values too large for a float become
  // infinity here, although parsing refuses those too large for a double.
  const struct {
    const char* text;
    double as_double;
    float as_float;
  } cases[] = {
      {"16777217", 16777217.0, 16777216.0f},
      {"18446744073709551615", 18446744073709551615.0, 18446744073709551615.0f},
      {"-3", -3.0, -3.0f},
      {"0.1", 0.1, 0.1f},
      {"1e39", 1e39, std::numeric_limits<float>::infinity()},
      {"-1e39", -1e39, -std::numeric_limits<float>::infinity()},
      {"3.4028235e38", 3.4028235e38, std::numeric_limits<float>::max()},
      {"3.4028235677973366e38", 3.4028235677973366e38, std::numeric_limits<float>::infinity()},  // halfway
      // Halfway through double rounding but not directly: 2^60 + 2^36 + 1.
      {"1152921573326323713", 1152921573326323713.0, 1152921642045800448.0f},
  };
  for (const auto& c : cases) {
    Document doc;
    ASSERT_FALSE(doc.parse(c.text)) << c.text;
    EXPECT_EQ(doc.root().to_double(), c.as_double) << c.text;
    EXPECT_EQ(doc.root().to_float(), c.as_float) << c.text;
  }
}

TEST(JsonReader, EveryErrorMessageWithItsPosition) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1 ", "EOF while parsing a list at line 1 column 3"},
      {"[[]", "EOF while parsing a list at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\)", "EOF while parsing a string at line 1 column 2"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\uD800)", "EOF while parsing a string at line 1 column 7"},
      {R"("\uD800\)", "EOF while parsing a string at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a",1})", "expected `:` at line 1 column 5"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1])", "expected `,` or `}` at line 1 column 7"},
      {"nulx", "expected ident at line 1 column 4"},
      {"trUe", "expected ident at line 1 column 3"},
      {"[falze]", "expected ident at line 1 column 5"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"]", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"-Infinity", "invalid number at line 1 column 2"},
      {"'a'", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"/*c*/1", "expected value at line 1 column 1"},
      {"\f1", "expected value at line 1 column 1"},
      {"\xc2\xa0{}", "expected value at line 1 column 1"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\U0041")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\u12")", "invalid escape at line 1 column 6"},
      {"-", "invalid number at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-00", "invalid number at line 1 column 3"},
      {"1.", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"1e+", "invalid number at line 1 column 3"},
      {"[1e-]", "invalid number at line 1 column 5"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e309,1]", "number out of range at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a":1,2:3})", "key must be a string at line 1 column 8"},
      {R"({"a":1,,})", "key must be a string at line 1 column 8"},
      {"{'a':1}", "key must be a string at line 1 column 2"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\uD800\uD800")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1, \t]", "trailing comma at line 1 column 6"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a":1}x)", "trailing characters at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"0x10", "trailing characters at line 1 column 2"},
      {"truex", "trailing characters at line 1 column 5"},
      {"[1]//", "trailing characters at line 1 column 4"},
      {R"({}{})", "trailing characters at line 1 column 3"},
      {"{}\r\n\xc2\xa0", "trailing characters at line 2 column 1"},
      {R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {"[[[", "EOF while parsing a list at line 1 column 3"},
      // Lines count LF only; the column restarts after it.
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
      {"{\r\n\"a\":tru\n}", "expected ident at line 3 column 0"},
      {"[1,\r\n2,\r\n", "EOF while parsing a value at line 3 column 0"},
      {"\n\n  x", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_error(c.text), c.error) << "text: " << c.text;
  }
}

TEST(JsonReader, NestingLimit) {
  for (bool objects : {false, true}) {
    Document doc;
    // The limit itself is still accepted; one level more is refused below.
    const std::string deepest = nested(kestrune::json::kMaxDepth, objects);
    ASSERT_FALSE(doc.parse(deepest)) << objects;
    Value v = doc.root();
    int depth = 0;
    // Follows the first child down to the number, adding one for each container passed.
    while (!v.is_number()) {
      ++depth;
      v = objects ? v.members().begin().operator*().value() : *v.elements().begin();
    }
    EXPECT_EQ(depth, 127);
    EXPECT_EQ(doc.root().end_offset(), deepest.size());

    // An object level costs the five bytes {"a": and an array level just its bracket.
    const std::size_t opener = objects ? 5 : 1;  // bytes that open one level
    const std::string too_deep = nested(kestrune::json::kMaxDepth + 1, objects);
    // The 128th opener is refused at its own byte, after 127 complete levels: column 127 * 1 + 1 =
    // 128 for arrays and 127 * 5 + 1 = 636 for objects.
    EXPECT_EQ(parse_error(too_deep),
              "recursion limit exceeded at line 1 column " + std::to_string(127 * opener + 1));
    // The limit is on depth, not on the number of containers.
    std::string wide = "[";
    // Appended in turn: "" + a temporary trips a GCC 12 -Wrestrict false positive.
    for (int i = 0; i < 300; ++i) {
      if (i) wide += ',';
      // 300 branches of depth 100 under one list make 30,001 containers but a depth of just 101. A
      // counter that was not lowered on leaving a container would fail here.
      wide += nested(100, objects);
    }
    EXPECT_EQ(parse_error(wide + "]"), "ok");
  }
  // Mixed nesting counts both kinds; the limit holds even without closers.
  std::string mixed;
  for (int i = 0; i < 64; ++i) mixed += "[{\"k\":";
  // Each round opens two levels with six bytes. After 63 rounds there are 126 levels in 378 bytes,
  // the next bracket is level 127 at column 379, and the brace at column 380 is one too many.
  EXPECT_EQ(parse_error(mixed), "recursion limit exceeded at line 1 column " + std::to_string(63 * 6 + 1 + 1));
  // The depth check comes before the missing closers are noticed, so the work stops at byte 128
  // however long the text is.
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, StringsDecodeEscapesAndSurrogatePairs) {
  // The fields are string views because one decoded text contains a NUL byte, where a C string
  // would end early.
  const struct {
    std::string_view text;
    std::string_view decoded;
    bool escapes;
  } cases[] = {
      {R"("abc")", "abc", false},
      {R"("")", "", false},
      {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t", true},
      {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac", true},
      {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80", true},
      {R"("\udbff\udfff")", "\xf4\x8f\xbf\xbf", true},
      {R"("x\u0000y")", std::string_view("x\0y", 3), true},
      {"\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", false},
      {"\"del\x7f\"", "del\x7f", false},
      {R"("abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ")",
       "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
      {R"("0123456789abcdef0123456789abcdef")", "0123456789abcdef0123456789abcdef", false},
  };
  for (const auto& c : cases) {
    Document doc;
    auto err = doc.parse(c.text);
    ASSERT_FALSE(err) << c.text << ": " << err->display();
    const Value v = doc.root();
    ASSERT_TRUE(v.is_string());
    // raw() is the text between the quotes with its escapes still in place.
    EXPECT_EQ(v.raw(), c.text.substr(1, c.text.size() - 2));
    EXPECT_EQ(v.has_escapes(), c.escapes) << c.text;
    // The buffer starts with old content, so a text() that appended without clearing it would
    // return the wrong string.
    std::string scratch = "left over";
    EXPECT_EQ(v.text(scratch), c.decoded) << c.text;
    EXPECT_EQ(v.decoded(), c.decoded) << c.text;
    EXPECT_TRUE(v.equals(c.decoded)) << c.text;
    // equals must compare the whole decoded text. One byte more and, below, one byte less both
    // have to be rejected, with and without escapes.
    EXPECT_FALSE(v.equals(std::string(c.decoded) + "x")) << c.text;
    // An empty text has no shorter prefix, and size() - 1 would wrap around.
    if (!c.decoded.empty()) {
      EXPECT_FALSE(v.equals(c.decoded.substr(0, c.decoded.size() - 1))) << c.text;
    }
  }
  // Escaped keys are found by their decoded text.
  Document doc;
  ASSERT_FALSE(doc.parse(R"({"Err\u006frID":3})"));
  ASSERT_TRUE(doc.root().find("ErrorID"));
  EXPECT_EQ(doc.root().find("ErrorID")->as_unsigned(), 3u);
}

TEST(JsonReader, InvalidUtf8IsRefused) {
  // The error points at the first byte that cannot belong to a valid sequence. C0, C1, F5 and FF
  // can never start one and are refused themselves. After E0, ED, F0 and F4 the second byte is at
  // fault, as it would give an overlong form, a surrogate or a code point above U+10FFFF. A
  // sequence cut by the closing quote is reported at the quote, but one cut by the end of input is
  // an EOF error.
  const struct {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"\"\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc1\xbf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xe0\x80\xaf\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xf0\x80\x80\xaf\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xf5\x80\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"ab\xc3\x28\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xf0\x9f\x98\"", "invalid unicode code point at line 1 column 5"},
      {"{\"k\xa9\":1}", "invalid unicode code point at line 1 column 4"},
      {"[\"0123456789abcdef\xed\xbf\xbf\"]", "invalid unicode code point at line 1 column 20"},
      {"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_error(c.text), c.error) << "text: " << c.text;
  }
}

TEST(JsonReader, EndOffsetsOfValuesAndKeys) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  // Spans of strings and keys include their quotes: "PortNumber" is 10 letters plus 2, hence 1 to
  // 13. Surrounding spaces are not part of a value, so the number in the second case is 2 to 9.
  const struct {
    const char* text;
    Spans spans;  // preorder, each key before its value
  } cases[] = {
      {"7", {{0, 1}}},
      {"  -12.5e1  ", {{2, 9}}},
      {R"({"PortNumber":70000})", {{0, 20}, {1, 13}, {14, 19}}},
      {R"({"a":[1,"x"],"b":{"c":null}})",
       {{0, 28}, {1, 4}, {5, 12}, {6, 7}, {8, 11}, {13, 16}, {17, 27}, {18, 21}, {22, 26}}},
      {"[ true ,\n false ]", {{0, 17}, {2, 6}, {10, 15}}},
      {R"({ "k\"" : "v\u0041" })", {{0, 21}, {2, 7}, {10, 19}}},
  };
  for (const auto& c : cases) {
    Document doc;
    ASSERT_FALSE(doc.parse(c.text)) << c.text;
    Spans got;
    spans(doc.root(), got);
    EXPECT_EQ(got, c.spans) << c.text;
  }
  // A later reader reports a refused value where a streaming reader stops.
  Document doc;
  ASSERT_FALSE(doc.parse("{\"ErrorID\":0,\r\n\"PortNumber\":70000}"));
  const Value port = *doc.root().find("PortNumber");
  // Passing the end offset gives the column of the value's last byte: 12 for the quoted key, 1 for
  // the colon and 5 for the digits make 18 on the second line.
  EXPECT_EQ(doc.error_at(port.end_offset(), "invalid value: " + describe(port) + ", expected u16").display(),
            "invalid value: integer `70000`, expected u16 at line 2 column 18");
}

TEST(JsonReader, PositionOfOffsets) {
  const std::string_view text = "ab\ncd\r\nef";
  // The line is one plus the line feeds before the offset, and the column is the number of bytes
  // since the last of them. Offset 3 follows the first line feed and gives {2, 0}. A carriage
  // return counts as an ordinary byte, so offset 6 is {2, 3}. Offset 50 is past the end and is
  // treated as the end.
  const struct {
    std::size_t offset;
    Position pos;
  } cases[] = {
      {0, {1, 0}}, {2, {1, 2}}, {3, {2, 0}}, {5, {2, 2}}, {6, {2, 3}}, {7, {3, 0}}, {9, {3, 2}}, {50, {3, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(position_of(text, c.offset), c.pos) << c.offset;
  }
  // An Error built without a position prints its message alone.
  EXPECT_EQ(Error{"bad"}.display(), "bad");
  EXPECT_EQ((Error{"bad", 2, 7}.display()), "bad at line 2 column 7");
  EXPECT_EQ(kestrune::json::error_at(text, 4, "m"), (Error{"m", 2, 1}));
}

TEST(JsonReader, ParsePrefixLeavesTheRestToTheCaller) {
  // The end offset includes leading blanks but not trailing ones, so "  [1]" ends at 5. No
  // separator is needed after the value: "nullnull" stops at 4, and it is check_trailing that
  // objects to the rest while letting whitespace pass.
  const struct {
    const char* text;
    std::size_t end;
    const char* trailing;  // check_trailing's verdict
  } cases[] = {
      {R"({"a":1}{"b":2})", 7, "trailing characters at line 1 column 8"},
      {"  [1] \r\n", 5, "ok"},
      {"1 2", 1, "trailing characters at line 1 column 3"},
      {"\"x\"", 3, "ok"},
      {"nullnull", 4, "trailing characters at line 1 column 5"},
      {"{}\r\n{}", 2, "trailing characters at line 2 column 1"},
  };
  for (const auto& c : cases) {
    Document doc;
    std::size_t end = 0;
    auto err = doc.parse_prefix(c.text, end);
    ASSERT_FALSE(err) << c.text << ": " << err->display();
    EXPECT_EQ(end, c.end) << c.text;
    EXPECT_EQ(end, doc.root().end_offset()) << c.text;
    auto trailing = check_trailing(c.text, end);
    EXPECT_EQ(trailing ? trailing->display() : "ok", c.trailing) << c.text;
  }
  Document doc;
  std::size_t end = 99;
  EXPECT_EQ(doc.parse_prefix("[1,]", end)->display(), "trailing comma at line 1 column 4");
  // A failed parse leaves the caller's variable as it was, so end has a meaning only after
  // success.
  EXPECT_EQ(end, 99u);
}

TEST(JsonReader, DescribesValuesForTypeErrors) {
  const struct {
    const char* text;
    const char* description;
  } cases[] = {
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"1.5", "floating point `1.5`"},
      {"7.0", "floating point `7.0`"},
      {"1e16", "floating point `1e16`"},
      {"1e-7", "floating point `1e-7`"},
      {"-0", "floating point `-0.0`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {R"("x")", "string \"x\""},
      {R"("a\"b\\\n\u0001")", R"(string "a\"b\\\n\u{1}")"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"null", "null"},
      {R"({"a":1})", "map"},
      {"[1]", "sequence"},
  };
  for (const auto& c : cases) {
    Document doc;
    ASSERT_FALSE(doc.parse(c.text)) << c.text;
    EXPECT_EQ(describe(doc.root()), c.description) << c.text;
  }
}

TEST(JsonReader, ReusedDocumentGivesTheSameResultsAndKeepsItsCapacity) {
  std::vector<std::string> texts(std::begin(kLines), std::end(kLines));
  // Two texts that fail are mixed in, to show that an aborted parse leaves nothing behind for the
  // next one. They go in after index 1, so texts[1] is still the long line used below.
  texts.insert(texts.begin() + 2, R"({"a":[1,2,})");
  texts.insert(texts.begin() + 4, "[1] x");
  Document reused;
  reused.parse(texts[1]);  // the longest line first: its nodes are enough for all
  const std::size_t capacity = reused.capacity();
  // Later rounds repeat the texts on a Document that has already seen both successes and failures.
  for (int round = 0; round < 3; ++round) {
    for (const std::string& t : texts) {
      Document fresh;
      auto want = fresh.parse(t);
      auto got = reused.parse(t);
      ASSERT_EQ(got.has_value(), want.has_value()) << t;
      if (got) {
        EXPECT_EQ(*got, *want) << t;
      } else {
        EXPECT_EQ(shape(reused.root()), shape(fresh.root())) << t;
      }
      // Checked after failed parses too: the node storage must neither grow nor be given back
      // between texts.
      EXPECT_EQ(reused.capacity(), capacity);
    }
  }
}

TEST(JsonReader, PrefixesAndMutationsNeverCrash) {
  std::size_t accepted = 0;
  auto exercise = [&](std::string_view text) {
    // An exact-size heap copy, so that reading one byte past the end is caught.
    const std::vector<char> copy(text.begin(), text.end());
    const std::string_view t(copy.data(), copy.size());
    Document doc;
    auto err = doc.parse(t);
    std::size_t end = 0;
    // The temporary Document is gone after this line, so only the error and the end offset are
    // used afterwards.
    auto prefix_err = Document().parse_prefix(t, end);
    if (err) {
      // Even for damaged text the position has to be usable: lines start at 1, and a column can't
      // exceed the number of bytes.
      EXPECT_GE(err->line, 1u);
      EXPECT_LE(err->column, t.size());
      return;
    }
    ++accepted;
    // When the whole text is valid, the prefix parse must succeed as well and stop at the same
    // offset as the root.
    EXPECT_FALSE(prefix_err) << t;
    EXPECT_EQ(end, doc.root().end_offset()) << t;
    std::vector<std::pair<std::size_t, std::size_t>> got;
    spans(doc.root(), got);
    for (auto [b, e] : got) {
      // No value or key is empty, since even "" takes two bytes for its quotes.
      EXPECT_LT(b, e);
      EXPECT_LE(e, t.size());
    }
    (void)shape(doc.root());
    (void)describe(doc.root());
  };

  for (const char* line : kLines) {
    const std::string_view full = line;
    // The upper bound is inclusive, so the complete line is tried too. Each line is therefore
    // accepted at least once, which the check on after_prefixes relies on.
    for (std::size_t n = 0; n <= full.size(); ++n) {
      exercise(full.substr(0, n));
    }
  }
  const std::size_t after_prefixes = accepted;
  EXPECT_GE(after_prefixes, std::size(kLines));

  // The fixed seed makes a failing mutation repeatable.
  std::mt19937 rng(20240611);
  const char interesting[] = "\"\\[]{},:-+.eE0u9 \t\r\nntf\x00\x1f\x7f\x80\xbf\xc2\xe0\xed\xf0\xf4\xff";
  for (int i = 0; i < 4000; ++i) {
    std::string t = kLines[rng() % std::size(kLines)];
    const int edits = 1 + static_cast<int>(rng() % 3);
    // Deletions can shorten the text, and the modulo below would divide by zero on an empty one.
    for (int k = 0; k < edits && !t.empty(); ++k) {
      const std::size_t at = rng() % t.size();
      // Half of the bytes come from the list and half are arbitrary. The list contains a NUL, so
      // its length is taken with sizeof, minus the terminator; strlen would stop in the middle.
      const char c = rng() % 2 ? interesting[rng() % (sizeof interesting - 1)] : static_cast<char>(rng());
      switch (rng() % 3) {
        case 0: t[at] = c; break;
        case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        default: t.erase(at, 1); break;
      }
    }
    exercise(t);
  }
  // Without this check the mutations could all be rejected, and the tree checks in exercise would
  // never run on changed text.
  EXPECT_GT(accepted, after_prefixes);  // some mutations stay valid JSON
}
