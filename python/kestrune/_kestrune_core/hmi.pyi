# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
from typing import Any, ClassVar, Generic, TypeVar, final

__all__ = [
    "HmiDriver",
    "_DataPortVariants",
    "DataPort",
    "HmiHandle",
    "AsgInterface",
    "AsgValue",
    "PositionData",
    "CartesianData",
    "JointData",
    "FrameData",
    "FlipState",
    "FrontBack",
    "LeftRight",
    "UpDown",
    "AlarmData",
    "AlarmSeverity",
    "AlarmSource",
    "TimeData",
    "ProgramStatus",
    "ProgramStatusKind",
    "ProgramState",
    "BoolIoSignal",
    "IntIoSignal",
    "DigitalInput",
    "DigitalOutput",
    "RobotInput",
    "RobotOutput",
    "UopInput",
    "UopOutput",
    "SopInput",
    "SopOutput",
    "WeldInput",
    "WeldOutput",
    "WireStickInput",
    "WireStickOutput",
    "GroupInput",
    "GroupOutput",
    "AnalogInput",
    "AnalogOutput",
    "Register",
    "Command"
]
_T = TypeVar("_T")

@final
class HmiDriver:
    """The main driver struct for interfacing with a FANUC robot via SNPX HMI.
    This struct manages the connection to the HMI, sending commands, reading/writing data ports, and registering ASG variables.
    """
    def __init__(self, addr) -> None: ...
    def connect(self, timeout_secs=..., thread_config=None) -> Any:
        """Connects to the controller."""
    def disconnect(self) -> Any:
        """Ends the connection."""
    def is_connected(self) -> Any:
        """Whether the connection is up."""
    def has_connection_errored(self) -> Any:
        """Whether the connection ended in an error."""
    def register_asg(self, args, kwargs) -> Any:
        """Register asg: gives Any."""
    def register_sysvar_asg(self, args, kwargs) -> Any:
        """Register sysvar asg: gives Any."""
    def register_asg_array(self, args, kwargs) -> Any:
        """Register asg array: gives Any."""
    def register_sysvar_asg_array(self, args, kwargs) -> Any:
        """Register sysvar asg array: gives Any."""
    def write(self, port, index, value) -> Any:
        """Write: gives Any."""
    def write_unsafe(self, port, index, value) -> Any:
        """Write unsafe: gives Any."""
    def read(self, port, index, count=1) -> Any:
        """Read: gives Any."""
    def clear_alarms(self) -> Any:
        """Clear alarms: gives Any."""

@final
class _DataPortVariants:
    """An enumeration: DigitalInput, DigitalOutput, RobotInput, RobotOutput, UopInput, UopOutput, SopInput, SopOutput, WeldInput, WeldOutput, WireStickInput, WireStickOutput, GroupInput, GroupOutput, AnalogInput, AnalogOutput, Register, Command."""
    DigitalInput: ClassVar[_DataPortVariants]
    DigitalOutput: ClassVar[_DataPortVariants]
    RobotInput: ClassVar[_DataPortVariants]
    RobotOutput: ClassVar[_DataPortVariants]
    UopInput: ClassVar[_DataPortVariants]
    UopOutput: ClassVar[_DataPortVariants]
    SopInput: ClassVar[_DataPortVariants]
    SopOutput: ClassVar[_DataPortVariants]
    WeldInput: ClassVar[_DataPortVariants]
    WeldOutput: ClassVar[_DataPortVariants]
    WireStickInput: ClassVar[_DataPortVariants]
    WireStickOutput: ClassVar[_DataPortVariants]
    GroupInput: ClassVar[_DataPortVariants]
    GroupOutput: ClassVar[_DataPortVariants]
    AnalogInput: ClassVar[_DataPortVariants]
    AnalogOutput: ClassVar[_DataPortVariants]
    Register: ClassVar[_DataPortVariants]
    Command: ClassVar[_DataPortVariants]

@final
class DataPort:
    """The DataPort class."""

@final
class HmiHandle(Generic[_T]):
    """A request in flight: its result once the peer has answered."""
    def is_set(self) -> bool:
        """Whether the result is in."""
    def get(self) -> _T:
        """The result, now (raises if it is not in yet)."""
    def wait_timeout(self, timeout_secs: float) -> _T:
        """Waits for the result at most `timeout_secs` seconds and returns it."""
    def wait(self) -> _T:
        """Waits for the result and returns it."""
    def timestamp(self) -> float | None:
        """When the result came in (Unix seconds), or None before that."""

@final
class AsgInterface:
    """The AsgInterface class."""
    def read(self, driver) -> Any:
        """Read: gives Any."""
    def write(self, driver, value) -> Any:
        """Write: gives Any."""

class AsgValue:
    """One of the variant classes Integer, Short, Byte, Real, Bool, String, Position, Alarm, Program, each holding its value as `_0`."""
    @final
    class Integer(AsgValue):
        """The Integer variant of AsgValue, holding a int as `_0`."""
        def __init__(self, _0: int) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The  0 (read-only)."""
    @final
    class Short(AsgValue):
        """The Short variant of AsgValue, holding a int as `_0`."""
        def __init__(self, _0: int) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The  0 (read-only)."""
    @final
    class Byte(AsgValue):
        """The Byte variant of AsgValue, holding a int as `_0`."""
        def __init__(self, _0: int) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The  0 (read-only)."""
    @final
    class Real(AsgValue):
        """The Real variant of AsgValue, holding a float as `_0`."""
        def __init__(self, _0: float) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> float: ...
        @property
        def _0(self) -> float:
            """The  0 (read-only)."""
    @final
    class Bool(AsgValue):
        """The Bool variant of AsgValue, holding a bool as `_0`."""
        def __init__(self, _0: bool) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> bool: ...
        @property
        def _0(self) -> bool:
            """The  0 (read-only)."""
    @final
    class String(AsgValue):
        """The String variant of AsgValue, holding a str as `_0`."""
        def __init__(self, _0: str) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> str: ...
        @property
        def _0(self) -> str:
            """The  0 (read-only)."""
    @final
    class Position(AsgValue):
        """The Position variant of AsgValue, holding a PositionData as `_0`."""
        def __init__(self, _0: PositionData) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> PositionData: ...
        @property
        def _0(self) -> PositionData:
            """The  0 (read-only)."""
    @final
    class Alarm(AsgValue):
        """The Alarm variant of AsgValue, holding a AlarmData as `_0`."""
        def __init__(self, _0: AlarmData) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> AlarmData: ...
        @property
        def _0(self) -> AlarmData:
            """The  0 (read-only)."""
    @final
    class Program(AsgValue):
        """The Program variant of AsgValue, holding a ProgramStatus as `_0`."""
        def __init__(self, _0: ProgramStatus) -> None: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> ProgramStatus: ...
        @property
        def _0(self) -> ProgramStatus:
            """The  0 (read-only)."""

@final
class PositionData:
    """The PositionData class."""
    cartesian: Any
    joint: Any
    frame: Any

@final
class CartesianData:
    """The CartesianData class."""
    x: Any
    y: Any
    z: Any
    w: Any
    p: Any
    r: Any
    e1: Any
    e2: Any
    e3: Any
    flip: Any
    lr: Any
    ud: Any
    fb: Any
    turn4: Any
    turn5: Any
    turn6: Any
    is_valid: Any

@final
class JointData:
    """The JointData class."""
    j1: Any
    j2: Any
    j3: Any
    j4: Any
    j5: Any
    j6: Any
    j7: Any
    j8: Any
    j9: Any
    is_valid: Any

@final
class FrameData:
    """The FrameData class."""
    uf: Any
    ut: Any
    reserved: Any

@final
class FlipState:
    """An enumeration: Unflipped, Flipped."""
    Unflipped: ClassVar[FlipState]
    Flipped: ClassVar[FlipState]

@final
class FrontBack:
    """An enumeration: Back, Front."""
    Back: ClassVar[FrontBack]
    Front: ClassVar[FrontBack]

@final
class LeftRight:
    """An enumeration: Right, Left."""
    Right: ClassVar[LeftRight]
    Left: ClassVar[LeftRight]

@final
class UpDown:
    """An enumeration: Down, Up."""
    Down: ClassVar[UpDown]
    Up: ClassVar[UpDown]

@final
class AlarmData:
    """The AlarmData class."""
    id: Any
    number: Any
    cause_id: Any
    cause_cnt: Any
    severity: Any
    time: Any
    msg: Any
    cause_msg: Any
    severity_msg: Any

@final
class AlarmSeverity:
    """An enumeration: None, Warning, PauseLocal, PauseGlobal, StopLocal, StopGlobal, ServoAlarm, AbortLocal, AbortGlobal, ServoAlarm2, SystemAlarm."""
    None: ClassVar[AlarmSeverity]
    Warning: ClassVar[AlarmSeverity]
    PauseLocal: ClassVar[AlarmSeverity]
    PauseGlobal: ClassVar[AlarmSeverity]
    StopLocal: ClassVar[AlarmSeverity]
    StopGlobal: ClassVar[AlarmSeverity]
    ServoAlarm: ClassVar[AlarmSeverity]
    AbortLocal: ClassVar[AlarmSeverity]
    AbortGlobal: ClassVar[AlarmSeverity]
    ServoAlarm2: ClassVar[AlarmSeverity]
    SystemAlarm: ClassVar[AlarmSeverity]

@final
class AlarmSource:
    """Source log from which to read alarms on the controller."""
    Active: ClassVar[AlarmSource]
    History: ClassVar[AlarmSource]
    PasswordLog: ClassVar[AlarmSource]
    Motion: ClassVar[AlarmSource]
    Application: ClassVar[AlarmSource]
    System: ClassVar[AlarmSource]

@final
class TimeData:
    """The TimeData class."""
    year: Any
    month: Any
    day: Any
    hour: Any
    minute: Any
    second: Any

@final
class ProgramStatus:
    """The ProgramStatus class."""
    name: Any
    line_number: Any
    state: Any
    parent_name: Any

@final
class ProgramStatusKind:
    """The kind of program task to query status for."""
    Default: ClassVar[ProgramStatusKind]
    MacroCaller: ClassVar[ProgramStatusKind]
    KarelCaller: ClassVar[ProgramStatusKind]
    MacroOrKarel: ClassVar[ProgramStatusKind]

@final
class ProgramState:
    """An enumeration: Aborted, Paused, Running."""
    Aborted: ClassVar[ProgramState]
    Paused: ClassVar[ProgramState]
    Running: ClassVar[ProgramState]

@final
class BoolIoSignal:
    """Boolean I/O signal types available on a FANUC controller."""
    DigitalInput: ClassVar[BoolIoSignal]
    DigitalOutput: ClassVar[BoolIoSignal]
    RobotInput: ClassVar[BoolIoSignal]
    RobotOutput: ClassVar[BoolIoSignal]
    UopInput: ClassVar[BoolIoSignal]
    UopOutput: ClassVar[BoolIoSignal]
    SopInput: ClassVar[BoolIoSignal]
    SopOutput: ClassVar[BoolIoSignal]
    WeldInput: ClassVar[BoolIoSignal]
    WeldOutput: ClassVar[BoolIoSignal]
    WireStickInput: ClassVar[BoolIoSignal]
    WireStickOutput: ClassVar[BoolIoSignal]

@final
class IntIoSignal:
    """Integer (group/analog) I/O signal types available on a FANUC controller."""
    GroupInput: ClassVar[IntIoSignal]
    GroupOutput: ClassVar[IntIoSignal]
    AnalogInput: ClassVar[IntIoSignal]
    AnalogOutput: ClassVar[IntIoSignal]

DigitalInput: DataPort
"""The DigitalInput DataPort."""

DigitalOutput: DataPort
"""The DigitalOutput DataPort."""

RobotInput: DataPort
"""The RobotInput DataPort."""

RobotOutput: DataPort
"""The RobotOutput DataPort."""

UopInput: DataPort
"""The UopInput DataPort."""

UopOutput: DataPort
"""The UopOutput DataPort."""

SopInput: DataPort
"""The SopInput DataPort."""

SopOutput: DataPort
"""The SopOutput DataPort."""

WeldInput: DataPort
"""The WeldInput DataPort."""

WeldOutput: DataPort
"""The WeldOutput DataPort."""

WireStickInput: DataPort
"""The WireStickInput DataPort."""

WireStickOutput: DataPort
"""The WireStickOutput DataPort."""

GroupInput: DataPort
"""The GroupInput DataPort."""

GroupOutput: DataPort
"""The GroupOutput DataPort."""

AnalogInput: DataPort
"""The AnalogInput DataPort."""

AnalogOutput: DataPort
"""The AnalogOutput DataPort."""

Register: DataPort
"""The Register DataPort."""

Command: DataPort
"""The Command DataPort."""
