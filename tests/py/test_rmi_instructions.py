"""The 16 RMI instruction classes and their response classes.

`Configuration`, `Position` and `LocalConditionBlock` objects only come out of
parsed responses, so the Cartesian and circular motions are checked through
their class shape, argument parsing and first-argument conversion; the JRep
motions, built from `JointAngles`, are checked in full.
"""

import math
import types
from typing import Callable, NamedTuple, Optional

import pytest

import kestrune._kestrune_core as core
from kestrune._kestrune_core import JointFormat, JointTemplate
from support import NO_NUMPY

r = core.rmi
OnOff, SpeedType, TermType = r.OnOff, r.SpeedType, r.TermType

RANGE = "out of range integral type conversion attempted"
NO_DELETER = "property has no deleter"

U8, U16, U32, I32 = (0, 2**8 - 1), (0, 2**16 - 1), (0, 2**32 - 1), (-(2**31), 2**31 - 1)


def joints(*values):
    return r.JointAngles(JointFormat.FanucDeg, JointTemplate.SIX, *(values or (10, 20, 30, 40, 50, 60)))


def jrep_sample():
    return {"joint_angles": joints(), "speed_type": SpeedType.MMSec, "speed": 100,
            "term_type": TermType.CNT, "term_value": 50}


CARTESIAN = ("configuration", "position")
VIA = ("via_configuration", "via_position")
JOINT = ("joint_angles",)
MOTION = ("speed_type", "speed", "term_type", "term_value")
BODY = ("accel_override", "lcb")
MOTION_INTS = {"speed": U32, "term_value": U8, "accel_override": U8}
LIMIT_INTS = {"alim": I32, "alim_reg": U16}


class Req(NamedTuple):
    name: str
    wire: str
    params: tuple
    attrs: tuple
    ints: dict  # integer attributes and their (lowest, highest) accepted values
    sample: Optional[Callable[[], dict]]  # None: needs objects Python cannot build yet


# Every request class, in family order.
REQUESTS = [
    Req("FrcWaitDIN", "FRC_WaitDIN", ("port_number", "port_value"), ("port_number", "port_value"),
        {"port_number": U32}, lambda: {"port_number": 7, "port_value": OnOff.OFF}),
    Req("FrcSetUFrame", "FRC_SetUFrame", ("frame_number",), ("frame_number",),
        {"frame_number": U8}, lambda: {"frame_number": 3}),
    Req("FrcSetUTool", "FRC_SetUTool", ("tool_number",), ("tool_number",),
        {"tool_number": U8}, lambda: {"tool_number": 4}),
    Req("FrcWaitTime", "FRC_WaitTime", ("time",), ("time",), {}, lambda: {"time": 1.5}),
    Req("FrcSetPayLoad", "FRC_SetPayLoad", ("schedule_number",), ("schedule_number",),
        {"schedule_number": U8}, lambda: {"schedule_number": 2}),
    Req("FrcCall", "FRC_Call", ("program_name",), ("program_name",), {}, lambda: {"program_name": "PNS0001"}),
    Req("FrcLinearMotion", "FRC_LinearMotion", CARTESIAN + MOTION,
        CARTESIAN + MOTION + BODY + ("coord", "alim", "alim_reg", "no_blend"), MOTION_INTS | LIMIT_INTS, None),
    Req("FrcLinearRelative", "FRC_LinearRelative", CARTESIAN + MOTION,
        CARTESIAN + MOTION + BODY + ("alim", "alim_reg", "no_blend", "wrist_joint", "mrot"),
        MOTION_INTS | LIMIT_INTS, None),
    Req("FrcLinearRelativeJRep", "FRC_LinearRelativeJRep", JOINT + MOTION,
        JOINT + MOTION + BODY + ("alim", "alim_reg", "no_blend", "wrist_joint", "mrot"),
        MOTION_INTS | LIMIT_INTS | {"speed": U16}, jrep_sample),
    Req("FrcJointMotion", "FRC_JointMotion", CARTESIAN + MOTION, CARTESIAN + MOTION + BODY + ("no_blend",),
        MOTION_INTS, None),
    Req("FrcJointRelative", "FRC_JointRelative", CARTESIAN + MOTION, CARTESIAN + MOTION + BODY + ("no_blend",),
        MOTION_INTS, None),
    Req("FrcCircularMotion", "FRC_CircularMotion", CARTESIAN + VIA + MOTION,
        CARTESIAN + VIA + MOTION + BODY + ("no_blend", "wrist_joint", "mrot"), MOTION_INTS, None),
    Req("FrcCircularRelative", "FRC_CircularRelative", CARTESIAN + VIA + MOTION,
        CARTESIAN + VIA + MOTION + BODY + ("no_blend", "wrist_joint", "mrot"), MOTION_INTS, None),
    Req("FrcJointMotionJRep", "FRC_JointMotionJRep", JOINT + MOTION, JOINT + MOTION + BODY + ("no_blend",),
        MOTION_INTS, jrep_sample),
    Req("FrcJointRelativeJRep", "FRC_JointRelativeJRep", JOINT + MOTION, JOINT + MOTION + BODY + ("no_blend",),
        MOTION_INTS, jrep_sample),
    Req("FrcLinearMotionJRep", "FRC_LinearMotionJRep", JOINT + MOTION,
        JOINT + MOTION + BODY + ("coord", "alim", "alim_reg", "no_blend"), MOTION_INTS | LIMIT_INTS, jrep_sample),
]
BY_NAME = {q.name: q for q in REQUESTS}
BUILDABLE = [q for q in REQUESTS if q.sample]
MOTIONS = [q for q in BUILDABLE if "speed" in q.attrs]

OPTIONAL_ATTRS = ("accel_override", "lcb", "coord", "alim", "alim_reg")
FLAG_ATTRS = ("no_blend", "wrist_joint", "mrot")
# Non-default values that every settable option accepts.
OPTION_VALUES = {"accel_override": 9, "coord": OnOff.OFF, "alim": -5, "alim_reg": 7,
                 "no_blend": True, "wrist_joint": True, "mrot": True}


def ids(q):
    return q.name


def cls_of(q):
    return getattr(r, q.name)


def response_of(q):
    return getattr(r, q.name + "Response")


def make(q, **override):
    return cls_of(q)(**(q.sample() | override))


def snapshot(obj):
    out = {}
    for a in BY_NAME[type(obj).__name__].attrs:
        v = getattr(obj, a)
        out[a] = tuple(v.as_array()) if isinstance(v, r.JointAngles) else v
    return out


def getset_names(cls):
    return [k for k, v in vars(cls).items() if isinstance(v, types.GetSetDescriptorType)]


def method_names(cls):
    return [k for k, v in vars(cls).items()
            if not k.startswith("__") and not isinstance(v, types.GetSetDescriptorType)]


def note_of(exc_info):
    return getattr(exc_info.value, "__notes__", None)


def quoted(names):
    q = [f"'{n}'" for n in names]
    if len(q) <= 2:
        return " and ".join(q)
    return ", ".join(q[:-1]) + ", and " + q[-1]


# A different value for the first attribute of each buildable class.
def change_first(q, obj):
    attr = q.attrs[0]
    other = {"port_number": 1, "frame_number": 1, "tool_number": 1, "time": 9.0, "schedule_number": 1,
             "program_name": "OTHER", "joint_angles": joints(9, 9, 9, 9, 9, 9)}[attr]
    setattr(obj, attr, other)


def terminate_response_packet():
    return r.ResponsePacket.Communication(r.CommunicationResponse.FrcTerminate(r.FrcTerminateResponse()))


# ---------------------------------------------------------------- class shape


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_request_class_shape(q):
    cls = cls_of(q)
    assert cls.__module__ == "builtins" and cls.__qualname__ == q.name
    assert cls.__text_signature__ == "(" + ", ".join(q.params) + ")"
    assert cls.__doc__ == ""
    assert getset_names(cls) == list(q.attrs)
    assert method_names(cls) == ["into_send_packet", "from_send_packet", "counterpart_typeinfo"]
    assert isinstance(vars(cls)["from_send_packet"], staticmethod)
    assert isinstance(vars(cls)["counterpart_typeinfo"], staticmethod)
    assert cls.into_send_packet.__text_signature__ == "($self)"
    assert cls.from_send_packet.__text_signature__ == "(packet)"
    assert cls.counterpart_typeinfo.__text_signature__ == "()"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_response_class_shape(q):
    cls = response_of(q)
    assert cls.__module__ == "builtins" and cls.__qualname__ == q.name + "Response"
    assert cls.__doc__ is None and cls.__text_signature__ is None
    assert getset_names(cls) == ["error_id", "sequence_id"]
    assert method_names(cls) == ["into_response_packet", "from_response_packet", "counterpart_typeinfo"]
    assert isinstance(vars(cls)["from_response_packet"], staticmethod)
    assert cls.into_response_packet.__text_signature__ == "($self)"
    assert cls.from_response_packet.__text_signature__ == "(packet)"
    assert cls.counterpart_typeinfo.__text_signature__ == "()"
    for call in (lambda: cls(), lambda: cls(0, 0), lambda: cls(error_id=0, sequence_id=0)):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_counterpart_pairs(q):
    req, resp = cls_of(q), response_of(q)
    assert req.counterpart_typeinfo() is resp
    assert resp.counterpart_typeinfo() is req
    if q.sample:
        assert make(q).counterpart_typeinfo() is resp


def test_registration_order():
    names = [n for n in r.__all__ if n in BY_NAME or n.removesuffix("Response") in BY_NAME]
    expected = []
    for name in sorted(BY_NAME, reverse=True):
        expected += [name, name + "Response"]
    assert names == expected


# ---------------------------------------------------------------- constructors


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_constructor_by_position_and_keyword(q):
    args = q.sample()
    by_keyword = cls_of(q)(**dict(reversed(args.items())))
    by_position = cls_of(q)(*args.values())
    assert snapshot(by_keyword) == snapshot(by_position)
    for name in q.params:
        expected = args[name]
        got = snapshot(by_position)[name]
        assert got == (tuple(expected.as_array()) if isinstance(expected, r.JointAngles) else expected)


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_argument_list_errors(q):
    cls, n, head = cls_of(q), len(q.params), f"{q.name}.__new__()"
    plural = "argument" if n == 1 else "arguments"
    with pytest.raises(TypeError) as e:
        cls()
    assert str(e.value) == f"{head} missing {n} required positional {plural}: {quoted(q.params)}"
    with pytest.raises(TypeError) as e:
        cls(*[None] * (n - 1))
    assert str(e.value) == f"{head} missing 1 required positional argument: '{q.params[-1]}'"
    with pytest.raises(TypeError) as e:
        cls(*[None] * (n + 1))
    assert str(e.value) == f"{head} takes {n} positional arguments but {n + 1} were given"
    with pytest.raises(TypeError) as e:
        cls(*[None] * n, bogus=1)
    assert str(e.value) == f"{head} got an unexpected keyword argument 'bogus'"
    with pytest.raises(TypeError) as e:
        cls(*[None] * n, **{q.params[0]: None})
    assert str(e.value) == f"{head} got multiple values for argument '{q.params[0]}'"


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_first_failing_argument_is_reported(q):
    # Every argument is wrong; conversion runs in signature order.
    with pytest.raises((TypeError, OverflowError)) as e:
        cls_of(q)(*[object()] * len(q.params))
    assert note_of(e) == [f"while processing '{q.params[0]}'"]


# (class, attribute, value, exception, message or None for the interpreter's own)
TYPE_ERRORS = [
    ("FrcWaitDIN", "port_number", 1.5, TypeError, "'float' object cannot be interpreted as an integer"),
    ("FrcWaitDIN", "port_number", "7", TypeError, None),
    ("FrcWaitDIN", "port_value", "ON", TypeError, "'str' object is not an instance of 'OnOff'"),
    ("FrcWaitDIN", "port_value", None, TypeError, "'None' is not an instance of 'OnOff'"),
    ("FrcWaitDIN", "port_value", True, TypeError, "'bool' object is not an instance of 'OnOff'"),
    ("FrcWaitDIN", "port_value", 0, TypeError, "'int' object is not an instance of 'OnOff'"),
    ("FrcSetUFrame", "frame_number", 2.0, TypeError, "'float' object cannot be interpreted as an integer"),
    ("FrcSetUTool", "tool_number", "3", TypeError, None),
    ("FrcSetPayLoad", "schedule_number", None, TypeError, None),
    ("FrcWaitTime", "time", "1.0", TypeError, "must be real number, not str"),
    ("FrcWaitTime", "time", None, TypeError, "must be real number, not NoneType"),
    ("FrcCall", "program_name", b"PNS", TypeError, "'bytes' object is not an instance of 'str'"),
    ("FrcCall", "program_name", None, TypeError, "'None' is not an instance of 'str'"),
    ("FrcCall", "program_name", "\ud800", UnicodeEncodeError, None),
    ("FrcLinearMotion", "configuration", None, TypeError, "'None' is not an instance of 'Configuration'"),
    ("FrcLinearRelative", "configuration", joints(), TypeError,
     "'JointAngles' object is not an instance of 'Configuration'"),
    ("FrcJointMotion", "configuration", OnOff.ON, TypeError, "'OnOff' object is not an instance of 'Configuration'"),
    ("FrcJointRelative", "configuration", 0, TypeError, "'int' object is not an instance of 'Configuration'"),
    ("FrcCircularMotion", "configuration", None, TypeError, "'None' is not an instance of 'Configuration'"),
    ("FrcCircularRelative", "configuration", "C", TypeError, "'str' object is not an instance of 'Configuration'"),
    ("FrcJointMotionJRep", "joint_angles", None, TypeError, "'None' is not an instance of 'JointAngles'"),
    ("FrcLinearMotionJRep", "joint_angles", [1.0] * 9, TypeError, "'list' object is not an instance of 'JointAngles'"),
    ("FrcJointRelativeJRep", "speed_type", TermType.FINE, TypeError,
     "'TermType' object is not an instance of 'SpeedType'"),
    ("FrcLinearMotionJRep", "speed_type", "mmSec", TypeError, "'str' object is not an instance of 'SpeedType'"),
    ("FrcLinearRelativeJRep", "term_type", SpeedType.MMSec, TypeError,
     "'SpeedType' object is not an instance of 'TermType'"),
    ("FrcLinearMotionJRep", "speed", 1.0, TypeError, "'float' object cannot be interpreted as an integer"),
    ("FrcJointMotionJRep", "term_value", "1", TypeError, None),
    # attributes outside the constructors
    ("FrcJointMotionJRep", "accel_override", 1.5, TypeError, "'float' object cannot be interpreted as an integer"),
    ("FrcJointRelativeJRep", "lcb", 5, TypeError, "'int' object is not an instance of 'LocalConditionBlock'"),
    ("FrcLinearMotionJRep", "lcb", joints(), TypeError,
     "'JointAngles' object is not an instance of 'LocalConditionBlock'"),
    ("FrcLinearMotionJRep", "coord", "ON", TypeError, "'str' object is not an instance of 'OnOff'"),
    ("FrcLinearMotionJRep", "coord", True, TypeError, "'bool' object is not an instance of 'OnOff'"),
    ("FrcLinearRelativeJRep", "alim", 1.0, TypeError, "'float' object cannot be interpreted as an integer"),
    ("FrcLinearRelativeJRep", "alim_reg", "7", TypeError, None),
]


def type_error_cases(keep):
    def shown(v):
        return repr(v) if isinstance(v, (int, float, str, bytes, type(None))) else type(v).__name__
    return [pytest.param(*c, id=f"{c[0]}.{c[1]}={shown(c[2])}") for c in TYPE_ERRORS if keep(BY_NAME[c[0]], c[1])]


@pytest.mark.parametrize("name, attr, value, exc, message", type_error_cases(lambda q, attr: attr in q.params))
def test_constructor_refuses(name, attr, value, exc, message):
    q = BY_NAME[name]
    if q.sample:
        args = q.sample() | {attr: value}
    else:
        assert attr == q.params[0], "only the first argument of these classes can be reached"
        args = dict.fromkeys(q.params, object()) | {attr: value}
    with pytest.raises(exc) as e:
        cls_of(q)(**args)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value) == message
    assert note_of(e) == [f"while processing '{attr}'"]


@pytest.mark.parametrize("name, attr, value, exc, message", type_error_cases(lambda q, attr: q.sample))
def test_setter_refuses(name, attr, value, exc, message):
    obj = make(BY_NAME[name])
    before = snapshot(obj)
    with pytest.raises(exc) as e:
        setattr(obj, attr, value)
    if message is not None:
        assert str(e.value) == message
    assert note_of(e) == [f"while processing '{attr}'"]
    assert snapshot(obj) == before


# ---------------------------------------------------------------- integer ranges

INT_CASES = [pytest.param(q, attr, lo, hi, id=f"{q.name}.{attr}")
             for q in BUILDABLE for attr, (lo, hi) in q.ints.items()]
CLAMPED = {("FrcLinearRelativeJRep", "term_value"): lambda v: min(max(v, 1), 100)}


def check_overflow(e, attr, value, lo, hi):
    assert note_of(e) == [f"while processing '{attr}'"]
    if not (value < 0 and (lo, hi) == U32):
        # a negative value for an unsigned 32-bit field fails in the interpreter's own conversion
        assert str(e.value) == RANGE


@pytest.mark.parametrize("q, attr, lo, hi", INT_CASES)
def test_setter_range(q, attr, lo, hi):
    obj = make(q)
    for value in (lo, True, hi):
        setattr(obj, attr, value)
        assert getattr(obj, attr) == value and type(getattr(obj, attr)) is int
    for value in (lo - 1, hi + 1):
        with pytest.raises(OverflowError) as e:
            setattr(obj, attr, value)
        check_overflow(e, attr, value, lo, hi)
        assert getattr(obj, attr) == hi


@pytest.mark.parametrize("q, attr, lo, hi", [c for c in INT_CASES if c.values[1] in c.values[0].params])
def test_constructor_range(q, attr, lo, hi):
    stored = CLAMPED.get((q.name, attr), lambda v: v)
    for value in (lo, hi):
        assert getattr(make(q, **{attr: value}), attr) == stored(value)
    for value in (lo - 1, hi + 1):
        with pytest.raises(OverflowError) as e:
            make(q, **{attr: value})
        check_overflow(e, attr, value, lo, hi)


@pytest.mark.parametrize("given, stored", [(0, 1), (1, 1), (50, 50), (99, 99), (100, 100), (150, 100), (255, 100)])
def test_linear_relative_jrep_constructor_clamps_term_value(given, stored):
    obj = make(BY_NAME["FrcLinearRelativeJRep"], term_value=given)
    assert obj.term_value == stored
    obj.term_value = given  # the setter stores what it is given
    assert obj.term_value == given
    back = r.FrcLinearRelativeJRep.from_send_packet(obj.into_send_packet())
    assert back.term_value == given


def test_linear_relative_jrep_speed_is_16_bit():
    with pytest.raises(OverflowError) as e:
        make(BY_NAME["FrcLinearRelativeJRep"], speed=65536)
    assert str(e.value) == RANGE and note_of(e) == ["while processing 'speed'"]
    assert make(BY_NAME["FrcLinearMotionJRep"], speed=65536).speed == 65536


# ---------------------------------------------------------------- plain values


@pytest.mark.parametrize("given, stored", [
    (1.5, 1.5),
    (2, 2.0),
    (0.1, 0.10000000149011612),
    (-3.25, -3.25),
    (math.inf, math.inf),
    (1e39, math.inf),
    (type("F", (), {"__float__": lambda self: 0.5})(), 0.5),
])
def test_wait_time_is_single_precision(given, stored):
    obj = r.FrcWaitTime(given)
    assert type(obj.time) is float and obj.time == stored
    obj.time = given
    assert obj.time == stored


def test_wait_time_keeps_nan():
    obj = r.FrcWaitTime(math.nan)
    assert math.isnan(obj.time)
    assert math.isnan(r.FrcWaitTime.from_send_packet(obj.into_send_packet()).time)


@pytest.mark.parametrize("text", ["", "PNS0001", "Prögram_ÄÖ", "日本語"])
def test_program_name_copied_unchanged(text):
    obj = r.FrcCall(text)
    assert obj.program_name == text
    assert r.FrcCall.from_send_packet(obj.into_send_packet()).program_name == text
    assert r.Instruction.FrcCall(obj)._0.program_name == text
    obj.program_name = text + "X"
    assert obj.program_name == text + "X"


# ---------------------------------------------------------------- getters and setters


@pytest.mark.parametrize("q, attr", [(q, a) for q in BUILDABLE for a in q.attrs], ids=lambda x: getattr(x, "name", x))
def test_attributes_cannot_be_deleted(q, attr):
    obj = make(q)
    before = snapshot(obj)
    with pytest.raises(AttributeError) as e:
        delattr(obj, attr)
    assert str(e.value) == NO_DELETER
    assert snapshot(obj) == before


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_sequence_number_is_not_an_attribute(q):
    obj = make(q)
    assert not hasattr(obj, "sequence_id")
    assert "sequence_id" not in dir(obj)
    with pytest.raises(AttributeError):
        obj.sequence_id = 5
    assert not hasattr(obj.into_send_packet()._0._0, "sequence_id")


@pytest.mark.parametrize("q", MOTIONS, ids=ids)
def test_joint_angles_are_copied_in_and_out(q):
    given = joints(1, 2, 3, 4, 5, 6, 7, 8, 9)
    obj = make(q, joint_angles=given)
    given.j1 = 100.0
    first, second = obj.joint_angles, obj.joint_angles
    assert first is not second
    assert first.as_array() == second.as_array() == [1, 2, 3, 4, 5, 6, 7, 8, 9]
    first.j2 = 200.0
    assert obj.joint_angles.j2 == 2.0
    obj.joint_angles = first
    first.j3 = 300.0
    assert obj.joint_angles.as_array() == [1, 200, 3, 4, 5, 6, 7, 8, 9]


@pytest.mark.parametrize("q, attr, value", [
    *[(q, "speed_type", m) for q in MOTIONS[:1] for m in (SpeedType.InchMin, SpeedType.TimeSec, SpeedType.MilliSeconds)],
    *[(q, "term_type", m) for q in MOTIONS for m in (TermType.FINE, TermType.CR)],
    *[(q, "coord", m) for q in MOTIONS if "coord" in q.attrs for m in (OnOff.ON, OnOff.OFF)],
    (BY_NAME["FrcWaitDIN"], "port_value", OnOff.ON),
], ids=lambda x: getattr(x, "name", None) or repr(x))
def test_enum_getters_return_shared_members(q, attr, value):
    obj = make(q)
    setattr(obj, attr, value)
    assert getattr(obj, attr) is value
    assert getattr(obj, attr) is getattr(obj, attr)


def test_enum_arguments_read_back_as_members():
    obj = make(BY_NAME["FrcJointMotionJRep"], speed_type=SpeedType.TimeSec, term_type=TermType.CR)
    assert obj.speed_type is SpeedType.TimeSec and obj.term_type is TermType.CR
    assert r.FrcWaitDIN(1, OnOff.OFF).port_value is OnOff.OFF


@pytest.mark.parametrize("q, attr", [(q, a) for q in MOTIONS for a in OPTIONAL_ATTRS if a in q.attrs],
                         ids=lambda x: getattr(x, "name", x))
def test_optional_fields_start_absent(q, attr):
    obj = make(q)
    assert getattr(obj, attr) is None
    if attr in OPTION_VALUES:
        setattr(obj, attr, OPTION_VALUES[attr])
        assert getattr(obj, attr) == OPTION_VALUES[attr]
    setattr(obj, attr, None)
    assert getattr(obj, attr) is None


@pytest.mark.parametrize("q, attr", [(q, a) for q in MOTIONS for a in FLAG_ATTRS if a in q.attrs],
                         ids=lambda x: getattr(x, "name", x))
def test_option_flags(q, attr):
    obj = make(q)
    assert getattr(obj, attr) is False
    setattr(obj, attr, True)
    assert getattr(obj, attr) is True
    for bad, message in [(1, "'int' object is not an instance of 'bool'"),
                         (0, "'int' object is not an instance of 'bool'"),
                         (None, "'None' is not an instance of 'bool'"),
                         ("ON", "'str' object is not an instance of 'bool'"),
                         (OnOff.ON, "'OnOff' object is not an instance of 'bool'")]:
        with pytest.raises(TypeError) as e:
            setattr(obj, attr, bad)
        assert str(e.value) == message
        assert note_of(e) == ["while processing 'on'"]
        assert getattr(obj, attr) is True
    setattr(obj, attr, False)
    assert getattr(obj, attr) is False


def test_option_flags_accept_numpy_booleans():
    np = pytest.importorskip("numpy", reason=NO_NUMPY)
    obj = make(BY_NAME["FrcLinearRelativeJRep"])
    obj.mrot = np.bool_(True)
    assert obj.mrot is True


@pytest.mark.parametrize("q", MOTIONS, ids=ids)
def test_options_of_other_classes_are_absent(q):
    obj = make(q)
    for attr in set(OPTIONAL_ATTRS + FLAG_ATTRS + ("offsets", "via_position")) - set(q.attrs):
        assert not hasattr(obj, attr)
        with pytest.raises(AttributeError):
            setattr(obj, attr, OPTION_VALUES.get(attr, None))


# ---------------------------------------------------------------- packet protocol


def with_options(q):
    obj = make(q)
    for attr, value in OPTION_VALUES.items():
        if attr in q.attrs:
            setattr(obj, attr, value)
    return obj


@pytest.mark.parametrize("build", [make, with_options], ids=["fresh", "options_set"])
@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_send_packet_round_trip(q, build):
    cls = cls_of(q)
    obj = build(q)
    packet = obj.into_send_packet()
    assert type(packet) is r.SendPacket.Instruction
    assert type(packet._0) is getattr(r.Instruction, q.name)
    assert packet._0.packet_name == q.wire
    for back in (cls.from_send_packet(packet), cls.from_send_packet(packet=packet), obj.from_send_packet(packet)):
        assert type(back) is cls and back is not obj
        assert back != obj
        assert snapshot(back) == snapshot(obj)
    assert snapshot(packet._0._0) == snapshot(obj)
    assert packet._0._0 is not packet._0._0


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_packet_is_a_snapshot(q):
    obj = make(q)
    before = snapshot(obj)
    packet = obj.into_send_packet()
    change_first(q, obj)
    assert snapshot(obj) != before
    assert snapshot(cls_of(q).from_send_packet(packet)) == before


def other_packets(q):
    other = r.FrcWaitDIN(1, OnOff.ON) if q.name == "FrcWaitTime" else r.FrcWaitTime(1.0)
    return [other.into_send_packet(), r.FrcConnect().into_send_packet(), r.FrcAbort().into_send_packet()]


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_from_send_packet_mismatch(q):
    for packet in other_packets(q):
        with pytest.raises(ValueError) as e:
            cls_of(q).from_send_packet(packet)
        assert str(e.value) == "Packet type mismatch"


@pytest.mark.parametrize("value, message", [
    (None, "'None' is not an instance of 'SendPacket'"),
    (5, "'int' object is not an instance of 'SendPacket'"),
    (r.FrcWaitTime(1.0), "'FrcWaitTime' object is not an instance of 'SendPacket'"),
    (r.Instruction.FrcWaitTime(r.FrcWaitTime(1.0)), "'Instruction.FrcWaitTime' object is not an instance of 'SendPacket'"),
    (terminate_response_packet(), "'ResponsePacket.Communication' object is not an instance of 'SendPacket'"),
], ids=["None", "int", "request", "family", "response_packet"])
@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_from_send_packet_type_errors(q, value, message):
    with pytest.raises(TypeError) as e:
        cls_of(q).from_send_packet(value)
    assert str(e.value) == message
    assert note_of(e) == ["while processing 'packet'"]


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_from_packet_argument_lists(q):
    for method, name in [(cls_of(q).from_send_packet, f"{q.name}.from_send_packet()"),
                         (response_of(q).from_response_packet, f"{q.name}Response.from_response_packet()")]:
        with pytest.raises(TypeError) as e:
            method()
        assert str(e.value) == f"{name} missing 1 required positional argument: 'packet'"
        with pytest.raises(TypeError) as e:
            method(None, None)
        assert str(e.value) == f"{name} takes 1 positional arguments but 2 were given"
        with pytest.raises(TypeError) as e:
            method(pkt=None)
        assert str(e.value) == f"{name} got an unexpected keyword argument 'pkt'"


@pytest.mark.parametrize("value, exc, message", [
    (terminate_response_packet(), ValueError, "Packet type mismatch"),
    (None, TypeError, "'None' is not an instance of 'ResponsePacket'"),
    (r.FrcWaitTime(1.0).into_send_packet(), TypeError,
     "'SendPacket.Instruction' object is not an instance of 'ResponsePacket'"),
], ids=["other_response", "None", "send_packet"])
@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_from_response_packet_refuses(q, value, exc, message):
    with pytest.raises(exc) as e:
        response_of(q).from_response_packet(packet=value)
    assert str(e.value) == message
    if exc is TypeError:
        assert note_of(e) == ["while processing 'packet'"]


# ---------------------------------------------------------------- the two families


def variant_names(family):
    return [k for k in vars(family) if k.startswith("Frc")]


@pytest.mark.parametrize("family", [r.Instruction, r.InstructionResponse], ids=lambda f: f.__name__)
def test_family_variant_order(family):
    assert variant_names(family) == [q.name for q in REQUESTS]
    for q in REQUESTS:
        variant = getattr(family, q.name)
        assert issubclass(variant, family)
        assert variant.__name__ == q.name
        assert variant.__qualname__ == f"{family.__name__}.{q.name}"
        assert variant is not cls_of(q)
    with pytest.raises(TypeError):
        family()


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_instruction_variant_holds_a_copy(q):
    obj = make(q)
    variant = getattr(r.Instruction, q.name)(_0=obj)
    assert variant.packet_name == q.wire
    assert isinstance(variant, r.Instruction) and len(variant) == 1
    before = snapshot(obj)
    change_first(q, obj)
    assert snapshot(variant._0) == before == snapshot(variant[0])
    copy = variant._0
    change_first(q, copy)
    assert snapshot(variant._0) == before
    with pytest.raises(AttributeError):
        variant.packet_name = "FRC_Other"


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_variants_refuse_other_payloads(q):
    wrong = r.FrcWaitTime(1.0) if q.name != "FrcWaitTime" else r.FrcCall("P")
    for variant, payload in [(getattr(r.Instruction, q.name), wrong),
                             (getattr(r.InstructionResponse, q.name), make(q))]:
        with pytest.raises(TypeError) as e:
            variant(payload)
        assert note_of(e) == ["while processing '_0'"]


def test_family_getters():
    assert getset_names(r.Instruction) == ["packet_name"]
    assert getset_names(r.InstructionResponse) == ["sequence_id", "error_id", "packet_name"]


def test_pattern_matching_through_send_packet():
    packet = r.SendPacket.Instruction(r.Instruction.FrcWaitTime(r.FrcWaitTime(2.5)))
    match packet:
        case r.SendPacket.Instruction(r.Instruction.FrcCall(_)):
            pytest.fail("matched another instruction")
        case r.SendPacket.Command(_):
            pytest.fail("matched a command")
        case r.SendPacket.Instruction(r.Instruction.FrcWaitTime(wait)):
            assert type(wait) is r.FrcWaitTime and wait.time == 2.5
        case _:
            pytest.fail("no match")
    match packet._0:
        case r.Instruction.FrcWaitTime(_0=wait):
            assert wait.time == 2.5
        case _:
            pytest.fail("keyword pattern did not match")
