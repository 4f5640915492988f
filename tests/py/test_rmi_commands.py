"""The 21 RMI command classes and their 21 response classes.

Response objects come only from parsed controller replies, and the three
write requests that carry a Configuration, Position or FrameData need a record
that only such a reply supplies: those records come from the fake controller's
answers, parsed by a driver (`answered`).
"""

import os
import types
from dataclasses import dataclass, field

import pytest

import kestrune._kestrune_core as core
from fake_rmi import FakeRmi, line
from support import NO_NUMPY

r = core.rmi
OnOff = r.OnOff
ApplicationType = r.ApplicationType
PalletizingMode = r.PalletizingMode
JointFormat = core.JointFormat
JointTemplate = core.JointTemplate

RANGE_MESSAGE = "out of range integral type conversion attempted"


def note(name):
    return [f"while processing '{name}'"]


# ---------------------------------------------------------------- the tables


@dataclass
class Req:
    name: str
    wire: str
    signature: str
    attrs: list  # attribute names in declaration (wire key) order
    # Constructor keyword arguments of a minimal object and the attribute
    # values it reads back; None when it needs a record from a parsed answer
    # (FROM_ANSWER).
    minimal: dict | None = None
    minimal_attrs: dict = field(default_factory=dict)
    # Every field set away from its default (same convention).
    full: dict | None = None
    full_attrs: dict = field(default_factory=dict)

    @property
    def cls(self):
        return getattr(r, self.name)


def _req(name, wire, signature, attrs, minimal=None, minimal_attrs=None, full=None, full_attrs=None):
    if minimal is not None and minimal_attrs is None:
        minimal_attrs = dict(minimal)
    if full is None:
        full, full_attrs = minimal, minimal_attrs
    elif full_attrs is None:
        full_attrs = dict(full)
    return Req(name, wire, signature, attrs, minimal, minimal_attrs or {}, full, full_attrs or {})


NO_GROUP = {"group": None}

# In the order of the Command family.
REQUESTS = [
    _req("FrcInitialize", "FRC_Initialize",
         "(group_mask=None, application=None, equipment=None, rtsa=False, palletizing_mode=None)",
         ["group_mask", "application", "equipment", "rtsa", "palletizing_mode"],
         minimal={},
         minimal_attrs={"group_mask": None, "application": None, "equipment": None, "rtsa": False,
                        "palletizing_mode": None},
         full={"group_mask": 1, "application": ApplicationType.Spot, "equipment": 2, "rtsa": True,
               "palletizing_mode": PalletizingMode.ZEROUP}),
    _req("FrcAbort", "FRC_Abort", "()", [], minimal={}),
    _req("FrcPause", "FRC_Pause", "()", [], minimal={}),
    _req("FrcReadError", "FRC_ReadError", "(count=None)", ["count"],
         minimal={}, minimal_attrs={"count": None}, full={"count": 3}),
    _req("FrcContinue", "FRC_Continue", "()", [], minimal={}),
    _req("FrcSetUFrameUTool", "FRC_SetUFrameUTool", "(u_tool_number, u_frame_number, group=None)",
         ["u_frame_number", "u_tool_number", "group"],
         minimal={"u_tool_number": 3, "u_frame_number": 1},
         minimal_attrs={"u_tool_number": 3, "u_frame_number": 1, **NO_GROUP},
         full={"u_tool_number": 255, "u_frame_number": 7, "group": 2}),
    _req("FrcReadPositionRegister", "FRC_ReadPositionRegister", "(register_number, group=None)",
         ["register_number", "group"],
         minimal={"register_number": 5}, minimal_attrs={"register_number": 5, **NO_GROUP},
         full={"register_number": 65535, "group": 1}),
    _req("FrcWritePositionRegister", "FRC_WritePositionRegister",
         "(register_number, configuration, position, group=None)",
         ["register_number", "congifuration", "position", "group"]),
    _req("FrcSetOverRide", "FRC_SetOverRide", "(value)", ["value"], minimal={"value": 255}),
    _req("FrcGetStatus", "FRC_GetStatus", "()", [], minimal={}),
    _req("FrcGetUFrameUTool", "FRC_GetUFrameUTool", "(group=None)", ["group"],
         minimal={}, minimal_attrs=NO_GROUP, full={"group": 0}),
    _req("FrcWriteUToolData", "FRC_WriteUToolData", "(tool_number, frame, group=None)",
         ["tool_number", "frame", "group"]),
    _req("FrcReadUFrameData", "FRC_ReadUFrameData", "(frame_number, group=None)", ["frame_number", "group"],
         minimal={"frame_number": -1}, minimal_attrs={"frame_number": -1, **NO_GROUP},
         full={"frame_number": -128, "group": 3}),
    _req("FrcWriteUFrameData", "FRC_WriteUFrameData", "(frame_number, frame, group=None)",
         ["frame_number", "frame", "group"]),
    _req("FrcReadUToolData", "FRC_ReadUToolData", "(frame_number, group=None)", ["frame_number", "group"],
         minimal={"frame_number": 5}, minimal_attrs={"frame_number": 5, **NO_GROUP},
         full={"frame_number": 127, "group": 255}),
    _req("FrcReset", "FRC_Reset", "()", [], minimal={}),
    _req("FrcReadDIN", "FRC_ReadDIN", "(port_number)", ["port_number"], minimal={"port_number": 101}),
    _req("FrcWriteDOUT", "FRC_WriteDOUT", "(port_num, port_val)", ["port_number", "port_value"],
         minimal={"port_num": 3, "port_val": OnOff.ON}, minimal_attrs={"port_number": 3, "port_value": OnOff.ON},
         full={"port_num": 65535, "port_val": OnOff.OFF}, full_attrs={"port_number": 65535, "port_value": OnOff.OFF}),
    _req("FrcReadCartesianPosition", "FRC_ReadCartesianPosition", "(group=None)", ["group"],
         minimal={}, minimal_attrs=NO_GROUP, full={"group": 1}),
    _req("FrcReadJointAngles", "FRC_ReadJointAngles", "(group=None)", ["group"],
         minimal={}, minimal_attrs=NO_GROUP, full={"group": 1}),
    _req("FrcReadTCPSpeed", "FRC_ReadTCPSpeed", "()", [], minimal={}),
]
BY_NAME = {q.name: q for q in REQUESTS}
BUILDABLE = [q for q in REQUESTS if q.minimal is not None]

# The requests that carry a record only a parsed answer supplies: their other
# constructor arguments, and the parameters that take such a record.
FROM_ANSWER = {
    "FrcWritePositionRegister": ({"register_number": 5}, ("configuration", "position")),
    "FrcWriteUToolData": ({"tool_number": 1}, ("frame",)),
    "FrcWriteUFrameData": ({"frame_number": 1}, ("frame",)),
}

# Response attributes in declaration (wire key) order, in the CommandResponse family order.
RESPONSES = {
    "FrcInitialize": ["error_id", "group_mask"],
    "FrcAbort": ["error_id"],
    "FrcPause": ["error_id"],
    "FrcContinue": ["error_id"],
    "FrcReadError": ["error", "count", "error_data", "error_data2", "error_data3", "error_data4", "error_data5"],
    "FrcSetUFrameUTool": ["error_id", "group"],
    "FrcGetUFrameUTool": ["u_frame_number", "u_tool_number", "error_id", "group"],
    "FrcGetStatus": ["error_id", "servo_ready", "tp_mode", "rmi_motion_status", "program_status",
                     "single_step_mode", "number_utool", "number_uframe"],
    "FrcReadUFrameData": ["error_id", "u_frame_number", "frame", "group"],
    "FrcWriteUFrameData": ["error_id", "group"],
    "FrcReadUToolData": ["error_id", "utool_number", "frame", "group"],
    "FrcWriteUToolData": ["error_id", "group"],
    "FrcReadDIN": ["error_id", "port_number", "port_value"],
    "FrcReadCartesianPosition": ["error_id", "time_tag", "config", "pos", "group"],
    "FrcWriteDOUT": ["error_id"],
    "FrcReadJointAngles": ["error_id", "time_tag", "joint_angles", "group"],
    "FrcSetOverRide": ["error_id"],
    "FrcReadPositionRegister": ["error_id", "register_number", "config", "position", "group"],
    "FrcWritePositionRegister": ["error_id"],
    "FrcReset": ["error_id"],
    "FrcReadTCPSpeed": ["error_id", "time_tag", "speed"],
}

ALL_CLASSES = [q.name for q in REQUESTS] + [n + "Response" for n in RESPONSES]


def build(q, which="minimal"):
    return q.cls(**getattr(q, which))


@pytest.fixture(scope="module")
def answered():
    """The records only a parsed answer supplies, by the parameter that takes them:
    a driver reads them from the fake controller."""
    frame = {"x": 1.0, "y": 2.0, "z": 3.0, "w": 0.0, "p": 0.0, "r": 0.0}
    # The handshake port is fixed: the pid keeps parallel runs of the suite apart.
    with FakeRmi(f"127.{150 + os.getpid() % 100}.6.1") as f:
        f.script["FRC_ReadUFrameData"] = lambda msg, fake: [line(
            {"Command": "FRC_ReadUFrameData", "ErrorID": 0, "UFrameNumber": 1, "Frame": frame, "Group": 1})]
        d = r.RmiDriver(r.RmiDriverConfig(f.host))
        d.connect()
        try:
            cart = d.send(r.FrcReadCartesianPosition()).wait_timeout(5)
            frame_data = d.send(r.FrcReadUFrameData(1)).wait_timeout(5).frame
        finally:
            d.disconnect()
    assert type(cart.config) is r.Configuration and type(cart.pos) is r.Position
    assert type(frame_data) is r.FrameData
    return {"configuration": cart.config, "position": cart.pos, "frame": frame_data}


def build_any(q, request):
    """A minimal `q`; one that carries a record takes it from a parsed answer."""
    if q.minimal is not None:
        return build(q)
    plain, records = FROM_ANSWER[q.name]
    answer = request.getfixturevalue("answered")
    return q.cls(**plain, **{p: answer[p] for p in records})


def read_attrs(obj, names):
    return {n: getattr(obj, n) for n in names}


def assert_same_attrs(obj, expected):
    got = read_attrs(obj, expected)
    assert got == expected
    for n, v in expected.items():
        if isinstance(v, (OnOff, ApplicationType, PalletizingMode)):
            assert got[n] is v, n


def other_command(q):
    """A buildable command that is not `q`."""
    return next(o for o in BUILDABLE if o is not q)


def ids(q):
    return q.name


# ---------------------------------------------------------------- registration and families


def test_registration_order():
    expected = [
        "FrcWriteUToolData", "FrcWriteUFrameData", "FrcWritePositionRegister", "FrcWriteDOUT",
        "FrcSetUFrameUTool", "FrcSetOverRide", "FrcReset", "FrcReadUToolData", "FrcReadUFrameData",
        "FrcReadTCPSpeed", "FrcReadPositionRegister", "FrcReadJointAngles", "FrcReadError", "FrcReadDIN",
        "FrcReadCartesianPosition", "FrcPause", "FrcInitialize", "FrcGetUFrameUTool", "FrcGetStatus",
        "FrcContinue", "FrcAbort",
    ]
    expected = [n for c in expected for n in (c, c + "Response")]
    names = list(r.__all__)
    start = names.index("FrcWriteUToolData")
    assert names[start:start + 44] == expected + ["Command", "CommandResponse"]
    for n in expected:
        assert isinstance(getattr(r, n), type)


def test_command_family_order():
    assert [n for n in vars(r.Command) if n.startswith("Frc")] == [q.name for q in REQUESTS]


def test_command_response_family_order():
    assert [n for n in vars(r.CommandResponse) if n.startswith("Frc")] == list(RESPONSES)


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_packet_name_of_command_variant(q, request):
    obj = build_any(q, request)
    variant = getattr(r.Command, q.name)
    assert variant(obj).packet_name == q.wire
    assert obj.into_send_packet()._0.packet_name == q.wire


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_command_variant_carries_its_request_class(q):
    variant = getattr(r.Command, q.name)
    assert variant is not q.cls
    assert variant is not getattr(r.CommandResponse, q.name)
    assert type(variant(_0=build(q))._0) is q.cls
    with pytest.raises(TypeError) as e:
        variant(build(other_command(q)))
    assert str(e.value) == f"'{other_command(q).name}' object is not an instance of '{q.name}'"
    assert e.value.__notes__ == note("_0")


@pytest.mark.parametrize("name", list(RESPONSES))
def test_command_response_variant_carries_its_response_class(name):
    # A request is not a response: the payload check names the response class.
    with pytest.raises(TypeError) as e:
        getattr(r.CommandResponse, name)(build(BY_NAME["FrcAbort"]))
    assert str(e.value) == f"'FrcAbort' object is not an instance of '{name}Response'"
    assert e.value.__notes__ == note("_0")


# ---------------------------------------------------------------- class metadata


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_common_class_shape(name):
    cls = getattr(r, name)
    assert cls.__module__ == "builtins"
    assert cls.__bases__ == (object,)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_request_metadata(q):
    cls = q.cls
    assert cls.__text_signature__ == q.signature
    assert cls.__doc__ == ""  # the doc is the signature alone
    members = list(vars(cls))
    assert [m for m in members if isinstance(vars(cls)[m], types.GetSetDescriptorType)] == q.attrs
    assert [m for m in members if m in ("into_send_packet", "from_send_packet", "counterpart_typeinfo")] == [
        "into_send_packet", "from_send_packet", "counterpart_typeinfo"]
    assert isinstance(vars(cls)["from_send_packet"], staticmethod)
    assert isinstance(vars(cls)["counterpart_typeinfo"], staticmethod)
    assert cls.into_send_packet.__text_signature__ == "($self)"
    assert cls.from_send_packet.__text_signature__ == "(packet)"
    assert cls.counterpart_typeinfo.__text_signature__ == "()"


@pytest.mark.parametrize("name", list(RESPONSES))
def test_response_metadata(name):
    cls = getattr(r, name + "Response")
    assert cls.__text_signature__ is None
    assert cls.__doc__ is None
    members = list(vars(cls))
    assert [m for m in members if isinstance(vars(cls)[m], types.GetSetDescriptorType)] == RESPONSES[name]
    methods = ["into_response_packet", "from_response_packet", "counterpart_typeinfo"]
    if name == "FrcReadJointAngles":
        methods.append("joints")
    assert [m for m in members if isinstance(vars(cls)[m], (types.MethodDescriptorType, staticmethod))] == methods
    assert isinstance(vars(cls)["from_response_packet"], staticmethod)
    assert cls.into_response_packet.__text_signature__ == "($self)"
    assert cls.from_response_packet.__text_signature__ == "(packet)"
    assert cls.counterpart_typeinfo.__text_signature__ == "()"
    assert "__new__" not in vars(cls)


@pytest.mark.parametrize("args", [(), (0,), ("x", 1)], ids=["none", "one", "two"])
@pytest.mark.parametrize("name", list(RESPONSES))
def test_response_classes_have_no_constructor(name, args):
    with pytest.raises(TypeError, match="cannot create"):
        getattr(r, name + "Response")(*args)


def test_joints_method_signature():
    assert r.FrcReadJointAnglesResponse.joints.__text_signature__ == "($self, format, template)"


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_counterpart_pairs(q, request):
    resp = getattr(r, q.name + "Response")
    assert q.cls.counterpart_typeinfo() is resp
    assert resp.counterpart_typeinfo() is q.cls
    assert q.cls.counterpart_typeinfo() is q.cls.counterpart_typeinfo()
    assert build_any(q, request).counterpart_typeinfo() is resp


# ---------------------------------------------------------------- constructors


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_constructor_defaults_and_values(q):
    assert_same_attrs(build(q), q.minimal_attrs)
    assert_same_attrs(build(q, "full"), q.full_attrs)
    # Positional arguments fill the parameters in signature order.
    assert_same_attrs(q.cls(*q.full.values()), q.full_attrs)


@pytest.mark.parametrize("q", [q for q in BUILDABLE if "group" in q.attrs], ids=ids)
def test_group_none_is_absent(q):
    args = {**q.minimal, "group": None}
    assert q.cls(**args).group is None
    assert q.cls(**{**q.minimal, "group": 0}).group == 0


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: r.FrcReadDIN(), "FrcReadDIN.__new__() missing 1 required positional argument: 'port_number'"),
        (lambda: r.FrcReadDIN(1, 2), "FrcReadDIN.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: r.FrcReadDIN(1, port_number=2), "FrcReadDIN.__new__() got multiple values for argument 'port_number'"),
        (lambda: r.FrcAbort(0), "FrcAbort.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: r.FrcReadTCPSpeed(x=1), "FrcReadTCPSpeed.__new__() got an unexpected keyword argument 'x'"),
        (lambda: r.FrcGetStatus(None), "FrcGetStatus.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: r.FrcSetOverRide(), "FrcSetOverRide.__new__() missing 1 required positional argument: 'value'"),
        (lambda: r.FrcInitialize(1, 2, 3, 4, 5, 6),
         "FrcInitialize.__new__() takes from 0 to 5 positional arguments but 6 were given"),
        (lambda: r.FrcGetUFrameUTool(1, 2),
         "FrcGetUFrameUTool.__new__() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: r.FrcReadError(count=1, cnt=2), "FrcReadError.__new__() got an unexpected keyword argument 'cnt'"),
        (lambda: r.FrcSetUFrameUTool(),
         "FrcSetUFrameUTool.__new__() missing 2 required positional arguments: 'u_tool_number' and 'u_frame_number'"),
        (lambda: r.FrcWritePositionRegister(),
         "FrcWritePositionRegister.__new__() missing 3 required positional arguments: "
         "'register_number', 'configuration', and 'position'"),
        (lambda: r.FrcWriteUToolData(1), "FrcWriteUToolData.__new__() missing 1 required positional argument: 'frame'"),
        # Keyword calls use the parameter names, not the attribute names.
        (lambda: r.FrcWriteDOUT(port_number=1, port_value=OnOff.ON),
         "FrcWriteDOUT.__new__() got an unexpected keyword argument 'port_number'"),
    ],
)
def test_argument_list_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


# (class, other constructor arguments, parameter, attribute, lowest, highest)
INT_FIELDS = [
    ("FrcInitialize", {}, "group_mask", "group_mask", 0, 255),
    ("FrcInitialize", {}, "equipment", "equipment", 0, 255),
    ("FrcReadError", {}, "count", "count", 0, 255),
    ("FrcSetUFrameUTool", {"u_frame_number": 1}, "u_tool_number", "u_tool_number", 0, 255),
    ("FrcSetUFrameUTool", {"u_tool_number": 1}, "u_frame_number", "u_frame_number", 0, 255),
    ("FrcSetUFrameUTool", {"u_tool_number": 1, "u_frame_number": 1}, "group", "group", 0, 255),
    ("FrcReadPositionRegister", {}, "register_number", "register_number", 0, 65535),
    ("FrcReadPositionRegister", {"register_number": 1}, "group", "group", 0, 255),
    ("FrcSetOverRide", {}, "value", "value", 0, 255),
    ("FrcGetUFrameUTool", {}, "group", "group", 0, 255),
    ("FrcReadUFrameData", {}, "frame_number", "frame_number", -128, 127),
    ("FrcReadUFrameData", {"frame_number": 1}, "group", "group", 0, 255),
    ("FrcReadUToolData", {}, "frame_number", "frame_number", -128, 127),
    ("FrcReadUToolData", {"frame_number": 1}, "group", "group", 0, 255),
    ("FrcReadDIN", {}, "port_number", "port_number", 0, 65535),
    ("FrcWriteDOUT", {"port_val": OnOff.ON}, "port_num", "port_number", 0, 65535),
    ("FrcReadCartesianPosition", {}, "group", "group", 0, 255),
    ("FrcReadJointAngles", {}, "group", "group", 0, 255),
]


def int_ids(case):
    return f"{case[0]}.{case[3]}" if isinstance(case, tuple) else None


@pytest.mark.parametrize("name, others, param, attr, lo, hi", INT_FIELDS, ids=[int_ids(c) for c in INT_FIELDS])
def test_integer_range_limits(name, others, param, attr, lo, hi):
    cls = getattr(r, name)
    for ok in (lo, hi):
        assert getattr(cls(**others, **{param: ok}), attr) == ok
    for bad in (lo - 1, hi + 1):
        with pytest.raises(OverflowError) as e:
            cls(**others, **{param: bad})
        assert str(e.value) == RANGE_MESSAGE
        assert e.value.__notes__ == note(param)

    obj = cls(**others, **{param: hi})
    setattr(obj, attr, lo)
    assert getattr(obj, attr) == lo
    for bad in (lo - 1, hi + 1):
        with pytest.raises(OverflowError) as e:
            setattr(obj, attr, bad)
        assert str(e.value) == RANGE_MESSAGE
        assert e.value.__notes__ == note(attr)  # setters name the attribute
    assert getattr(obj, attr) == lo


@pytest.mark.parametrize("name, others, param, attr, lo, hi", INT_FIELDS, ids=[int_ids(c) for c in INT_FIELDS])
def test_integer_fields_take_index_objects_and_refuse_others(name, others, param, attr, lo, hi):
    cls = getattr(r, name)
    assert getattr(cls(**others, **{param: True}), attr) == 1
    assert getattr(cls(**others, **{param: Index(hi)}), attr) == hi
    for bad, exc in ((1.0, TypeError), ("1", TypeError), (2**70, OverflowError)):
        with pytest.raises(exc) as e:
            cls(**others, **{param: bad})
        assert e.value.__notes__ == note(param)
        if exc is OverflowError:
            assert str(e.value) != RANGE_MESSAGE  # beyond the machine integer: the interpreter's own text


@pytest.mark.parametrize(
    "call, exc, message, param",
    [
        (lambda: r.FrcInitialize(rtsa=1), TypeError, "'int' object is not an instance of 'bool'", "rtsa"),
        (lambda: r.FrcInitialize(rtsa=0), TypeError, "'int' object is not an instance of 'bool'", "rtsa"),
        (lambda: r.FrcInitialize(rtsa=None), TypeError, "'None' is not an instance of 'bool'", "rtsa"),
        (lambda: r.FrcInitialize(application=5), TypeError,
         "'int' object is not an instance of 'ApplicationType'", "application"),
        (lambda: r.FrcInitialize(application="Spot"), TypeError,
         "'str' object is not an instance of 'ApplicationType'", "application"),
        (lambda: r.FrcInitialize(palletizing_mode=ApplicationType.Spot), TypeError,
         "'ApplicationType' object is not an instance of 'PalletizingMode'", "palletizing_mode"),
        # The first bad argument in signature order is the one reported.
        (lambda: r.FrcInitialize(300, 5), OverflowError, RANGE_MESSAGE, "group_mask"),
        (lambda: r.FrcSetUFrameUTool(256, 256), OverflowError, RANGE_MESSAGE, "u_tool_number"),
        (lambda: r.FrcWriteDOUT(-1, 1), OverflowError, RANGE_MESSAGE, "port_num"),
        (lambda: r.FrcWriteDOUT(1, 1), TypeError, "'int' object is not an instance of 'OnOff'", "port_val"),
        (lambda: r.FrcWriteDOUT(1, True), TypeError, "'bool' object is not an instance of 'OnOff'", "port_val"),
        (lambda: r.FrcWriteDOUT(1, "ON"), TypeError, "'str' object is not an instance of 'OnOff'", "port_val"),
        (lambda: r.FrcWriteDOUT(1, None), TypeError, "'None' is not an instance of 'OnOff'", "port_val"),
        # Record arguments: only an object of the record's own class is taken.
        (lambda: r.FrcWritePositionRegister(65536, None, None), OverflowError, RANGE_MESSAGE, "register_number"),
        (lambda: r.FrcWritePositionRegister(-1, None, None), OverflowError, RANGE_MESSAGE, "register_number"),
        (lambda: r.FrcWritePositionRegister(65535, None, None), TypeError,
         "'None' is not an instance of 'Configuration'", "configuration"),
        (lambda: r.FrcWritePositionRegister(
            1, r.JointAngles(JointFormat.FanucDeg, JointTemplate.SIX, 1, 2, 3, 4, 5, 6), None),
         TypeError, "'JointAngles' object is not an instance of 'Configuration'", "configuration"),
        (lambda: r.FrcWriteUFrameData(128, None), OverflowError, RANGE_MESSAGE, "frame_number"),
        (lambda: r.FrcWriteUFrameData(-128, None), TypeError, "'None' is not an instance of 'FrameData'", "frame"),
        (lambda: r.FrcWriteUFrameData(1, [0.0] * 6), TypeError,
         "'list' object is not an instance of 'FrameData'", "frame"),
        (lambda: r.FrcWriteUToolData(-129, 5), OverflowError, RANGE_MESSAGE, "tool_number"),
        (lambda: r.FrcWriteUToolData(127, 5), TypeError, "'int' object is not an instance of 'FrameData'", "frame"),
        (lambda: r.FrcWriteUToolData(1, r.OnOff.ON), TypeError,
         "'OnOff' object is not an instance of 'FrameData'", "frame"),
    ],
)
def test_constructor_conversion_errors(call, exc, message, param):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == message
    assert e.value.__notes__ == note(param)


def test_rtsa_takes_numpy_bool():
    np = pytest.importorskip("numpy", reason=NO_NUMPY)
    assert r.FrcInitialize(rtsa=np.bool_(True)).rtsa is True


# ---------------------------------------------------------------- attributes


@pytest.mark.parametrize(
    "make, attr, value, bad, exc, message, note_name",
    [
        (lambda: r.FrcInitialize(), "rtsa", True, 1, TypeError, "'int' object is not an instance of 'bool'", "on"),
        (lambda: r.FrcInitialize(), "rtsa", False, None, TypeError, "'None' is not an instance of 'bool'", "on"),
        (lambda: r.FrcInitialize(), "application", ApplicationType.Dispense, PalletizingMode.ZEROUP, TypeError,
         "'PalletizingMode' object is not an instance of 'ApplicationType'", "application"),
        (lambda: r.FrcInitialize(), "palletizing_mode", PalletizingMode.MSPIUP, ApplicationType.Spot, TypeError,
         "'ApplicationType' object is not an instance of 'PalletizingMode'", "palletizing_mode"),
        (lambda: r.FrcWriteDOUT(3, OnOff.ON), "port_value", OnOff.OFF, 1, TypeError,
         "'int' object is not an instance of 'OnOff'", "port_value"),
        (lambda: r.FrcWriteDOUT(3, OnOff.ON), "port_number", 9, 65536, OverflowError, RANGE_MESSAGE, "port_number"),
        (lambda: r.FrcReadError(), "count", 7, 1.5, TypeError, None, "count"),
        (lambda: r.FrcReadUFrameData(0), "frame_number", -5, 128, OverflowError, RANGE_MESSAGE, "frame_number"),
    ],
)
def test_setters(make, attr, value, bad, exc, message, note_name):
    obj = make()
    setattr(obj, attr, value)
    assert getattr(obj, attr) == value
    with pytest.raises(exc) as e:
        setattr(obj, attr, bad)
    if message is not None:
        assert str(e.value) == message
    assert e.value.__notes__ == note(note_name)
    assert getattr(obj, attr) == value  # a refused value leaves the field as it was


@pytest.mark.parametrize(
    "make, attr",
    [
        (lambda: r.FrcInitialize(1, ApplicationType.Arc, 2, False, PalletizingMode.PSPIDN), "group_mask"),
        (lambda: r.FrcInitialize(1, ApplicationType.Arc, 2, False, PalletizingMode.PSPIDN), "application"),
        (lambda: r.FrcInitialize(1, ApplicationType.Arc, 2, False, PalletizingMode.PSPIDN), "equipment"),
        (lambda: r.FrcInitialize(1, ApplicationType.Arc, 2, False, PalletizingMode.PSPIDN), "palletizing_mode"),
        (lambda: r.FrcReadError(3), "count"),
        (lambda: r.FrcSetUFrameUTool(1, 2, 3), "group"),
        (lambda: r.FrcReadJointAngles(4), "group"),
    ],
)
def test_optional_setters_take_none(make, attr):
    obj = make()
    assert getattr(obj, attr) is not None
    setattr(obj, attr, None)
    assert getattr(obj, attr) is None


@pytest.mark.parametrize(
    "make, attr, member",
    [
        (lambda: r.FrcWriteDOUT(1, OnOff.ON), "port_value", OnOff.ON),
        (lambda: r.FrcWriteDOUT(1, OnOff.OFF), "port_value", OnOff.OFF),
        (lambda: r.FrcInitialize(application=ApplicationType.Handling), "application", ApplicationType.Handling),
        (lambda: r.FrcInitialize(palletizing_mode=PalletizingMode.ZERODN), "palletizing_mode", PalletizingMode.ZERODN),
    ],
)
def test_enum_getters_return_the_shared_member(make, attr, member):
    obj = make()
    assert getattr(obj, attr) is member
    assert getattr(obj, attr) is getattr(obj, attr)
    # Also after a round trip through a packet.
    assert getattr(type(obj).from_send_packet(obj.into_send_packet()), attr) is member


@pytest.mark.parametrize("q, attr", [(q, a) for q in BUILDABLE for a in q.attrs],
                         ids=[f"{q.name}.{a}" for q in BUILDABLE for a in q.attrs])
def test_attributes_cannot_be_deleted(q, attr):
    obj = build(q)
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        delattr(obj, attr)


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_no_other_attributes(q):
    obj = build(q)
    with pytest.raises(AttributeError):
        obj.not_a_field = 1
    assert not hasattr(obj, "__dict__")


def test_equality_is_identity():
    a, b = r.FrcReadDIN(1), r.FrcReadDIN(1)
    assert a != b
    assert a == a
    assert len({a, b}) == 2


# ---------------------------------------------------------------- packet protocol


@pytest.mark.parametrize("q", BUILDABLE, ids=ids)
def test_send_packet_round_trip(q):
    obj = build(q, "full")
    packet = obj.into_send_packet()
    assert type(packet) is r.SendPacket.Command
    assert type(packet._0) is getattr(r.Command, q.name)
    assert type(packet._0._0) is q.cls

    for back in (q.cls.from_send_packet(packet), q.cls.from_send_packet(packet=packet), obj.from_send_packet(packet)):
        assert type(back) is q.cls
        assert back is not obj
        assert_same_attrs(back, q.full_attrs)
    assert obj.into_send_packet() is not packet


@pytest.mark.parametrize("q", [q for q in BUILDABLE if q.attrs], ids=ids)
def test_packet_is_a_snapshot(q):
    obj = build(q, "full")
    packet = obj.into_send_packet()
    for attr, value in q.minimal_attrs.items():
        setattr(obj, attr, value)
    assert_same_attrs(q.cls.from_send_packet(packet), q.full_attrs)
    assert_same_attrs(packet._0._0, q.full_attrs)
    # Changing an object taken out of the packet leaves the packet unchanged too.
    inner = packet._0._0
    for attr, value in q.minimal_attrs.items():
        setattr(inner, attr, value)
    assert_same_attrs(packet._0._0, q.full_attrs)


def foreign_packets(q):
    yield build(other_command(q)).into_send_packet()
    yield r.FrcConnect().into_send_packet()
    yield r.FrcWaitTime(1.0).into_send_packet()


@pytest.mark.parametrize("q", REQUESTS, ids=ids)
def test_from_send_packet_of_another_kind_or_command(q):
    for packet in foreign_packets(q):
        with pytest.raises(ValueError, match="^Packet type mismatch$"):
            q.cls.from_send_packet(packet)


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_from_packet_refuses_other_objects(name):
    cls = getattr(r, name)
    is_response = name.endswith("Response")
    method = cls.from_response_packet if is_response else cls.from_send_packet
    envelope = "ResponsePacket" if is_response else "SendPacket"
    wrong = [
        (r.FrcReadDIN(5), f"'FrcReadDIN' object is not an instance of '{envelope}'"),
        (None, f"'None' is not an instance of '{envelope}'"),
        (r.FrcReadDIN(5).into_send_packet()._0, f"'Command.FrcReadDIN' object is not an instance of '{envelope}'"),
    ]
    if is_response:
        wrong.append((r.FrcReadDIN(5).into_send_packet(),
                      "'SendPacket.Command' object is not an instance of 'ResponsePacket'"))
    for obj, message in wrong:
        with pytest.raises(TypeError) as e:
            method(obj)
        assert str(e.value) == message
        assert e.value.__notes__ == note("packet")

    method_name = "from_response_packet" if is_response else "from_send_packet"
    with pytest.raises(TypeError) as e:
        method()
    assert str(e.value) == f"{name}.{method_name}() missing 1 required positional argument: 'packet'"
    with pytest.raises(TypeError) as e:
        method(None, None)
    assert str(e.value) == f"{name}.{method_name}() takes 1 positional arguments but 2 were given"
