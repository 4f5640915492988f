// The packet classes whose objects only the driver makes (RobotStatusPacket,
// CommandPositionResponsePacket, StatusBitfield), the converters the driver
// uses and the Stream Motion error mapping, in an embedded interpreter.
#include "stmo/packets_py.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "joints_py.hpp"
#include "stmo/errors_py.hpp"

namespace kestrune::stmo {
namespace {

using py::Ref;

// Drives the Python bindings from C++ by running short Python snippets and comparing the text they
// leave with the empty string. A test builds native values or makes objects in Python, hands them
// to the snippet under chosen names, and lets Python asserts do the checking; a failed assert
// comes back as a traceback that the C++ expectation prints. Where C++ needs an object made in
// Python, the snippet stores it in a dict named `out` that the test still holds. Where a converter
// should fail, the pending exception is taken and passed to a second snippet as `e`. The
// interpreter is shared by the whole suite, so a test must leave no exception pending and no
// borrow held.
class StmoPacketsPy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The argument 0 keeps Python from installing its signal handlers, so the test process keeps
    // its own. The check is needed because the interpreter may already be up when the suite
    // starts.
    if (!Py_IsInitialized()) Py_InitializeEx(0);
  }
  static void TearDownTestSuite() {
    if (Py_IsInitialized()) (void)Py_FinalizeEx();
  }

  // Adds a reference to the type, so that the class table has the same ownership as `names`: both
  // loops in run() take over what they are given and release it.
  static PyObject* cls(PyTypeObject* t) { return Py_NewRef(reinterpret_cast<PyObject*>(t)); }

  // Runs `code` with the module's classes and `names` (new references, stolen)
  // bound; "" when it ran through, else the formatted exception.
  static std::string run(const char* code, std::initializer_list<std::pair<const char*, PyObject*>> names = {}) {
    // A new dict per call keeps names of one snippet out of the next. It serves as globals and
    // locals at once, so functions and lambdas in a snippet can see what its top level assigned.
    Ref g = Ref::steal(PyDict_New());
    if (!g) return "no globals";
    const std::pair<const char*, PyObject*> classes[] = {
        {"JointFormat", cls(py::type_of<JointFormatEnum>())},
        {"JointType", cls(py::type_of<JointTypeEnum>())},
        {"JointTemplate", cls(py::type_of<JointTemplateClass>())},
        {"PoseData", cls(py::type_of<PoseDataClass>())},
        {"MotionCommandPacket", cls(py::type_of<MotionCommandPacketClass>())},
        {"IoType", cls(py::type_of<IoTypeEnum>())},
        {"StatusBitfield", cls(py::type_of<StatusBitfieldClass>())},
        {"RobotStatusPacket", cls(py::type_of<RobotStatusPacketClass>())},
        {"CommandPositionResponsePacket", cls(py::type_of<CommandPositionResponsePacketClass>())},
    };
    // PyEval_GetBuiltins gives a borrowed reference and the dict adds its own, so nothing is
    // released here. With the builtins bound, names such as `type` and `setattr` resolve in the
    // snippet.
    bool ok = PyDict_SetItemString(g.get(), "__builtins__", PyEval_GetBuiltins()) == 0;
    for (const auto& [name, value] : classes) {
      // Ownership is taken before `ok` is looked at, so after an earlier failure the remaining
      // values are still released.
      Ref v = Ref::steal(value);
      ok = ok && v && PyDict_SetItemString(g.get(), name, v.get()) == 0;
    }
    for (const auto& [name, value] : names) {
      Ref v = Ref::steal(value);
      // A null value, as from a converter that failed, makes `ok` false; the exception that
      // converter left pending then becomes the "binding failed" text instead of a crash in the
      // dict call.
      ok = ok && v && PyDict_SetItemString(g.get(), name, v.get()) == 0;
    }
    if (!ok) return "binding failed: " + pending();
    // Py_file_input accepts a sequence of statements and gives None, so a non-null result means
    // just that no exception escaped.
    Ref r = Ref::steal(PyRun_String(code, Py_file_input, g.get(), g.get()));
    return r ? std::string() : pending();
  }

  // The pending exception as traceback text (cleared).
  static std::string pending() {
    // Takes the exception out of the interpreter, which also clears the indicator; the import and
    // calls below must not run with an exception pending.
    Ref e = Ref::steal(PyErr_GetRaisedException());
    if (!e) return "no exception";
    Ref tb = Ref::steal(PyImport_ImportModule("traceback"));
    // Each step yields an empty Ref when the one before it failed, so trouble while formatting
    // ends in the "<unprintable exception>" text.
    Ref lines = tb ? Ref::steal(PyObject_CallMethod(tb.get(), "format_exception", "O", e.get())) : Ref();
    Ref empty = Ref::steal(PyUnicode_FromString(""));
    Ref text = lines && empty ? Ref::steal(PyUnicode_Join(empty.get(), lines.get())) : Ref();
    const char* s = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    // The UTF-8 pointer belongs to `text`, so it is copied into a std::string while that object is
    // still alive.
    std::string out = s ? s : "<unprintable exception>";
    // Drops an error raised by the formatting itself; left pending, it would disturb the next
    // run().
    PyErr_Clear();
    return out;
  }

  // The values are picked to expose conversion mistakes: 4294967295 and 4000000000 turn negative
  // if read as signed 32-bit numbers, 65535 fills 16 bits, and 0.1f shows whether a float was
  // widened or rounded again. The first and last array elements differ, so a shifted or reversed
  // copy shows up.
  static RobotStatus sample_status() {
    RobotStatus s;
    s.seq = std::numeric_limits<std::uint32_t>::max();
    // 0x2D is 0010 1101 in binary. The low four bits have one zero, bit 1, which makes
    // command_received the one false flag; the high four bits give packet_rate 2.
    s.status = 0x2D;
    s.read_io_type = 200;
    s.read_io_index = 65535;
    s.read_io_mask = 2;
    s.read_io_value = 3;
    s.time_stamp = 4000000000u;
    s.pose = PoseData{1.0f, 2.5f, 0.1f, 0, 0, 0, 0, 0, -1.0f};
    s.joints = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 0.1f};
    s.motor_current = {0.1f, 0, 0, 0, 0, 0, 0, 0, 9.0f};
    return s;
  }
};

// Single-precision expectations, computed here: f32(x) is x narrowed, rad(v)
// is (v / 180) * pi with both steps in single precision.
float to_rad(float v) {
  // The quotient is stored as a float so that it is rounded before the multiplication. The tests
  // compare for exact equality, and scaling in double precision or by one combined factor could
  // differ in the last bit.
  const float q = v / 180.0f;
  return q * 3.1415927f;
}

// Builds the expected numbers in C++, since Python floats are double precision. The result is a
// new reference to a pair of dicts, or null on failure, which run() then reports. A value without
// an entry raises KeyError in the snippet, so a new expectation needs its key added here.
PyObject* single_tables() {
  Ref f32 = Ref::steal(PyDict_New());
  Ref rad = Ref::steal(PyDict_New());
  if (!f32 || !rad) return nullptr;
  auto put = [](PyObject* d, double k, double v) {
    Ref kk = Ref::steal(PyFloat_FromDouble(k));
    Ref vv = Ref::steal(PyFloat_FromDouble(v));
    return kk && vv && PyDict_SetItem(d, kk.get(), vv.get()) == 0;
  };
  // The key is the double 0.1 that a Python literal gives; the value is 0.1f widened,
  // 0.10000000149011612.
  bool ok = put(f32.get(), 0.1, static_cast<double>(0.1f)) && put(f32.get(), 50.0, 50.0);
  const float degrees[] = {1, 2, 5, 10, 20, 30, 40, 50, 60, 70, 80, 0.1f};
  // Here the key for 0.1f is the widened float, not the double 0.1, because snippets look up
  // `rad(v)` with values already narrowed by f32(). Results of coupling need entries too: 5 is 2 +
  // 3.
  for (float d : degrees) ok = ok && put(rad.get(), d, static_cast<double>(to_rad(d)));
  if (!ok) return nullptr;
  // The "O" format adds references of its own, so the tuple keeps both dicts alive when the local
  // Refs release theirs.
  return Py_BuildValue("(OO)", f32.get(), rad.get());
}

// Goes in front of a snippet and unpacks TABLES in its first statement, so the same run() call
// must also bind TABLES.
constexpr const char* kF32 = R"PY(
F32, RAD = TABLES
def f32(x):
    return F32[x]
def rad(v):
    return RAD[v]
)PY";

// `pose` and `motor_current` give a new object at each read: changing `p.x` or `mc[0]` leaves the
// packet as it was. The fields can be neither set nor deleted, and instances have no `__dict__`,
// no weak references and no garbage-collector tracking.
TEST_F(StmoPacketsPy, RobotStatusAttributes) {
  const std::string code = std::string(kF32) + R"PY(
s = status
assert type(s) is RobotStatusPacket
assert (s.seq, s.status, s.read_io_type, s.read_io_index, s.read_io_mask, s.read_io_value, s.time_stamp) == \
    (4294967295, 0x2D, 200, 65535, 2, 3, 4000000000)
assert type(s.read_io_type) is int
p = s.pose
assert type(p) is PoseData and p is not s.pose
assert p.to_array() == [1.0, 2.5, f32(0.1), 0, 0, 0, 0, 0, -1.0]
p.x = 99.0
assert s.pose.x == 1.0
mc = s.motor_current
assert mc == [f32(0.1)] + [0.0] * 7 + [9.0] and mc[0] == 0.10000000149011612
mc[0] = 5.0
assert s.motor_current[0] == f32(0.1)
for name in ("seq", "status", "read_io_type", "read_io_index", "read_io_mask", "read_io_value", "time_stamp",
             "pose", "motor_current"):
    try:
        setattr(s, name, 1)
    except AttributeError:
        pass
    else:
        raise AssertionError(name + " is writable")
    try:
        delattr(s, name)
    except AttributeError as e:
        assert str(e) == "property has no deleter", str(e)
    else:
        raise AssertionError(name + " is deletable")
assert not hasattr(s, "__dict__")
import gc, weakref
assert not gc.is_tracked(s)
try:
    weakref.ref(s)
except TypeError:
    pass
else:
    raise AssertionError("weak reference taken")
)PY";
  EXPECT_EQ(run(code.c_str(), {{"status", robot_status_into_py(sample_status())}, {"TABLES", single_tables()}}), "");
}

// Comparing with `is True` rejects an integer 1 that `==` would accept. The three statuses cover a
// mix of bits, none and all; with 0xFF the rate is 15, so it takes the upper four bits alone.
TEST_F(StmoPacketsPy, StatusBits) {
  const char* code = R"PY(
b = status.status_bits()
assert type(b) is StatusBitfield and b is not status.status_bits()
assert b.ready_for_commands() is True
assert b.command_received() is False
assert b.sysrdy() is True
assert b.in_motion() is True
assert b.packet_rate() == 2 and type(b.packet_rate()) is int
assert str(b) == ("StatusBitfield(ready_for_commands: true, command_received: false, sysrdy: true, "
                  "in_motion: true, packet_rate: 2)"), str(b)
assert repr(b).startswith("<") and "StatusBitfield object at 0x" in repr(b)
z = zero.status_bits()
assert [z.ready_for_commands(), z.command_received(), z.sysrdy(), z.in_motion(), z.packet_rate()] == \
    [False, False, False, False, 0]
f = full.status_bits()
assert [f.ready_for_commands(), f.command_received(), f.sysrdy(), f.in_motion(), f.packet_rate()] == \
    [True, True, True, True, 15]
)PY";
  // Relies on a default RobotStatus having status 0.
  RobotStatus zero;
  RobotStatus full;
  full.status = 0xFF;
  EXPECT_EQ(run(code, {{"status", robot_status_into_py(sample_status())},
                       {"zero", robot_status_into_py(zero)},
                       {"full", robot_status_into_py(full)}}),
            "");
}

// The Abs formats add J2 to J3 before any conversion: 30 + 20 gives 50. The Rad formats then
// convert just the axes that the template calls rotary, so with a two-axis template J3 stays 50
// degrees and joints past the template's end are unchanged. FanucDeg returns the raw values for
// all the listed templates. Arguments are checked in order: with both wrong, the error names
// `format`.
TEST_F(StmoPacketsPy, RobotStatusJoints) {
  const std::string code = std::string(kF32) + R"PY(
s = status
raw = [10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, f32(0.1)]
assert s.joints_raw() == raw
assert s.joints_raw() is not s.joints_raw()
templates = [JointTemplate.SIX, JointTemplate.SIX_LINEAR_TRACK, JointTemplate.FOUR, JointTemplate.FOUR_LINEAR_TRACK,
             JointTemplate.FIVE, JointTemplate.FIVE_LINEAR_TRACK, JointTemplate([]),
             JointTemplate([JointType.Linear] * 12)]
for t in templates:
    assert s.joints(JointFormat.FanucDeg, t) == s.joints_raw(), str(t)
# Two rotary axes: J1 and J2 in radians, J3 coupled but still in degrees.
two = JointTemplate([JointType.Rotary, JointType.Rotary])
got = s.joints(JointFormat.AbsRad, two)
assert got == [rad(10.0), rad(20.0), f32(50.0)] + raw[3:], got
# FanucRad: no coupling; linear axes keep their degrees.
mixed = JointTemplate([JointType.Linear, JointType.Rotary, JointType.Rotary])
assert s.joints(format=JointFormat.FanucRad, template=mixed) == [10.0, rad(20.0), rad(30.0)] + raw[3:]
# AbsDeg couples whatever the template.
assert s.joints(JointFormat.AbsDeg, JointTemplate([])) == [10.0, 20.0, 50.0] + raw[3:]
# A template longer than nine converts all nine.
long = JointTemplate([JointType.Rotary] * 12)
assert s.joints(JointFormat.FanucRad, long) == [rad(v) for v in raw]
assert all(type(v) is float for v in s.joints(JointFormat.AbsRad, JointTemplate.SIX))

def refused(call, param, text):
    try:
        call()
    except TypeError as e:
        assert str(e) == text, str(e)
        assert e.__notes__ == [f"while processing '{param}'"], e.__notes__
    else:
        raise AssertionError("accepted")

refused(lambda: s.joints(3, JointTemplate.SIX), "format", "'int' object is not an instance of 'JointFormat'")
refused(lambda: s.joints(JointFormat.AbsRad, None), "template", "'None' is not an instance of 'JointTemplate'")
refused(lambda: s.joints(None, None), "format", "'None' is not an instance of 'JointFormat'")
try:
    s.joints(JointFormat.AbsRad)
except TypeError as e:
    assert str(e) == "RobotStatusPacket.joints() missing 1 required positional argument: 'template'", str(e)
assert RobotStatusPacket.joints_raw.__doc__ == (
    "Raw reported joints in FanucDeg \u2014 the frame `MotionCommandPacket::position`\n"
    "is stored in, so the two are directly comparable.")
)PY";
  EXPECT_EQ(run(code.c_str(), {{"status", robot_status_into_py(sample_status())}, {"TABLES", single_tables()}}),
            "");
}

// Floats print in the shortest form that is exact in single precision, so 0.1f reads 0.1. Whole
// numbers lose their fraction inside the pose (`x: 1`) but keep it in the lists (`10.0`), and the
// text begins with a name that differs from the class name.
TEST_F(StmoPacketsPy, RobotStatusText) {
  const char* code = R"PY(
t = str(status)
assert t.startswith("RobotStatePacket ( seq: ") and t.endswith(" )"), t
assert t == (
    "RobotStatePacket ( seq: 4294967295, status: StatusBitfield(ready_for_commands: true, command_received: false, "
    "sysrdy: true, in_motion: true, packet_rate: 2), read_io_type: 200, read_io_index: 65535, read_io_mask: 2, "
    "read_io_value: 3, time_stamp: 4000000000, pose: PoseData { x: 1, y: 2.5, z: 0.1, w: 0, p: 0, r: 0, e1: 0, "
    "e2: 0, e3: -1 }, joints: [10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 0.1], "
    "motor_current: [0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 9.0] )"), t
assert repr(status).startswith("<") and "RobotStatusPacket object at 0x" in repr(status)
)PY";
  EXPECT_EQ(run(code, {{"status", robot_status_into_py(sample_status())}}), "");
}

// Joint conversion follows the same rules as for the status: J3 becomes 3 + 2 = 5 in the Abs
// formats, and the ninth value stays 90 degrees because SIX does not reach it. A plain list of
// joint types is refused as a template.
TEST_F(StmoPacketsPy, CommandPositionResponse) {
  const std::string code = std::string(kF32) + R"PY(
c = response
assert type(c) is CommandPositionResponsePacket
assert c.timestamp == 4294967295 and type(c.timestamp) is int
p = c.position
assert type(p) is PoseData and p is not c.position
assert p.to_array() == [-1.0, 0, 0, 0, 0, 0, 0, 0, f32(0.1)]
p.x = 7.0
assert c.position.x == -1.0
raw = [1.0, 2.0, 3.0, 0, 0, 0, 0, 0, 90.0]
assert c.joints(JointFormat.FanucDeg, JointTemplate.SIX) == raw
assert c.joints(JointFormat.AbsDeg, JointTemplate.SIX) == [1.0, 2.0, 5.0, 0, 0, 0, 0, 0, 90.0]
assert c.joints(JointFormat.AbsRad, JointTemplate.SIX) == [rad(1.0), rad(2.0), rad(5.0), 0, 0, 0, 0, 0, 90.0]
assert not hasattr(c, "joints_raw")
# No text form of its own.
assert str(c) == repr(c) and "CommandPositionResponsePacket object at 0x" in str(c)
for name in ("timestamp", "position"):
    try:
        setattr(c, name, 1)
    except AttributeError:
        pass
    else:
        raise AssertionError(name + " is writable")
try:
    c.joints(JointFormat.AbsRad, [JointType.Rotary])
except TypeError as e:
    assert e.__notes__ == ["while processing 'template'"]
else:
    raise AssertionError("list taken as template")
)PY";
  CommandPositionResponse r;
  r.timestamp = std::numeric_limits<std::uint32_t>::max();
  r.position = PoseData{-1.0f, 0, 0, 0, 0, 0, 0, 0, 0.1f};
  r.joints = {1.0f, 2.0f, 3.0f, 0, 0, 0, 0, 0, 90.0f};
  EXPECT_EQ(run(code.c_str(), {{"response", command_position_into_py(r)}, {"TABLES", single_tables()}}), "");
}

TEST_F(StmoPacketsPy, MotionCommandFromPy) {
  // Holds the objects made in the snippet; the pointers fetched from it below are borrowed, so
  // this dict must outlive their use.
  Ref m = Ref::steal(PyDict_New());
  ASSERT_EQ(run(R"PY(
pkt = MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, [1, 2, 5, 4, 5, 6, 7])
pkt.set_read_io(IoType.WSI, 3, 4)
pkt.set_write_io(IoType.UO, 5, 6, 7)
pkt.set_last_command(True)
out["pkt"] = pkt
out["pose"] = PoseData(1, 2, 3, 4, 5, 6)
)PY",
                {{"out", Py_NewRef(m.get())}}),
            "");
  // A missing key gives null without an exception, hence the check before the converter sees it.
  PyObject* pkt = PyDict_GetItemString(m.get(), "pkt");
  ASSERT_NE(pkt, nullptr);
  MotionCommand c;
  ASSERT_TRUE(motion_command_from_py(pkt, "cmd", c));
  EXPECT_EQ(c.seq, 0u);
  EXPECT_TRUE(c.last_command);
  // The enum members arrive as their numeric codes: WSI is 26 here, and UO is 21 below.
  EXPECT_EQ(c.read_io_type, 26);
  EXPECT_EQ(c.read_io_index, 3);
  EXPECT_EQ(c.read_io_mask, 4);
  EXPECT_TRUE(c.joint_format);
  EXPECT_EQ(c.write_io_type, 21);
  EXPECT_EQ(c.write_io_index, 5);
  EXPECT_EQ(c.write_io_mask, 6);
  EXPECT_EQ(c.write_io_value, 7);
  EXPECT_EQ(c.reserved, kMotionReserved);
  // The packet stores FanucDeg, so the coupling is undone: J3 is 5 - 2 = 3. SIX takes six joints,
  // so the seventh input, 7, is dropped and its slot stays 0.
  EXPECT_EQ(c.position, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 0, 0, 0}));

  // Another class: TypeError noting the caller's parameter name.
  MotionCommand untouched;
  // A marker value: if a refused conversion wrote to its output, 77 would be gone.
  untouched.seq = 77;
  EXPECT_FALSE(motion_command_from_py(PyDict_GetItemString(m.get(), "pose"), "cmd", untouched));
  // The exception is taken as an argument, before run() begins, so the snippet starts with a clear
  // indicator and run() releases the object.
  EXPECT_EQ(run(R"PY(
assert type(e) is TypeError and str(e) == "'PoseData' object is not an instance of 'MotionCommandPacket'", str(e)
assert e.__notes__ == ["while processing 'cmd'"]
)PY",
                {{"e", PyErr_GetRaisedException()}}),
            "");
  EXPECT_EQ(untouched.seq, 77u);

  // A packet being changed elsewhere is refused at once.
  BorrowFlag* flag = py::region<MotionCommandPacketClass>(pkt)->borrow();
  // Holding the exclusive borrow by hand stands in for a writer on another thread. The converter
  // needs to read the packet, so it must fail here rather than wait.
  ASSERT_TRUE(flag->try_exclusive());
  EXPECT_FALSE(motion_command_from_py(pkt, "cmd", untouched));
  // Released before anything else uses the packet, since later accesses would be refused as well.
  flag->release_exclusive();
  EXPECT_EQ(run(R"PY(
assert type(e) is RuntimeError and str(e) == "Already mutably borrowed", str(e)
)PY",
                {{"e", PyErr_GetRaisedException()}}),
            "");
  EXPECT_EQ(untouched.seq, 77u);
}

TEST_F(StmoPacketsPy, ExtractIoType) {
  Ref m = Ref::steal(PyDict_New());
  // `None` is a Python keyword, so that member can be reached just through getattr.
  ASSERT_EQ(run("out['wso'] = IoType.WSO\nout['none'] = getattr(IoType, 'None')\n", {{"out", Py_NewRef(m.get())}}),
            "");
  // Starts away from both expected codes, 27 and 0, so each has to be written by the call.
  std::uint8_t code = 99;
  ASSERT_TRUE(extract_io_type(PyDict_GetItemString(m.get(), "wso"), code));
  EXPECT_EQ(code, 27);
  ASSERT_TRUE(extract_io_type(PyDict_GetItemString(m.get(), "none"), code));
  EXPECT_EQ(code, 0);
  // A plain int is refused even though the codes are ints. The note says 'io_type' although the
  // caller passed no parameter name, unlike motion_command_from_py.
  Ref one = Ref::steal(PyLong_FromLong(1));
  EXPECT_FALSE(extract_io_type(one.get(), code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run(R"PY(
assert type(e) is TypeError and str(e) == "'int' object is not an instance of 'IoType'", str(e)
assert e.__notes__ == ["while processing 'io_type'"]
)PY",
                {{"e", PyErr_GetRaisedException()}}),
            "");
}

// Held borrows, as another thread holds them in the middle of an access.
TEST_F(StmoPacketsPy, ConflictingAccessFailsAtOnce) {
  Ref m = Ref::steal(PyDict_New());
  ASSERT_EQ(run(R"PY(
out["pose"] = PoseData(1, 2, 3, 4, 5, 6)
out["pkt"] = MotionCommandPacket.from_pose(out["pose"])
)PY",
                {{"out", Py_NewRef(m.get())}}),
            "");
  PyObject* pose = PyDict_GetItemString(m.get(), "pose");
  PyObject* pkt = PyDict_GetItemString(m.get(), "pkt");
  // The flag lives inside the Python object, so it is valid as long as `m` keeps that object
  // alive.
  BorrowFlag* pose_flag = py::region<PoseDataClass>(pose)->borrow();
  BorrowFlag* pkt_flag = py::region<MotionCommandPacketClass>(pkt)->borrow();

  // The message depends on what the refused caller wanted: readers get "Already mutably borrowed",
  // writers "Already borrowed". from_pose() reads its argument, so it counts as a reader of
  // `pose`.
  const char* while_written = R"PY(
def fails(call, text):
    try:
        call()
    except RuntimeError as e:
        assert str(e) == text, str(e)
    else:
        raise AssertionError("not refused")
READ = "Already mutably borrowed"
WRITE = "Already borrowed"
fails(lambda: pose.x, READ)
fails(lambda: str(pose), READ)
fails(lambda: pose.to_array(), READ)
fails(lambda: MotionCommandPacket.from_pose(pose), READ)
fails(lambda: setattr(pose, "y", 5.0), WRITE)
fails(lambda: str(pkt), READ)
fails(lambda: pkt.set_read_io(IoType.DI, 1, 1), WRITE)
fails(lambda: pkt.set_write_io(IoType.DI, 1, 1, 1), WRITE)
fails(lambda: pkt.set_last_command(True), WRITE)
)PY";
  ASSERT_TRUE(pose_flag->try_exclusive());
  ASSERT_TRUE(pkt_flag->try_exclusive());
  EXPECT_EQ(run(while_written, {{"pose", Py_NewRef(pose)}, {"pkt", Py_NewRef(pkt)}}), "");
  pose_flag->release_exclusive();
  pkt_flag->release_exclusive();

  // Readers share; a writer is refused while one reads.
  const char* while_read = R"PY(
assert pose.x == 1.0 and str(pose).startswith("PoseData { x: 1,")
assert str(MotionCommandPacket.from_pose(pose)) == str(pkt)
for call in (lambda: setattr(pose, "x", 5.0), lambda: pkt.set_read_io(IoType.DI, 1, 1),
             lambda: pkt.set_last_command(False)):
    try:
        call()
    except RuntimeError as e:
        assert str(e) == "Already borrowed", str(e)
    else:
        raise AssertionError("not refused")
assert pose.x == 1.0 and "read_io_type: None" in str(pkt) and "last_command: false" in str(pkt)
)PY";
  // With a shared borrow held, the reads in the snippet pass and the writes fail. Its last line
  // checks that the refused writes changed nothing: x is still 1.0, read_io_type None and
  // last_command false.
  ASSERT_TRUE(pose_flag->try_shared());
  ASSERT_TRUE(pkt_flag->try_shared());
  EXPECT_EQ(run(while_read, {{"pose", Py_NewRef(pose)}, {"pkt", Py_NewRef(pkt)}}), "");
  pose_flag->release_shared();
  pkt_flag->release_shared();

  // Released: everything works again.
  EXPECT_EQ(run("pose.x = 5.0\npkt.set_last_command(True)\nassert pose.x == 5.0 and 'last_command: true' in str(pkt)\n",
                {{"pose", Py_NewRef(pose)}, {"pkt", Py_NewRef(pkt)}}),
            "");
}

TEST_F(StmoPacketsPy, ErrorMapping) {
  // `check` is a Python expression over the raised exception `e`; it becomes the condition of an
  // assert below.
  struct Case {
    StmoError error;
    const char* check;
  };
  // A timed-out system call counts as the same Timeout as the library's own. Other system errors
  // become an OSError built from one text, which is why `errno` is None; the remaining kinds
  // listed are a plain Exception with a common prefix.
  const Case cases[] = {
      {StmoError::of(StmoErrorKind::Timeout), "type(e) is TimeoutError and str(e) == 'Timeout'"},
      {StmoError::from_io(ETIMEDOUT), "type(e) is TimeoutError and str(e) == 'Timeout'"},
      {StmoError::from_io(ECONNREFUSED),
       "type(e) is OSError and str(e).startswith('I/O Error: Connection refused') and e.errno is None"},
      {StmoError::of(StmoErrorKind::NotStarted),
       "type(e) is Exception and str(e) == 'StreamMotionError: Not started'"},
      {StmoError::of(StmoErrorKind::NotConnected),
       "type(e) is Exception and str(e) == 'StreamMotionError: Not connected'"},
      {StmoError::of(StmoErrorKind::NotFulfilled),
       "type(e) is Exception and str(e) == 'StreamMotionError: Response has not been fulfilled yet'"},
      {StmoError::joint_data_size(9),
       "type(e) is Exception and str(e) == 'StreamMotionError: Joint data len is too small: 9'"},
      {StmoError::invalid_joint_count(3),
       "type(e) is Exception and str(e) == 'StreamMotionError: Invalid Joint Count: 3'"},
      {StmoError::with_text(StmoErrorKind::Encoding, "short buffer"),
       "type(e) is Exception and str(e) == 'StreamMotionError: Encoding Error: short buffer'"},
      {StmoError::with_text(StmoErrorKind::Other, "x"),
       "type(e) is Exception and str(e) == 'StreamMotionError: Other Error: x'"},
  };
  for (const Case& c : cases) {
    // The function returns null with the exception set, the form in which a Python binding reports
    // failure, so callers can return its result directly.
    EXPECT_EQ(raise_stmo_error(c.error), nullptr);
    ASSERT_TRUE(PyErr_Occurred()) << c.check;
    // The tuple after the comma is the assert message, so a mismatch shows the actual type and
    // text.
    const std::string code = std::string("assert ") + c.check + ", (type(e), str(e))\n";
    EXPECT_EQ(run(code.c_str(), {{"e", PyErr_GetRaisedException()}}), "") << c.check;
  }
}

}  // namespace
}  // namespace kestrune::stmo
