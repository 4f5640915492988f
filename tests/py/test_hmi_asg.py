"""ASG variables of HmiDriver against the fake controller: the SETASG texts
and register blocks of every registration kind, reuse, the argument errors,
reads of every value kind through the fake's variable mirror, the exact
bytes of writes, and the refusals.  The fake's own parsing and mirror are
checked in test_fake_hmi.py."""
import math
import struct
import threading
import time

import pytest

from fake_hmi import (EXT_REQ, GLOBAL_BYTE, READ_SYS_MEMORY, REQ, WRITE_SYS_MEMORY, FakeHmi, ext_resp,
                      next_host)
from hmi_session import drv, fake  # noqa: F401 (fixtures)
from hmi_session import one_asg_write, raises_exactly
from kestrune._kestrune_core import hmi
from support import FAKES, log_sections, wait_until

pytestmark = pytest.mark.threaded

HmiDriver = hmi.HmiDriver
AsgInterface = hmi.AsgInterface
PositionData = hmi.PositionData
AlarmData = hmi.AlarmData
ProgramStatus = hmi.ProgramStatus
AlarmSource = hmi.AlarmSource
ProgramStatusKind = hmi.ProgramStatusKind
BoolIoSignal = hmi.BoolIoSignal
IntIoSignal = hmi.IntIoSignal

T = 5.0  # acknowledgement time-out for tests that are not about it

host = next_host


def setasg_texts(fake):
    """Every SETASG text the driver sent, answered or not."""
    return [t for t in fake.command_texts() if t.startswith("SETASG")]


def get(handle):
    return handle.wait_timeout(5)


def next_seq(fake):
    return (fake.requests()[-1].seq + 1) % 256


# ---------------------------------------------------------------- record builders (little-endian)

def pos_record(x=0.0, y=0.0, z=0.0, w=0.0, p=0.0, r=0.0, e=(0.0, 0.0, 0.0), flip=0, lr=0, ud=0, fb=0,
               turns=(0, 0, 0), c_valid=1, joints=(0.0,) * 9, j_valid=0, uf=0, ut=0, reserved=(0, 0, 0),
               pad50=0, pad88=0):
    out = struct.pack("<9f4H3hBB9fBBhh3H", x, y, z, w, p, r, *e, flip, lr, ud, fb, *turns, pad50, c_valid,
                      *joints, pad88, j_valid, uf, ut, *reserved)
    assert len(out) == 100
    return out


# The example position: its record and its text form.
POS_BYTES = pos_record(x=1500, y=-20.5, z=300, w=180, r=-90, lr=1, ud=1, fb=1, turns=(0, 0, -1), c_valid=1,
                       joints=(0, 12.5, -3.25, 0, 0, 0, 0, 0, 0), j_valid=0, uf=1, ut=2)
POS_TEXT = ("PositionData { cartesian: CartesianData { x: 1500, y: -20.5, z: 300, w: 180, p: 0, r: -90, e1: 0, "
            "e2: 0, e3: 0, flip: Unflipped, lr: Left, ud: Up, fb: Front, turn4: 0, turn5: 0, turn6: -1, "
            "is_valid: true }, joint: JointData { j1: 0, j2: 12.5, j3: -3.25, j4: 0, j5: 0, j6: 0, j7: 0, j8: 0, "
            "j9: 0, is_valid: false }, frame: FrameData { uf: 1, ut: 2, reserved: [0, 0, 0] } }")
POS2_BYTES = pos_record(x=1, y=2, z=3, flip=1, lr=0, ud=0, fb=0, turns=(1, -2, 3), c_valid=0,
                        joints=(1, 2, 3, 4, 5, 6, 7, 8, 9), j_valid=1, uf=-1, ut=7, reserved=(1, 2, 65535))
POS2_TEXT = ("PositionData { cartesian: CartesianData { x: 1, y: 2, z: 3, w: 0, p: 0, r: 0, e1: 0, e2: 0, e3: 0, "
             "flip: Flipped, lr: Right, ud: Down, fb: Back, turn4: 1, turn5: -2, turn6: 3, is_valid: false }, "
             "joint: JointData { j1: 1, j2: 2, j3: 3, j4: 4, j5: 5, j6: 6, j7: 7, j8: 8, j9: 9, is_valid: true }, "
             "frame: FrameData { uf: -1, ut: 7, reserved: [1, 2, 65535] } }")


def alarm_record(id=11, number=3, cause_id=0, cause_cnt=0, severity=2, time=(2024, 5, 7, 13, 4, 9), msg=b"A",
                 cause_msg=b"", severity_msg=b"B"):
    out = struct.pack("<5h6h80s80s18s", id, number, cause_id, cause_cnt, severity, *time, msg, cause_msg,
                      severity_msg)
    assert len(out) == 200
    return out


ALARM_TEXT = ("AlarmData { id: 11, number: 3, cause_id: 0, cause_cnt: 0, severity: PauseLocal, time: TimeData "
              "{ year: 2024, month: 5, day: 7, hour: 13, minute: 4, second: 9 }, msg: A, cause_msg: , "
              "severity_msg: B }")


def program_record(name=b"MAIN", line=12, state=2, parent=b""):
    out = struct.pack("<16shH16s", name, line, state, parent)
    assert len(out) == 36
    return out


PROGRAM_TEXT = "ProgramStatus { name: MAIN, line_number: 12, state: Running, parent_name:  }"


# ---------------------------------------------------------------- the SETASG text of every kind

KINDS = [
    # (id, registration, SETASG text on a fresh connection, writable)
    ("register", lambda d: d.register_asg(float, index=5, timeout_secs=T), "SETASG 1 2 R[5] 0", True),
    ("register-0", lambda d: d.register_asg(float, index=0, timeout_secs=T), "SETASG 1 2 R[0] 0", True),
    ("register-range", lambda d: d.register_asg(float, index=5, range=(1, 1), timeout_secs=T),
     "SETASG 1 1 R[5]@1.1 0", True),
    ("register-range-none", lambda d: d.register_asg(float, index=5, range=None, timeout_secs=T),
     "SETASG 1 2 R[5] 0", True),
    ("string-register", lambda d: d.register_asg(str, index=12, timeout_secs=T), "SETASG 1 40 SR[12] 1", True),
    ("position-register", lambda d: d.register_asg(PositionData, False, index=3, group=2, timeout_secs=T),
     "SETASG 1 50 PR[G2:3] 0", True),
    ("position-register-group-none", lambda d: d.register_asg(PositionData, False, index=1, group=None,
                                                              timeout_secs=T), "SETASG 1 50 PR[1] 0", True),
    ("current-position", lambda d: d.register_asg(PositionData, True, frame=0, timeout_secs=T),
     "SETASG 1 50 POS[0] 0", False),
    ("current-position-negative-frame",
     lambda d: d.register_asg(PositionData, True, frame=-1, group=1, range=(0, 12), timeout_secs=T),
     "SETASG 1 12 POS[G1:-1]@0.12 0", False),
    ("bool-io", lambda d: d.register_asg(BoolIoSignal.DigitalOutput, index=7, simulation=False, timeout_secs=T),
     "SETASG 1 2 DO[7] 1", True),
    ("bool-io-simulated",
     lambda d: d.register_asg(BoolIoSignal.DigitalInput, index=7, simulation=True, timeout_secs=T),
     "SETASG 1 2 DI[S7] 1", True),
    ("int-io", lambda d: d.register_asg(IntIoSignal.AnalogInput, index=2, simulation=False, timeout_secs=T),
     "SETASG 1 2 AI[2] 1", True),
    ("alarm-history", lambda d: d.register_asg(AlarmData, source=AlarmSource.History, line=1, timeout_secs=T),
     "SETASG 1 100 ALM[E1] 1", False),
    ("alarm-active", lambda d: d.register_asg(AlarmData, source=AlarmSource.Active, line=3, timeout_secs=T),
     "SETASG 1 100 ALM[3] 1", False),
    ("alarm-range", lambda d: d.register_asg(AlarmData, source=AlarmSource.Motion, line=2, range=(0, 50),
                                             timeout_secs=T), "SETASG 1 50 ALM[M2]@0.50 1", False),
    ("program", lambda d: d.register_asg(ProgramStatus, task=1, kind=ProgramStatusKind.MacroOrKarel,
                                         timeout_secs=T), "SETASG 1 18 PRG[MK1] 1", False),
    ("program-default", lambda d: d.register_asg(ProgramStatus, task=2, kind=ProgramStatusKind.Default,
                                                 timeout_secs=T), "SETASG 1 18 PRG[2] 1", False),
    ("sysvar-int", lambda d: d.register_sysvar_asg(int, name="$MCR.$GENOVERRIDE", timeout_secs=T),
     "SETASG 1 2 $MCR.$GENOVERRIDE 0", True),
    ("sysvar-bool", lambda d: d.register_sysvar_asg(bool, name="$RMT_MASTER", timeout_secs=T),
     "SETASG 1 2 $RMT_MASTER 1", True),
    ("sysvar-float", lambda d: d.register_sysvar_asg(float, name="$A.$B[1]", timeout_secs=T),
     "SETASG 1 2 $A.$B[1] 0", True),
    ("sysvar-str", lambda d: d.register_sysvar_asg(str, name="$TEXT", timeout_secs=T), "SETASG 1 40 $TEXT 1", True),
    ("sysvar-position", lambda d: d.register_sysvar_asg(PositionData, name="$POS", timeout_secs=T),
     "SETASG 1 50 $POS 0", True),
    ("sysvar-range", lambda d: d.register_sysvar_asg(int, name="$X", range=(2, 4), timeout_secs=T),
     "SETASG 1 4 $X@2.4 0", True),
    ("array-register", lambda d: d.register_asg_array(float, 3, index=5, timeout_secs=T), "SETASG 1 6 R[5] 0", True),
    ("array-string", lambda d: d.register_asg_array(str, 2, index=1, timeout_secs=T), "SETASG 1 80 SR[1] 1", True),
    ("array-position", lambda d: d.register_asg_array(PositionData, 3, index=1, timeout_secs=T),
     "SETASG 1 150 PR[1] 0", True),
    ("array-bool-io", lambda d: d.register_asg_array(BoolIoSignal.RobotInput, 4, index=1, simulation=False,
                                                     timeout_secs=T), "SETASG 1 8 RI[1] 1", True),
    ("array-int-io", lambda d: d.register_asg_array(IntIoSignal.GroupOutput, 2, index=3, simulation=True,
                                                    timeout_secs=T), "SETASG 1 4 GO[S3] 1", True),
    ("array-alarm", lambda d: d.register_asg_array(AlarmData, 2, source=AlarmSource.System, line=1,
                                                   timeout_secs=T), "SETASG 1 200 ALM[S1] 1", False),
    ("array-program", lambda d: d.register_asg_array(ProgramStatus, 2, task=4, kind=ProgramStatusKind.KarelCaller,
                                                     timeout_secs=T), "SETASG 1 36 PRG[K4] 1", False),
    ("array-sysvar", lambda d: d.register_sysvar_asg_array(str, 2, name="$S", timeout_secs=T),
     "SETASG 1 80 $S 1", True),
    ("array-sysvar-range", lambda d: d.register_sysvar_asg_array(int, 3, name="$I", range=(0, 1), timeout_secs=T),
     "SETASG 1 3 $I@0.1 0", True),
]


@pytest.mark.parametrize("register, text, writable", [k[1:] for k in KINDS], ids=[k[0] for k in KINDS])
def test_setasg_text_of_every_kind(register, text, writable, fake, drv):
    before = len(fake.requests())
    iface = register(drv)
    assert type(iface) is AsgInterface
    reqs = fake.requests()[before:]
    assert len(reqs) == 1
    f = reqs[0]
    # A command write at index 0 of the command area.
    assert (f.service_request, f.segment, f.target_index, f.data) == (WRITE_SYS_MEMORY, GLOBAL_BYTE, 0,
                                                                       text.encode())
    assert setasg_texts(fake) == [text]
    assert fake.bad_commands == []
    _, address, size, name, mult = text.split(" ")
    assert fake.asg_commands == [(int(address), int(size), name, mult)]
    assert fake.assignments == {name: (int(address), int(size))}
    if not writable:
        raises_exactly(PermissionError, "This ASG variable is read-only", lambda: iface.write(drv, 0))
        assert len(fake.requests()) == before + 1


BOOL_CODES = ["DI", "DO", "RI", "RO", "UI", "UO", "SI", "SO", "WI", "WO", "WSI", "WSO"]
BOOL_MEMBERS = ["DigitalInput", "DigitalOutput", "RobotInput", "RobotOutput", "UopInput", "UopOutput", "SopInput",
                "SopOutput", "WeldInput", "WeldOutput", "WireStickInput", "WireStickOutput"]
INT_CODES = ["GI", "GO", "AI", "AO"]
INT_MEMBERS = ["GroupInput", "GroupOutput", "AnalogInput", "AnalogOutput"]


def test_signal_codes_source_and_kind_letters(fake, drv):
    expected = []
    for k, m in enumerate(BOOL_MEMBERS):
        drv.register_asg(getattr(BoolIoSignal, m), index=k, simulation=False, timeout_secs=T)
        expected.append(f"{BOOL_CODES[k]}[{k}]")
    for k, m in enumerate(INT_MEMBERS):
        drv.register_asg(getattr(IntIoSignal, m), index=65535, simulation=True, timeout_secs=T)
        expected.append(f"{INT_CODES[k]}[S65535]")
    for m, letter in [("Active", ""), ("History", "E"), ("PasswordLog", "P"), ("Motion", "M"),
                      ("Application", "A"), ("System", "S")]:
        drv.register_asg(AlarmData, source=getattr(AlarmSource, m), line=9, timeout_secs=T)
        expected.append(f"ALM[{letter}9]")
    for m, letters in [("Default", ""), ("MacroCaller", "M"), ("KarelCaller", "K"), ("MacroOrKarel", "MK")]:
        drv.register_asg(ProgramStatus, task=65535, kind=getattr(ProgramStatusKind, m), timeout_secs=T)
        expected.append(f"PRG[{letters}65535]")
    assert [c[2] for c in fake.asg_commands] == expected
    assert fake.bad_commands == []


def test_worked_sequence_of_addresses_and_reuse(fake, drv):
    a = drv.register_asg(float, index=5, timeout_secs=T)
    drv.register_asg(str, index=1, timeout_secs=T)
    drv.register_asg_array(AlarmData, 3, source=AlarmSource.Active, line=1, timeout_secs=T)
    assert fake.asg_commands == [(1, 2, "R[5]", "0"), (3, 40, "SR[1]", "1"), (43, 300, "ALM[1]", "1")]
    n = len(fake.requests())
    again = drv.register_asg(float, index=5, timeout_secs=T)
    assert again is not a and type(again) is AsgInterface
    assert len(fake.requests()) == n
    # Both interfaces reach the same block.
    fake.variables["R[5]"] = struct.pack("<f", 2.5)
    assert get(a.read(drv)) == get(again.read(drv)) == 2.5
    # With and without a range are two variables.
    drv.register_asg(float, index=5, range=(0, 1), timeout_secs=T)
    assert fake.asg_commands[-1] == (343, 1, "R[5]@0.1", "0")


def test_reuse_needs_no_connection(fake, drv):
    drv.register_asg(str, index=3, timeout_secs=T)
    drv.register_sysvar_asg_array(int, 4, name="$A", timeout_secs=T)
    n = len(fake.frames)
    drv.disconnect()
    assert type(drv.register_asg(str, index=3)) is AsgInterface
    assert type(drv.register_sysvar_asg_array(int, 2, name="$A")) is AsgInterface
    raises_exactly(Exception, "Not connected", lambda: drv.register_asg(str, index=4, timeout_secs=T))
    assert len(fake.frames) == n
    drv.connect()


def test_not_connected(fake):
    d = HmiDriver(fake.host)
    raises_exactly(Exception, "Not connected", lambda: d.register_asg(float, index=5, timeout_secs=T))
    raises_exactly(Exception, "Not connected", lambda: d.register_sysvar_asg(int, name="$A", timeout_secs=T))
    assert fake.connections == 0
    # Nothing was stored: after connecting, the first block is at 1.
    d.connect()
    d.register_asg(float, index=5, timeout_secs=T)
    assert fake.asg_commands == [(1, 2, "R[5]", "0")]
    d.disconnect()


# ---------------------------------------------------------------- re-registration under a name

MISMATCHES = [
    ("scalar-then-array", lambda d: d.register_asg(float, index=5, timeout_secs=T),
     lambda d: d.register_asg_array(float, 3, index=5, timeout_secs=T)),
    ("sysvar-int-then-float", lambda d: d.register_sysvar_asg(int, name="$A", timeout_secs=T),
     lambda d: d.register_sysvar_asg(float, name="$A", timeout_secs=T)),
    ("sysvar-then-register", lambda d: d.register_sysvar_asg(int, name="R[5]", timeout_secs=T),
     lambda d: d.register_asg(float, index=5, timeout_secs=T)),
    ("bool-io-then-sysvar-str", lambda d: d.register_asg(BoolIoSignal.DigitalOutput, index=7, simulation=False,
                                                         timeout_secs=T),
     lambda d: d.register_sysvar_asg(str, name="DO[7]", timeout_secs=T)),
    ("array-grows", lambda d: d.register_sysvar_asg_array(int, 2, name="$A", timeout_secs=T),
     lambda d: d.register_sysvar_asg_array(int, 3, name="$A", timeout_secs=T)),
    ("current-position-then-sysvar-str", lambda d: d.register_asg(PositionData, True, frame=0, timeout_secs=T),
     lambda d: d.register_sysvar_asg(str, name="POS[0]", timeout_secs=T)),
]


@pytest.mark.parametrize("first, second", [m[1:] for m in MISMATCHES], ids=[m[0] for m in MISMATCHES])
def test_reregistration_with_another_type_is_refused(first, second, fake, drv):
    first(drv)
    n = len(fake.requests())
    raises_exactly(ValueError, "ASG variable already registered with another type", lambda: second(drv))
    assert len(fake.requests()) == n
    assert len(fake.asg_commands) == 1


REUSES = [
    ("array-then-scalar", lambda d: d.register_asg_array(float, 3, index=5, timeout_secs=T),
     lambda d: d.register_asg(float, index=5, timeout_secs=T)),
    ("array-shrinks", lambda d: d.register_sysvar_asg_array(int, 3, name="$A", timeout_secs=T),
     lambda d: d.register_sysvar_asg_array(int, 2, name="$A", timeout_secs=T)),
    ("register-then-sysvar", lambda d: d.register_asg(float, index=5, timeout_secs=T),
     lambda d: d.register_sysvar_asg(float, name="R[5]", timeout_secs=T)),
    ("bool-io-then-sysvar-bool", lambda d: d.register_asg(BoolIoSignal.DigitalOutput, index=7, simulation=False,
                                                          timeout_secs=T),
     lambda d: d.register_sysvar_asg(bool, name="DO[7]", timeout_secs=T)),
]


@pytest.mark.parametrize("first, second", [m[1:] for m in REUSES], ids=[m[0] for m in REUSES])
def test_reregistration_that_fits_is_reused(first, second, fake, drv):
    a = first(drv)
    n = len(fake.requests())
    b = second(drv)
    assert len(fake.requests()) == n
    assert len(fake.asg_commands) == 1
    # Both read the one block.
    name = fake.asg_commands[0][2]
    assert fake.variables.get(name) is None
    fake.variables[name] = bytes.fromhex("01000000" * 3)
    va, vb = get(a.read(drv)), get(b.read(drv))
    first_a = va[0] if isinstance(va, list) else va
    first_b = vb[0] if isinstance(vb, list) else vb
    assert first_a == first_b


def test_reused_interface_takes_writable_from_the_stored_entry(fake, drv):
    drv.register_asg(PositionData, True, frame=0, timeout_secs=T)
    n = len(fake.requests())
    b = drv.register_sysvar_asg(PositionData, name="POS[0]", timeout_secs=T)
    assert len(fake.requests()) == n
    fake.variables["POS[0]"] = POS_BYTES
    p = get(b.read(drv))
    assert str(p) == POS_TEXT
    raises_exactly(PermissionError, "This ASG variable is read-only", lambda: b.write(drv, p))
    assert len(fake.requests()) == n + 1


# ---------------------------------------------------------------- argument errors

NAN = float("nan")
ARG_ERRORS = [
    # (id, call, exception class (None: any, checked by text only), text (None: not checked))
    ("no-args", lambda d: d.register_asg(), TypeError,
     "register_asg(PositionData) expects atleast one positional type argument"),
    ("three-args", lambda d: d.register_asg(PositionData, True, 1), TypeError,
     "register_asg() expects at most two positional arguments"),
    ("two-args-not-position", lambda d: d.register_asg(str, True, index=1), TypeError,
     "Two positional arguments are only supported for PositionData type"),
    ("position-alone", lambda d: d.register_asg(PositionData, index=1), TypeError,
     "Second positional argument must be a boolean indicating whether to use current position"),
    ("position-int-flag", lambda d: d.register_asg(PositionData, 1, index=1), TypeError,
     "Second positional argument must be a boolean indicating whether to use current position"),
    ("class-int", lambda d: d.register_asg(int, index=1), TypeError, "Unsupported ASG type for register_asg"),
    ("float-value", lambda d: d.register_asg(1.0, index=1), TypeError, "Unsupported ASG type for register_asg"),
    ("signal-class", lambda d: d.register_asg(BoolIoSignal, index=1, simulation=False), TypeError,
     "Unsupported ASG type for register_asg"),
    ("subclass", lambda d: d.register_asg(type("F", (float,), {}), index=1), TypeError,
     "Unsupported ASG type for register_asg"),
    ("missing-index", lambda d: d.register_asg(float), KeyError, "Missing required keyword argument 'index'"),
    ("missing-simulation", lambda d: d.register_asg(BoolIoSignal.DigitalInput, index=7), KeyError,
     "Missing required keyword argument 'simulation'"),
    ("int-simulation", lambda d: d.register_asg(BoolIoSignal.DigitalInput, index=7, simulation=1), TypeError,
     "'int' object is not an instance of 'bool'"),
    ("none-simulation", lambda d: d.register_asg(IntIoSignal.GroupInput, index=7, simulation=None), TypeError,
     "'None' is not an instance of 'bool'"),
    ("missing-source", lambda d: d.register_asg(AlarmData, line=1), KeyError,
     "Missing required keyword argument 'source'"),
    ("none-source", lambda d: d.register_asg(AlarmData, source=None, line=1), TypeError,
     "'None' is not an instance of 'AlarmSource'"),
    ("missing-line", lambda d: d.register_asg(AlarmData, source=AlarmSource.Active), KeyError,
     "Missing required keyword argument 'line'"),
    ("missing-task-before-kind", lambda d: d.register_asg(ProgramStatus), KeyError,
     "Missing required keyword argument 'task'"),
    ("missing-kind", lambda d: d.register_asg(ProgramStatus, task=1), KeyError,
     "Missing required keyword argument 'kind'"),
    ("wrong-kind", lambda d: d.register_asg(ProgramStatus, task=1, kind=AlarmSource.Active), TypeError,
     "'AlarmSource' object is not an instance of 'ProgramStatusKind'"),
    ("index-too-big", lambda d: d.register_asg(float, index=70000), OverflowError,
     "out of range integral type conversion attempted"),
    ("index-65536", lambda d: d.register_asg(str, index=65536), OverflowError,
     "out of range integral type conversion attempted"),
    ("index-negative", lambda d: d.register_asg(float, index=-1), OverflowError,
     "out of range integral type conversion attempted"),
    ("index-none", lambda d: d.register_asg(float, index=None), TypeError, None),
    ("index-float", lambda d: d.register_asg(float, index=1.5), TypeError, None),
    ("line-too-big", lambda d: d.register_asg(AlarmData, source=AlarmSource.Active, line=65536), OverflowError,
     "out of range integral type conversion attempted"),
    ("range-list", lambda d: d.register_asg(float, index=5, range=[0, 2]), TypeError,
     "'list' object is not an instance of 'tuple'"),
    ("range-three", lambda d: d.register_asg(float, index=5, range=(0, 2, 3)), ValueError,
     "expected tuple of length 2, but got tuple of length 3"),
    ("range-one", lambda d: d.register_asg(float, index=5, range=(0,)), ValueError,
     "expected tuple of length 2, but got tuple of length 1"),
    ("range-too-big", lambda d: d.register_asg(float, index=5, range=(0, 65536)), OverflowError,
     "out of range integral type conversion attempted"),
    ("range-negative", lambda d: d.register_asg(float, index=5, range=(-1, 2)), OverflowError,
     "out of range integral type conversion attempted"),
    ("missing-frame", lambda d: d.register_asg(PositionData, True, index=1), KeyError,
     "Missing required keyword argument 'frame'"),
    ("frame-128", lambda d: d.register_asg(PositionData, True, frame=128), OverflowError,
     "out of range integral type conversion attempted"),
    ("frame-minus-129", lambda d: d.register_asg(PositionData, True, frame=-129), OverflowError,
     "out of range integral type conversion attempted"),
    ("group-256", lambda d: d.register_asg(PositionData, False, index=1, group=256), OverflowError,
     "out of range integral type conversion attempted"),
    ("timeout-negative", lambda d: d.register_asg(float, index=1, timeout_secs=-1), None,
     "cannot convert float seconds to Duration: value is negative"),
    ("timeout-nan", lambda d: d.register_asg(float, index=1, timeout_secs=NAN), None,
     "cannot convert float seconds to Duration: value is either too big or NaN"),
    ("timeout-inf", lambda d: d.register_asg(float, index=1, timeout_secs=math.inf), None,
     "cannot convert float seconds to Duration: value is either too big or NaN"),
    ("timeout-huge", lambda d: d.register_asg(float, index=1, timeout_secs=1e30), None,
     "cannot convert float seconds to Duration: value is either too big or NaN"),
    ("timeout-str", lambda d: d.register_asg(float, index=1, timeout_secs="1"), TypeError, None),
    # The order in which the errors are reported.
    ("arity-before-timeout", lambda d: d.register_asg(timeout_secs=-1), TypeError,
     "register_asg(PositionData) expects atleast one positional type argument"),
    ("timeout-before-type", lambda d: d.register_asg(int, timeout_secs=-1), None,
     "cannot convert float seconds to Duration: value is negative"),
    ("timeout-before-index", lambda d: d.register_asg(float, timeout_secs=NAN), None,
     "cannot convert float seconds to Duration: value is either too big or NaN"),
    ("type-before-flag", lambda d: d.register_asg(PositionData, 1, timeout_secs=-1), None,
     "cannot convert float seconds to Duration: value is negative"),
    ("index-before-range", lambda d: d.register_asg(str, index=-1, range=[1]), OverflowError,
     "out of range integral type conversion attempted"),
    ("source-before-line", lambda d: d.register_asg(AlarmData, source=1), TypeError,
     "'int' object is not an instance of 'AlarmSource'"),
    ("frame-before-group", lambda d: d.register_asg(PositionData, True, group=300), KeyError,
     "Missing required keyword argument 'frame'"),
    ("group-before-range", lambda d: d.register_asg(PositionData, True, frame=0, group=300, range=[0]),
     OverflowError, "out of range integral type conversion attempted"),
    ("array-one-arg", lambda d: d.register_asg_array(float, index=1), TypeError,
     "register_asg_array() expects exactly two positional arguments"),
    ("array-three-args", lambda d: d.register_asg_array(PositionData, 2, False, index=1), TypeError,
     "register_asg_array() expects exactly two positional arguments"),
    ("array-no-args", lambda d: d.register_asg_array(), TypeError,
     "register_asg_array() expects exactly two positional arguments"),
    ("array-class-int", lambda d: d.register_asg_array(int, 3, index=1), TypeError,
     "Unsupported ASG type for register_asg"),
    ("array-count-negative", lambda d: d.register_asg_array(float, -1, index=1), OverflowError, None),
    ("array-count-float", lambda d: d.register_asg_array(float, 1.5, index=1), TypeError, None),
    ("array-missing-index", lambda d: d.register_asg_array(float, 3), KeyError,
     "Missing required keyword argument 'index'"),
    ("array-timeout-before-index", lambda d: d.register_asg_array(float, 3, timeout_secs=-1), None,
     "cannot convert float seconds to Duration: value is negative"),
    ("sysvar-no-args", lambda d: d.register_sysvar_asg(name="$A"), TypeError,
     "register_sysvar_asg() expects exactly one positional type argument"),
    ("sysvar-two-args", lambda d: d.register_sysvar_asg(int, 2, name="$A"), TypeError,
     "register_sysvar_asg() expects exactly one positional type argument"),
    ("sysvar-missing-name", lambda d: d.register_sysvar_asg(int), KeyError,
     "Missing required keyword argument 'name'"),
    ("sysvar-name-int", lambda d: d.register_sysvar_asg(int, name=5), TypeError,
     "'int' object is not an instance of 'str'"),
    ("sysvar-name-none", lambda d: d.register_sysvar_asg(int, name=None), TypeError,
     "'None' is not an instance of 'str'"),
    ("sysvar-unsupported", lambda d: d.register_sysvar_asg(dict, name="$A"), TypeError,
     "Unsupported system variable type for register_sysvar_asg"),
    ("sysvar-alarm", lambda d: d.register_sysvar_asg(AlarmData, name="$A"), TypeError,
     "Unsupported system variable type for register_sysvar_asg"),
    ("sysvar-range-list", lambda d: d.register_sysvar_asg(int, name="$A", range=[1, 2]), TypeError,
     "'list' object is not an instance of 'tuple'"),
    ("sysvar-name-before-timeout", lambda d: d.register_sysvar_asg(int, timeout_secs=-1), KeyError,
     "Missing required keyword argument 'name'"),
    ("sysvar-range-before-timeout", lambda d: d.register_sysvar_asg(int, name="$A", range=(1, 2, 3),
                                                                    timeout_secs=-1), ValueError,
     "expected tuple of length 2, but got tuple of length 3"),
    ("sysvar-timeout-before-type", lambda d: d.register_sysvar_asg(dict, name="$A", timeout_secs=NAN), None,
     "cannot convert float seconds to Duration: value is either too big or NaN"),
    ("sysvar-array-one-arg", lambda d: d.register_sysvar_asg_array(int, name="$A"), TypeError,
     "register_sysvar_asg_array() expects exactly two positional arguments"),
    ("sysvar-array-unsupported", lambda d: d.register_sysvar_asg_array(dict, 2, name="$A"), TypeError,
     "Unsupported system variable type for register_sysvar_asg_array"),
    ("sysvar-array-count-negative", lambda d: d.register_sysvar_asg_array(int, -1, name="$A"), OverflowError, None),
    ("sysvar-array-missing-name", lambda d: d.register_sysvar_asg_array(int, 2), KeyError,
     "Missing required keyword argument 'name'"),
    # Counts and blocks the reads could never serve.
    ("array-count-0", lambda d: d.register_asg_array(float, 0, index=1), ValueError,
     "Unsupported array size for Asg array caster"),
    ("array-count-101", lambda d: d.register_asg_array(str, 101, index=1), ValueError,
     "Unsupported array size for Asg array caster"),
    ("sysvar-array-count-0", lambda d: d.register_sysvar_asg_array(int, 0, name="$A"), ValueError,
     "Unsupported array size for Asg array caster"),
    ("sysvar-array-count-huge", lambda d: d.register_sysvar_asg_array(int, 2 ** 40, name="$A"), ValueError,
     "Unsupported array size for Asg array caster"),
    ("block-too-big", lambda d: d.register_asg_array(float, 2, index=1, range=(0, 40000)), ValueError,
     "out of range integral type conversion attempted"),
]


@pytest.mark.parametrize("call, cls, text", [a[1:] for a in ARG_ERRORS], ids=[a[0] for a in ARG_ERRORS])
def test_argument_errors_send_nothing(call, cls, text, fake, drv):
    n = len(fake.frames)
    with pytest.raises(BaseException) as e:
        call(drv)
    if cls is not None:
        assert type(e.value) is cls, repr(e.value)
    if text is not None:
        got = e.value.args[0] if isinstance(e.value, KeyError) else str(e.value)
        assert got == text
    time.sleep(0.01)
    assert len(fake.frames) == n
    assert fake.asg_commands == []
    # The driver is free again and the first block is still at 1.
    drv.register_asg(float, index=99, timeout_secs=T)
    assert fake.asg_commands == [(1, 2, "R[99]", "0")]


def test_one_positional_argument_per_method_signature():
    for m in ("register_asg", "register_asg_array", "register_sysvar_asg", "register_sysvar_asg_array"):
        assert getattr(HmiDriver, m).__text_signature__ == "($self, *args, **kwargs)"


def test_keywords_a_form_does_not_read_are_ignored(fake, drv):
    drv.register_asg(float, index=5, simulation=1, source=None, name=3, timeout_secs=T)
    drv.register_sysvar_asg(int, name="$A", index="x", frame=1000, timeout_secs=T)
    assert [c[2] for c in fake.asg_commands] == ["R[5]", "$A"]


@pytest.mark.parametrize("name", ["", " ", "$A B", "$A\x00", "$A\x1f", "$A\r", "$A\n", "\t$A", "$A\x7f", "$A@2.4",
                                  "@"])
@pytest.mark.parametrize("array", [False, True])
def test_invalid_system_variable_names(name, array, fake, drv):
    n = len(fake.frames)
    if array:
        call = lambda: drv.register_sysvar_asg_array(int, 2, name=name, timeout_secs=T)  # noqa: E731
    else:
        call = lambda: drv.register_sysvar_asg(str, name=name, timeout_secs=T)  # noqa: E731
    raises_exactly(ValueError, "Invalid system variable name", call)
    time.sleep(0.01)
    assert len(fake.frames) == n
    assert fake.bad_commands == [] and fake.asg_commands == []


def test_system_variable_names_that_are_fine(fake, drv):
    for name in ["$A", "$MCR_GRP[1].$MACHINEPOS", "$ö.$x", "!#~"]:
        drv.register_sysvar_asg(int, name=name, timeout_secs=T)
    assert [c[2] for c in fake.asg_commands] == ["$A", "$MCR_GRP[1].$MACHINEPOS", "$ö.$x", "!#~"]
    assert fake.bad_commands == []


def test_blocks_up_to_register_65535(fake, drv):
    for line in range(1, 7):
        drv.register_asg_array(AlarmData, 100, source=AlarmSource.History, line=line, timeout_secs=T)
    drv.register_asg_array(AlarmData, 55, source=AlarmSource.History, line=7, timeout_secs=T)
    drv.register_sysvar_asg_array(int, 17, name="$A", timeout_secs=T)
    assert fake.asg_commands[-2:] == [(60001, 5500, "ALM[E7]", "1"), (65501, 34, "$A", "0")]
    n = len(fake.frames)
    # Register 65535 is the last one: two words at 65535 do not fit, one does.
    raises_exactly(ValueError, "out of range integral type conversion attempted",
                   lambda: drv.register_asg(float, index=1, timeout_secs=T))
    assert len(fake.frames) == n
    last = drv.register_asg(float, index=1, range=(0, 1), timeout_secs=T)
    assert fake.asg_commands[-1] == (65535, 1, "R[1]@0.1", "0")
    raises_exactly(ValueError, "out of range integral type conversion attempted",
                   lambda: drv.register_asg(float, index=2, range=(0, 1), timeout_secs=T))
    # The last register reads and its read goes to target index 65534.
    fake.variables["R[1]@0.1"] = b"\x07\x00"
    assert get(last.read(drv)) == struct.unpack("<f", b"\x07\0\0\0")[0]
    f = fake.requests()[-1]
    assert (f.service_request, f.segment, f.target_index, f.target_size) == (READ_SYS_MEMORY, 8, 65534, 1)


def test_count_100_is_the_largest(fake, drv):
    iface = drv.register_asg_array(str, 100, index=1, timeout_secs=T)
    assert fake.asg_commands == [(1, 4000, "SR[1]", "1")]
    fake.variables["SR[1]"] = b"".join(f"s{k}".encode().ljust(80, b"\0") for k in range(100))
    assert get(iface.read(drv)) == [f"s{k}" for k in range(100)]


# ---------------------------------------------------------------- acknowledgement

def test_acknowledgement_timeout_stores_nothing_and_next_block_advances(fake, drv):
    fake.drop = {next_seq(fake)}
    t0 = time.monotonic()
    raises_exactly(TimeoutError, "Timeout", lambda: drv.register_asg(float, index=5, timeout_secs=0.1))
    assert 0.09 <= time.monotonic() - t0 < 2
    fake.drop = set()
    iface = drv.register_asg(float, index=5, timeout_secs=T)
    drv.register_asg(str, index=1, timeout_secs=T)
    assert setasg_texts(fake) == ["SETASG 1 2 R[5] 0", "SETASG 3 2 R[5] 0", "SETASG 5 40 SR[1] 1"]
    fake.variables["R[5]"] = struct.pack("<f", -1.25)
    assert get(iface.read(drv)) == -1.25
    assert fake.requests()[-1].target_index == 2


@pytest.mark.parametrize("given", [{}, {"timeout_secs": None}])
def test_default_timeout_is_short(fake, drv, given):
    fake.delay = {next_seq(fake): 0.4}
    t0 = time.monotonic()
    raises_exactly(TimeoutError, "Timeout", lambda: drv.register_asg(float, index=5, **given))
    assert time.monotonic() - t0 < 0.3
    time.sleep(0.45)
    # The late answer did not store it: a new SETASG goes out at the next block.
    drv.register_asg(float, index=5, timeout_secs=T)
    assert setasg_texts(fake) == ["SETASG 1 2 R[5] 0", "SETASG 3 2 R[5] 0"]


def test_zero_timeout_fails_without_an_answer_already_there(fake, drv):
    answer = threading.Event()  # not before the call has given up
    fake.delay = {next_seq(fake): answer}
    raises_exactly(TimeoutError, "Timeout", lambda: drv.register_sysvar_asg(int, name="$A", timeout_secs=0))
    answer.set()
    assert wait_until(lambda: setasg_texts(fake) == ["SETASG 1 2 $A 0"])


def test_rejected_setasg_stores_nothing(fake, drv):
    fake.reject = {next_seq(fake)}
    raises_exactly(Exception, "Other Error: Controller rejected the request",
                   lambda: drv.register_asg(str, index=2, timeout_secs=T))
    assert fake.asg_commands == [] and fake.assignments == {}
    drv.register_asg(str, index=2, timeout_secs=T)
    assert setasg_texts(fake) == ["SETASG 1 40 SR[2] 1", "SETASG 41 40 SR[2] 1"]
    assert fake.assignments == {"SR[2]": (41, 40)}


def test_registration_holds_the_driver_while_it_waits(fake, drv):
    answer = threading.Event()  # not before the checks are done
    fake.delay = {next_seq(fake): answer}
    out = []
    t = threading.Thread(target=lambda: out.append(drv.register_asg(float, index=5, timeout_secs=T)))
    t.start()
    assert wait_until(lambda: len(setasg_texts(fake)) == 1)
    raises_exactly(RuntimeError, "Already borrowed", lambda: drv.register_asg(str, index=1, timeout_secs=T))
    raises_exactly(RuntimeError, "Already borrowed", lambda: drv.register_asg(float, index=5, timeout_secs=T))
    raises_exactly(RuntimeError, "Already borrowed", lambda: drv.register_sysvar_asg(int, name="$A"))
    raises_exactly(RuntimeError, "Already borrowed", lambda: drv.register_asg_array(float, 2, index=9))
    raises_exactly(RuntimeError, "Already borrowed", lambda: drv.register_sysvar_asg_array(int, 2, name="$B"))
    raises_exactly(RuntimeError, "Already mutably borrowed", lambda: drv.read(hmi.Register, 1))
    raises_exactly(RuntimeError, "Already mutably borrowed", lambda: drv.write(hmi.Register, 1, 5))
    answer.set()
    t.join(5)
    assert len(out) == 1 and type(out[0]) is AsgInterface
    assert setasg_texts(fake) == ["SETASG 1 2 R[5] 0"]
    fake.variables["R[5]"] = struct.pack("<f", 3.0)
    assert get(out[0].read(drv)) == 3.0


# ---------------------------------------------------------------- connections and drivers

def test_new_connection_forgets_the_entries(fake, drv):
    old = drv.register_asg(float, index=5, timeout_secs=T)
    drv.register_asg(str, index=1, timeout_secs=T)
    # A connect on a healthy connection changes nothing.
    drv.connect()
    fake.variables["R[5]"] = struct.pack("<f", 0.5)
    assert get(old.read(drv)) == 0.5
    drv.disconnect()
    drv.connect()
    assert fake.commands.count("CLRASG") == 2
    assert fake.assignments == {}
    n = len(fake.requests())
    raises_exactly(Exception, "Other Error: ASG variable is no longer registered", lambda: old.read(drv))
    raises_exactly(Exception, "Other Error: ASG variable is no longer registered", lambda: old.write(drv, 1.0))
    assert len(fake.requests()) == n
    new = drv.register_asg(float, index=5, timeout_secs=T)
    assert setasg_texts(fake)[-1] == "SETASG 1 2 R[5] 0"
    assert get(new.read(drv)) == 0.5


def test_interface_of_another_driver_is_refused(fake, drv):
    with FakeHmi(host()) as other_fake:
        other = HmiDriver(other_fake.host)
        other.connect()
        try:
            iface = drv.register_asg(float, index=5, timeout_secs=T)
            mine = other.register_asg(float, index=5, timeout_secs=T)
            n = len(other_fake.requests())
            for i, d in ((iface, other), (mine, drv)):
                raises_exactly(Exception, "Other Error: ASG variable belongs to another driver", lambda: i.read(d))
                raises_exactly(Exception, "Other Error: ASG variable belongs to another driver",
                               lambda: i.write(d, 1.0))
            assert len(other_fake.requests()) == n
        finally:
            other.disconnect()


def test_driver_argument_of_read_and_write(fake, drv):
    iface = drv.register_asg(float, index=5, timeout_secs=T)
    for call in (lambda: iface.read(5), lambda: iface.write(None, 1.0)):
        with pytest.raises(TypeError) as e:
            call()
        assert "while processing 'driver'" in getattr(e.value, "__notes__", [])
    e = raises_exactly(TypeError, "'int' object is not an instance of 'HmiDriver'", lambda: iface.read(5))
    assert e.__notes__ == ["while processing 'driver'"]
    with pytest.raises(TypeError):
        iface.read()
    with pytest.raises(TypeError):
        iface.write(drv)
    assert AsgInterface.read.__text_signature__ == "($self, driver)"
    assert AsgInterface.write.__text_signature__ == "($self, driver, value)"
    assert AsgInterface.__doc__ is None
    with pytest.raises(TypeError):
        AsgInterface()


def test_read_and_write_on_a_disconnected_driver(fake, drv):
    iface = drv.register_asg(float, index=5, timeout_secs=T)
    drv.disconnect()
    raises_exactly(Exception, "Not connected", lambda: iface.read(drv))
    raises_exactly(Exception, "Not connected", lambda: iface.write(drv, 1.0))
    drv.connect()


# ---------------------------------------------------------------- reads

SCALAR_READS = [
    # (id, registration, value bytes, expected value or text of the value)
    ("integer", lambda d: d.register_sysvar_asg(int, name="$I", timeout_secs=T), b"\xfb\xff\xff\xff", -5),
    ("integer-max", lambda d: d.register_sysvar_asg(int, name="$I", timeout_secs=T), struct.pack("<i", 2 ** 31 - 1),
     2 ** 31 - 1),
    ("short", lambda d: d.register_asg(IntIoSignal.GroupInput, index=1, simulation=False, timeout_secs=T),
     bytes.fromhex("34120100"), 4660),
    ("short-negative", lambda d: d.register_asg(IntIoSignal.AnalogOutput, index=1, simulation=False,
                                                timeout_secs=T), bytes.fromhex("feffffff"), -2),
    ("short-upper-half-dropped", lambda d: d.register_asg(IntIoSignal.GroupOutput, index=1, simulation=False,
                                                          timeout_secs=T), bytes.fromhex("ff7fff7f"), 32767),
    ("real", lambda d: d.register_asg(float, index=5, timeout_secs=T), bytes.fromhex("0000803f"), 1.0),
    ("real-narrow", lambda d: d.register_asg(float, index=5, timeout_secs=T), struct.pack("<f", 0.1),
     struct.unpack("<f", struct.pack("<f", 0.1))[0]),
    ("sysvar-real", lambda d: d.register_sysvar_asg(float, name="$F", timeout_secs=T), struct.pack("<f", -7.5), -7.5),
    ("bool-io-2", lambda d: d.register_asg(BoolIoSignal.DigitalInput, index=1, simulation=False, timeout_secs=T),
     bytes.fromhex("02000000"), True),
    ("bool-io-false", lambda d: d.register_asg(BoolIoSignal.DigitalOutput, index=1, simulation=False,
                                               timeout_secs=T), bytes(4), False),
    ("sysvar-bool-upper", lambda d: d.register_sysvar_asg(bool, name="$B", timeout_secs=T), bytes.fromhex("00010000"),
     True),
    ("sysvar-bool-false", lambda d: d.register_sysvar_asg(bool, name="$B", timeout_secs=T), b"", False),
    ("string", lambda d: d.register_asg(str, index=1, timeout_secs=T), b"hello", "hello"),
    ("string-full", lambda d: d.register_asg(str, index=1, timeout_secs=T), b"x" * 80, "x" * 80),
    ("string-empty", lambda d: d.register_asg(str, index=1, timeout_secs=T), b"\0abc", ""),
    ("string-malformed", lambda d: d.register_asg(str, index=1, timeout_secs=T), bytes.fromhex("41ff4200"),
     "A\ufffdB"),
    ("string-utf8", lambda d: d.register_sysvar_asg(str, name="$S", timeout_secs=T), "Grüße".encode(), "Grüße"),
    ("position-register", lambda d: d.register_asg(PositionData, False, index=1, timeout_secs=T), POS_BYTES,
     POS_TEXT),
    ("current-position", lambda d: d.register_asg(PositionData, True, frame=1, timeout_secs=T), POS2_BYTES,
     POS2_TEXT),
    ("sysvar-position", lambda d: d.register_sysvar_asg(PositionData, name="$P", timeout_secs=T), POS_BYTES,
     POS_TEXT),
    ("alarm", lambda d: d.register_asg(AlarmData, source=AlarmSource.Active, line=1, timeout_secs=T),
     alarm_record(), ALARM_TEXT),
    ("program", lambda d: d.register_asg(ProgramStatus, task=1, kind=ProgramStatusKind.Default, timeout_secs=T),
     program_record(), PROGRAM_TEXT),
]


@pytest.mark.parametrize("register, value, expected", [r[1:] for r in SCALAR_READS], ids=[r[0] for r in SCALAR_READS])
def test_scalar_reads(register, value, expected, fake, drv):
    iface = register(drv)
    (address, size, name, _), = fake.asg_commands
    fake.variables[name] = value
    h = iface.read(drv)
    assert type(h) is hmi.HmiHandle
    got = get(h)
    f = fake.requests()[-1]
    assert (f.service_request, f.segment, f.target_index, f.target_size) == (READ_SYS_MEMORY, 8, address - 1, size)
    if isinstance(expected, str) and not isinstance(got, str):
        assert str(got) == expected
    else:
        assert type(got) is type(expected) and got == expected
    # Every get decodes anew.
    again = h.get()
    assert again == got or str(again) == str(got)


def test_alarm_and_program_fields(fake, drv):
    a = drv.register_asg(AlarmData, source=AlarmSource.History, line=1, timeout_secs=T)
    p = drv.register_asg(ProgramStatus, task=1, kind=ProgramStatusKind.MacroCaller, timeout_secs=T)
    fake.variables["ALM[E1]"] = alarm_record(id=-1, number=32767, cause_id=-32768, cause_cnt=5, severity=123,
                                             time=(2026, 12, 15, 23, 59, 58), msg=b"SRVO-001".ljust(80, b"x"),
                                             cause_msg=b"cause", severity_msg=b"S" * 18)
    fake.variables["PRG[M1]"] = program_record(name=b"P" * 16, line=-1, state=1, parent=b"PARENT")
    v = get(a.read(drv))
    assert type(v) is AlarmData
    assert (v.id, v.number, v.cause_id, v.cause_cnt) == (-1, 32767, -32768, 5)
    assert v.severity is hmi.AlarmSeverity.SystemAlarm
    t = v.time
    assert (t.year, t.month, t.day, t.hour, t.minute, t.second) == (2026, 12, 15, 23, 59, 58)
    assert (v.msg, v.cause_msg, v.severity_msg) == ("SRVO-001".ljust(80, "x"), "cause", "S" * 18)
    s = get(p.read(drv))
    assert type(s) is ProgramStatus
    assert (s.name, s.line_number, s.state, s.parent_name) == ("P" * 16, -1, hmi.ProgramState.Paused, "PARENT")


ARRAY_READS = [
    # (id, registration, value bytes, expected values (str() for records))
    ("integer", lambda d: d.register_sysvar_asg_array(int, 3, name="$I", timeout_secs=T),
     struct.pack("<3i", 1, -2, 2 ** 31 - 1), [1, -2, 2 ** 31 - 1]),
    ("short", lambda d: d.register_asg_array(IntIoSignal.GroupInput, 2, index=1, simulation=False, timeout_secs=T),
     bytes.fromhex("34120100feffffff"), [4660, -2]),
    ("real", lambda d: d.register_asg_array(float, 4, index=1, timeout_secs=T),
     struct.pack("<4f", 1, -2.5, 0.5, 1e10), [1.0, -2.5, 0.5, 1e10]),
    ("bool-io", lambda d: d.register_asg_array(BoolIoSignal.DigitalOutput, 3, index=1, simulation=False,
                                               timeout_secs=T), bytes.fromhex("01000000" "00000000" "00000100"),
     [True, False, True]),
    ("sysvar-bool", lambda d: d.register_sysvar_asg_array(bool, 2, name="$B", timeout_secs=T),
     bytes.fromhex("0000000002000000"), [False, True]),
    ("string", lambda d: d.register_asg_array(str, 2, index=1, timeout_secs=T),
     b"first".ljust(80, b"\0") + b"y" * 80, ["first", "y" * 80]),
    ("position", lambda d: d.register_asg_array(PositionData, 2, index=1, timeout_secs=T), POS_BYTES + POS2_BYTES,
     [POS_TEXT, POS2_TEXT]),
    ("sysvar-position", lambda d: d.register_sysvar_asg_array(PositionData, 2, name="$P", timeout_secs=T),
     POS2_BYTES + POS_BYTES, [POS2_TEXT, POS_TEXT]),
    ("alarm", lambda d: d.register_asg_array(AlarmData, 3, source=AlarmSource.Active, line=1, timeout_secs=T),
     alarm_record() * 3, [ALARM_TEXT] * 3),
    ("program", lambda d: d.register_asg_array(ProgramStatus, 2, task=1, kind=ProgramStatusKind.Default,
                                               timeout_secs=T),
     program_record() + program_record(name=b"SUB", line=3, state=0, parent=b"MAIN"),
     [PROGRAM_TEXT, "ProgramStatus { name: SUB, line_number: 3, state: Aborted, parent_name: MAIN }"]),
]


@pytest.mark.parametrize("register, value, expected", [r[1:] for r in ARRAY_READS], ids=[r[0] for r in ARRAY_READS])
def test_array_reads(register, value, expected, fake, drv):
    iface = register(drv)
    (address, size, name, _), = fake.asg_commands
    fake.variables[name] = value
    got = get(iface.read(drv))
    f = fake.requests()[-1]
    assert (f.segment, f.target_index, f.target_size) == (8, address - 1, size)
    assert type(got) is list and len(got) == len(expected)
    for g, e in zip(got, expected):
        if isinstance(e, str) and not isinstance(g, str):
            assert str(g) == e
        else:
            assert type(g) is type(e) and g == e


def test_array_read_needs_all_its_bytes(fake, drv):
    iface = drv.register_sysvar_asg_array(int, 3, name="$I", timeout_secs=T)
    payload = [bytes(10)]

    def answer(frame, f):
        if frame.service_request == READ_SYS_MEMORY and frame.segment == 8:
            return ext_resp(frame.seq, payload[0])
        return None

    fake.answer = answer
    h = iface.read(drv)
    raises_exactly(Exception, "Malformed Response", h.wait)
    # The handle keeps the response and decodes it anew.
    raises_exactly(Exception, "Malformed Response", h.get)
    payload[0] = struct.pack("<3i", 7, -8, 9) + b"\xff\xff"
    assert get(iface.read(drv)) == [7, -8, 9]
    payload[0] = struct.pack("<3i", 7, -8, 9)
    assert get(iface.read(drv)) == [7, -8, 9]


def test_position_record_with_a_bad_code_fails_whole(fake, drv):
    iface = drv.register_asg_array(PositionData, 2, index=1, timeout_secs=T)
    fake.variables["PR[1]"] = POS_BYTES + pos_record(flip=2)
    raises_exactly(Exception, "Malformed Response", lambda: get(iface.read(drv)))
    one = drv.register_asg(PositionData, False, index=9, timeout_secs=T)
    fake.variables["PR[9]"] = pos_record(lr=2)
    raises_exactly(Exception, "Malformed Response", lambda: get(one.read(drv)))


@pytest.mark.parametrize("value", [alarm_record(severity=1), alarm_record(severity=3)])
def test_alarm_with_an_unknown_severity_fails(value, fake, drv):
    iface = drv.register_asg(AlarmData, source=AlarmSource.Active, line=1, timeout_secs=T)
    fake.variables["ALM[1]"] = value
    raises_exactly(Exception, "Malformed Response", lambda: get(iface.read(drv)))


def test_program_with_an_unknown_state_fails(fake, drv):
    iface = drv.register_asg(ProgramStatus, task=1, kind=ProgramStatusKind.Default, timeout_secs=T)
    fake.variables["PRG[1]"] = program_record(state=3)
    raises_exactly(Exception, "Malformed Response", lambda: get(iface.read(drv)))


RANGED_READS = [
    # (id, registration, value bytes, expected): offsets below 2 decode the whole payload;
    # from 2 on the scalar path copies y bytes (y = words per item) to offset x of a zeroed
    # record, the array path 2y bytes.
    ("scalar-offset-0", lambda d: d.register_sysvar_asg(int, name="$I", range=(0, 2), timeout_secs=T),
     struct.pack("<i", -7), -7),
    ("scalar-offset-1", lambda d: d.register_sysvar_asg(int, name="$I", range=(1, 2), timeout_secs=T),
     struct.pack("<i", 123456), 123456),
    ("scalar-offset-2", lambda d: d.register_sysvar_asg(int, name="$I", range=(2, 1), timeout_secs=T),
     bytes([0x01, 0x02]), 0x00010000),
    ("scalar-offset-2-two-words", lambda d: d.register_sysvar_asg(int, name="$I", range=(2, 2), timeout_secs=T),
     bytes([0x01, 0x02, 0x03, 0x04]), 0x02010000),
    ("scalar-real-offset-2", lambda d: d.register_asg(float, index=1, range=(2, 2), timeout_secs=T),
     bytes.fromhex("803f0000"), struct.unpack("<f", bytes.fromhex("0000803f"))[0]),
    ("array-offset-2", lambda d: d.register_sysvar_asg_array(int, 2, name="$I", range=(2, 1), timeout_secs=T),
     bytes([0x01, 0x02, 0x03, 0x04]), [0x02010000, 0x04030000]),
    ("array-offset-1", lambda d: d.register_sysvar_asg_array(int, 2, name="$I", range=(1, 2), timeout_secs=T),
     struct.pack("<2i", 5, -6), [5, -6]),
    ("string-offset-2", lambda d: d.register_sysvar_asg(str, name="$S", range=(2, 40), timeout_secs=T),
     b"abc", ""),
    ("string-array", lambda d: d.register_sysvar_asg_array(str, 2, name="$S", range=(0, 40), timeout_secs=T),
     b"one".ljust(80, b"\0") + b"two", ["one", "two"]),
    # 49 bytes land at offset 2 of the record: the first two are the upper half of x.
    ("position-offset-2", lambda d: d.register_sysvar_asg(PositionData, name="$P", range=(2, 49), timeout_secs=T),
     b"\x80\x3f" + bytes(47),
     lambda p: type(p) is PositionData and (p.cartesian.x, p.cartesian.y, p.joint.j1) == (1.0, 0.0, 0.0)),
]


@pytest.mark.parametrize("register, value, expected", [r[1:] for r in RANGED_READS], ids=[r[0] for r in RANGED_READS])
def test_ranged_reads(register, value, expected, fake, drv):
    iface = register(drv)
    (_, _, name, _), = fake.asg_commands
    fake.variables[name] = value
    got = get(iface.read(drv))
    if callable(expected):
        assert expected(got), str(got)
    else:
        assert type(got) is type(expected) and got == expected


@pytest.mark.parametrize("register", [
    lambda d: d.register_sysvar_asg(int, name="$I", range=(3, 2), timeout_secs=T),
    lambda d: d.register_sysvar_asg(float, name="$F", range=(4, 1), timeout_secs=T),
    lambda d: d.register_sysvar_asg_array(int, 2, name="$I", range=(2, 2), timeout_secs=T),
], ids=["scalar-past-record", "real-past-record", "array-past-record"])
def test_ranged_reads_past_the_record_fail(register, fake, drv):
    iface = register(drv)
    raises_exactly(Exception, "Malformed Response", lambda: get(iface.read(drv)))


# ---------------------------------------------------------------- writes

WRITES = [
    # (id, registration, value, record bytes written)
    ("integer", lambda d: d.register_sysvar_asg(int, name="$I", timeout_secs=T), -5, bytes.fromhex("fbffffff")),
    ("integer-min", lambda d: d.register_sysvar_asg(int, name="$I", timeout_secs=T), -2 ** 31,
     struct.pack("<i", -2 ** 31)),
    ("short", lambda d: d.register_asg(IntIoSignal.GroupOutput, index=1, simulation=False, timeout_secs=T), -2,
     bytes.fromhex("feffffff")),
    ("short-max", lambda d: d.register_asg(IntIoSignal.AnalogOutput, index=1, simulation=False, timeout_secs=T),
     32767, bytes.fromhex("ff7f0000")),
    ("bool-true", lambda d: d.register_asg(BoolIoSignal.DigitalOutput, index=1, simulation=False, timeout_secs=T),
     True, bytes.fromhex("01000000")),
    ("bool-false", lambda d: d.register_sysvar_asg(bool, name="$B", timeout_secs=T), False, bytes(4)),
    ("real-int", lambda d: d.register_asg(float, index=5, timeout_secs=T), 1, bytes.fromhex("0000803f")),
    ("real-float", lambda d: d.register_sysvar_asg(float, name="$F", timeout_secs=T), -2.5, struct.pack("<f", -2.5)),
    ("real-inf", lambda d: d.register_asg(float, index=5, timeout_secs=T), 1e300, struct.pack("<f", math.inf)),
    ("string-ab", lambda d: d.register_asg(str, index=1, timeout_secs=T), "AB", b"AB" + bytes(78)),
    ("string-100", lambda d: d.register_sysvar_asg(str, name="$S", timeout_secs=T), "0123456789" * 10,
     ("0123456789" * 8).encode()),
    ("string-80", lambda d: d.register_asg(str, index=1, timeout_secs=T), "z" * 80, b"z" * 80),
    ("string-char-across-80", lambda d: d.register_asg(str, index=1, timeout_secs=T), "a" * 79 + "é",
     b"a" * 79 + b"\0"),
    ("string-3-byte-char-across-80", lambda d: d.register_asg(str, index=1, timeout_secs=T), "a" * 78 + "€",
     b"a" * 78 + b"\0\0"),
    ("string-empty", lambda d: d.register_asg(str, index=1, timeout_secs=T), "", bytes(80)),
]


@pytest.mark.parametrize("register, value, record", [w[1:] for w in WRITES], ids=[w[0] for w in WRITES])
def test_write_bytes(register, value, record, fake, drv):
    # A block in front so the variable does not start at register 1.
    drv.register_sysvar_asg_array(int, 3, name="$FRONT", timeout_secs=T)
    iface = register(drv)
    (address, size, name, _) = fake.asg_commands[-1]
    assert address == 7
    f = one_asg_write(fake, iface, drv, value)
    assert (f.service_request, f.segment, f.target_index, f.target_size) == (WRITE_SYS_MEMORY, 8, address - 1,
                                                                             len(record) // 2)
    assert f.msg_type == (REQ if len(record) <= 6 else EXT_REQ)
    assert bytes(f.data) == record
    assert fake.variables[name] == record
    assert "$FRONT" not in fake.variables


def test_string_written_and_read_back(fake, drv):
    iface = drv.register_asg(str, index=1, timeout_secs=T)
    for text, back in [("a" * 79 + "é", "a" * 79), ("Grüße", "Grüße"), ("x" * 81, "x" * 80), ("", "")]:
        one_asg_write(fake, iface, drv, text)
        assert get(iface.read(drv)) == back


def test_position_write_and_read_back(fake, drv):
    src = drv.register_asg(PositionData, False, index=1, timeout_secs=T)
    dst = drv.register_sysvar_asg(PositionData, name="$P", timeout_secs=T)
    # The bytes that are not read come back as zeros.
    fake.variables["PR[1]"] = POS_BYTES[:50] + b"\x55" + POS_BYTES[51:88] + b"\x66" + POS_BYTES[89:]
    p = get(src.read(drv))
    assert str(p) == POS_TEXT
    f = one_asg_write(fake, dst, drv, p)
    assert (f.msg_type, f.segment, f.target_index, f.target_size) == (EXT_REQ, 8, 50, 50)
    assert bytes(f.data) == POS_BYTES
    assert str(get(dst.read(drv))) == POS_TEXT
    # Change a field and write it back to its own register.
    c = p.cartesian
    c.x = 1.5
    c.flip = hmi.FlipState.Flipped
    p.cartesian = c
    one_asg_write(fake, src, drv, p)
    back = get(src.read(drv))
    assert str(back) == str(p)
    assert back.cartesian.x == 1.5 and back.cartesian.flip is hmi.FlipState.Flipped


def test_array_write_writes_the_first_item_only(fake, drv):
    iface = drv.register_sysvar_asg_array(int, 5, name="$I", timeout_secs=T)
    fake.variables["$I"] = struct.pack("<5i", 1, 2, 3, 4, 5)
    f = one_asg_write(fake, iface, drv, 7)
    assert (f.target_index, f.target_size, bytes(f.data)) == (0, 2, struct.pack("<i", 7))
    assert get(iface.read(drv)) == [7, 2, 3, 4, 5]
    n = len(fake.requests())
    with pytest.raises(TypeError):
        iface.write(drv, [7, 8])
    assert len(fake.requests()) == n


WRITE_REFUSALS = [
    # (id, registration, value, exception class, text (None: not checked))
    ("short-40000", lambda d: d.register_asg(IntIoSignal.GroupOutput, index=1, simulation=False, timeout_secs=T),
     40000, OverflowError, "out of range integral type conversion attempted"),
    ("short-minus-32769", lambda d: d.register_asg(IntIoSignal.GroupOutput, index=1, simulation=False,
                                                   timeout_secs=T), -32769, OverflowError,
     "out of range integral type conversion attempted"),
    ("short-float", lambda d: d.register_asg(IntIoSignal.AnalogOutput, index=1, simulation=False, timeout_secs=T),
     1.0, TypeError, None),
    ("integer-2-31", lambda d: d.register_sysvar_asg(int, name="$I", timeout_secs=T), 2 ** 31, OverflowError, None),
    ("integer-float", lambda d: d.register_sysvar_asg(int, name="$I", timeout_secs=T), 1.0, TypeError, None),
    ("integer-str", lambda d: d.register_sysvar_asg(int, name="$I", timeout_secs=T), "1", TypeError, None),
    ("bool-int", lambda d: d.register_asg(BoolIoSignal.DigitalOutput, index=1, simulation=False, timeout_secs=T),
     1, TypeError, "'int' object is not an instance of 'bool'"),
    ("bool-none", lambda d: d.register_sysvar_asg(bool, name="$B", timeout_secs=T), None, TypeError,
     "'None' is not an instance of 'bool'"),
    ("real-str", lambda d: d.register_asg(float, index=5, timeout_secs=T), "1.0", TypeError, None),
    ("real-none", lambda d: d.register_asg(float, index=5, timeout_secs=T), None, TypeError, None),
    ("string-int", lambda d: d.register_asg(str, index=1, timeout_secs=T), 5, TypeError,
     "'int' object is not an instance of 'str'"),
    ("string-bytes", lambda d: d.register_sysvar_asg(str, name="$S", timeout_secs=T), b"AB", TypeError,
     "'bytes' object is not an instance of 'str'"),
    ("string-surrogate", lambda d: d.register_asg(str, index=1, timeout_secs=T), "a\ud800", UnicodeEncodeError,
     None),
    ("position-int", lambda d: d.register_asg(PositionData, False, index=1, timeout_secs=T), 5, TypeError,
     "'int' object is not an instance of 'PositionData'"),
    ("position-none", lambda d: d.register_sysvar_asg(PositionData, name="$P", timeout_secs=T), None, TypeError,
     "'None' is not an instance of 'PositionData'"),
    # Read-only kinds refuse before looking at the value.
    ("alarm", lambda d: d.register_asg(AlarmData, source=AlarmSource.Active, line=1, timeout_secs=T), "x",
     PermissionError, "This ASG variable is read-only"),
    ("alarm-array", lambda d: d.register_asg_array(AlarmData, 2, source=AlarmSource.Active, line=1,
                                                   timeout_secs=T), None, PermissionError,
     "This ASG variable is read-only"),
    ("program", lambda d: d.register_asg(ProgramStatus, task=1, kind=ProgramStatusKind.Default, timeout_secs=T),
     5, PermissionError, "This ASG variable is read-only"),
    ("current-position", lambda d: d.register_asg(PositionData, True, frame=0, timeout_secs=T), None,
     PermissionError, "This ASG variable is read-only"),
    # Sliced variables.
    ("sliced-register", lambda d: d.register_asg(float, index=5, range=(1, 1), timeout_secs=T), 1.0, Exception,
     "Other Error: cannot write a sliced ASG variable"),
    ("sliced-register-full", lambda d: d.register_asg(float, index=5, range=(0, 2), timeout_secs=T), 1.0, Exception,
     "Other Error: cannot write a sliced ASG variable"),
    ("sliced-sysvar", lambda d: d.register_sysvar_asg(int, name="$I", range=(2, 4), timeout_secs=T), 1, Exception,
     "Other Error: cannot write a sliced ASG variable"),
    ("sliced-string-array", lambda d: d.register_sysvar_asg_array(str, 2, name="$S", range=(0, 40),
                                                                  timeout_secs=T), "a", Exception,
     "Other Error: cannot write a sliced ASG variable"),
]


@pytest.mark.parametrize("register, value, cls, text", [w[1:] for w in WRITE_REFUSALS],
                         ids=[w[0] for w in WRITE_REFUSALS])
def test_write_refusals_send_nothing(register, value, cls, text, fake, drv):
    iface = register(drv)
    n = len(fake.requests())
    with pytest.raises(BaseException) as e:
        iface.write(drv, value)
    assert type(e.value) is cls, repr(e.value)
    if text is not None:
        assert str(e.value) == text
    time.sleep(0.01)
    assert len(fake.requests()) == n
    assert fake.variables == {}


# ---------------------------------------------------------------- threads

def test_threads_share_one_interface(fake, drv):
    iface = drv.register_sysvar_asg(int, name="$I", timeout_secs=T)
    fake.variables["$I"] = struct.pack("<i", -1)
    allowed = {-1} | {1000 * k + j for k in range(4) for j in range(40)}
    errors = []
    barrier = threading.Barrier(8)

    def writer(k):
        barrier.wait()
        for j in range(40):
            if iface.write(drv, 1000 * k + j).wait_timeout(5) is not None:
                errors.append("write result")

    def reader():
        barrier.wait()
        for _ in range(40):
            v = iface.read(drv).wait_timeout(5)
            if v not in allowed:
                errors.append(v)

    threads = [threading.Thread(target=writer, args=(k,)) for k in range(4)] + \
        [threading.Thread(target=reader) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    assert errors == []
    assert struct.unpack("<i", fake.variables["$I"])[0] in {1000 * k + 39 for k in range(4)}
    assert len(fake.requests()) == 2 + 320


def test_registrations_from_threads_never_share_a_block(fake, drv):
    results, errors = [], []
    barrier = threading.Barrier(6)

    def worker(k):
        barrier.wait()
        for j in range(10):
            try:
                results.append(drv.register_sysvar_asg(int, name=f"$V{k}_{j}", timeout_secs=T))
            except RuntimeError as e:
                errors.append(str(e))

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    assert set(errors) <= {"Already borrowed"}
    assert len(results) + len(errors) == 60
    addresses = [c[0] for c in fake.asg_commands]
    assert sorted(addresses) == [1 + 2 * k for k in range(len(results))]
    assert fake.bad_commands == []


# ---------------------------------------------------------------- log events

_LOG_SCRIPT = """
import struct, sys
sys.path.insert(0, {fakes!r})
from fake_hmi import READ_SYS_MEMORY, FakeHmi, ext_resp
from kestrune._kestrune_core import hmi

def mark(name):
    print("-- " + name, file=sys.stderr, flush=True)

with FakeHmi({host!r}) as f:
    d = hmi.HmiDriver(f.host)
    d.connect()
    mark("bad name")
    try:
        d.register_sysvar_asg(int, name="$A B", timeout_secs=5)
    except ValueError as e:
        print(e)
    mark("register")
    r = d.register_asg(float, index=5, timeout_secs=5)
    mark("reuse")
    d.register_asg(float, index=5, timeout_secs=5)
    mark("read")
    f.variables["R[5]"] = bytes.fromhex("0000803f")
    print(r.read(d).wait_timeout(5))
    a = d.register_sysvar_asg_array(int, 3, name="$I", timeout_secs=5)
    f.answer = lambda fr, _: ext_resp(fr.seq, bytes(10)) if fr.service_request == READ_SYS_MEMORY else None
    mark("short")
    try:
        a.read(d).wait_timeout(5)
    except Exception as e:
        print(e)
    mark("end")
    d.disconnect()
print("done")
"""


def test_log_events_of_registration_and_reads(python_subprocess):
    r = python_subprocess(_LOG_SCRIPT.format(fakes=FAKES, host=host()),
                          env={"KESTRUNE_LOG": "trace", "NO_COLOR": "1"})
    assert r.returncode == 0 and r.stdout == "Invalid system variable name\n1.0\nMalformed Response\ndone\n", r.stderr
    sections = {name: [m for _, _, m in events] for name, events in log_sections(r.stderr).items()}
    # A refused name is neither logged nor sent.
    assert sections["bad name"] == []
    reg = "\n".join(sections["register"])
    assert ("Making ASG interface entry=AsgEntry { address: 0, size: 2, var_name: R[5], var_slice_range: (0, 2), "
            "multiply: 0, tag: Real }") in reg
    assert "Sending ASG command command=SETASG 1 2 R[5] 0" in reg
    reuse = "\n".join(sections["reuse"])
    assert "Making ASG interface" in reuse and "Sending ASG command" not in reuse
    assert "Unpacking payload as full sysvar len=6" in "\n".join(sections["read"])
    short = "\n".join(sections["short"])
    assert "Decoding ASG items item_count=3 member_count=2" in short
    assert "Malformed response for ASG items expected=12 item_count=3 got=10" in short
