import math
import struct

import pytest

import kestrune._kestrune_core as core
from kestrune._kestrune_core import JointFormat as F
from kestrune._kestrune_core import JointTemplate as T
from kestrune._kestrune_core import JointType

JointAngles = core.rmi.JointAngles


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def test_joint_format_members():
    assert [str(m) for m in (F.AbsRad, F.FanucRad, F.AbsDeg, F.FanucDeg)] == [
        "AbsRad", "FanucRad", "AbsDeg", "FanucDeg"]
    assert repr(F.FanucDeg) == "JointFormat.FanucDeg"
    assert int(F.FanucDeg) == 3
    assert F.FanucDeg != 3 and F.FanucDeg == F.FanucDeg
    assert str(JointType.Linear) == "Linear" and repr(JointType.Rotary) == "JointType.Rotary"
    assert [int(JointType.Linear), int(JointType.Rotary)] == [0, 1]


@pytest.mark.parametrize(
    "name, text",
    [("SIX", "JointTemplate[R, R, R, R, R, R]"), ("SIX_LINEAR_TRACK", "JointTemplate[R, R, R, R, R, R, L]"),
     ("FOUR", "JointTemplate[R, R, R, R]"), ("FOUR_LINEAR_TRACK", "JointTemplate[R, R, R, R, L]"),
     ("FIVE", "JointTemplate[R, R, R, R, R]"), ("FIVE_LINEAR_TRACK", "JointTemplate[R, R, R, R, R, L]")],
)
def test_presets(name, text):
    assert str(getattr(T, name)) == text


def test_template_constructor():
    assert str(T([])) == "JointTemplate[]"
    assert str(T((JointType.Rotary, JointType.Linear))) == "JointTemplate[R, L]"


@pytest.mark.parametrize("axis", ["RL", "", 5, [0, 1], [JointType.Rotary, None], iter([JointType.Rotary])])
def test_template_constructor_refuses(axis):
    with pytest.raises(TypeError) as e:
        T(axis)
    assert e.value.__notes__ == ["while processing 'axis'"]
    if isinstance(axis, str):
        assert str(e.value) == "Can't extract `str` to `Vec`"


PI = math.pi


@pytest.mark.parametrize(
    "target, source, template, values, expected",
    [
        (F.FanucDeg, F.AbsRad, T.SIX, [0.0, PI / 2, 0.0, 0.0, 0.0, 0.0], [0.0, 90.0, -90.0, 0.0, 0.0, 0.0]),
        (F.AbsDeg, F.FanucRad, T.SIX_LINEAR_TRACK, [0, 1, 1, 0, 0, 0, 1000],
         [0.0, 57.29577951308232, 114.59155902616465, 0.0, 0.0, 0.0, 1000.0]),
        # Beyond the template: coupled but never unit-converted.
        (F.AbsDeg, F.FanucDeg, T.SIX, [0, 10, 20, 0, 0, 0, 5], [0.0, 10.0, 30.0, 0.0, 0.0, 0.0, 5.0]),
        (F.AbsRad, F.AbsDeg, T.SIX, [0, 0, 0, 0, 0, 0, 180], [0.0] * 6 + [180.0]),
        # Fewer than three values: no coupling, only the units.
        (F.FanucDeg, F.AbsRad, T([JointType.Rotary] * 2), [1.0, 1.0], [(1.0 * 180) / PI, (1.0 * 180) / PI]),
        (F.FanucDeg, F.AbsDeg, T([]), [], []),
        (F.FanucDeg, F.AbsDeg, T([]), [1.0, 2.0, 5.0], [1.0, 2.0, 3.0]),
        (F.AbsRad, F.AbsRad, T.SIX, [1, 2, 3, 4, 5, 6], [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]),
        (F.FanucRad, F.AbsDeg, T.SIX, (0, 90, 180, 0, 0, 0), [0.0, (90 / 180) * PI, (90 / 180) * PI, 0, 0, 0]),
    ],
)
def test_convert_from(target, source, template, values, expected):
    out = target.convert_from(source, template, values)
    assert out == expected
    assert all(type(v) is float for v in out)


def test_convert_from_does_not_change_its_argument():
    values = [0.0, 1.0, 2.0, 0.0, 0.0, 0.0]
    out = F.AbsRad.convert_from(F.AbsRad, T.SIX, values)
    assert out == values and out is not values


def test_convert_from_errors():
    with pytest.raises(ValueError, match=r"^joints list must have at least 7 elements$"):
        F.AbsRad.convert_from(F.AbsDeg, T.SIX_LINEAR_TRACK, [0.0] * 6)
    for bad in ((x for x in [1.0]), {1.0}, 5):
        with pytest.raises(TypeError) as e:
            F.AbsRad.convert_from(F.AbsDeg, T.SIX, bad)
        assert e.value.__notes__ == ["while processing 'joints'"]
    # A string is a sequence: it fails at its first character, unwrapped.
    with pytest.raises(TypeError) as e:
        F.AbsRad.convert_from(F.AbsDeg, T([]), "12")
    assert not getattr(e.value, "__notes__", None)
    assert F.AbsRad.convert_from(F.AbsDeg, T([]), "") == []
    with pytest.raises(TypeError) as e:
        F.AbsRad.convert_from(1, T.SIX, [0.0] * 6)
    assert str(e.value) == "'int' object is not an instance of 'JointFormat'"
    assert e.value.__notes__ == ["while processing 'format'"]
    with pytest.raises(TypeError) as e:
        F.AbsRad.convert_from(F.AbsRad, None, [0.0] * 6)
    assert str(e.value) == "'None' is not an instance of 'JointTemplate'"
    assert e.value.__notes__ == ["while processing 'template'"]


@pytest.mark.parametrize(
    "fmt, template, args, expected",
    [
        (F.FanucDeg, T.SIX, (1, 2, 3, 4, 5, 6), [1, 2, 3, 4, 5, 6, 0, 0, 0]),
        (F.AbsDeg, T.SIX, (0, 10, 30, 0, 0, 0), [0, 10, 20, 0, 0, 0, 0, 0, 0]),
        (F.FanucRad, T.SIX_LINEAR_TRACK, (0, 0, 0, 0, 0, 0, 500), [0, 0, 0, 0, 0, 0, 500, 0, 0]),
        (F.FanucRad, T.SIX, (0, 0, 0, 0, 0, 0, 1), [0, 0, 0, 0, 0, 0, 1, 0, 0]),
        (F.FanucDeg, T([]), (1, 2, 3, 4, 5, 6, 7, 8, 9), [1, 2, 3, 4, 5, 6, 7, 8, 9]),
    ],
)
def test_joint_angles_constructor(fmt, template, args, expected):
    a = JointAngles(fmt, template, *args)
    assert a.as_array() == [float(x) for x in expected]
    assert [getattr(a, f"j{i}") for i in range(1, 10)] == [float(x) for x in expected]


def test_joint_angles_single_precision_bits():
    a = JointAngles(F.AbsRad, T.SIX, 0, 1, 1, 0, 0, 0)
    assert f32_bits(a.j2) == 0x42652EE1  # 1 * 57.29578f
    assert a.j3 == 0.0
    b = JointAngles(F.AbsDeg, T.SIX, 0, 0, 0, 0, 0, 0)
    b.j1 = 0.1
    assert b.j1 == 0.10000000149011612
    b.j1 = 1e40
    assert b.j1 == math.inf
    b.j5 = 7
    assert b.as_array()[4] == 7.0


def test_joint_angles_keyword_and_errors():
    a = JointAngles(format=F.FanucDeg, template=T.SIX, j1=1, j2=2, j3=3, j4=4, j5=5, j6=6, j9=9)
    assert a.j9 == 9.0
    with pytest.raises(TypeError) as e:
        JointAngles(1, T.SIX, 0, 0, 0, 0, 0, 0)
    assert str(e.value) == "'int' object is not an instance of 'JointFormat'"
    assert e.value.__notes__ == ["while processing 'format'"]
    with pytest.raises(TypeError) as e:
        JointAngles(F.FanucDeg, T.SIX, 0, 0, "x", 0, 0, 0)
    assert e.value.__notes__ == ["while processing 'j3'"]
    with pytest.raises(TypeError) as e:
        JointAngles(F.FanucDeg, T.SIX, 0, 0, 0, 0, 0, 0, None)
    assert e.value.__notes__ == ["while processing 'j7'"]
    with pytest.raises(TypeError) as e:
        a.j2 = "nope"
    assert e.value.__notes__ == ["while processing 'j2'"]
    assert a.j2 == 2.0


def test_joint_angles_text():
    a = JointAngles(F.FanucDeg, T.SIX, 0, 0, 0, 0, 0, 0)
    lines = str(a).split("\n")
    assert lines == ["{"] + [f'  "J{i}": 0.0,' for i in range(1, 9)] + ['  "J9": 0.0', "}"]
    a.j1 = 1e40
    a.j2 = 0.1
    a.j3 = -45.25
    a.j4 = 1e13
    a.j5 = 123456789
    a.j6 = 1e-7
    a.j7 = -0.0
    a.j8 = float("nan")
    a.j9 = 0.0000025
    values = [line.split(": ")[1].rstrip(",") for line in str(a).split("\n")[1:-1]]
    assert values == ["null", "0.1", "-45.25", "1e+13", "123456790.0", "1e-7", "-0.0", "null", "0.0000025"]


def test_joint_angles_is_copied_by_value():
    a = JointAngles(F.FanucDeg, T.SIX, 1, 2, 3, 4, 5, 6)
    arr = a.as_array()
    arr[0] = 99.0
    assert a.j1 == 1.0
