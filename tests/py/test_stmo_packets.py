# The Stream Motion packet classes as Python sees them.  RobotStatusPacket,
# CommandPositionResponsePacket and StatusBitfield objects come only from the
# driver; their behaviour is checked on objects the driver's converters make
# (tests/cpp/test_stmo_packets_py.cpp) and here as far as the classes go.
import collections.abc
import gc
import math
import threading
import time
import types
import weakref
from decimal import Decimal
from fractions import Fraction

import pytest

import kestrune._kestrune_core as core
from kestrune._kestrune_core import JointFormat, JointTemplate, JointType

stmo = core.stmo
PoseData = stmo.PoseData
MotionCommandPacket = stmo.MotionCommandPacket
IoType = stmo.IoType
StatusBitfield = stmo.StatusBitfield
RobotStatusPacket = stmo.RobotStatusPacket
CommandPositionResponsePacket = stmo.CommandPositionResponsePacket

CLASSES = [PoseData, MotionCommandPacket, IoType, StatusBitfield, RobotStatusPacket, CommandPositionResponsePacket]
NO_CONSTRUCTOR = [MotionCommandPacket, IoType, StatusBitfield, RobotStatusPacket, CommandPositionResponsePacket]

POSE_FIELDS = ["x", "y", "z", "w", "p", "r", "e1", "e2", "e3"]

IO_MEMBERS = [("None", 0), ("DI", 1), ("DO", 2), ("RI", 8), ("RO", 9), ("SI", 11), ("SO", 12), ("WI", 16),
              ("WO", 17), ("UI", 20), ("UO", 21), ("WSI", 26), ("WSO", 27), ("F", 35), ("M", 36)]


def notes(e):
    return getattr(e, "__notes__", [])


def command_text(seq=0, last=False, read=("None", 0, 0), joint_format=False, write=("None", 0, 0, 0), joints=None):
    joints = joints if joints is not None else [0.0] * 9
    return (f"MotionCommandPacketDouble {{ seq: {seq}, last_command: {str(last).lower()}, "
            f"read_io_type: {read[0]}, read_io_index: {read[1]}, read_io_mask: {read[2]}, "
            f"joint_format: {str(joint_format).lower()}, write_io_type: {write[0]}, write_io_index: {write[1]}, "
            f"write_io_mask: {write[2]}, write_io_value: {write[3]}, "
            f"joints: [{', '.join(repr(float(v)) for v in joints)}] }}")


# ---------------------------------------------------------------- classes

def test_registered_first_in_stmo_in_order():
    assert stmo.__all__[:6] == [c.__name__ for c in CLASSES]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_common_metadata(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    with pytest.raises(TypeError):
        type("X", (cls,), {})


@pytest.mark.parametrize("cls", NO_CONSTRUCTOR, ids=lambda c: c.__name__)
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls(1, 2)
    assert cls.__doc__ is None
    assert cls.__text_signature__ is None


def test_pose_data_signature_and_doc():
    assert PoseData.__text_signature__ == "(x, y, z, w, p, r, e1=0.0, e2=0.0, e3=0.0)"
    assert PoseData.__doc__ == ""


@pytest.mark.parametrize(
    "method, signature",
    [
        (PoseData.to_array, "($self)"),
        (MotionCommandPacket.from_pose, "(pose)"),
        (MotionCommandPacket.try_from_joints, "(format, template, joints)"),
        (MotionCommandPacket.set_read_io, "($self, io_type, index, mask)"),
        (MotionCommandPacket.set_write_io, "($self, io_type, index, mask, value)"),
        (MotionCommandPacket.set_last_command, "($self, last)"),
        (StatusBitfield.ready_for_commands, "($self)"),
        (StatusBitfield.command_received, "($self)"),
        (StatusBitfield.sysrdy, "($self)"),
        (StatusBitfield.in_motion, "($self)"),
        (StatusBitfield.packet_rate, "($self)"),
        (RobotStatusPacket.status_bits, "($self)"),
        (RobotStatusPacket.joints, "($self, format, template)"),
        (RobotStatusPacket.joints_raw, "($self)"),
        (CommandPositionResponsePacket.joints, "($self, format, template)"),
    ],
    ids=lambda x: getattr(x, "__qualname__", None),
)
def test_method_signatures(method, signature):
    assert method.__text_signature__ == signature


def test_method_docs():
    assert RobotStatusPacket.joints_raw.__doc__ == (
        "Raw reported joints in FanucDeg \u2014 the frame `MotionCommandPacket::position`\n"
        "is stored in, so the two are directly comparable.")
    for m in (MotionCommandPacket.from_pose, MotionCommandPacket.set_read_io, RobotStatusPacket.joints,
              StatusBitfield.in_motion, PoseData.to_array):
        assert not m.__doc__


def test_static_methods_are_static():
    assert isinstance(MotionCommandPacket.__dict__["from_pose"], staticmethod)
    assert isinstance(MotionCommandPacket.__dict__["try_from_joints"], staticmethod)
    assert not isinstance(MotionCommandPacket.__dict__["set_read_io"], staticmethod)


@pytest.mark.parametrize(
    "cls, names",
    [
        (PoseData, POSE_FIELDS),
        (RobotStatusPacket, ["seq", "status", "read_io_type", "read_io_index", "read_io_mask", "read_io_value",
                             "time_stamp", "pose", "motor_current"]),
        (CommandPositionResponsePacket, ["timestamp", "position"]),
        (StatusBitfield, []),
        (MotionCommandPacket, []),
    ],
    ids=lambda x: getattr(x, "__name__", None),
)
def test_properties(cls, names):
    props = sorted(n for n, v in vars(cls).items() if isinstance(v, types.GetSetDescriptorType))
    assert props == sorted(names)


def test_status_bitfield_items_are_methods():
    for name in ("ready_for_commands", "command_received", "sysrdy", "in_motion", "packet_rate"):
        assert isinstance(vars(StatusBitfield)[name], types.MethodDescriptorType)


def test_own_text_forms():
    # IoType alone has a repr of its own; CommandPositionResponsePacket has no str either.
    for cls in CLASSES:
        assert ("__repr__" in vars(cls)) == (cls is IoType), cls
    for cls in (PoseData, MotionCommandPacket, IoType, StatusBitfield, RobotStatusPacket):
        assert "__str__" in vars(cls), cls
    assert "__str__" not in vars(CommandPositionResponsePacket)


# ---------------------------------------------------------------- IoType

def test_io_type_members_in_order():
    names = [n for n in vars(IoType) if not n.startswith("_")]
    assert names == [n for n, _ in IO_MEMBERS]


@pytest.mark.parametrize("name, code", IO_MEMBERS)
def test_io_type_member(name, code):
    m = getattr(IoType, name)
    assert m is getattr(IoType, name)
    assert type(m) is IoType
    assert int(m) == code
    assert str(m) == name
    assert repr(m) == f"IoType.{name}"


def test_io_type_compares_by_identity():
    assert IoType.DI != 1
    assert IoType.DI == IoType.DI
    assert IoType.DI != IoType.DO
    assert {IoType.WSO: 1}[IoType.WSO] == 1


# ---------------------------------------------------------------- PoseData

def test_pose_six_arguments_default_the_extended_axes():
    p = PoseData(1, 2, 3, 4, 5, 6)
    assert (p.e1, p.e2, p.e3) == (0.0, 0.0, 0.0)
    assert p.to_array() == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.0, 0.0, 0.0]
    assert all(type(v) is float for v in p.to_array())
    q = PoseData(r=6, p=5, w=4, z=3, y=2, x=1, e3=9)
    assert q.to_array() == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.0, 0.0, 9.0]


def test_pose_values_are_single_precision():
    p = PoseData(0.1, 0, 0, 0, 0, 0)
    assert p.x == 0.10000000149011612
    p.y = 0.1
    assert p.y == 0.10000000149011612
    assert type(p.y) is float


class AsFloat:
    def __init__(self, v):
        self.v = v

    def __float__(self):
        return self.v


class AsIndex:
    def __index__(self):
        return 7


@pytest.mark.parametrize(
    "value, expected",
    [(True, 1.0), (3, 3.0), (2.5, 2.5), (AsFloat(1.25), 1.25), (AsIndex(), 7.0), (Fraction(1, 4), 0.25),
     (Decimal("0.5"), 0.5), (1e39, math.inf), (-1e39, -math.inf), (3.4028234663852886e38, 3.4028234663852886e38),
     (float.fromhex("0x1.ffffffp127"), math.inf), (float.fromhex("0x1.fffffefffffffp127"), 3.4028234663852886e38), (2**200, math.inf)],
    ids=repr,
)
def test_pose_accepts_float_convertibles(value, expected):
    p = PoseData(value, 0, 0, 0, 0, 0)
    assert p.x == expected
    p.e3 = value
    assert p.e3 == expected


def test_pose_nan_stays_nan():
    p = PoseData(math.nan, 0, 0, 0, 0, 0)
    assert math.isnan(p.x)
    assert str(p).startswith("PoseData { x: NaN,")


@pytest.mark.parametrize("bad", ["1.5", None, [1.0], object()], ids=repr)
def test_pose_refuses_non_floats(bad):
    for i, name in enumerate(POSE_FIELDS):
        args = [0.0] * 9
        args[i] = bad
        with pytest.raises(TypeError) as e:
            PoseData(*args)
        assert notes(e.value) == [f"while processing '{name}'"]
    p = PoseData(1, 2, 3, 4, 5, 6, 7, 8, 9)
    for name in POSE_FIELDS:
        with pytest.raises(TypeError) as e:
            setattr(p, name, bad)
        assert notes(e.value) == [f"while processing '{name}'"]
    assert p.to_array() == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0]


def test_pose_float_overflow_keeps_its_error():
    with pytest.raises(OverflowError):
        PoseData(10**400, 0, 0, 0, 0, 0)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: PoseData(1, 2, 3), "PoseData.__new__() missing 3 required positional arguments: 'w', 'p', and 'r'"),
        (lambda: PoseData(*range(10)), "PoseData.__new__() takes from 6 to 9 positional arguments but 10 were given"),
        (lambda: PoseData(1, 2, 3, 4, 5, 6, q=1), "PoseData.__new__() got an unexpected keyword argument 'q'"),
        (lambda: PoseData(1, 2, 3, 4, 5, 6, x=1), "PoseData.__new__() got multiple values for argument 'x'"),
    ],
)
def test_pose_argument_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_pose_setters_change_only_their_field():
    p = PoseData(1, 2, 3, 4, 5, 6, 7, 8, 9)
    for i, name in enumerate(POSE_FIELDS):
        setattr(p, name, -i - 0.5)
        assert getattr(p, name) == -i - 0.5
    assert p.to_array() == [-i - 0.5 for i in range(9)]


def test_pose_to_array_is_a_copy():
    p = PoseData(1, 2, 3, 4, 5, 6)
    a = p.to_array()
    a[0] = 100.0
    assert p.x == 1.0
    assert p.to_array() is not p.to_array()


@pytest.mark.parametrize(
    "args, text",
    [
        ((1, 2.5, 0, 0, 0, 0), "PoseData { x: 1, y: 2.5, z: 0, w: 0, p: 0, r: 0, e1: 0, e2: 0, e3: 0 }"),
        ((-2.25, 0.1, 1e20, math.inf, -math.inf, 123456, 1.5e-5, -7, 0.5),
         "PoseData { x: -2.25, y: 0.1, z: 100000000000000000000, w: inf, p: -inf, r: 123456, e1: 0.000015, "
         "e2: -7, e3: 0.5 }"),
    ],
)
def test_pose_text(args, text):
    assert str(PoseData(*args)) == text


def test_pose_has_the_default_repr():
    p = PoseData(1, 2, 3, 4, 5, 6)
    assert repr(p).startswith("<") and "PoseData object at 0x" in repr(p)


def test_pose_property_has_no_deleter():
    p = PoseData(1, 2, 3, 4, 5, 6)
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del p.x
    assert p.x == 1.0


@pytest.mark.parametrize(
    "make",
    [lambda: PoseData(1, 2, 3, 4, 5, 6), lambda: MotionCommandPacket.from_pose(PoseData(1, 2, 3, 4, 5, 6)),
     lambda: IoType.DI],
    ids=["PoseData", "MotionCommandPacket", "IoType"],
)
def test_instances_are_plain(make):
    obj = make()
    with pytest.raises(TypeError):
        weakref.ref(obj)
    with pytest.raises(AttributeError):
        obj.extra = 1
    assert not hasattr(obj, "__dict__")
    assert not gc.is_tracked(obj)


def test_pose_float_hook_may_use_the_same_pose():
    # The value is converted before the pose is taken for the store, so a
    # conversion that reads or writes the same pose neither fails nor deadlocks.
    p = PoseData(1, 2, 3, 4, 5, 6)

    class Sneaky:
        def __float__(self):
            seen.append((p.x, str(p), p.to_array()[1]))
            p.x = 40.0
            return 50.0

    seen = []
    p.x = Sneaky()
    assert p.x == 50.0
    assert seen == [(1.0, str(PoseData(1, 2, 3, 4, 5, 6)), 2.0)]
    p.y = Sneaky()
    assert (p.x, p.y) == (40.0, 50.0)
    # So does a packet built from the pose inside the hook.
    packets = []

    class Builds:
        def __float__(self):
            packets.append(MotionCommandPacket.from_pose(p))
            return 1.0

    p.z = Builds()
    assert p.z == 1.0 and len(packets) == 1


def test_pose_is_copied_into_the_packet():
    p = PoseData(1, 2.5, 0, 0, 0, 0)
    pkt = MotionCommandPacket.from_pose(p)
    p.x = 99
    assert str(pkt) == command_text(joints=[1, 2.5, 0, 0, 0, 0, 0, 0, 0])


# ---------------------------------------------------------------- borrow conflicts between threads

def _race(target_conflicts, seconds=60.0):
    """Setters and readers of one pose on several threads until every conflict kind was seen."""
    p = PoseData(1, 2, 3, 4, 5, 6)
    pkt = MotionCommandPacket.from_pose(p)
    seen = set()
    errors = []
    stop = threading.Event()

    def writer(i):
        v = float(i)
        try:
            while not stop.is_set():
                try:
                    p.x = v
                    pkt.set_read_io(IoType.DI, i, i)
                except RuntimeError as e:
                    seen.add(str(e))
        except BaseException as e:  # noqa: BLE001
            errors.append(repr(e))

    def reader():
        try:
            while not stop.is_set():
                try:
                    str(p)
                    p.to_array()
                    MotionCommandPacket.from_pose(p)
                    str(pkt)
                except RuntimeError as e:
                    seen.add(str(e))
        except BaseException as e:  # noqa: BLE001
            errors.append(repr(e))

    threads = [threading.Thread(target=writer, args=(i,)) for i in range(3)]
    threads += [threading.Thread(target=reader) for _ in range(3)]
    for t in threads:
        t.start()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not target_conflicts <= seen and not errors:
        time.sleep(0.01)
    stop.set()
    for t in threads:
        t.join()
    return p, pkt, seen, errors


@pytest.mark.threaded
def test_conflicting_access_fails_at_once():
    wanted = {"Already borrowed", "Already mutably borrowed"}
    p, pkt, seen, errors = _race(wanted)
    assert not errors, errors[:3]
    assert seen == wanted
    # The object is intact and usable after the race.
    assert p.x in (0.0, 1.0, 2.0) and p.y == 2.0
    assert str(pkt).startswith("MotionCommandPacketDouble { seq: 0, last_command: false, read_io_type: DI,")


# ---------------------------------------------------------------- MotionCommandPacket

def test_from_pose_text():
    pkt = MotionCommandPacket.from_pose(PoseData(1, 2.5, 0, 0, 0, 0))
    assert type(pkt) is MotionCommandPacket
    assert str(pkt) == (
        "MotionCommandPacketDouble { seq: 0, last_command: false, read_io_type: None, read_io_index: 0, "
        "read_io_mask: 0, joint_format: false, write_io_type: None, write_io_index: 0, write_io_mask: 0, "
        "write_io_value: 0, joints: [1.0, 2.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0] }")
    wide = MotionCommandPacket.from_pose(pose=PoseData(0.1, 2.0**60, 1.5e-5, -3, 4, 5, 6, 7, 8))
    assert str(wide).endswith(
        "joints: [0.10000000149011612, 1.152921504606847e18, 1.4999999621068127e-5, -3.0, 4.0, 5.0, 6.0, 7.0, 8.0] }")


def test_packet_has_no_attributes_and_default_repr():
    pkt = MotionCommandPacket.from_pose(PoseData(1, 2, 3, 4, 5, 6))
    assert [n for n in dir(pkt) if not n.startswith("_")] == [
        "from_pose", "set_last_command", "set_read_io", "set_write_io", "try_from_joints"]
    assert "MotionCommandPacket object at 0x" in repr(pkt)
    with pytest.raises(AttributeError):
        pkt.seq  # noqa: B018


@pytest.mark.parametrize("bad, text", [(1, "'int' object is not an instance of 'PoseData'"),
                                       (None, "'None' is not an instance of 'PoseData'"),
                                       (JointTemplate.SIX, "'JointTemplate' object is not an instance of 'PoseData'")])
def test_from_pose_refuses_other_types(bad, text):
    with pytest.raises(TypeError) as e:
        MotionCommandPacket.from_pose(bad)
    assert str(e.value) == text
    assert notes(e.value) == ["while processing 'pose'"]


def test_try_from_joints_abs_deg_six():
    pkt = MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, [0, 10, 20, 0, 0, 0])
    assert str(pkt) == command_text(joint_format=True, joints=[0, 10, 10, 0, 0, 0, 0, 0, 0])
    by_keyword = MotionCommandPacket.try_from_joints(joints=(0, 10, 20, 0, 0, 0), template=JointTemplate.SIX,
                                                     format=JointFormat.AbsDeg)
    assert str(by_keyword) == str(pkt)


def test_try_from_joints_radians_to_degrees():
    values = [math.pi / 2, 0.5, 1.0, 0.25, -0.125, 2.0]
    pkt = MotionCommandPacket.try_from_joints(JointFormat.AbsRad, JointTemplate.SIX, values)
    fanuc = list(values)
    fanuc[2] = fanuc[2] - fanuc[1]
    deg = [(v * 180.0) / math.pi for v in fanuc]
    assert str(pkt) == command_text(joint_format=True, joints=deg + [0, 0, 0])
    # A linear axis keeps its value; FanucRad does not couple.
    track = MotionCommandPacket.try_from_joints(JointFormat.FanucRad, JointTemplate.SIX_LINEAR_TRACK,
                                                [0.5] * 6 + [1000.0])
    assert str(track) == command_text(joint_format=True, joints=[(0.5 * 180.0) / math.pi] * 6 + [1000.0, 0, 0])


def test_try_from_joints_cuts_to_the_template():
    pkt = MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, JointTemplate.SIX, [1, 2, 3, 4, 5, 6, 7, 8])
    assert str(pkt) == command_text(joint_format=True, joints=[1, 2, 3, 4, 5, 6, 0, 0, 0])
    nine = JointTemplate([JointType.Rotary] * 9)
    pkt = MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, nine, list(range(1, 12)))
    assert str(pkt) == command_text(joint_format=True, joints=list(range(1, 10)))
    four = MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, JointTemplate.FOUR, [1, 2, 3, 4])
    assert str(four) == command_text(joint_format=True, joints=[1, 2, 3, 4, 0, 0, 0, 0, 0])


@pytest.mark.parametrize(
    "template, joints, text",
    [
        (JointTemplate.SIX, [1, 2, 3, 4, 5], "StreamMotionError: Joint data len is too small: 5"),
        (JointTemplate.SIX, [], "StreamMotionError: Joint data len is too small: 0"),
        (JointTemplate([JointType.Rotary] * 3), [1, 2, 3, 4, 5, 6], "StreamMotionError: Invalid Joint Count: 3"),
        (JointTemplate([JointType.Rotary] * 3), [1], "StreamMotionError: Invalid Joint Count: 3"),
        (JointTemplate([]), [1] * 9, "StreamMotionError: Invalid Joint Count: 0"),
        (JointTemplate([JointType.Rotary] * 10), [1] * 10, "StreamMotionError: Invalid Joint Count: 10"),
        # The real count, not its low byte (which would be the valid 4).
        (JointTemplate([JointType.Linear] * 260), [1] * 260, "StreamMotionError: Invalid Joint Count: 260"),
    ],
)
def test_try_from_joints_stream_motion_errors(template, joints, text):
    with pytest.raises(Exception) as e:
        MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, template, joints)
    assert type(e.value) is Exception
    assert str(e.value) == text
    assert notes(e.value) == []


def test_try_from_joints_string_fails_at_its_first_character():
    with pytest.raises(TypeError) as e:
        MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, "123456")
    assert str(e.value) == "must be real number, not str"
    assert notes(e.value) == []


@pytest.mark.parametrize("joints, text", [([1, 2, None, 4, 5, 6], "must be real number, not NoneType"),
                                          ((1, 2, 3, 4, 5, "6"), "must be real number, not str"),
                                          ([[1], 2, 3, 4, 5, 6], "must be real number, not list")])
def test_try_from_joints_element_errors_are_unchanged(joints, text):
    with pytest.raises(TypeError) as e:
        MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, joints)
    assert str(e.value) == text
    assert notes(e.value) == []


class Joints(collections.abc.Sequence):
    def __init__(self, values):
        self.values = values

    def __getitem__(self, i):
        return self.values[i]

    def __len__(self):
        return len(self.values)


def test_try_from_joints_takes_any_sequence_of_float_convertibles():
    values = Joints([AsFloat(1.0), 2, True, Fraction(1, 2), AsIndex(), Decimal("6.5")])
    pkt = MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, JointTemplate.SIX, values)
    assert str(pkt) == command_text(joint_format=True, joints=[1, 2, 1, 0.5, 7, 6.5, 0, 0, 0])


@pytest.mark.parametrize("joints, type_name",
                         [((v for v in range(6)), "generator"), ({1: 2}, "dict"), (5, "int"), (None, None),
                          (iter([1, 2, 3, 4, 5, 6]), "list_iterator"), ({1, 2, 3, 4, 5, 6}, "set")],
                         ids=repr)
def test_try_from_joints_refuses_non_sequences(joints, type_name):
    with pytest.raises(TypeError) as e:
        MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, joints)
    if type_name is None:
        assert str(e.value) == "'None' is not an instance of 'Sequence'"
    else:
        assert str(e.value) == f"'{type_name}' object is not an instance of 'Sequence'"
    assert notes(e.value) == ["while processing 'joints'"]


@pytest.mark.parametrize(
    "args, param, text",
    [
        ((3, JointTemplate.SIX, [0] * 6), "format", "'int' object is not an instance of 'JointFormat'"),
        ((JointType.Rotary, JointTemplate.SIX, [0] * 6), "format",
         "'JointType' object is not an instance of 'JointFormat'"),
        ((JointFormat.AbsDeg, [JointType.Rotary] * 6, [0] * 6), "template",
         "'list' object is not an instance of 'JointTemplate'"),
        # Checked in argument order.
        ((None, None, 5), "format", "'None' is not an instance of 'JointFormat'"),
        ((JointFormat.AbsDeg, None, 5), "template", "'None' is not an instance of 'JointTemplate'"),
    ],
)
def test_try_from_joints_argument_types(args, param, text):
    with pytest.raises(TypeError) as e:
        MotionCommandPacket.try_from_joints(*args)
    assert str(e.value) == text
    assert notes(e.value) == [f"while processing '{param}'"]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: MotionCommandPacket.from_pose(), "MotionCommandPacket.from_pose() missing 1 required positional "
                                                  "argument: 'pose'"),
        (lambda: MotionCommandPacket.try_from_joints(JointFormat.AbsDeg),
         "MotionCommandPacket.try_from_joints() missing 2 required positional arguments: 'template' and 'joints'"),
        (lambda: MotionCommandPacket.from_pose(1, 2),
         "MotionCommandPacket.from_pose() takes 1 positional arguments but 2 were given"),
        (lambda: MotionCommandPacket.from_pose(PoseData(1, 2, 3, 4, 5, 6)).set_read_io(),
         "MotionCommandPacket.set_read_io() missing 3 required positional arguments: 'io_type', 'index', and 'mask'"),
        (lambda: MotionCommandPacket.from_pose(PoseData(1, 2, 3, 4, 5, 6)).set_last_command(last=True, x=1),
         "MotionCommandPacket.set_last_command() got an unexpected keyword argument 'x'"),
    ],
)
def test_packet_argument_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


@pytest.fixture
def pkt():
    return MotionCommandPacket.from_pose(PoseData(1, 2, 3, 4, 5, 6))


POSE_JOINTS = [1, 2, 3, 4, 5, 6, 0, 0, 0]


def test_set_io_and_last_command(pkt):
    assert pkt.set_read_io(IoType.DI, 5, 7) is None
    assert str(pkt) == command_text(read=("DI", 5, 7), joints=POSE_JOINTS)
    assert pkt.set_write_io(value=65535, mask=3, index=2, io_type=IoType.WSO) is None
    assert pkt.set_last_command(True) is None
    assert str(pkt) == command_text(last=True, read=("DI", 5, 7), write=("WSO", 2, 3, 65535), joints=POSE_JOINTS)
    pkt.set_read_io(getattr(IoType, "None"), 0, 65535)
    pkt.set_last_command(last=False)
    assert str(pkt) == command_text(read=("None", 0, 65535), write=("WSO", 2, 3, 65535), joints=POSE_JOINTS)


@pytest.mark.parametrize("name, code", IO_MEMBERS)
def test_every_io_type_is_shown_by_name(pkt, name, code):
    pkt.set_write_io(getattr(IoType, name), code, 0, 0)
    assert f"write_io_type: {name}, write_io_index: {code}," in str(pkt)


OUT_OF_RANGE = "out of range integral type conversion attempted"


@pytest.mark.parametrize(
    "call, exc, text, param",
    [
        (lambda p: p.set_read_io(IoType.DI, 70000, 0), OverflowError, OUT_OF_RANGE, "index"),
        (lambda p: p.set_read_io(IoType.DI, -1, 0), OverflowError, OUT_OF_RANGE, "index"),
        (lambda p: p.set_read_io(IoType.DI, 0, 65536), OverflowError, OUT_OF_RANGE, "mask"),
        (lambda p: p.set_read_io(IoType.DI, 2**70, 0), OverflowError, None, "index"),
        (lambda p: p.set_read_io(1, 0, 0), TypeError, "'int' object is not an instance of 'IoType'", "io_type"),
        (lambda p: p.set_read_io(None, 0, 0), TypeError, "'None' is not an instance of 'IoType'", "io_type"),
        (lambda p: p.set_read_io(IoType.DI, 1.5, 0), TypeError, None, "index"),
        (lambda p: p.set_read_io(IoType.DI, "1", 0), TypeError, None, "index"),
        (lambda p: p.set_write_io(IoType.DO, 1, 2, 70000), OverflowError, OUT_OF_RANGE, "value"),
        (lambda p: p.set_write_io(IoType.DO, 1, -5, 3), OverflowError, OUT_OF_RANGE, "mask"),
        (lambda p: p.set_write_io(IoType.DO, 1, 2, None), TypeError, None, "value"),
        (lambda p: p.set_write_io(JointFormat.AbsDeg, 1, 2, 3), TypeError,
         "'JointFormat' object is not an instance of 'IoType'", "io_type"),
        # Arguments are converted in signature order.
        (lambda p: p.set_write_io(1, 70000, 1.5, None), TypeError, None, "io_type"),
        (lambda p: p.set_write_io(IoType.DO, 1.5, 70000, None), TypeError, None, "index"),
        (lambda p: p.set_last_command(1), TypeError, "'int' object is not an instance of 'bool'", "last"),
        (lambda p: p.set_last_command(None), TypeError, "'None' is not an instance of 'bool'", "last"),
    ],
)
def test_failed_setters_leave_the_packet_unchanged(pkt, call, exc, text, param):
    pkt.set_read_io(IoType.RI, 9, 9)
    pkt.set_write_io(IoType.RO, 8, 8, 8)
    before = str(pkt)
    with pytest.raises(exc) as e:
        call(pkt)
    assert type(e.value) is exc
    if text is not None:
        assert str(e.value) == text
    assert notes(e.value) == [f"while processing '{param}'"]
    assert str(pkt) == before


def test_setter_bounds_are_accepted(pkt):
    pkt.set_write_io(IoType.M, 65535, 0, 65535)
    assert "write_io_type: M, write_io_index: 65535, write_io_mask: 0, write_io_value: 65535" in str(pkt)
    pkt.set_read_io(IoType.F, AsIndex(), True)
    assert "read_io_type: F, read_io_index: 7, read_io_mask: 1," in str(pkt)


def test_index_hook_may_use_the_same_packet(pkt):
    # Conversions run before the packet is taken for the store.
    class Touch:
        def __index__(self):
            pkt.set_last_command(True)
            seen.append(str(pkt))
            return 3

    seen = []
    pkt.set_read_io(IoType.SI, Touch(), Touch())
    assert len(seen) == 2
    assert str(pkt) == command_text(last=True, read=("SI", 3, 3), joints=POSE_JOINTS)
