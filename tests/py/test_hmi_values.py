"""The value classes of `hmi`: the enumerations, positions with their
properties and setters, alarms and program status as read-only snapshots,
and their text forms.  Value objects come the way a user gets them: from a
read of a registered variable against the fake controller."""
import math
import struct
import threading

import pytest

from fake_hmi import FakeHmi, next_host
from kestrune._kestrune_core import hmi

pytestmark = pytest.mark.threaded

RANGE = "out of range integral type conversion attempted"
NOTE = "while processing '{}'"

# ---------------------------------------------------------------- records and reads

POSITION = struct.Struct("<9f4H3hxB9fxB2h3H")
ALARM = struct.Struct("<4hH6h80s80s18s")
PROGRAM = struct.Struct("<16shH16s")
assert (POSITION.size, ALARM.size, PROGRAM.size) == (100, 200, 36)


def position_bytes(cart=(0.0,) * 9, codes=(0, 0, 0, 0), turns=(0, 0, 0), cart_valid=1, joints=(0.0,) * 9,
                   joint_valid=1, uf=0, ut=0, reserved=(0, 0, 0)):
    return POSITION.pack(*cart, *codes, *turns, cart_valid, *joints, joint_valid, uf, ut, *reserved)


def alarm_bytes(id=0, number=0, cause_id=0, cause_cnt=0, severity=0, time=(0,) * 6, msg=b"", cause_msg=b"",
                severity_msg=b""):
    return ALARM.pack(id, number, cause_id, cause_cnt, severity, *time, msg, cause_msg, severity_msg)


def program_bytes(name=b"", line_number=0, state=0, parent_name=b""):
    return PROGRAM.pack(name, line_number, state, parent_name)


host = next_host


def _place(fake, record):
    # The variable's block is the only one and starts at register 1.
    for r, word in enumerate(struct.unpack(f"<{len(record) // 2}H", record), start=1):
        fake.memory.set(8, r - 1, word)
    for name in list(fake.assignments):
        fake.variables[name] = record


def read_value(cls, record, *args, **kwargs):
    """The object that a read of `record`, registered as `cls`, gives."""
    with FakeHmi(host()) as fake:
        drv = hmi.HmiDriver(fake.host)
        drv.connect()
        try:
            itf = drv.register_asg(cls, *args, timeout_secs=5.0, **kwargs)
            _place(fake, record)
            return itf.read(drv).wait_timeout(5)
        finally:
            drv.disconnect()


def read_position(record):
    return read_value(hmi.PositionData, record, False, index=1)


def read_alarm(record):
    return read_value(hmi.AlarmData, record, source=hmi.AlarmSource.Active, line=1)


def read_program(record):
    return read_value(hmi.ProgramStatus, record, task=1, kind=hmi.ProgramStatusKind.Default)


EXAMPLE_POSITION = position_bytes(cart=(1500, -20.5, 300, 180, 0, -90, 0, 0, 0), codes=(0, 1, 1, 1),
                                  turns=(0, 0, -1), cart_valid=1, joints=(0, 12.5, -3.25, 0, 0, 0, 0, 0, 0),
                                  joint_valid=0, uf=1, ut=2)
EXAMPLE_POSITION_TEXT = (
    "PositionData { cartesian: CartesianData { x: 1500, y: -20.5, z: 300, w: 180, p: 0, r: -90, e1: 0, e2: 0, "
    "e3: 0, flip: Unflipped, lr: Left, ud: Up, fb: Front, turn4: 0, turn5: 0, turn6: -1, is_valid: true }, "
    "joint: JointData { j1: 0, j2: 12.5, j3: -3.25, j4: 0, j5: 0, j6: 0, j7: 0, j8: 0, j9: 0, is_valid: false }, "
    "frame: FrameData { uf: 1, ut: 2, reserved: [0, 0, 0] } }")

EXAMPLE_ALARM = alarm_bytes(id=11, number=3, severity=2, time=(2024, 5, 7, 13, 4, 9), msg=b"A", severity_msg=b"B")
EXAMPLE_ALARM_TEXT = (
    "AlarmData { id: 11, number: 3, cause_id: 0, cause_cnt: 0, severity: PauseLocal, time: TimeData { year: 2024, "
    "month: 5, day: 7, hour: 13, minute: 4, second: 9 }, msg: A, cause_msg: , severity_msg: B }")

EXAMPLE_PROGRAM = program_bytes(name=b"MAIN", line_number=12, state=2)
EXAMPLE_PROGRAM_TEXT = "ProgramStatus { name: MAIN, line_number: 12, state: Running, parent_name:  }"


@pytest.fixture
def position():
    return read_position(EXAMPLE_POSITION)


@pytest.fixture(scope="module")
def alarm():
    return read_alarm(EXAMPLE_ALARM)


@pytest.fixture(scope="module")
def program():
    return read_program(EXAMPLE_PROGRAM)


def assert_noted(exc_info, name):
    assert exc_info.value.__notes__ == [NOTE.format(name)]


# ---------------------------------------------------------------- registration

def test_all_names_in_registration_order():
    assert hmi.__all__ == [
        "HmiDriver", "_DataPortVariants", "DataPort", "HmiHandle", "AsgInterface", "AsgValue", "PositionData",
        "CartesianData", "JointData", "FrameData", "FlipState", "FrontBack", "LeftRight", "UpDown", "AlarmData",
        "AlarmSeverity", "AlarmSource", "TimeData", "ProgramStatus", "ProgramStatusKind", "ProgramState",
        "BoolIoSignal", "IntIoSignal", "DigitalInput", "DigitalOutput", "RobotInput", "RobotOutput", "UopInput",
        "UopOutput", "SopInput", "SopOutput", "WeldInput", "WeldOutput", "WireStickInput", "WireStickOutput",
        "GroupInput", "GroupOutput", "AnalogInput", "AnalogOutput", "Register", "Command"]


# ---------------------------------------------------------------- enumerations

ENUMS = {
    "FlipState": [("Unflipped", 0), ("Flipped", 1)],
    "FrontBack": [("Back", 0), ("Front", 1)],
    "LeftRight": [("Right", 0), ("Left", 1)],
    "UpDown": [("Down", 0), ("Up", 1)],
    "AlarmSeverity": [("None", 128), ("Warning", 0), ("PauseLocal", 2), ("PauseGlobal", 34), ("StopLocal", 6),
                      ("StopGlobal", 38), ("ServoAlarm", 54), ("AbortLocal", 11), ("AbortGlobal", 43),
                      ("ServoAlarm2", 58), ("SystemAlarm", 123)],
    "AlarmSource": [("Active", 0), ("History", 1), ("PasswordLog", 2), ("Motion", 3), ("Application", 4),
                    ("System", 5)],
    "ProgramStatusKind": [("Default", 0), ("MacroCaller", 1), ("KarelCaller", 2), ("MacroOrKarel", 3)],
    "ProgramState": [("Aborted", 0), ("Paused", 1), ("Running", 2)],
    "BoolIoSignal": [("DigitalInput", 0), ("DigitalOutput", 1), ("RobotInput", 2), ("RobotOutput", 3),
                     ("UopInput", 4), ("UopOutput", 5), ("SopInput", 6), ("SopOutput", 7), ("WeldInput", 8),
                     ("WeldOutput", 9), ("WireStickInput", 10), ("WireStickOutput", 11)],
    "IntIoSignal": [("GroupInput", 0), ("GroupOutput", 1), ("AnalogInput", 2), ("AnalogOutput", 3)],
}
ENUM_DOCS = {
    "IntIoSignal": "Integer (group/analog) I/O signal types available on a FANUC controller.",
    "BoolIoSignal": "Boolean I/O signal types available on a FANUC controller.",
    "AlarmSource": "Source log from which to read alarms on the controller.",
    "ProgramStatusKind": "The kind of program task to query status for.",
}
MEMBERS = [(cls, name, value) for cls, members in ENUMS.items() for name, value in members]


def member_id(p):
    return f"{p[0]}.{p[1]}"


@pytest.mark.parametrize("cls_name", list(ENUMS))
def test_enum_members_in_declaration_order(cls_name):
    cls = getattr(hmi, cls_name)
    declared = [n for n in vars(cls) if not n.startswith("__")]
    assert declared == [n for n, _ in ENUMS[cls_name]]
    assert cls.__doc__ == ENUM_DOCS.get(cls_name)
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize("cls_name,name,value", MEMBERS, ids=[member_id(m) for m in MEMBERS])
def test_enum_member(cls_name, name, value):
    cls = getattr(hmi, cls_name)
    m = getattr(cls, name)
    assert type(m) is cls
    assert getattr(cls, name) is m
    assert int(m) == value
    assert str(m) == name
    assert repr(m) == f"{cls_name}.{name}"
    # No equality of its own: a member equals itself only, never its value.
    assert m == m
    assert m != value and not (m == value)
    assert {m: 1}[m] == 1
    with pytest.raises(TypeError):
        [0, 1][m]


def test_same_value_members_of_different_classes_differ():
    assert hmi.BoolIoSignal.DigitalInput != hmi.IntIoSignal.GroupInput
    assert hmi.FrontBack.Back != hmi.UpDown.Down
    assert len({hmi.BoolIoSignal.DigitalInput, hmi.BoolIoSignal.DigitalInput, hmi.IntIoSignal.GroupInput}) == 2


def test_alarm_severity_none_is_reached_by_name():
    none = getattr(hmi.AlarmSeverity, "None")
    assert none is not None
    assert (int(none), str(none), repr(none)) == (128, "None", "AlarmSeverity.None")


ALL_CLASSES = list(ENUMS) + ["PositionData", "CartesianData", "JointData", "FrameData", "AlarmData", "TimeData",
                             "ProgramStatus"]


@pytest.mark.parametrize("cls_name", ALL_CLASSES)
@pytest.mark.parametrize("args", [(), (0,)], ids=["no-args", "one-arg"])
def test_classes_cannot_be_called(cls_name, args):
    with pytest.raises(TypeError):
        getattr(hmi, cls_name)(*args)


# The alarm and program status classes and their enumerations are final.
FINAL = ["AlarmData", "TimeData", "AlarmSeverity", "AlarmSource", "ProgramStatus", "ProgramState",
         "ProgramStatusKind"]


@pytest.mark.parametrize("cls_name", FINAL)
def test_final_classes_refuse_subclassing(cls_name):
    with pytest.raises(TypeError):
        type("Derived", (getattr(hmi, cls_name),), {})


@pytest.mark.parametrize("cls_name", ["PositionData", "CartesianData", "JointData", "FrameData", "AlarmData",
                                      "TimeData", "ProgramStatus"])
def test_value_classes_have_no_doc_and_derive_from_object(cls_name):
    cls = getattr(hmi, cls_name)
    assert cls.__doc__ is None
    assert cls.__bases__ == (object,)
    assert cls.__module__ == "builtins"


# ---------------------------------------------------------------- positions

def test_position_text_form(position):
    assert str(position) == EXAMPLE_POSITION_TEXT
    assert str(position.cartesian) == EXAMPLE_POSITION_TEXT[len("PositionData { cartesian: "):].split(", joint: ")[0]
    assert repr(position).startswith("<builtins.PositionData object at ")


def test_position_fields_as_read(position):
    c, j, f = position.cartesian, position.joint, position.frame
    assert (c.x, c.y, c.z, c.w, c.p, c.r, c.e1, c.e2, c.e3) == (1500.0, -20.5, 300.0, 180.0, 0.0, -90.0, 0, 0, 0)
    assert c.flip is hmi.FlipState.Unflipped
    assert c.lr is hmi.LeftRight.Left
    assert c.ud is hmi.UpDown.Up
    assert c.fb is hmi.FrontBack.Front
    assert (c.turn4, c.turn5, c.turn6) == (0, 0, -1)
    assert c.is_valid is True
    assert (j.j1, j.j2, j.j3) == (0.0, 12.5, -3.25)
    assert j.is_valid is False
    assert (f.uf, f.ut, f.reserved) == (1, 2, [0, 0, 0])
    assert all(type(v) is float for v in (c.x, j.j9))


def test_configuration_codes_give_the_shared_members():
    p = read_position(position_bytes(codes=(1, 0, 0, 1), reserved=(7, 65535, 0)))
    c = p.cartesian
    assert (c.flip, c.lr, c.ud, c.fb) == (hmi.FlipState.Flipped, hmi.LeftRight.Right, hmi.UpDown.Down,
                                         hmi.FrontBack.Front)
    assert c.fb is hmi.FrontBack.Front and c.lr is hmi.LeftRight.Right
    assert p.frame.reserved == [7, 65535, 0]


def test_nested_parts_are_copies(position):
    first, second = position.cartesian, position.cartesian
    assert first is not second and first != second
    assert first.fb is second.fb is hmi.FrontBack.Front
    first.x = 5.0
    assert position.cartesian.x == 1500.0
    position.cartesian = first
    assert position.cartesian.x == 5.0
    first.x = 6.0
    assert position.cartesian.x == 5.0


@pytest.mark.parametrize("part,cls_name", [("cartesian", "CartesianData"), ("joint", "JointData"),
                                           ("frame", "FrameData")])
def test_nested_part_assignment_refuses_other_classes(position, part, cls_name):
    before = str(position)
    other = position.joint if part != "joint" else position.frame
    for value, message in [(other, f"'{type(other).__name__}' object is not an instance of '{cls_name}'"),
                           (None, f"'None' is not an instance of '{cls_name}'"),
                           (1, f"'int' object is not an instance of '{cls_name}'")]:
        with pytest.raises(TypeError) as e:
            setattr(position, part, value)
        assert str(e.value) == message
        assert_noted(e, part)
    assert str(position) == before


@pytest.mark.parametrize("value,read,text", [
    (0.1, 0.10000000149011612, "0.1"),
    (1, 1.0, "1"),
    (-90, -90.0, "-90"),
    (1e-7, 1.0000000116860974e-07, "0.0000001"),
    (1.5e10, struct.unpack("<f", struct.pack("<f", 1.5e10))[0], "15000000000"),
    (-0.0, -0.0, "-0"),
    (1e39, math.inf, "inf"),
    (-1e39, -math.inf, "-inf"),
    (math.nan, math.nan, "NaN"),
], ids=["0.1", "int", "negative", "small", "large", "negative-zero", "inf", "-inf", "nan"])
def test_float_properties_narrow_to_32_bits(position, value, read, text):
    j = position.joint
    j.j1 = value
    got = j.j1
    assert type(got) is float
    assert (math.isnan(got) if math.isnan(read) else got == read and math.copysign(1, got) == math.copysign(1, read))
    assert str(j).startswith(f"JointData {{ j1: {text}, j2: 12.5")
    c = position.cartesian
    c.e3 = value
    assert f"e3: {text}, flip" in str(c)


class Floaty:
    def __float__(self):
        return 2.5


class Indexy:
    def __index__(self):
        return 7


def test_float_properties_take_float_and_index_conversions(position):
    c = position.cartesian
    c.x = Floaty()
    c.y = Indexy()
    assert (c.x, c.y) == (2.5, 7.0)


@pytest.mark.parametrize("value,exc", [("1", TypeError), (None, TypeError), (10 ** 400, OverflowError)])
def test_float_property_refusals(position, value, exc):
    c = position.cartesian
    with pytest.raises(exc) as e:
        c.w = value
    assert_noted(e, "w")
    assert c.w == 180.0


@pytest.mark.parametrize("value", [-32768, 32767, 0, Indexy()], ids=["min", "max", "zero", "index"])
@pytest.mark.parametrize("prop", ["turn4", "turn5", "turn6"])
def test_turn_numbers_in_range(position, prop, value):
    c = position.cartesian
    setattr(c, prop, value)
    assert getattr(c, prop) == int(value.__index__() if isinstance(value, Indexy) else value)


@pytest.mark.parametrize("value,exc,message", [
    (32768, OverflowError, RANGE),
    (-32769, OverflowError, RANGE),
    (1.0, TypeError, None),
    ("1", TypeError, None),
    (None, TypeError, None),
    (10 ** 30, OverflowError, None),  # beyond a C long: the interpreter's own text
], ids=["above", "below", "float", "str", "None", "huge"])
def test_turn4_refusals_keep_the_value(position, value, exc, message):
    c = position.cartesian
    with pytest.raises(exc) as e:
        c.turn4 = value
    if message is not None:
        assert str(e.value) == message
    else:
        assert str(e.value) != RANGE
    assert_noted(e, "turn4")
    assert c.turn4 == 0


@pytest.mark.parametrize("prop", ["uf", "ut"])
def test_frame_numbers(position, prop):
    f = position.frame
    setattr(f, prop, -32768)
    assert getattr(f, prop) == -32768
    with pytest.raises(OverflowError, match=RANGE) as e:
        setattr(f, prop, 32768)
    assert_noted(e, prop)
    assert getattr(f, prop) == -32768


@pytest.mark.parametrize("part,prop", [("cartesian", "is_valid"), ("joint", "is_valid")])
def test_is_valid_takes_bools_only(position, part, prop):
    obj = getattr(position, part)
    for value in (True, False):
        setattr(obj, prop, value)
        assert getattr(obj, prop) is value
    for value, message in [(1, "'int' object is not an instance of 'bool'"),
                           (0, "'int' object is not an instance of 'bool'"),
                           (None, "'None' is not an instance of 'bool'")]:
        with pytest.raises(TypeError) as e:
            setattr(obj, prop, value)
        assert str(e.value) == message
        assert_noted(e, prop)
    assert getattr(obj, prop) is False


CONFIG = [("flip", "FlipState", "Flipped"), ("lr", "LeftRight", "Left"), ("ud", "UpDown", "Down"),
          ("fb", "FrontBack", "Back")]


@pytest.mark.parametrize("prop,cls_name,member", CONFIG)
def test_configuration_setters(position, prop, cls_name, member):
    c = position.cartesian
    m = getattr(getattr(hmi, cls_name), member)
    setattr(c, prop, m)
    assert getattr(c, prop) is m
    assert f"{prop}: {member}," in str(c)
    other = hmi.UpDown.Up if cls_name != "UpDown" else hmi.FlipState.Flipped
    for value, message in [(None, f"'None' is not an instance of '{cls_name}'"),
                           (int(m), f"'int' object is not an instance of '{cls_name}'"),
                           (other, f"'{type(other).__name__}' object is not an instance of '{cls_name}'")]:
        with pytest.raises(TypeError) as e:
            setattr(c, prop, value)
        assert str(e.value) == message
        assert_noted(e, prop)
    assert getattr(c, prop) is m


@pytest.mark.parametrize("value", [(1, 2, 3), [1, 2, 3], range(1, 4)], ids=["tuple", "list", "range"])
def test_reserved_takes_sequences_of_three(position, value):
    f = position.frame
    f.reserved = value
    got = f.reserved
    assert type(got) is list and got == [1, 2, 3]
    got.append(4)
    got[0] = 9
    assert f.reserved == [1, 2, 3]
    assert f.reserved is not f.reserved
    assert str(f) == "FrameData { uf: 1, ut: 2, reserved: [1, 2, 3] }"


@pytest.mark.parametrize("value,exc,message", [
    ([1, 2], ValueError, "expected a sequence of length 3 (got 2)"),
    ((1, 2, 3, 4), ValueError, "expected a sequence of length 3 (got 4)"),
    ([], ValueError, "expected a sequence of length 3 (got 0)"),
    (7, TypeError, "'int' object is not an instance of 'Sequence'"),
    (None, TypeError, "'None' is not an instance of 'Sequence'"),
    ({1: 1, 2: 2, 3: 3}, TypeError, "'dict' object is not an instance of 'Sequence'"),
    ("abc", TypeError, None),  # passes as a sequence, its first item is no integer
    ([0, 0, 65536], OverflowError, RANGE),
    ([0, -1, 0], OverflowError, RANGE),
    ([0, 1.0, 0], TypeError, None),
], ids=["short", "long", "empty", "int", "None", "dict", "str", "above", "negative", "float-item"])
def test_reserved_refusals_leave_it_unchanged(position, value, exc, message):
    f = position.frame
    f.reserved = (4, 5, 6)
    with pytest.raises(exc) as e:
        f.reserved = value
    if message is not None:
        assert str(e.value) == message
    assert_noted(e, "reserved")
    assert f.reserved == [4, 5, 6]


PROPERTIES = {
    "cartesian": ["x", "y", "z", "w", "p", "r", "e1", "e2", "e3", "flip", "lr", "ud", "fb", "turn4", "turn5",
                  "turn6", "is_valid"],
    "joint": ["j1", "j2", "j3", "j4", "j5", "j6", "j7", "j8", "j9", "is_valid"],
    "frame": ["uf", "ut", "reserved"],
    None: ["cartesian", "joint", "frame"],
}


def test_position_properties_cannot_be_deleted_or_added(position):
    for part, props in PROPERTIES.items():
        obj = position if part is None else getattr(position, part)
        assert [n for n in dir(type(obj)) if not n.startswith("_")] == sorted(props)
        for prop in props:
            with pytest.raises(AttributeError, match="^property has no deleter$"):
                delattr(obj, prop)
        with pytest.raises(AttributeError):
            obj.extra = 1


def test_concurrent_use_fails_fast_instead_of_waiting(position):
    cart, errors = position.cartesian, []
    start = threading.Barrier(4)

    def run(step):
        start.wait()
        for _ in range(2000):
            try:
                step()
            except RuntimeError as e:
                errors.append(str(e))

    steps = [lambda: setattr(position, "cartesian", cart), lambda: setattr(position.frame, "uf", 1),
             lambda: str(position), lambda: position.joint]
    threads = [threading.Thread(target=run, args=(s,)) for s in steps]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert set(errors) <= {"Already borrowed", "Already mutably borrowed"}
    assert str(position) == EXAMPLE_POSITION_TEXT


# ---------------------------------------------------------------- alarms

def test_alarm_text_form_and_fields(alarm):
    assert str(alarm) == EXAMPLE_ALARM_TEXT
    assert (alarm.id, alarm.number, alarm.cause_id, alarm.cause_cnt) == (11, 3, 0, 0)
    assert alarm.severity is hmi.AlarmSeverity.PauseLocal
    assert (alarm.msg, alarm.cause_msg, alarm.severity_msg) == ("A", "", "B")
    t = alarm.time
    assert (t.year, t.month, t.day, t.hour, t.minute, t.second) == (2024, 5, 7, 13, 4, 9)
    assert str(t) == "TimeData { year: 2024, month: 5, day: 7, hour: 13, minute: 4, second: 9 }"
    assert repr(alarm).startswith("<builtins.AlarmData object at ")


def test_alarm_time_is_a_new_copy_each_read(alarm):
    a, b = alarm.time, alarm.time
    assert a is not b and a != b
    assert str(a) == str(b)
    assert alarm.severity is alarm.severity


@pytest.mark.parametrize("code,member", [(128, "None"), (123, "SystemAlarm"), (0, "Warning"), (58, "ServoAlarm2")])
def test_alarm_severity_members(code, member):
    a = read_alarm(alarm_bytes(severity=code))
    assert a.severity is getattr(hmi.AlarmSeverity, member)
    assert f"severity: {member}," in str(a)


def test_alarm_negative_numbers_and_empty_texts():
    a = read_alarm(alarm_bytes(id=-1, cause_id=-1, cause_cnt=-32768, time=(-1, 0, 0, 0, 0, 32767)))
    assert (a.id, a.cause_id, a.cause_cnt, a.time.year, a.time.second) == (-1, -1, -32768, -1, 32767)
    text = str(a)
    assert text.startswith("AlarmData { id: -1, number: 0, cause_id: -1, cause_cnt: -32768, severity: Warning, ")
    assert text.endswith("msg: , cause_msg: , severity_msg:  }")


ALARM_ATTRS = ["id", "number", "cause_id", "cause_cnt", "severity", "time", "msg", "cause_msg", "severity_msg"]
TIME_ATTRS = ["year", "month", "day", "hour", "minute", "second"]
PROGRAM_ATTRS = ["name", "line_number", "state", "parent_name"]


def test_alarm_attributes_are_read_only(alarm):
    for obj, attrs in [(alarm, ALARM_ATTRS), (alarm.time, TIME_ATTRS)]:
        assert [n for n in dir(type(obj)) if not n.startswith("_")] == sorted(attrs)
        for attr in attrs:
            before = getattr(obj, attr)
            with pytest.raises(AttributeError):
                setattr(obj, attr, before)
            with pytest.raises(AttributeError):
                delattr(obj, attr)
    assert str(alarm) == EXAMPLE_ALARM_TEXT


# ---------------------------------------------------------------- program status

def test_program_text_form_and_fields(program):
    assert str(program) == EXAMPLE_PROGRAM_TEXT
    assert (program.name, program.line_number, program.parent_name) == ("MAIN", 12, "")
    assert program.state is program.state is hmi.ProgramState.Running
    assert repr(program).startswith("<builtins.ProgramStatus object at ")


@pytest.mark.parametrize("state,member", [(0, "Aborted"), (1, "Paused"), (2, "Running")])
def test_program_states(state, member):
    p = read_program(program_bytes(name=b"A" * 16, line_number=-1, state=state, parent_name=b"PARENT"))
    assert p.state is getattr(hmi.ProgramState, member)
    assert p.name == "A" * 16
    assert str(p) == f"ProgramStatus {{ name: {'A' * 16}, line_number: -1, state: {member}, parent_name: PARENT }}"


def test_program_attributes_are_read_only(program):
    assert [n for n in dir(type(program)) if not n.startswith("_")] == sorted(PROGRAM_ATTRS)
    for attr in PROGRAM_ATTRS:
        with pytest.raises(AttributeError):
            setattr(program, attr, getattr(program, attr))
    assert str(program) == EXAMPLE_PROGRAM_TEXT
