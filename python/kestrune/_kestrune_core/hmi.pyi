# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
from typing import ClassVar, Generic, Literal, Never, Self, Sequence, TypeVar, final, overload
from typing_extensions import disjoint_base
from kestrune._kestrune_core import ThreadConfig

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
_V = TypeVar("_V")

@final
class HmiDriver:
    """The main driver struct for interfacing with a FANUC robot via SNPX HMI.
    This struct manages the connection to the HMI, sending commands, reading/writing data ports, and registering ASG variables.
    """
    def __new__(cls, addr: str) -> Self: ...
    def connect(self, timeout_secs: float = ..., thread_config: ThreadConfig | None = None) -> None:
        """Connects to the controller."""
    def disconnect(self) -> None:
        """Ends the connection."""
    def is_connected(self) -> bool:
        """Whether the connection is up."""
    def has_connection_errored(self) -> bool:
        """Whether the connection ended in an error."""
    @overload
    def register_asg(self, value_type: type[float], /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float, float]:
        """Register asg: gives AsgInterface[float, float]."""
    @overload
    def register_asg(self, value_type: type[str], /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str, str]:
        """Register asg: gives AsgInterface[str, str]."""
    @overload
    def register_asg(self, value_type: type[PositionData], current: Literal[False], /, *, index: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, PositionData]:
        """Register asg: gives AsgInterface[PositionData, PositionData]."""
    @overload
    def register_asg(self, value_type: type[PositionData], current: Literal[True], /, *, frame: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, Never]:
        """Register asg: gives AsgInterface[PositionData, Never]."""
    @overload
    def register_asg(self, value_type: BoolIoSignal, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[bool, bool]:
        """Register asg: gives AsgInterface[bool, bool]."""
    @overload
    def register_asg(self, value_type: IntIoSignal, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[int, int]:
        """Register asg: gives AsgInterface[int, int]."""
    @overload
    def register_asg(self, value_type: type[AlarmData], /, *, source: AlarmSource, line: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[AlarmData, Never]:
        """Register asg: gives AsgInterface[AlarmData, Never]."""
    @overload
    def register_asg(self, value_type: type[ProgramStatus], /, *, task: int, kind: ProgramStatusKind, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[ProgramStatus, Never]:
        """Register asg: gives AsgInterface[ProgramStatus, Never]."""
    @overload
    def register_sysvar_asg(self, value_type: type[bool], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[bool, bool]:
        """Register sysvar asg: gives AsgInterface[bool, bool]."""
    @overload
    def register_sysvar_asg(self, value_type: type[int], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[int, int]:
        """Register sysvar asg: gives AsgInterface[int, int]."""
    @overload
    def register_sysvar_asg(self, value_type: type[float], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float, float]:
        """Register sysvar asg: gives AsgInterface[float, float]."""
    @overload
    def register_sysvar_asg(self, value_type: type[str], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str, str]:
        """Register sysvar asg: gives AsgInterface[str, str]."""
    @overload
    def register_sysvar_asg(self, value_type: type[PositionData], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, PositionData]:
        """Register sysvar asg: gives AsgInterface[PositionData, PositionData]."""
    @overload
    def register_asg_array(self, value_type: type[float], count: int, /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[float], float]:
        """Register asg array: gives AsgInterface[list[float], float]."""
    @overload
    def register_asg_array(self, value_type: type[str], count: int, /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[str], str]:
        """Register asg array: gives AsgInterface[list[str], str]."""
    @overload
    def register_asg_array(self, value_type: type[PositionData], count: int, /, *, index: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[PositionData], PositionData]:
        """Register asg array: gives AsgInterface[list[PositionData], PositionData]."""
    @overload
    def register_asg_array(self, value_type: BoolIoSignal, count: int, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[list[bool], bool]:
        """Register asg array: gives AsgInterface[list[bool], bool]."""
    @overload
    def register_asg_array(self, value_type: IntIoSignal, count: int, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[list[int], int]:
        """Register asg array: gives AsgInterface[list[int], int]."""
    @overload
    def register_asg_array(self, value_type: type[AlarmData], count: int, /, *, source: AlarmSource, line: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[AlarmData], Never]:
        """Register asg array: gives AsgInterface[list[AlarmData], Never]."""
    @overload
    def register_asg_array(self, value_type: type[ProgramStatus], count: int, /, *, task: int, kind: ProgramStatusKind, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[ProgramStatus], Never]:
        """Register asg array: gives AsgInterface[list[ProgramStatus], Never]."""
    @overload
    def register_sysvar_asg_array(self, value_type: type[bool], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[bool], bool]:
        """Register sysvar asg array: gives AsgInterface[list[bool], bool]."""
    @overload
    def register_sysvar_asg_array(self, value_type: type[int], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[int], int]:
        """Register sysvar asg array: gives AsgInterface[list[int], int]."""
    @overload
    def register_sysvar_asg_array(self, value_type: type[float], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[float], float]:
        """Register sysvar asg array: gives AsgInterface[list[float], float]."""
    @overload
    def register_sysvar_asg_array(self, value_type: type[str], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[str], str]:
        """Register sysvar asg array: gives AsgInterface[list[str], str]."""
    @overload
    def register_sysvar_asg_array(self, value_type: type[PositionData], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[PositionData], PositionData]:
        """Register sysvar asg array: gives AsgInterface[list[PositionData], PositionData]."""
    def write(self, port: DataPort[_T], index: int, value: _T | Sequence[_T]) -> HmiHandle[None]:
        """Write: gives HmiHandle[None]."""
    def write_unsafe(self, port: DataPort[_T], index: int, value: _T | Sequence[_T]) -> HmiHandle[None]:
        """Write unsafe: gives HmiHandle[None]."""
    @overload
    def read(self, port: DataPort[bool], index: int, count: Literal[1] = 1) -> HmiHandle[bool]:
        """Read: gives HmiHandle[bool]."""
    @overload
    def read(self, port: DataPort[bool], index: int, count: int) -> HmiHandle[list[bool]]:
        """Read: gives HmiHandle[list[bool]]."""
    @overload
    def read(self, port: DataPort[int], index: int, count: Literal[1] = 1) -> HmiHandle[int]:
        """Read: gives HmiHandle[int]."""
    @overload
    def read(self, port: DataPort[int], index: int, count: int) -> HmiHandle[list[int]]:
        """Read: gives HmiHandle[list[int]]."""
    def clear_alarms(self) -> HmiHandle[None]:
        """Clear alarms: gives HmiHandle[None]."""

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
class DataPort(Generic[_T]):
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
class AsgInterface(Generic[_T, _V]):
    """The AsgInterface class."""
    def read(self, driver: HmiDriver) -> HmiHandle[_T]:
        """Read: gives HmiHandle[_T]."""
    def write(self, driver: HmiDriver, value: _V) -> HmiHandle[None]:
        """Write: gives HmiHandle[None]."""

@disjoint_base
class AsgValue:
    """One of the variant classes Integer, Short, Byte, Real, Bool, String, Position, Alarm, Program, each holding its value as `_0`."""
    @final
    class Integer(AsgValue):
        """The Integer variant of AsgValue, holding a int as `_0`."""
        def __new__(cls, _0: int) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The  0 (read-only)."""
    @final
    class Short(AsgValue):
        """The Short variant of AsgValue, holding a int as `_0`."""
        def __new__(cls, _0: int) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The  0 (read-only)."""
    @final
    class Byte(AsgValue):
        """The Byte variant of AsgValue, holding a int as `_0`."""
        def __new__(cls, _0: int) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The  0 (read-only)."""
    @final
    class Real(AsgValue):
        """The Real variant of AsgValue, holding a float as `_0`."""
        def __new__(cls, _0: float) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> float: ...
        @property
        def _0(self) -> float:
            """The  0 (read-only)."""
    @final
    class Bool(AsgValue):
        """The Bool variant of AsgValue, holding a bool as `_0`."""
        def __new__(cls, _0: bool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> bool: ...
        @property
        def _0(self) -> bool:
            """The  0 (read-only)."""
    @final
    class String(AsgValue):
        """The String variant of AsgValue, holding a str as `_0`."""
        def __new__(cls, _0: str) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> str: ...
        @property
        def _0(self) -> str:
            """The  0 (read-only)."""
    @final
    class Position(AsgValue):
        """The Position variant of AsgValue, holding a PositionData as `_0`."""
        def __new__(cls, _0: PositionData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> PositionData: ...
        @property
        def _0(self) -> PositionData:
            """The  0 (read-only)."""
    @final
    class Alarm(AsgValue):
        """The Alarm variant of AsgValue, holding a AlarmData as `_0`."""
        def __new__(cls, _0: AlarmData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> AlarmData: ...
        @property
        def _0(self) -> AlarmData:
            """The  0 (read-only)."""
    @final
    class Program(AsgValue):
        """The Program variant of AsgValue, holding a ProgramStatus as `_0`."""
        def __new__(cls, _0: ProgramStatus) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> ProgramStatus: ...
        @property
        def _0(self) -> ProgramStatus:
            """The  0 (read-only)."""

@final
class PositionData:
    """The PositionData class."""
    @property
    def cartesian(self) -> CartesianData:
        """The cartesian."""
    @cartesian.setter
    def cartesian(self, value: CartesianData, /) -> None: ...
    @property
    def joint(self) -> JointData:
        """The joint."""
    @joint.setter
    def joint(self, value: JointData, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The frame."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...

@final
class CartesianData:
    """The CartesianData class."""
    @property
    def x(self) -> float:
        """The x."""
    @x.setter
    def x(self, value: float, /) -> None: ...
    @property
    def y(self) -> float:
        """The y."""
    @y.setter
    def y(self, value: float, /) -> None: ...
    @property
    def z(self) -> float:
        """The z."""
    @z.setter
    def z(self, value: float, /) -> None: ...
    @property
    def w(self) -> float:
        """The w."""
    @w.setter
    def w(self, value: float, /) -> None: ...
    @property
    def p(self) -> float:
        """The p."""
    @p.setter
    def p(self, value: float, /) -> None: ...
    @property
    def r(self) -> float:
        """The r."""
    @r.setter
    def r(self, value: float, /) -> None: ...
    @property
    def e1(self) -> float:
        """The e1."""
    @e1.setter
    def e1(self, value: float, /) -> None: ...
    @property
    def e2(self) -> float:
        """The e2."""
    @e2.setter
    def e2(self, value: float, /) -> None: ...
    @property
    def e3(self) -> float:
        """The e3."""
    @e3.setter
    def e3(self, value: float, /) -> None: ...
    @property
    def flip(self) -> FlipState:
        """The flip."""
    @flip.setter
    def flip(self, value: FlipState, /) -> None: ...
    @property
    def lr(self) -> LeftRight:
        """The lr."""
    @lr.setter
    def lr(self, value: LeftRight, /) -> None: ...
    @property
    def ud(self) -> UpDown:
        """The ud."""
    @ud.setter
    def ud(self, value: UpDown, /) -> None: ...
    @property
    def fb(self) -> FrontBack:
        """The fb."""
    @fb.setter
    def fb(self, value: FrontBack, /) -> None: ...
    @property
    def turn4(self) -> int:
        """The turn4."""
    @turn4.setter
    def turn4(self, value: int, /) -> None: ...
    @property
    def turn5(self) -> int:
        """The turn5."""
    @turn5.setter
    def turn5(self, value: int, /) -> None: ...
    @property
    def turn6(self) -> int:
        """The turn6."""
    @turn6.setter
    def turn6(self, value: int, /) -> None: ...
    @property
    def is_valid(self) -> bool:
        """The is valid."""
    @is_valid.setter
    def is_valid(self, value: bool, /) -> None: ...

@final
class JointData:
    """The JointData class."""
    @property
    def j1(self) -> float:
        """The j1."""
    @j1.setter
    def j1(self, value: float, /) -> None: ...
    @property
    def j2(self) -> float:
        """The j2."""
    @j2.setter
    def j2(self, value: float, /) -> None: ...
    @property
    def j3(self) -> float:
        """The j3."""
    @j3.setter
    def j3(self, value: float, /) -> None: ...
    @property
    def j4(self) -> float:
        """The j4."""
    @j4.setter
    def j4(self, value: float, /) -> None: ...
    @property
    def j5(self) -> float:
        """The j5."""
    @j5.setter
    def j5(self, value: float, /) -> None: ...
    @property
    def j6(self) -> float:
        """The j6."""
    @j6.setter
    def j6(self, value: float, /) -> None: ...
    @property
    def j7(self) -> float:
        """The j7."""
    @j7.setter
    def j7(self, value: float, /) -> None: ...
    @property
    def j8(self) -> float:
        """The j8."""
    @j8.setter
    def j8(self, value: float, /) -> None: ...
    @property
    def j9(self) -> float:
        """The j9."""
    @j9.setter
    def j9(self, value: float, /) -> None: ...
    @property
    def is_valid(self) -> bool:
        """The is valid."""
    @is_valid.setter
    def is_valid(self, value: bool, /) -> None: ...

@final
class FrameData:
    """The FrameData class."""
    @property
    def uf(self) -> int:
        """The uf."""
    @uf.setter
    def uf(self, value: int, /) -> None: ...
    @property
    def ut(self) -> int:
        """The ut."""
    @ut.setter
    def ut(self, value: int, /) -> None: ...
    @property
    def reserved(self) -> list[int]:
        """The reserved."""
    @reserved.setter
    def reserved(self, value: list[int], /) -> None: ...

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
    @property
    def id(self) -> int:
        """The id (read-only)."""
    @property
    def number(self) -> int:
        """The number (read-only)."""
    @property
    def cause_id(self) -> int:
        """The cause id (read-only)."""
    @property
    def cause_cnt(self) -> int:
        """The cause cnt (read-only)."""
    @property
    def severity(self) -> AlarmSeverity:
        """The severity (read-only)."""
    @property
    def time(self) -> TimeData:
        """The time (read-only)."""
    @property
    def msg(self) -> str:
        """The msg (read-only)."""
    @property
    def cause_msg(self) -> str:
        """The cause msg (read-only)."""
    @property
    def severity_msg(self) -> str:
        """The severity msg (read-only)."""

@final
class AlarmSeverity:
    """An enumeration: None, Warning, PauseLocal, PauseGlobal, StopLocal, StopGlobal, ServoAlarm, AbortLocal, AbortGlobal, ServoAlarm2, SystemAlarm."""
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
    @property
    def year(self) -> int:
        """The year (read-only)."""
    @property
    def month(self) -> int:
        """The month (read-only)."""
    @property
    def day(self) -> int:
        """The day (read-only)."""
    @property
    def hour(self) -> int:
        """The hour (read-only)."""
    @property
    def minute(self) -> int:
        """The minute (read-only)."""
    @property
    def second(self) -> int:
        """The second (read-only)."""

@final
class ProgramStatus:
    """The ProgramStatus class."""
    @property
    def name(self) -> str:
        """The name (read-only)."""
    @property
    def line_number(self) -> int:
        """The line number (read-only)."""
    @property
    def state(self) -> ProgramState:
        """The state (read-only)."""
    @property
    def parent_name(self) -> str:
        """The parent name (read-only)."""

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

DigitalInput: DataPort[bool]
"""The DigitalInput DataPort[bool]."""

DigitalOutput: DataPort[bool]
"""The DigitalOutput DataPort[bool]."""

RobotInput: DataPort[bool]
"""The RobotInput DataPort[bool]."""

RobotOutput: DataPort[bool]
"""The RobotOutput DataPort[bool]."""

UopInput: DataPort[bool]
"""The UopInput DataPort[bool]."""

UopOutput: DataPort[bool]
"""The UopOutput DataPort[bool]."""

SopInput: DataPort[bool]
"""The SopInput DataPort[bool]."""

SopOutput: DataPort[bool]
"""The SopOutput DataPort[bool]."""

WeldInput: DataPort[bool]
"""The WeldInput DataPort[bool]."""

WeldOutput: DataPort[bool]
"""The WeldOutput DataPort[bool]."""

WireStickInput: DataPort[bool]
"""The WireStickInput DataPort[bool]."""

WireStickOutput: DataPort[bool]
"""The WireStickOutput DataPort[bool]."""

GroupInput: DataPort[int]
"""The GroupInput DataPort[int]."""

GroupOutput: DataPort[int]
"""The GroupOutput DataPort[int]."""

AnalogInput: DataPort[int]
"""The AnalogInput DataPort[int]."""

AnalogOutput: DataPort[int]
"""The AnalogOutput DataPort[int]."""

Register: DataPort[int]
"""The Register DataPort[int]."""

Command: DataPort[str]
"""The Command DataPort[str]."""
