import gc
import weakref

import pytest

import kestrune._kestrune_core as core
from kestrune._kestrune_core import JointFormat, JointTemplate, JointType, LogLevel, ThreadConfig

JointAngles = core.rmi.JointAngles

CLASSES = [ThreadConfig, LogLevel, JointFormat, JointTemplate, JointType, JointAngles,
           core.hmi.HmiDriver, core.hmi.HmiHandle, core.hmi._DataPortVariants, core.hmi.DataPort,
           core.stmo.StmoStats, core.stmo.StreamMotionDriver, core.stmo.StmoControlLoop, core.stmo.StmoHandle]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_common_metadata(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    with pytest.raises(TypeError):
        type("X", (cls,), {})


@pytest.mark.parametrize(
    "cls, signature, doc",
    [
        (ThreadConfig, "(priority=0, cpu_affinity=None)", "Configuration for thread scheduling and CPU affinity."),
        (JointAngles, "(format, template, j1, j2, j3, j4, j5, j6, j7=0.0, j8=0.0, j9=0.0)", ""),
        (JointTemplate, "(axis)", None),
        (LogLevel, None, None),
        (JointFormat, None, None),
        (JointType, None,
         "An enum represnting the unit quantity for a joint and how to handle conversions between different formats."),
    ],
    ids=lambda x: getattr(x, "__name__", None),
)
def test_doc_and_signature(cls, signature, doc):
    assert cls.__text_signature__ == signature
    if doc is not None:
        assert cls.__doc__ == doc
    else:
        assert cls.__doc__  # non-empty text
        assert not cls.__doc__.startswith(cls.__name__ + "(")


def test_joint_docs_start_as_catalogued():
    assert JointTemplate.__doc__.startswith("A datastructure representing the units/[``JointType``] of each joint")
    assert JointTemplate.__doc__.endswith("A 6-axis robot with 5 rotary joints and a linear track.")
    assert JointFormat.__doc__.startswith("An enum representing the format of joint data,\nwhich can be used")
    assert len(LogLevel.__doc__.split("\n")) == 2


def test_method_signatures():
    assert JointFormat.convert_from.__text_signature__ == "($self, format, template, joints)"
    assert JointAngles.as_array.__text_signature__ == "($self)"
    assert core.set_log_level.__text_signature__ == "(level)"


@pytest.mark.parametrize("cls", [LogLevel, JointFormat, JointType, core.hmi._DataPortVariants, core.hmi.DataPort,
                                 core.stmo.StmoStats, core.stmo.StmoControlLoop, core.stmo.StmoHandle])
def test_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize(
    "make",
    [lambda: ThreadConfig(), lambda: JointTemplate.SIX, lambda: JointFormat.AbsRad,
     lambda: JointAngles(JointFormat.FanucDeg, JointTemplate.SIX, 1, 2, 3, 4, 5, 6)],
    ids=["ThreadConfig", "JointTemplate", "JointFormat", "JointAngles"],
)
def test_instances_are_plain(make):
    obj = make()
    with pytest.raises(TypeError):
        weakref.ref(obj)
    with pytest.raises(AttributeError):
        obj.x = 1
    assert not hasattr(obj, "__dict__")
    assert not gc.is_tracked(obj)


def test_property_has_no_deleter():
    a = JointAngles(JointFormat.FanucDeg, JointTemplate.SIX, 1, 2, 3, 4, 5, 6)
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del a.j1
    assert a.j1 == 1.0


def test_enum_members_hash_by_identity():
    assert hash(JointFormat.AbsRad) == hash(JointFormat.AbsRad)
    assert {JointFormat.AbsRad: 1}[JointFormat.AbsRad] == 1
    assert JointFormat.FanucDeg != 3
    assert JointFormat.FanucDeg == JointFormat.FanucDeg


# The six argument-parser texts, shown through ThreadConfig and JointFormat.convert_from.
@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: ThreadConfig(nice=1), "ThreadConfig.__new__() got an unexpected keyword argument 'nice'"),
        (lambda: ThreadConfig(1, priority=2), "ThreadConfig.__new__() got multiple values for argument 'priority'"),
        (lambda: ThreadConfig(1, 2, 3),
         "ThreadConfig.__new__() takes from 0 to 2 positional arguments but 3 were given"),
        (lambda: JointFormat.AbsRad.convert_from(1, 2, 3, 4),
         "JointFormat.convert_from() takes 3 positional arguments but 4 were given"),
        (lambda: JointFormat.AbsRad.convert_from(),
         "JointFormat.convert_from() missing 3 required positional arguments: 'format', 'template', and 'joints'"),
        (lambda: JointFormat.AbsRad.convert_from(JointFormat.AbsRad),
         "JointFormat.convert_from() missing 2 required positional arguments: 'template' and 'joints'"),
        (lambda: JointTemplate(),
         "JointTemplate.__new__() missing 1 required positional argument: 'axis'"),
        (lambda: JointTemplate([], []),
         "JointTemplate.__new__() takes 1 positional arguments but 2 were given"),
    ],
)
def test_argument_parser_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_keyword_arguments_accepted_everywhere():
    out = JointFormat.AbsDeg.convert_from(joints=[1.0], template=JointTemplate([]), format=JointFormat.AbsDeg)
    assert out == [1.0]


@pytest.mark.parametrize(
    "kwargs",
    [{}, {"priority": -5, "cpu_affinity": 0}, {"priority": 2**31 - 1, "cpu_affinity": 2**64 - 1},
     {"priority": True}, {"cpu_affinity": None}],
)
def test_thread_config_accepts(kwargs):
    assert isinstance(ThreadConfig(**kwargs), ThreadConfig)


@pytest.mark.parametrize(
    "kwargs, exc, param",
    [
        ({"priority": 2**31}, OverflowError, "priority"),
        ({"priority": -(2**31) - 1}, OverflowError, "priority"),
        ({"cpu_affinity": -1}, OverflowError, "cpu_affinity"),
        ({"cpu_affinity": 2**64}, OverflowError, "cpu_affinity"),
        ({"priority": 1.5}, TypeError, "priority"),
        ({"cpu_affinity": "1"}, TypeError, "cpu_affinity"),
    ],
)
def test_thread_config_refuses(kwargs, exc, param):
    with pytest.raises(exc) as e:
        ThreadConfig(**kwargs)
    assert e.value.__notes__ == [f"while processing '{param}'"]


def test_thread_config_has_no_attributes():
    c = ThreadConfig(1, 2)
    assert not [n for n in dir(c) if not n.startswith("__")]
