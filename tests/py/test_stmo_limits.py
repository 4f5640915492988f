import collections.abc
import gc
import json
import math
import struct
import threading
import weakref

import pytest

from kestrune import _kestrune_core as core

AxisMotionConstraint = core.stmo.AxisMotionConstraint
JointMovementLimit = core.stmo.JointMovementLimit
JointMovementLimits = core.stmo.JointMovementLimits

CLASSES = [AxisMotionConstraint, JointMovementLimit, JointMovementLimits]

AXIS_DOC = (
    "\n * Motion constraints for a derivative (velocity, acceleration, jerk) on a single axes.\n"
    " * The 20 entries correspond to a lookup table based on the TCP speed in 20ths of vmax.\n"
    " * Index 0 is 5% of vmax, index 19 is 100% of vmax.\n"
    " * You can interpolate between entries for intermediate speeds and interpolate between\n"
    " * no_payload and max_payload for intermediate payloads.\n"
    " * All units are in degrees per second (velocity), degrees per second^2 (acceleration),\n"
    " * or degrees per second^3 (jerk).\n "
)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


TENS = [10.0 * (i + 1) for i in range(20)]


def constraint(base=0.0):
    return AxisMotionConstraint([base + i for i in range(20)], [base - i for i in range(20)])


def joint(base=0.0):
    return JointMovementLimit(constraint(base), constraint(base + 100), constraint(base + 200))


def limits(n=6, vmax=2000):
    return JointMovementLimits(vmax, [joint(1000.0 * k) for k in range(n)])


def table_text(values):
    return "[" + ", ".join(values) + "]"


def notes(e):
    return getattr(e.value, "__notes__", None)


# ---------------------------------------------------------------- metadata

@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_common_metadata(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    with pytest.raises(TypeError):
        type("X", (cls,), {})


@pytest.mark.parametrize(
    "cls, signature, doc",
    [
        (AxisMotionConstraint, "(no_payload, max_payload)", AXIS_DOC),
        (JointMovementLimit, "(velocity, acceleration, jerk)", ""),
        (JointMovementLimits, "(vmax, joints)", ""),
    ],
    ids=lambda x: getattr(x, "__name__", None),
)
def test_doc_and_signature(cls, signature, doc):
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == doc


def test_method_signatures():
    calc = "($self, tcp_speed, payload, vmax, max_payload)"
    assert AxisMotionConstraint.calculate.__text_signature__ == calc
    assert JointMovementLimit.calculate.__text_signature__ == calc
    assert JointMovementLimits.as_json.__text_signature__ == "($self)"
    assert JointMovementLimits.from_json.__text_signature__ == "(json_str)"
    for m in (AxisMotionConstraint.calculate, JointMovementLimit.calculate, JointMovementLimits.as_json,
              JointMovementLimits.from_json):
        assert not m.__doc__


@pytest.mark.parametrize("make", [constraint, joint, limits], ids=["axis", "joint", "limits"])
def test_instances_are_plain(make):
    obj = make()
    with pytest.raises(TypeError):
        weakref.ref(obj)
    with pytest.raises(AttributeError):
        obj.x = 1
    assert not hasattr(obj, "__dict__")
    assert not gc.is_tracked(obj)
    assert repr(obj).startswith(f"<builtins.{type(obj).__name__} object at 0x")


@pytest.mark.parametrize(
    "make, attrs",
    [
        (constraint, ["no_payload", "max_payload"]),
        (joint, ["velocity", "acceleration", "jerk"]),
        (limits, ["vmax", "joints"]),
    ],
    ids=["axis", "joint", "limits"],
)
def test_attributes_are_read_only(make, attrs):
    obj = make()
    for name in attrs:
        before = str(obj)
        with pytest.raises(AttributeError) as e:
            setattr(obj, name, getattr(obj, name))
        assert str(e.value) == f"attribute '{name}' of 'builtins.{type(obj).__name__}' objects is not writable"
        with pytest.raises(AttributeError):
            delattr(obj, name)
        assert str(obj) == before


def test_no_equality_or_ordering_of_its_own():
    a, b = constraint(), constraint()
    assert a == a and a != b
    with pytest.raises(TypeError):
        a < b  # noqa: B015
    assert hash(a) == hash(a)


def test_submodule_lists_the_classes_in_order():
    names = core.stmo.__all__
    i = names.index("AxisMotionConstraint")
    assert names[i:i + 3] == ["AxisMotionConstraint", "JointMovementLimit", "JointMovementLimits"]


# ---------------------------------------------------------------- AxisMotionConstraint

class Floaty:
    def __init__(self, v):
        self.v = v

    def __float__(self):
        return self.v


class FakeSeq:
    """A sequence only through the abstract base class."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


collections.abc.Sequence.register(FakeSeq)


@pytest.mark.parametrize(
    "table",
    [list(range(20)), tuple(range(20)), range(20), [False] + list(range(1, 20)), [Floaty(float(i)) for i in range(20)],
     FakeSeq(list(range(20)))],
    ids=["list", "tuple", "range", "bool", "float-convertible", "abc-sequence"],
)
def test_constraint_accepts_sequences_of_numbers(table):
    c = AxisMotionConstraint(table, max_payload=table)
    assert c.no_payload == [float(i) for i in range(20)]
    assert c.max_payload == c.no_payload


def test_constraint_narrows_to_single_precision():
    c = AxisMotionConstraint(no_payload=[0.1] * 19 + [1e39], max_payload=[-1e39] + [1 / 3] * 19)
    assert c.no_payload[0] == f32(0.1) != 0.1
    assert c.no_payload[19] == math.inf
    assert c.max_payload[0] == -math.inf
    assert c.max_payload[1] == f32(1 / 3)


@pytest.mark.parametrize(
    "args, exc, message, param",
    [
        (("x" * 20, TENS), TypeError, "Can't extract `str` to `Vec`", "no_payload"),
        ((TENS, "abc"), TypeError, "Can't extract `str` to `Vec`", "max_payload"),
        ((5, TENS), TypeError, "'int' object is not an instance of 'Sequence'", "no_payload"),
        ((TENS, None), TypeError, "'None' is not an instance of 'Sequence'", "max_payload"),
        (({i: i for i in range(20)}, TENS), TypeError, "'dict' object is not an instance of 'Sequence'", "no_payload"),
        ((TENS[:19] + ["x"], TENS), TypeError, "must be real number, not str", "no_payload"),
        ((TENS, [None] * 20), TypeError, "must be real number, not NoneType", "max_payload"),
        # Both are converted before any length is checked.
        ((TENS[:19], TENS[:5] + [object()]), TypeError, None, "max_payload"),
        ((TENS[:19], TENS), ValueError, "no_payload must have exactly 20 elements", None),
        ((TENS + [1.0], TENS), ValueError, "no_payload must have exactly 20 elements", None),
        ((TENS, TENS[:19]), ValueError, "max_payload must have exactly 20 elements", None),
        ((TENS, TENS + [1.0]), ValueError, "max_payload must have exactly 20 elements", None),
        (([], []), ValueError, "no_payload must have exactly 20 elements", None),
        ((TENS[:3], TENS[:3]), ValueError, "no_payload must have exactly 20 elements", None),
    ],
)
def test_constraint_refuses(args, exc, message, param):
    with pytest.raises(exc) as e:
        AxisMotionConstraint(*args)
    if message is not None:
        assert str(e.value) == message
    assert notes(e) == ([f"while processing '{param}'"] if param else None)


def test_constraint_argument_parser():
    with pytest.raises(TypeError, match=r"^AxisMotionConstraint.__new__\(\) missing 1 required positional argument: "
                                        r"'max_payload'$"):
        AxisMotionConstraint(TENS)
    with pytest.raises(TypeError, match="unexpected keyword argument 'table'"):
        AxisMotionConstraint(TENS, TENS, table=1)


def test_constraint_attributes_are_copies():
    c = AxisMotionConstraint(TENS, TENS[::-1])
    a = c.no_payload
    assert a == TENS and a is not c.no_payload
    a[0] = 99.0
    assert c.no_payload[0] == 10.0
    assert c.max_payload == TENS[::-1]


# ---------------------------------------------------------------- calculate

@pytest.mark.parametrize(
    "tcp_speed, expected",
    [(50, 10.0), (20, 10.0), (500, 100.0), (1000, 200.0), (75, 14.999999999999998), (1100, 220.00000000000003),
     (0, 10.0), (-5, 10.0), (2000, 400.0)],
)
def test_calculate_speed_lookup(tcp_speed, expected):
    c = AxisMotionConstraint(TENS, [0.0] * 20)
    assert c.calculate(tcp_speed, 0, 1000, 10) == expected


@pytest.mark.parametrize("vmax", [0, -1000, -0.5, math.nan])
def test_calculate_vmax_not_positive_gives_first_entry(vmax):
    c = AxisMotionConstraint(TENS, TENS)
    assert c.calculate(900, 0, vmax, 10) == 10.0


@pytest.mark.parametrize(
    "payload, max_payload, expected",
    [(0, 10, 100.0), (10, 10, 50.0), (20, 10, 50.0), (-5, 10, 100.0), (2.5, 10, 87.5), (5, 0, 100.0),
     (5, -1, 100.0)],
)
def test_calculate_payload_blend(payload, max_payload, expected):
    c = AxisMotionConstraint([100] * 20, [50] * 20)
    assert c.calculate(300, payload, 1000, max_payload) == expected


def test_calculate_nan_passes_through():
    c = AxisMotionConstraint(TENS, TENS[::-1])
    assert math.isnan(c.calculate(math.nan, 0, 1000, 10))
    assert math.isnan(c.calculate(500, math.nan, 1000, 10))


def test_calculate_accepts_float_convertibles_and_keywords():
    c = AxisMotionConstraint(TENS, [0.0] * 20)
    assert c.calculate(Floaty(75.0), False, True * 1000, 10) == 14.999999999999998
    assert c.calculate(max_payload=10, vmax=1000, payload=0, tcp_speed=500) == 100.0
    assert type(c.calculate(500, 0, 1000, 10)) is float


@pytest.mark.parametrize("cls_make", [constraint, joint], ids=["axis", "joint"])
@pytest.mark.parametrize("bad", range(4))
def test_calculate_names_the_argument(cls_make, bad):
    obj = cls_make()
    args = [1.0, 1.0, 1.0, 1.0]
    args[bad] = "1.0"
    with pytest.raises(TypeError) as e:
        obj.calculate(*args)
    assert notes(e) == [f"while processing '{['tcp_speed', 'payload', 'vmax', 'max_payload'][bad]}'"]


def test_calculate_converts_in_signature_order():
    with pytest.raises(TypeError) as e:
        constraint().calculate(None, "x", 1, 1)
    assert notes(e) == ["while processing 'tcp_speed'"]


def test_calculate_argument_parser_names_the_class():
    with pytest.raises(TypeError, match=r"^AxisMotionConstraint.calculate\(\) missing 1 required positional "
                                        r"argument: 'max_payload'$"):
        constraint().calculate(1, 2, 3)
    with pytest.raises(TypeError, match=r"^JointMovementLimit.calculate\(\) takes 4 positional arguments but 5 "
                                        r"were given$"):
        joint().calculate(1, 2, 3, 4, 5)


def test_joint_calculate_order():
    l = JointMovementLimit(AxisMotionConstraint([1] * 20, [1] * 20), AxisMotionConstraint(TENS, TENS),
                           AxisMotionConstraint([3] * 20, [30] * 20))
    r = l.calculate(75, 5, 1000, 10)
    assert r == (1.0, 14.999999999999998, 16.5)
    assert type(r) is tuple


# ---------------------------------------------------------------- JointMovementLimit

def test_joint_limit_copies_in_and_out():
    v, a, j = constraint(1), constraint(2), constraint(3)
    l = JointMovementLimit(velocity=v, jerk=j, acceleration=a)
    assert l.velocity.no_payload == v.no_payload
    assert l.acceleration.max_payload == a.max_payload
    assert l.jerk.no_payload == j.no_payload
    assert l.velocity is not v and l.velocity is not l.velocity
    assert type(l.velocity) is AxisMotionConstraint


@pytest.mark.parametrize("bad", range(3))
def test_joint_limit_refuses_other_types(bad):
    args = [constraint(), constraint(), constraint()]
    args[bad] = TENS
    with pytest.raises(TypeError) as e:
        JointMovementLimit(*args)
    assert str(e.value) == "'list' object is not an instance of 'AxisMotionConstraint'"
    assert notes(e) == [f"while processing '{['velocity', 'acceleration', 'jerk'][bad]}'"]


def test_joint_limit_refuses_none_and_joint():
    with pytest.raises(TypeError) as e:
        JointMovementLimit(None, constraint(), constraint())
    assert str(e.value) == "'None' is not an instance of 'AxisMotionConstraint'"
    with pytest.raises(TypeError) as e:
        JointMovementLimit(constraint(), joint(), constraint())
    assert str(e.value) == "'JointMovementLimit' object is not an instance of 'AxisMotionConstraint'"
    assert notes(e) == ["while processing 'acceleration'"]


# ---------------------------------------------------------------- JointMovementLimits

@pytest.mark.parametrize("n", [6, 7, 8, 9])
def test_limits_fill_slots_in_order(n):
    joints = [joint(k) for k in range(n)]
    v = JointMovementLimits(4294967295, tuple(joints))
    assert v.vmax == 4294967295
    got = v.joints
    assert len(got) == n
    assert [g.velocity.no_payload[0] for g in got] == [float(k) for k in range(n)]
    assert all(type(g) is JointMovementLimit for g in got)
    assert got is not v.joints and got[0] is not v.joints[0]
    got.clear()
    assert len(v.joints) == n


@pytest.mark.parametrize("vmax", [0, 1, True, 2**32 - 1])
def test_limits_vmax_accepts_integers(vmax):
    assert JointMovementLimits(vmax, [joint()] * 6).vmax == int(vmax)


@pytest.mark.parametrize(
    "vmax, exc",
    [(-1, OverflowError), (2**32, OverflowError), (2**80, OverflowError), (1.5, TypeError), ("1", TypeError),
     (None, TypeError)],
)
def test_limits_vmax_refused(vmax, exc):
    with pytest.raises(exc) as e:
        JointMovementLimits(vmax, [joint()] * 6)
    assert notes(e) == ["while processing 'vmax'"]


@pytest.mark.parametrize("vmax", [2**32, -1])
def test_limits_vmax_out_of_range_text(vmax):
    with pytest.raises(OverflowError) as e:
        JointMovementLimits(vmax, [joint()] * 6)
    assert str(e.value) == "out of range integral type conversion attempted"


def test_limits_vmax_checked_before_joints():
    with pytest.raises(OverflowError) as e:
        JointMovementLimits(-1, "joints")
    assert notes(e) == ["while processing 'vmax'"]


@pytest.mark.parametrize(
    "joints, message",
    [
        ("abcdef", "Can't extract `str` to `Vec`"),
        (7, "'int' object is not an instance of 'Sequence'"),
        (None, "'None' is not an instance of 'Sequence'"),
        ((j for j in [joint()] * 6), "'generator' object is not an instance of 'Sequence'"),
        ([joint()] * 5 + [constraint()], "'AxisMotionConstraint' object is not an instance of 'JointMovementLimit'"),
        ([joint()] * 3 + [None], "'None' is not an instance of 'JointMovementLimit'"),
        # Every element is checked before the count.
        ([joint()] * 12 + [1], "'int' object is not an instance of 'JointMovementLimit'"),
    ],
    ids=["str", "int", "None", "generator", "constraint", "none-item", "late-bad-item"],
)
def test_limits_joints_type_errors(joints, message):
    with pytest.raises(TypeError) as e:
        JointMovementLimits(1, joints)
    assert str(e.value) == message
    assert notes(e) == ["while processing 'joints'"]


@pytest.mark.parametrize(
    "n, message",
    [(0, "joints must have at least 6 elements"), (5, "joints must have at least 6 elements"),
     (10, "joints must have at most 9 elements"), (1000, "joints must have at most 9 elements")],
)
def test_limits_joints_count(n, message):
    with pytest.raises(ValueError) as e:
        JointMovementLimits(1, [joint()] * n)
    assert str(e.value) == message
    assert notes(e) is None


# ---------------------------------------------------------------- str forms

def test_str_forms():
    no = TENS[:18] + [math.nan, 1e16]
    c = AxisMotionConstraint(no, [0.000015] * 20)
    no_text = table_text(["10.0", "20.0", "30.0", "40.0", "50.0", "60.0", "70.0", "80.0", "90.0", "100.0", "110.0",
                          "120.0", "130.0", "140.0", "150.0", "160.0", "170.0", "180.0", "NaN", "1e16"])
    max_text = table_text(["1.5e-5"] * 20)
    c_text = f"AxisMotionConstraint(no_payload: {no_text}, max_payload: {max_text})"
    assert str(c) == c_text

    l = JointMovementLimit(c, c, c)
    assert str(l) == f"JointMovementLimit(velocity: {c_text}, acceleration: {c_text}, jerk: {c_text})"

    inner = f"AxisMotionConstraint {{ no_payload: {no_text}, max_payload: {max_text} }}"
    slot = f"JointMovementLimit {{ velocity: {inner}, acceleration: {inner}, jerk: {inner} }}"
    v = JointMovementLimits(3000, [l] * 6)
    assert str(v) == f"JointMovementLimits(vmax: 3000, joints: [{', '.join([slot] * 6)}])"


def test_str_of_limits_with_empty_slots():
    text = JointMovementLimits(5, [joint()] * 6).as_json()
    empty = json.loads(text)
    empty["joints"] = [None] * 9
    v = JointMovementLimits.from_json(json.dumps(empty))
    assert str(v) == "JointMovementLimits(vmax: 5, joints: [])"
    assert v.joints == []


# ---------------------------------------------------------------- JSON

def test_as_json_layout_with_six_joints():
    v = limits(6, vmax=123)
    text = v.as_json()
    assert " " not in text and "\n" not in text
    assert text.startswith('{"vmax":123,"joints":[{"velocity":{"no_payload":[0.0,1.0,2.0,')
    assert text.endswith("]}},null,null,null]}")
    doc = json.loads(text)
    assert list(doc) == ["vmax", "joints"]
    assert len(doc["joints"]) == 9
    assert list(doc["joints"][0]) == ["velocity", "acceleration", "jerk"]
    assert list(doc["joints"][0]["jerk"]) == ["no_payload", "max_payload"]
    assert doc["joints"][5]["jerk"]["max_payload"][19] == 5181.0


def test_json_round_trip_six_joints():
    v = limits(6)
    back = JointMovementLimits.from_json(v.as_json())
    assert len(back.joints) == 6
    assert back.vmax == v.vmax
    assert str(back) == str(v)
    assert back.as_json() == v.as_json()


def test_json_round_trip_keeps_single_precision_values():
    odd = [0.1, 1 / 3, 1e-6, 1.5e-7, 1e13, 3.4028234663852886e38, 1.401298464324817e-45, -0.0, 250.0, 1.0] * 2
    c = AxisMotionConstraint(odd, odd[::-1])
    v = JointMovementLimits(7, [JointMovementLimit(c, c, c)] * 9)
    text = v.as_json()
    assert '"no_payload":[0.1,0.33333334,0.000001,1.5e-7,1e13,3.4028235e38,1e-45,-0.0,250.0,1.0,' in text
    back = JointMovementLimits.from_json(text)
    assert back.joints[8].jerk.no_payload == c.no_payload
    assert back.joints[0].velocity.max_payload == c.max_payload
    assert back.as_json() == text


def test_json_gap_in_first_slot():
    good = json.loads(limits(6).as_json())
    records = good["joints"][:6]
    doc = {"vmax": 10, "joints": [None] + records + [None, None]}
    v = JointMovementLimits.from_json(json.dumps(doc, indent=2))
    got = v.joints
    assert len(got) == 6
    assert got[0].velocity.no_payload == [float(i) for i in range(20)]  # the record of slot J2
    out = json.loads(v.as_json())
    assert out["joints"][0] is None
    assert out["joints"][1] == records[0]
    assert out["joints"][7:] == [None, None]


def test_json_nonfinite_entries_become_null():
    c = AxisMotionConstraint([math.nan, math.inf, -math.inf] + [1.0] * 17, [2.0] * 20)
    v = JointMovementLimits(1, [JointMovementLimit(c, c, c)] * 6)
    text = v.as_json()
    assert '"no_payload":[null,null,null,1.0,' in text
    with pytest.raises(ValueError, match="^Deserialization error: invalid type: null, expected f32 at line 1 column "):
        JointMovementLimits.from_json(text)


def test_from_json_other_forms():
    t = list(range(20))
    c = [t, t]
    text = json.dumps([9, [[c, {"max_payload": t, "no_payload": t, "x": {}}, c]] + [None] * 8])
    v = JointMovementLimits.from_json(f" \n{text}\t\r\n")
    assert v.vmax == 9
    assert len(v.joints) == 1
    assert v.joints[0].acceleration.no_payload == [float(i) for i in t]


def test_from_json_on_an_instance_and_by_keyword():
    text = limits(6).as_json()
    assert limits(7).from_json(json_str=text).as_json() == text


@pytest.mark.parametrize(
    "text, message",
    [
        ('{"vmax":1,"joints":[null,null,null,null,null,null,null,null]}',
         "invalid length 8, expected an array of length 9 at line 1 column 61"),
        ('{"vmax":1,"joints":[null,null,null]}',
         "invalid length 3, expected an array of length 9 at line 1 column 36"),
        ('{"vmax":1,"joints":[null,null,null,null,null,null,null,null,null,null]}',
         "trailing characters at line 1 column 66"),
        ('{"joints":[null,null,null,null,null,null,null,null,null]}', "missing field `vmax` at line 1 column 57"),
        ('{"vmax":1}', "missing field `joints` at line 1 column 10"),
        ('{"vmax":1,"joints":[null,null,null,null,null,null,null,null,null],"joints":2}',
         "duplicate field `joints` at line 1 column 75"),
        # The first value is read before the repeated key is seen.
        ('{"joints":1,"joints":2}', "invalid type: integer `1`, expected an array of length 9 at line 1 column 12"),
        ('{"vmax":1,"vmax":2}', "duplicate field `vmax` at line 1 column 17"),
        ("[1]", "invalid length 1, expected struct JointMovementLimits with 2 elements at line 1 column 3"),
        ('{"vmax":1,"joints":[{"velocity":{"no_payload":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]}}]}',
         "invalid length 19, expected an array of length 20 at line 1 column 96"),
        ('{"vmax":1,"joints":[{"velocity":{"no_payload":[null]}}]}',
         "invalid type: null, expected f32 at line 1 column 52"),
        ('{"vmax":-1}', "invalid value: integer `-1`, expected u32 at line 1 column 11"),
        ('{"vmax":4294967296}', "invalid value: integer `4294967296`, expected u32 at line 1 column 19"),
        ('{"vmax":2.0}', "invalid type: floating point `2.0`, expected u32 at line 1 column 12"),
        ('{"vmax":1,"joints":[null,null,null,null,null,null,null,null,null]} {}', "trailing characters at line 1 column 68"),
        ("", "EOF while parsing a value at line 1 column 0"),
        ("{'vmax':1}", "key must be a string at line 1 column 2"),
        ('{"vmax":1,\n"joints":[NaN]}', "expected value at line 2 column 11"),
        ("[]", "invalid length 0, expected struct JointMovementLimits with 2 elements at line 1 column 2"),
        ('"limits"', 'invalid type: string "limits", expected struct JointMovementLimits at line 1 column 8'),
    ],
)
def test_from_json_errors(text, message):
    with pytest.raises(ValueError) as e:
        JointMovementLimits.from_json(text)
    assert str(e.value) == "Deserialization error: " + message
    assert notes(e) is None


@pytest.mark.parametrize("arg", [b"{}", 5, None, bytearray(b"{}")])
def test_from_json_wants_a_str(arg):
    with pytest.raises(TypeError) as e:
        JointMovementLimits.from_json(arg)
    assert notes(e) == ["while processing 'json_str'"]


def test_from_json_argument_parser():
    with pytest.raises(TypeError, match=r"^JointMovementLimits.from_json\(\) missing 1 required positional argument: "
                                        r"'json_str'$"):
        JointMovementLimits.from_json()


def test_from_json_refuses_surrogates():
    with pytest.raises(UnicodeEncodeError):
        JointMovementLimits.from_json('"\ud800"')


# ---------------------------------------------------------------- concurrency

def test_shared_object_across_threads():
    v = limits(9)
    l = v.joints[3]
    expected = l.calculate(777, 3, 2000, 10)
    text = v.as_json()
    errors = []

    def work():
        try:
            for _ in range(200):
                assert l.calculate(777, 3, 2000, 10) == expected
                assert v.as_json() == text
                assert len(v.joints) == 9
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
