/*
 * Fixes the exact text of RMI packets in both directions. Outgoing packets are built as variants,
 * encoded and compared with literal text. Incoming lines go through parse_response_line, which
 * fills a Document and a typed packet or gives an error whose text is compared. The connect reply
 * has a reader of its own with errors that name a column, and the last tests cover how received
 * text is cut into lines before parsing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "rmi/wire.hpp"

using namespace kestrune::rmi;
using kestrune::json::Document;

namespace {

std::string line_of(const SendPacket& p) {
  std::string s;
  EXPECT_TRUE(encode_packet_line(s, p));
  return s;
}

// The alternative is picked by index: 0 for communication, 1 for commands, 2 for instructions and
// 3 for the packet that cannot be sent.
SendPacket cmd(Command c) { return SendPacket(std::in_place_index<1>, std::move(c)); }
SendPacket ins(Instruction i) { return SendPacket(std::in_place_index<2>, std::move(i)); }

struct Parsed {
  bool ok;
  std::string name;  // packet name, or the error display
  std::uint32_t error_id = 0;
  std::size_t family = 0;
};

// Returns copies only, since the document and the packet end with this call. An error from
// parse_response_line means failure, and the numeric members then keep their 0.
Parsed parse(std::string_view line) {
  Document doc;
  ResponsePacket p;
  if (auto e = parse_response_line(line, doc, p)) return {false, e->display()};
  return {true, response_packet_name(p), response_error_id(p), p.index()};
}

}  // namespace

TEST(RmiCodec, ConnectionControlLines) {
  std::string c = line_of(SendPacket(std::in_place_index<0>, Communication(FrcConnect{})));
  EXPECT_EQ(c, "{\"Communication\":\"FRC_Connect\"}\r\n");
  // 31 characters of JSON plus CR and LF. "Disconnect" is three letters longer than "Connect",
  // hence 36 below.
  EXPECT_EQ(c.size(), 33u);
  EXPECT_EQ(line_of(SendPacket(std::in_place_index<0>, Communication(FrcDisconnect{}))).size(), 36u);
}

TEST(RmiCodec, CommandKeysInDeclarationOrder) {
  FrcSetUFrameUTool s{};
  s.u_frame_number = 1;
  s.u_tool_number = 2;
  EXPECT_EQ(line_of(cmd(s)), "{\"Command\":\"FRC_SetUFrameUTool\",\"UFrameNumber\":1,\"UToolNumber\":2}\r\n");
  // An optional Group is left out while unset and comes last once it has a value.
  s.group = 1;
  EXPECT_EQ(line_of(cmd(s)),
            "{\"Command\":\"FRC_SetUFrameUTool\",\"UFrameNumber\":1,\"UToolNumber\":2,\"Group\":1}\r\n");
  EXPECT_EQ(line_of(cmd(FrcAbort{})), "{\"Command\":\"FRC_Abort\"}\r\n");
}

TEST(RmiCodec, InstructionNumbersAndSingles) {
  FrcWaitTime w{};
  w.time = 0.1f;
  // An unset SequenceID is written as null, not left out like Group. The float is widened to
  // double before printing, so 0.1f shows the digits of its nearest float value.
  EXPECT_EQ(line_of(ins(w)), "{\"Instruction\":\"FRC_WaitTime\",\"SequenceID\":null,\"Time\":0.10000000149011612}\r\n");
  w.sequence_id = 12;
  // JSON has no way to write NaN, so it goes out as null.
  w.time = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(line_of(ins(w)), "{\"Instruction\":\"FRC_WaitTime\",\"SequenceID\":12,\"Time\":null}\r\n");
  FrcWaitDIN d{};
  d.sequence_id = 12;
  d.port_number = 5;
  d.port_value = OnOff::ON;
  EXPECT_EQ(line_of(ins(d)),
            "{\"Instruction\":\"FRC_WaitDIN\",\"SequenceID\":12,\"PortNumber\":5,\"PortValue\":\"ON\"}\r\n");
}

TEST(RmiCodec, MotionOptionalKeysAndBlocks) {
  FrcJointMotion m{};
  m.sequence_id = 3;
  m.no_blend = true;
  std::string s = line_of(ins(m));
  // NoBlend is written as "ON" and stays the last key, whatever optional keys come before it.
  EXPECT_NE(s.find("\"TermValue\":0,\"NoBlend\":\"ON\"}"), std::string::npos) << s;
  EXPECT_EQ(s.find("ACC"), std::string::npos);
  // Being set decides whether ACC is written, not its value: an explicit 0 must appear.
  m.accel_override = 0;
  s = line_of(ins(m));
  EXPECT_NE(s.find("\"TermValue\":0,\"ACC\":0,\"NoBlend\":\"ON\"}"), std::string::npos) << s;
  LocalConditionBlock lcb{};
  lcb.port_type = PortType::DOUT;
  lcb.port_number = 4;
  lcb.port_value = OnOff::OFF;
  m.lcb = lcb;
  m.offsets.tool_offset = 9;
  s = line_of(ins(m));
  // The condition block is flattened into the motion object and not nested. Its port type goes out
  // as a number but its port value as text, and the key order is part of the expected text.
  EXPECT_NE(s.find("\"ACC\":0,\"LCBType\":\"TB\",\"LCBValue\":0,\"PortType\":1,\"portNumber\":4,\"portValue\":\"OFF\","
                   "\"ToolOffsetPRNumber\":9,\"NoBlend\":\"ON\"}"),
            std::string::npos)
      << s;
}

TEST(RmiCodec, TopLevelKeysAreCaptured) {
  FrcWaitDIN d{};
  const char* keys[16];
  std::size_t n = 0;
  std::string s;
  // The caller supplies the key array and its capacity, and n receives the count. Keys come in the
  // order written: Instruction, SequenceID, PortNumber, PortValue.
  ASSERT_TRUE(encode_packet_line(s, ins(d), keys, 16, &n));
  ASSERT_EQ(n, 4u);
  EXPECT_STREQ(keys[0], "Instruction");
  EXPECT_STREQ(keys[3], "PortValue");
}

TEST(RmiCodec, PrettyTextLayout) {
  FrcWriteUFrameData f{};
  f.frame_number = 2;
  f.group = 1;
  f.frame.x = 100.5f;
  auto text = pretty_text(cmd(f));
  ASSERT_TRUE(text);
  // Two spaces per level, no CR LF at the end, and whole floats keep their ".0".
  EXPECT_EQ(*text,
            "{\n  \"Command\": \"FRC_WriteUFrameData\",\n  \"FrameNumber\": 2,\n  \"Frame\": {\n    \"x\": 100.5,\n"
            "    \"y\": 0.0,\n    \"z\": 0.0,\n    \"w\": 0.0,\n    \"p\": 0.0,\n    \"r\": 0.0\n  },\n  \"Group\": 1\n}");
  std::string err;
  // A packet that cannot be serialized gives no text and puts the reason in err. The call above
  // leaves that argument out.
  EXPECT_FALSE(pretty_text(SendPacket(std::in_place_index<3>, NeverPacket{}), &err));
  EXPECT_EQ(err, "the enum variant SendPacket::Never cannot be serialized");
}

TEST(RmiCodec, ResponseLines) {
  // The tag may be a name or a number: 2 reads as FRC_Terminate, while 4 is out of range. Its
  // position among the keys does not matter, but in an array it comes first. With both
  // Communication and Command present, the line is read as communication. Valid JSON that fits no
  // packet always gives the same kUntaggedError, whereas trailing text keeps its position: the
  // first object is 33 characters long, so the second starts at column 34.
  struct Case {
    const char* line;
    bool ok;
    const char* name_or_error;
    std::uint32_t error_id;
  } cases[] = {
      {R"({"Communication":"FRC_Terminate"})", true, "FRC_Terminate", 0},
      {R"({"Communication":"FRC_Terminate","ErrorID":0})", false, kUntaggedError, 0},
      {R"({"Communication":"FRC_SystemFault","SequenceID":5})", true, "FRC_SystemFault", 0},
      {R"({"Communication":"FRC_SystemFault"})", false, kUntaggedError, 0},
      {R"({"ErrorID":0,"Command":"FRC_Reset"})", true, "FRC_Reset", 0},
      {R"({"Communication":2})", true, "FRC_Terminate", 0},
      {R"({"Communication":1,"ErrorID":7})", true, "FRC_Disconnect", 7},
      {R"({"Communication":4})", false, kUntaggedError, 0},
      {R"({"Communication":"frc_connect"})", false, kUntaggedError, 0},
      {R"(["FRC_Disconnect",0])", true, "FRC_Disconnect", 0},
      {R"(["FRC_Terminate"])", true, "FRC_Terminate", 0},
      {R"({"Communication":"FRC_Disconnect","ErrorID":0,"Command":"FRC_Abort"})", true, "FRC_Disconnect", 0},
      {R"({"Command":19,"ErrorID":2556933})", true, "FRC_Reset", 2556933},
      {R"({"Command":"FRC_ReadError","ErrorID":77,"ErrorData":"x"})", true, "FRC_ReadError", 0},
      {R"({"Command":"FRC_SetOverRide","ErrorID":2556933})", true, "FRC_SetOverRide", 2556933},
      {R"({"Instruction":"FRC_WaitTime","ErrorID":0,"SequenceID":7,"Group":1})", true, "FRC_WaitTime", 0},
      {R"({"SequenceID":7,"ErrorID":1,"Instruction":"FRC_Call"})", true, "FRC_Call", 1},
      {R"({"Instruction":"FRC_WaitTime","ErrorID":0})", false, kUntaggedError, 0},
      {R"({"Instruction":"FRC_WaitTime","ErrorID":0,"SequenceID":1,"SequenceID":1})", false, kUntaggedError, 0},
      {R"({"Instruction":16,"ErrorID":0,"SequenceID":1})", false, kUntaggedError, 0},
      {R"(5)", false, kUntaggedError, 0},
      {R"("x")", false, kUntaggedError, 0},
      {R"(null)", false, kUntaggedError, 0},
      {R"([])", false, kUntaggedError, 0},
      {R"({"Communication":"FRC_Terminate"}{"Communication":"FRC_Terminate"})", false,
       "trailing characters at line 1 column 34", 0},
      {R"({"Communication":"FRC_Terminate"}  )", true, "FRC_Terminate", 0},
      {R"({"Command":"FRC_ReadDIN","ErrorID":0,"PortNumber":3,"PortValue":1})", true, "FRC_ReadDIN", 0},
      {R"({"Command":"FRC_ReadDIN","ErrorID":0,"PortNumber":3,"PortValue":"ON"})", false, kUntaggedError, 0},
      {R"({"Command":"FRC_ReadDIN","ErrorID":0,"PortNumber":3,"PortValue":1.0})", false, kUntaggedError, 0},
      {R"({"Command":"FRC_Initialize","ErrorID":0,"GroupMask":null})", true, "FRC_Initialize", 0},
      {R"({"Command":"FRC_Initialize","ErrorID":null})", false, kUntaggedError, 0},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.line);
    EXPECT_EQ(p.ok, c.ok) << c.line << " -> " << p.name;
    EXPECT_EQ(p.name, c.name_or_error) << c.line;
    // A refused line has no id to compare.
    if (c.ok) {
      EXPECT_EQ(p.error_id, c.error_id) << c.line;
    }
  }
}

TEST(RmiCodec, NestedRecordsInResponses) {
  // Covers number conversion: the integer 5 is accepted for a float, 1e39 lies above the float
  // maximum of about 3.4e38 and becomes infinity, and the unknown key Q is skipped.
  const char* pos = R"("Position":{"X":5,"Y":1e39,"Z":0,"W":0,"P":0,"R":0,"Ext1":0,"Ext2":0,"Ext3":0,"Q":true})";
  // Ends in a comma, so each Position variant below can be appended to it. The -128 and 200 check
  // that neither value is squeezed into a byte of the wrong signedness.
  std::string base = R"({"Command":"FRC_ReadCartesianPosition","ErrorID":0,"TimeTag":1,)"
                     R"("Configuration":{"UToolNumber":200,"UFrameNumber":1,"Front":-128,"Up":0,"Left":0,"Flip":0,)"
                     R"("Turn4":0,"Turn5":0,"Turn6":0},)";
  Document doc;
  ResponsePacket p;
  std::string ok = base + pos + "}";
  ASSERT_FALSE(parse_response_line(ok, doc, p)) << ok;
  // The outer get picks the command family, the inner one the response type. The reference points
  // into p, so it must not be used after the next parse into p.
  const auto& r = std::get<FrcReadCartesianPositionResponse>(std::get<1>(p));
  EXPECT_EQ(r.pos.x, 5.0f);
  EXPECT_TRUE(std::isinf(r.pos.y));
  EXPECT_EQ(r.config.front, -128);
  EXPECT_EQ(r.config.u_tool_number, 200);

  // A record may also come as an array, filled by position: the ninth value lands in ext3.
  std::string arr = base + R"("Position":[1,2,3,4,5,6,7,8,9]})";
  ASSERT_FALSE(parse_response_line(arr, doc, p)) << arr;
  EXPECT_EQ(std::get<FrcReadCartesianPositionResponse>(std::get<1>(p)).pos.ext3, 9.0f);
  // In turn: eight values where nine are needed, a lower-case key that leaves the real ones
  // missing, null for a number, and Z given twice.
  for (const char* bad : {R"("Position":[1,2,3,4,5,6,7,8]})", R"("Position":{"x":1}})",
                          R"("Position":{"X":null,"Y":0,"Z":0,"W":0,"P":0,"R":0,"Ext1":0,"Ext2":0,"Ext3":0}})",
                          R"("Position":{"Z":0,"Z":0,"X":0,"Y":0,"W":0,"P":0,"R":0,"Ext1":0,"Ext2":0,"Ext3":0}})"}) {
    std::string line = base + bad;
    auto e = parse_response_line(line, doc, p);
    ASSERT_TRUE(e) << line;
    // The cause inside the nested record is not passed on; each of these lines ends in the same
    // general error.
    EXPECT_EQ(e->message, kUntaggedError);
  }
}

TEST(RmiCodec, ConnectReply) {
  FrcConnectResponse r;
  ASSERT_FALSE(read_connect_response(
      R"({"Communication":"FRC_Connect","ErrorID":0,"PortNumber":23000,"MajorVersion":7,"MinorVersion":1})", r));
  EXPECT_EQ(r.port_number, 23000);
  EXPECT_EQ(r.major_version, 7);
  // Keys in another order and an unknown key with an array value are accepted. 263 is 256 + 7, so
  // a version cut to one byte would read 7, and 4294967295 is the largest 32-bit id.
  ASSERT_FALSE(read_connect_response(R"({"MinorVersion":1,"x":[1],"MajorVersion":263,"PortNumber":1,"ErrorID":4294967295})", r));
  EXPECT_EQ(r.major_version, 263);
  EXPECT_EQ(r.error_id, 4294967295u);
  // A bare array with one value per field and no tag is accepted as well.
  ASSERT_FALSE(read_connect_response("[0,1,2,3]", r));
  // Columns count from 1 and point at the last character read: 70000, above the u16 limit of
  // 65535, ends in column 31, and a missing field is noticed at the closing brace, column 45. For
  // trailing text it is the first character after the blanks, here the x in column 64.
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {R"({"ErrorID":0,"PortNumber":70000,"MajorVersion":7,"MinorVersion":1})",
       "invalid value: integer `70000`, expected u16 at line 1 column 31"},
      {R"({"ErrorID":0,"PortNumber":1,"MajorVersion":7.0,"MinorVersion":1})",
       "invalid type: floating point `7.0`, expected u16 at line 1 column 46"},
      {R"({"ErrorID":0,"PortNumber":1,"MajorVersion":7})", "missing field `MinorVersion` at line 1 column 45"},
      {R"({"ErrorID":0,"ErrorID":0})", "duplicate field `ErrorID` at line 1 column 22"},
      {"[0,1,2]", "invalid length 3, expected struct FrcConnectResponse with 4 elements at line 1 column 7"},
      {"\"x\"", "invalid type: string \"x\", expected struct FrcConnectResponse at line 1 column 3"},
      {" ", "EOF while parsing a value at line 1 column 1"},
      {R"({"ErrorID":0,"PortNumber":1,"MajorVersion":7,"MinorVersion":1} x)", "trailing characters at line 1 column 64"},
  };
  for (const Case& c : cases) {
    auto e = read_connect_response(c.line, r);
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ(e->display(), c.error) << c.line;
  }
}

TEST(RmiCodec, LineCutting) {
  auto v = split_single_line(" \r\n{\"a\":1}\r\n");
  // The line holding one space counts as a piece here, while the CR LF at the end adds no empty
  // one.
  EXPECT_EQ(v.kind, VariadicKind::Multiple);
  EXPECT_EQ(v.debug(), "Multiple([\" \", \"{\\\"a\\\":1}\"])");
  // Empty pieces are dropped, so leading line ends do not turn one object into several.
  EXPECT_EQ(split_single_line("\r\n\r\n{}").kind, VariadicKind::Single);
  EXPECT_EQ(split_single_line("{}").debug(), "Single(\"{}\")");
  EXPECT_EQ(split_single_line("").debug(), "None");
  // debug() escapes control characters, the tab by its short form and 0x01 by its code in braces.
  EXPECT_EQ(split_single_line("\t\x01").debug(), "Single(\"\\t\\u{1}\")");

  std::vector<std::string_view> lines;
  // Unlike split_single_line, this drops lines made up of blanks only, so just A and B remain.
  cut_response_lines("A\r\n\r\n   \r\nB", lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "A");
  EXPECT_EQ(lines[1], "B");
  lines.clear();
  // C2 A0 is a no-break space. Alone on a line it counts as blank and the line is dropped; in
  // front of an object it stays, because kept lines are not trimmed.
  cut_response_lines("\xC2\xA0\r\n \t{}\t\r\n\xC2\xA0{}", lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " \t{}\t");
  // Getting the untagged error and not a syntax error shows that the text was read as JSON: an
  // empty object is valid but matches no packet.
  EXPECT_EQ(parse(lines[0]).name, kUntaggedError);  // blanks around the object are fine
  EXPECT_FALSE(parse(lines[1]).ok);                   // a no-break space is not a JSON blank
}

// Peer bytes need not be UTF-8: a multi-byte lead at the very end of the buffer
// must not be decoded past it.  The exact-size heap copy lets AddressSanitizer see
// a read one byte too far.
TEST(RmiCodec, LineCuttingStopsAtTheEndOfATruncatedSequence) {
  // Each tail lacks at least one continuation byte: C2 needs one more, E2 80 one, F0 9F 98 one,
  // and E3 after the space two.
  for (std::string_view tail : {"\xC2", "\xE2\x80", "\xF0\x9F\x98", " \xE3"}) {
    std::string text = std::string("{}\r\n") + std::string(tail);
    // A plain char array has no terminating zero, unlike std::string, so the byte after the text
    // really is out of bounds.
    auto buf = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), buf.get());
    std::string_view exact(buf.get(), text.size());
    std::vector<std::string_view> lines;
    cut_response_lines(exact, lines);
    ASSERT_EQ(lines.size(), 2u);
    // A truncated sequence is not a blank, so the line is kept, byte for byte.
    EXPECT_EQ(lines[1], tail);
    Variadic v = split_single_line(exact);
    EXPECT_EQ(v.kind, VariadicKind::Multiple);
    // debug() has to walk the broken bytes too. Only a non-empty result is required, so their
    // printed form is left open.
    EXPECT_FALSE(v.debug().empty());
  }
}
