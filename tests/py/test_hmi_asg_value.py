"""AsgValue: the nine variant classes, their constructors and payload
conversions, indexing, length and pattern matching."""
import math
import threading

import pytest

from kestrune._kestrune_core import hmi
from support import NO_NUMPY
from test_hmi_values import (EXAMPLE_ALARM_TEXT, EXAMPLE_POSITION, EXAMPLE_POSITION_TEXT, EXAMPLE_PROGRAM_TEXT,
                             NOTE, alarm, assert_noted, position, program, read_position)

pytestmark = pytest.mark.threaded

AsgValue = hmi.AsgValue
KINDS = ["Integer", "Short", "Byte", "Real", "Bool", "String", "Position", "Alarm", "Program"]
RANGE = "out of range integral type conversion attempted"


# ---------------------------------------------------------------- classes

def test_asg_value_class():
    assert AsgValue.__name__ == AsgValue.__qualname__ == "AsgValue"
    assert AsgValue.__bases__ == (object,)
    assert AsgValue.__doc__ is None
    assert [n for n in vars(AsgValue) if not n.startswith("__")] == KINDS
    with pytest.raises(TypeError):
        AsgValue()
    with pytest.raises(TypeError):
        AsgValue(1)


@pytest.mark.parametrize("kind", KINDS)
def test_variant_class(kind):
    cls = getattr(AsgValue, kind)
    assert isinstance(cls, type) and getattr(AsgValue, kind) is cls
    assert cls.__bases__ == (AsgValue,)
    assert cls.__name__ == kind
    assert cls.__qualname__ == f"AsgValue.{kind}"
    assert cls.__text_signature__ == "(_0)"
    assert not cls.__doc__
    assert cls.__match_args__ == ("_0",)
    # Reached through AsgValue only, never as a name of the submodule.
    assert not hasattr(hmi, kind)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


# ---------------------------------------------------------------- scalar payloads

class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class Floaty:
    def __float__(self):
        return -2.5


@pytest.mark.parametrize("kind,given,expected", [
    ("Integer", 7, 7),
    ("Integer", -1, -1),
    ("Integer", 2147483647, 2147483647),
    ("Integer", -2147483648, -2147483648),
    ("Integer", True, 1),
    ("Integer", Index(42), 42),
    ("Short", -32768, -32768),
    ("Short", 32767, 32767),
    ("Byte", 127, 127),
    ("Byte", -128, -128),
    ("Real", -1.0, -1.0),
    ("Real", 0.1, 0.10000000149011612),
    ("Real", 3, 3.0),
    ("Real", 1e39, math.inf),
    ("Real", -1e39, -math.inf),
    ("Real", Floaty(), -2.5),
    ("Real", Index(4), 4.0),
    ("Bool", True, True),
    ("Bool", False, False),
    ("String", "", ""),
    ("String", "Grüße €", "Grüße €"),
], ids=lambda v: repr(v) if not isinstance(v, (Index, Floaty)) else type(v).__name__)
def test_scalar_payloads(kind, given, expected):
    v = getattr(AsgValue, kind)(given)
    assert isinstance(v, AsgValue) and type(v) is getattr(AsgValue, kind)
    assert len(v) == 1
    for got in (v._0, v[0], v[False]):
        assert got == expected and type(got) is type(expected)
    if isinstance(expected, bool):
        assert v._0 is expected


def test_string_payload_from_a_subclass_is_a_plain_str():
    class Name(str):
        pass

    v = AsgValue.String(Name("abc"))
    assert type(v._0) is str and v._0 == "abc"


def test_real_nan_stays_nan():
    assert math.isnan(AsgValue.Real(math.nan)._0)


@pytest.mark.parametrize("kind,given,exc,message", [
    ("Integer", 2147483648, OverflowError, None),
    ("Integer", -2147483649, OverflowError, None),
    ("Integer", 10 ** 30, OverflowError, None),
    ("Integer", 1.5, TypeError, None),
    ("Integer", "1", TypeError, None),
    ("Integer", None, TypeError, None),
    ("Short", 32768, OverflowError, RANGE),
    ("Short", -32769, OverflowError, RANGE),
    ("Short", 2.0, TypeError, None),
    ("Byte", 128, OverflowError, RANGE),
    ("Byte", 200, OverflowError, RANGE),
    ("Byte", -129, OverflowError, RANGE),
    ("Real", "1.0", TypeError, None),
    ("Real", None, TypeError, None),
    ("Real", 10 ** 400, OverflowError, None),
    ("Bool", 1, TypeError, "'int' object is not an instance of 'bool'"),
    ("Bool", 0, TypeError, "'int' object is not an instance of 'bool'"),
    ("Bool", None, TypeError, "'None' is not an instance of 'bool'"),
    ("Bool", "True", TypeError, "'str' object is not an instance of 'bool'"),
    ("String", 5, TypeError, "'int' object is not an instance of 'str'"),
    ("String", b"abc", TypeError, "'bytes' object is not an instance of 'str'"),
    ("String", None, TypeError, "'None' is not an instance of 'str'"),
    ("String", "\ud800", UnicodeEncodeError, None),
    ("Position", None, TypeError, "'None' is not an instance of 'PositionData'"),
    ("Position", 1, TypeError, "'int' object is not an instance of 'PositionData'"),
    ("Alarm", None, TypeError, "'None' is not an instance of 'AlarmData'"),
    ("Alarm", "A", TypeError, "'str' object is not an instance of 'AlarmData'"),
    ("Program", None, TypeError, "'None' is not an instance of 'ProgramStatus'"),
    ("Program", 2, TypeError, "'int' object is not an instance of 'ProgramStatus'"),
], ids=lambda v: repr(v)[:20])
def test_payload_refusals(kind, given, exc, message):
    with pytest.raises(exc) as e:
        getattr(AsgValue, kind)(given)
    if message is not None:
        assert str(e.value) == message
    assert_noted(e, "_0")


def numpy_like(name, module="numpy", **body):
    """A stand-in for a NumPy scalar type, for what no one NumPy release shows: its boolean
    under both names (NumPy 1's bool_, NumPy 2's bool), a type without __bool__ or whose
    __bool__ gives no bool, a look-alike from another module."""
    return type(name, (), {"__module__": module, "__init__": lambda self, v=None: setattr(self, "v", v), **body})


WITH_BOOL = {"__bool__": lambda self: self.v}


@pytest.mark.parametrize("cls,given,expected", [
    (numpy_like("bool_", **WITH_BOOL), True, True),
    (numpy_like("bool_", **WITH_BOOL), False, False),
    (numpy_like("bool", **WITH_BOOL), True, True),
    (numpy_like("bool_"), None, (TypeError, "object of type 'bool_' does not define a '__bool__' conversion")),
    (numpy_like("bool_", **WITH_BOOL), 1, (TypeError, "'int' object is not an instance of 'bool'")),
    (numpy_like("bool_", module="mynumpy", **WITH_BOOL), True,
     (TypeError, "'bool_' object is not an instance of 'bool'")),
    (numpy_like("int8", **WITH_BOOL), True, (TypeError, "'int8' object is not an instance of 'bool'")),
], ids=["true", "false", "named-bool", "no-__bool__", "__bool__-gives-int", "other-module", "other-name"])
def test_numpy_booleans_go_through_their___bool__(cls, given, expected):
    from kestrune._kestrune_core import stmo
    value = cls(given)
    if isinstance(expected, bool):
        assert AsgValue.Bool(value)._0 is expected
        stmo.StreamMotionDriver("10.0.0.1", 1, value)  # any bool argument takes it
        return
    exc, message = expected
    with pytest.raises(exc) as e:
        AsgValue.Bool(value)
    assert str(e.value) == message
    assert_noted(e, "_0")
    with pytest.raises(exc) as e:
        stmo.StreamMotionDriver("10.0.0.1", 1, value)
    assert str(e.value) == message


def test_real_numpy_booleans_go_through_their___bool__():
    np = pytest.importorskip("numpy", reason=NO_NUMPY)
    from kestrune._kestrune_core import stmo
    assert AsgValue.Bool(np.True_)._0 is True
    assert AsgValue.Bool(np.False_)._0 is False
    stmo.StreamMotionDriver("10.0.0.1", 1, np.True_)
    for other in (np.int8(1), np.array(True)):
        with pytest.raises(TypeError) as e:
            AsgValue.Bool(other)
        assert str(e.value) == f"'{type(other).__name__}' object is not an instance of 'bool'"


@pytest.mark.parametrize("kind,other,expected", [
    ("Position", "alarm", "PositionData"),
    ("Position", "cartesian", "PositionData"),
    ("Alarm", "program", "AlarmData"),
    ("Alarm", "time", "AlarmData"),
    ("Program", "position", "ProgramStatus"),
])
def test_record_payloads_refuse_other_classes(position, alarm, program, kind, other, expected):
    obj = {"alarm": alarm, "program": program, "position": position, "cartesian": position.cartesian,
           "time": alarm.time}[other]
    with pytest.raises(TypeError) as e:
        getattr(AsgValue, kind)(obj)
    assert str(e.value) == f"'{type(obj).__name__}' object is not an instance of '{expected}'"
    assert_noted(e, "_0")


# ---------------------------------------------------------------- record payloads

def test_position_payload_is_a_private_copy():
    source = read_position(EXAMPLE_POSITION)
    v = AsgValue.Position(source)
    cart = source.cartesian
    cart.x = 1.0
    source.cartesian = cart
    first, second = v._0, v[0]
    assert type(first) is hmi.PositionData
    assert first is not second and first is not source
    assert str(first) == str(second) == EXAMPLE_POSITION_TEXT
    cart = first.cartesian
    cart.x = 2.0
    first.cartesian = cart
    assert str(v._0) == EXAMPLE_POSITION_TEXT


def test_position_payload_copy_meets_a_running_assignment():
    source = read_position(EXAMPLE_POSITION)
    cart, errors, writer_errors, done = source.cartesian, [], [], threading.Event()

    def assign():
        while not done.is_set():
            try:
                source.cartesian = cart
            except RuntimeError as e:
                writer_errors.append(str(e))

    t = threading.Thread(target=assign)
    t.start()
    try:
        for _ in range(5000):
            try:
                assert str(AsgValue.Position(source)._0) == EXAMPLE_POSITION_TEXT
            except RuntimeError as e:
                errors.append((str(e), e.__notes__))
    finally:
        done.set()
        t.join()
    assert set(m for m, _ in errors) <= {"Already mutably borrowed"}
    assert set(writer_errors) <= {"Already borrowed"}
    assert all(n == [NOTE.format("_0")] for _, n in errors)


@pytest.mark.parametrize("kind,fixture,text", [("Alarm", "alarm", EXAMPLE_ALARM_TEXT),
                                               ("Program", "program", EXAMPLE_PROGRAM_TEXT)])
def test_snapshot_payloads_are_copies(request, kind, fixture, text):
    source = request.getfixturevalue(fixture)
    v = getattr(AsgValue, kind)(source)
    first, second = v._0, v[0]
    assert type(first) is type(source)
    assert first is not second and first is not source
    assert str(first) == str(second) == text


# ---------------------------------------------------------------- construction, indexing, identity

def test_keyword_form_builds_the_same_value():
    assert AsgValue.Short(_0=-5)._0 == AsgValue.Short(-5)._0 == -5
    assert type(AsgValue.Real(_0=1)) is AsgValue.Real


@pytest.mark.parametrize("call,message", [
    (lambda: AsgValue.Integer(), "missing 1 required positional argument: '_0'"),
    (lambda: AsgValue.Integer(1, 2), "takes 1 positional arguments but 2 were given"),
    (lambda: AsgValue.Integer(x=1), "got an unexpected keyword argument 'x'"),
    (lambda: AsgValue.Integer(1, _0=2), "got multiple values for argument '_0'"),
], ids=["missing", "surplus", "unexpected", "multiple"])
def test_constructor_argument_errors(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize("idx,exc", [(1, IndexError), (True, IndexError), (2 ** 64 - 1, IndexError),
                                     (-1, OverflowError), (2 ** 64, OverflowError), (0.0, TypeError),
                                     ("0", TypeError), (None, TypeError)],
                         ids=["1", "True", "u64-max", "-1", "2**64", "float", "str", "None"])
def test_index_refusals(idx, exc):
    v = AsgValue.Integer(7)
    with pytest.raises(exc) as e:
        v[idx]
    if exc is IndexError:
        assert str(e.value) == "tuple index out of range"
        assert not getattr(e.value, "__notes__", None)
    else:
        assert_noted(e, "idx")


def test_index_through_index_protocol():
    assert AsgValue.Byte(-3)[Index(0)] == -3
    with pytest.raises(IndexError):
        AsgValue.Byte(-3)[Index(1)]


def test_values_are_immutable_and_compare_by_identity():
    a, b = AsgValue.Integer(5), AsgValue.Integer(5)
    assert a != b and a == a
    assert len({a, b}) == 2
    with pytest.raises(AttributeError):
        a._0 = 6
    with pytest.raises(TypeError):
        a[0] = 6
    assert a._0 == 5
    assert repr(a).startswith("<builtins.Integer object at ")


def test_unpacking_gives_the_payload():
    (x,) = AsgValue.String("only")
    assert x == "only"
    assert list(AsgValue.Bool(False)) == [False]


@pytest.mark.parametrize("value,expected", [
    (AsgValue.Short(5), ("short", 5)),
    (AsgValue.Integer(5), ("integer", 5)),
    (AsgValue.Real(0.5), ("real", 0.5)),
    (AsgValue.String("x"), ("other", "x")),
], ids=["short", "integer", "real", "string"])
def test_pattern_matching(value, expected):
    match value:
        case AsgValue.Integer(n):
            got = ("integer", n)
        case AsgValue.Short(n):
            got = ("short", n)
        case AsgValue.Real(_0=n):
            got = ("real", n)
        case AsgValue(_0=n):
            got = ("other", n)
    assert got == expected


def test_pattern_matching_on_a_record_payload(program):
    match AsgValue.Program(program):
        case AsgValue.Position(p):
            got = p
        case AsgValue.Program(p):
            got = p
    assert type(got) is hmi.ProgramStatus and str(got) == EXAMPLE_PROGRAM_TEXT
