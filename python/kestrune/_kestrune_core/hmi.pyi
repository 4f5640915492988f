# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
import ipaddress
import types
from typing import Any, Final, Generic, Literal, Never, Self, Sequence, TypeAlias, TypeVar, final, overload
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
_T_co = TypeVar("_T_co", covariant=True)
_V_contra = TypeVar("_V_contra", contravariant=True)
_ListCount: TypeAlias = Literal[2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100]
"""A count written as a literal from 2 up to the longest ASG array: its read gives a list."""

@final
class HmiDriver:
    """The main driver struct for interfacing with a FANUC robot via SNPX HMI.
    This struct manages the connection to the HMI, sending commands, reading/writing data ports, and registering ASG variables.
    """
    def __new__(cls, addr: str | ipaddress.IPv4Address | ipaddress.IPv6Address) -> Self: ...
    def connect(self, timeout_secs: float = ..., thread_config: ThreadConfig | None = None) -> None:
        """Connects to the SNPX HMI on port 60008, starts the runner thread and makes the handshake within `timeout_secs` (1 s by default).

        Raises:
            TimeoutError: "Timeout" when the handshake is not done within `timeout_secs`.
            OSError: "I/O Error: " and the system's text: the controller cannot be reached.
            Exception: "Other Error: timeout_secs must be positive" for a `timeout_secs` of 0 or less, "Other Error: Timeout must be positive" for one that rounds to 0 ns.
            InternalError: "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or a time-out of 2^64 s or more (a BaseException, not an Exception).
        """
    def disconnect(self) -> None:
        """Stops the runner thread and closes the connection."""
    def is_connected(self) -> bool:
        """Whether the handshake has succeeded and the runner thread is alive."""
    def has_connection_errored(self) -> bool:
        """Whether the runner thread of the connection failed."""
    @overload
    def register_asg(self, value_type: type[float], /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float, float]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg(self, value_type: type[str], /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str, str]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg(self, value_type: type[PositionData], current: Literal[False], /, *, index: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, PositionData]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg(self, value_type: type[PositionData], current: Literal[True], /, *, frame: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, Never]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg(self, value_type: BoolIoSignal, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[bool, bool]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg(self, value_type: IntIoSignal, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[int, int]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg(self, value_type: type[AlarmData], /, *, source: AlarmSource, line: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[AlarmData, Never]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg(self, value_type: type[ProgramStatus], /, *, task: int, kind: ProgramStatusKind, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[ProgramStatus, Never]:
        """Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), a position register or the current position, an I/O signal, an alarm or a program's status.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg(self, value_type: type[bool], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[bool, bool]:
        """Maps the system variable `name` into HMI registers as a bool, int, float, str or PositionData.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg(self, value_type: type[int], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[int, int]:
        """Maps the system variable `name` into HMI registers as a bool, int, float, str or PositionData.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg(self, value_type: type[float], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float, float]:
        """Maps the system variable `name` into HMI registers as a bool, int, float, str or PositionData.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg(self, value_type: type[str], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str, str]:
        """Maps the system variable `name` into HMI registers as a bool, int, float, str or PositionData.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg(self, value_type: type[PositionData], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, PositionData]:
        """Maps the system variable `name` into HMI registers as a bool, int, float, str or PositionData.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[float], count: Literal[1], /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float, float]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[float], count: _ListCount, /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[float], float]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[float], count: int, /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float | list[float], float]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[str], count: Literal[1], /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str, str]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[str], count: _ListCount, /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[str], str]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[str], count: int, /, *, index: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str | list[str], str]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[PositionData], count: Literal[1], /, *, index: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, PositionData]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[PositionData], count: _ListCount, /, *, index: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[PositionData], PositionData]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[PositionData], count: int, /, *, index: int, group: int | None = None, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData | list[PositionData], PositionData]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: BoolIoSignal, count: Literal[1], /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[bool, bool]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: BoolIoSignal, count: _ListCount, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[list[bool], bool]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: BoolIoSignal, count: int, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[bool | list[bool], bool]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: IntIoSignal, count: Literal[1], /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[int, int]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: IntIoSignal, count: _ListCount, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[list[int], int]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: IntIoSignal, count: int, /, *, index: int, simulation: bool, timeout_secs: float | None = None) -> AsgInterface[int | list[int], int]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[AlarmData], count: Literal[1], /, *, source: AlarmSource, line: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[AlarmData, Never]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[AlarmData], count: _ListCount, /, *, source: AlarmSource, line: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[AlarmData], Never]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[AlarmData], count: int, /, *, source: AlarmSource, line: int, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[AlarmData | list[AlarmData], Never]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[ProgramStatus], count: Literal[1], /, *, task: int, kind: ProgramStatusKind, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[ProgramStatus, Never]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[ProgramStatus], count: _ListCount, /, *, task: int, kind: ProgramStatusKind, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[ProgramStatus], Never]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_asg_array(self, value_type: type[ProgramStatus], count: int, /, *, task: int, kind: ProgramStatusKind, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[ProgramStatus | list[ProgramStatus], Never]:
        """Maps `count` consecutive controller variables of one kind into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[bool], count: Literal[1], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[bool, bool]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[bool], count: _ListCount, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[bool], bool]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[bool], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[bool | list[bool], bool]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[int], count: Literal[1], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[int, int]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[int], count: _ListCount, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[int], int]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[int], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[int | list[int], int]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[float], count: Literal[1], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float, float]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[float], count: _ListCount, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[float], float]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[float], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[float | list[float], float]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[str], count: Literal[1], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str, str]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[str], count: _ListCount, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[str], str]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[str], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[str | list[str], str]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[PositionData], count: Literal[1], /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData, PositionData]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[PositionData], count: _ListCount, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[list[PositionData], PositionData]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    @overload
    def register_sysvar_asg_array(self, value_type: type[PositionData], count: int, /, *, name: str, range: tuple[int, int] | None = None, timeout_secs: float | None = None) -> AsgInterface[PositionData | list[PositionData], PositionData]:
        """Maps `count` items of the system variable `name` into HMI registers, read as one list (as one value for a count of 1).

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    def write(self, port: DataPort[_T], index: int, value: _T | Sequence[_T]) -> HmiHandle[None]:
        """Writes one value, or a sequence of them from `index` on, to a port; PermissionError for an input."""
    def write_unsafe(self, port: DataPort[_T], index: int, value: _T | Sequence[_T]) -> HmiHandle[None]:
        """Writes as write does, to any port, the inputs included."""
    @overload
    def read(self, port: DataPort[bool], index: int, count: Literal[1] = 1) -> HmiHandle[bool]:
        """Reads `count` values of a port from `index` on: one value for a count of 1, else a list."""
    @overload
    def read(self, port: DataPort[bool], index: int, count: _ListCount) -> HmiHandle[list[bool]]:
        """Reads `count` values of a port from `index` on: one value for a count of 1, else a list."""
    @overload
    def read(self, port: DataPort[bool], index: int, count: int) -> HmiHandle[bool | list[bool]]:
        """Reads `count` values of a port from `index` on: one value for a count of 1, else a list."""
    @overload
    def read(self, port: DataPort[int], index: int, count: Literal[1] = 1) -> HmiHandle[int]:
        """Reads `count` values of a port from `index` on: one value for a count of 1, else a list."""
    @overload
    def read(self, port: DataPort[int], index: int, count: _ListCount) -> HmiHandle[list[int]]:
        """Reads `count` values of a port from `index` on: one value for a count of 1, else a list."""
    @overload
    def read(self, port: DataPort[int], index: int, count: int) -> HmiHandle[int | list[int]]:
        """Reads `count` values of a port from `index` on: one value for a count of 1, else a list."""
    def clear_alarms(self) -> HmiHandle[None]:
        """Clears the controller's alarms (the CLRALM command)."""

@final
class _DataPortVariants:
    """The _DataPortVariants enumeration: DigitalInput, DigitalOutput, RobotInput, RobotOutput, UopInput, UopOutput, SopInput, SopOutput, WeldInput, WeldOutput, WireStickInput, WireStickOutput, GroupInput, GroupOutput, AnalogInput, AnalogOutput, Register, Command.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    DigitalInput: Final[_DataPortVariants]
    DigitalOutput: Final[_DataPortVariants]
    RobotInput: Final[_DataPortVariants]
    RobotOutput: Final[_DataPortVariants]
    UopInput: Final[_DataPortVariants]
    UopOutput: Final[_DataPortVariants]
    SopInput: Final[_DataPortVariants]
    SopOutput: Final[_DataPortVariants]
    WeldInput: Final[_DataPortVariants]
    WeldOutput: Final[_DataPortVariants]
    WireStickInput: Final[_DataPortVariants]
    WireStickOutput: Final[_DataPortVariants]
    GroupInput: Final[_DataPortVariants]
    GroupOutput: Final[_DataPortVariants]
    AnalogInput: Final[_DataPortVariants]
    AnalogOutput: Final[_DataPortVariants]
    Register: Final[_DataPortVariants]
    Command: Final[_DataPortVariants]

@final
class DataPort(Generic[_T]):
    """One I/O area of the controller, as the port constants of this module name them.

    Python cannot construct it: the module's 18 port constants, `DigitalInput` to `Command`, are its only objects.
    """
    def __class_getitem__(cls, key: Any) -> types.GenericAlias:
        """The class subscripted, as annotations write it."""

@final
class HmiHandle(Generic[_T_co]):
    """A request sent to the HMI: its result once the controller answers.

    Python cannot construct it: `HmiDriver.read`, `HmiDriver.write`, `HmiDriver.write_unsafe`, `HmiDriver.clear_alarms`, `AsgInterface.read` and `AsgInterface.write` give it.
    """
    def __class_getitem__(cls, key: Any) -> types.GenericAlias:
        """The class subscripted, as annotations write it."""
    def is_set(self) -> bool:
        """Whether the request has ended: its result or its error is in."""
    def get(self) -> _T_co:
        """The result now, or the request's error raised.

        Raises:
            Exception: "Response has not been fulfilled yet" while the result is not in.
            Exception: the driver's error, its text alone ("Not connected", say).
            OSError: "I/O Error: " and the system's text: a socket failure.
        """
    def wait_timeout(self, timeout_secs: float) -> _T_co:
        """Waits at most `timeout_secs` seconds for the result and returns it, or raises the request's error.

        Raises:
            TimeoutError: "Timeout" when the result is not in by then.
            Exception: the driver's error, its text alone ("Not connected", say).
            OSError: "I/O Error: " and the system's text: a socket failure.
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    def wait(self) -> _T_co:
        """Waits for the result and returns it, or raises the request's error.

        Raises:
            Exception: the driver's error, its text alone ("Not connected", say).
            OSError: "I/O Error: " and the system's text: a socket failure.
        """
    def timestamp(self) -> float | None:
        """When the request ended, in seconds since the Unix epoch; None before that."""

@final
class AsgInterface(Generic[_T_co, _V_contra]):
    """A controller variable mapped into HMI registers; read gives `_T_co`, write takes `_V_contra`.

    Python cannot construct it: `HmiDriver.register_asg`, `HmiDriver.register_asg_array`, `HmiDriver.register_sysvar_asg` and `HmiDriver.register_sysvar_asg_array` give it.
    """
    def __class_getitem__(cls, key: Any) -> types.GenericAlias:
        """The class subscripted, as annotations write it."""
    def read(self, driver: HmiDriver) -> HmiHandle[_T_co]:
        """Reads the variable through `driver`, the driver that registered it: one value, or a list for an array."""
    def write(self, driver: HmiDriver, value: _V_contra) -> HmiHandle[None]:
        """Writes one value to the variable through `driver`; PermissionError for a read-only one."""

@disjoint_base
class AsgValue:
    """One of the AsgValue variants Integer, Short, Byte, Real, Bool, String, Position, Alarm, Program, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`AsgValue.Integer(...)`, and the like).
    """
    @final
    class Integer(AsgValue):
        """The Integer variant of AsgValue; `_0` holds its int."""
        def __new__(cls, _0: int) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The value this variant holds."""
    @final
    class Short(AsgValue):
        """The Short variant of AsgValue; `_0` holds its int."""
        def __new__(cls, _0: int) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The value this variant holds."""
    @final
    class Byte(AsgValue):
        """The Byte variant of AsgValue; `_0` holds its int."""
        def __new__(cls, _0: int) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> int: ...
        @property
        def _0(self) -> int:
            """The value this variant holds."""
    @final
    class Real(AsgValue):
        """The Real variant of AsgValue; `_0` holds its float."""
        def __new__(cls, _0: float) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> float: ...
        @property
        def _0(self) -> float:
            """The value this variant holds."""
    @final
    class Bool(AsgValue):
        """The Bool variant of AsgValue; `_0` holds its bool."""
        def __new__(cls, _0: bool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> bool: ...
        @property
        def _0(self) -> bool:
            """The value this variant holds."""
    @final
    class String(AsgValue):
        """The String variant of AsgValue; `_0` holds its str."""
        def __new__(cls, _0: str) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> str: ...
        @property
        def _0(self) -> str:
            """The value this variant holds."""
    @final
    class Position(AsgValue):
        """The Position variant of AsgValue; `_0` holds its PositionData."""
        def __new__(cls, _0: PositionData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> PositionData: ...
        @property
        def _0(self) -> PositionData:
            """The value this variant holds."""
    @final
    class Alarm(AsgValue):
        """The Alarm variant of AsgValue; `_0` holds its AlarmData."""
        def __new__(cls, _0: AlarmData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> AlarmData: ...
        @property
        def _0(self) -> AlarmData:
            """The value this variant holds."""
    @final
    class Program(AsgValue):
        """The Program variant of AsgValue; `_0` holds its ProgramStatus."""
        def __new__(cls, _0: ProgramStatus) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> ProgramStatus: ...
        @property
        def _0(self) -> ProgramStatus:
            """The value this variant holds."""

@final
class PositionData:
    """A position as the controller holds it: cartesian, joint and frame parts, each editable.

    Python cannot construct it: the handle of `AsgInterface.read` gives it, for a position register, the current position or a system variable registered as PositionData.
    """
    @property
    def cartesian(self) -> CartesianData:
        """The cartesian representation with the arm configuration (a copy)."""
    @cartesian.setter
    def cartesian(self, value: CartesianData, /) -> None: ...
    @property
    def joint(self) -> JointData:
        """The joint representation (a copy)."""
    @joint.setter
    def joint(self, value: JointData, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The frame numbers of the position (a copy)."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...

@final
class CartesianData:
    """The cartesian representation of a position, with its arm configuration.

    Python cannot construct it: `PositionData.cartesian` gives it.
    """
    @property
    def x(self) -> float:
        """Location: x."""
    @x.setter
    def x(self, value: float, /) -> None: ...
    @property
    def y(self) -> float:
        """Location: y."""
    @y.setter
    def y(self, value: float, /) -> None: ...
    @property
    def z(self) -> float:
        """Location: z."""
    @z.setter
    def z(self, value: float, /) -> None: ...
    @property
    def w(self) -> float:
        """Orientation: the w angle."""
    @w.setter
    def w(self, value: float, /) -> None: ...
    @property
    def p(self) -> float:
        """Orientation: the p angle."""
    @p.setter
    def p(self, value: float, /) -> None: ...
    @property
    def r(self) -> float:
        """Orientation: the r angle."""
    @r.setter
    def r(self, value: float, /) -> None: ...
    @property
    def e1(self) -> float:
        """Extended axis 1."""
    @e1.setter
    def e1(self, value: float, /) -> None: ...
    @property
    def e2(self) -> float:
        """Extended axis 2."""
    @e2.setter
    def e2(self, value: float, /) -> None: ...
    @property
    def e3(self) -> float:
        """Extended axis 3."""
    @e3.setter
    def e3(self, value: float, /) -> None: ...
    @property
    def flip(self) -> FlipState:
        """Arm configuration: flip or no flip."""
    @flip.setter
    def flip(self, value: FlipState, /) -> None: ...
    @property
    def lr(self) -> LeftRight:
        """Arm configuration: left or right."""
    @lr.setter
    def lr(self, value: LeftRight, /) -> None: ...
    @property
    def ud(self) -> UpDown:
        """Arm configuration: up or down."""
    @ud.setter
    def ud(self, value: UpDown, /) -> None: ...
    @property
    def fb(self) -> FrontBack:
        """Arm configuration: front or back."""
    @fb.setter
    def fb(self, value: FrontBack, /) -> None: ...
    @property
    def turn4(self) -> int:
        """Turn number of axis 4."""
    @turn4.setter
    def turn4(self, value: int, /) -> None: ...
    @property
    def turn5(self) -> int:
        """Turn number of axis 5."""
    @turn5.setter
    def turn5(self, value: int, /) -> None: ...
    @property
    def turn6(self) -> int:
        """Turn number of axis 6."""
    @turn6.setter
    def turn6(self, value: int, /) -> None: ...
    @property
    def is_valid(self) -> bool:
        """Whether the cartesian representation holds valid data."""
    @is_valid.setter
    def is_valid(self, value: bool, /) -> None: ...

@final
class JointData:
    """The joint representation of a position.

    Python cannot construct it: `PositionData.joint` gives it.
    """
    @property
    def j1(self) -> float:
        """Axis 1."""
    @j1.setter
    def j1(self, value: float, /) -> None: ...
    @property
    def j2(self) -> float:
        """Axis 2."""
    @j2.setter
    def j2(self, value: float, /) -> None: ...
    @property
    def j3(self) -> float:
        """Axis 3."""
    @j3.setter
    def j3(self, value: float, /) -> None: ...
    @property
    def j4(self) -> float:
        """Axis 4."""
    @j4.setter
    def j4(self, value: float, /) -> None: ...
    @property
    def j5(self) -> float:
        """Axis 5."""
    @j5.setter
    def j5(self, value: float, /) -> None: ...
    @property
    def j6(self) -> float:
        """Axis 6."""
    @j6.setter
    def j6(self, value: float, /) -> None: ...
    @property
    def j7(self) -> float:
        """Axis 7."""
    @j7.setter
    def j7(self, value: float, /) -> None: ...
    @property
    def j8(self) -> float:
        """Axis 8."""
    @j8.setter
    def j8(self, value: float, /) -> None: ...
    @property
    def j9(self) -> float:
        """Axis 9."""
    @j9.setter
    def j9(self, value: float, /) -> None: ...
    @property
    def is_valid(self) -> bool:
        """Whether the joint representation holds valid data."""
    @is_valid.setter
    def is_valid(self, value: bool, /) -> None: ...

@final
class FrameData:
    """The user frame and tool of a position.

    Python cannot construct it: `PositionData.frame` gives it.
    """
    @property
    def uf(self) -> int:
        """User frame number."""
    @uf.setter
    def uf(self, value: int, /) -> None: ...
    @property
    def ut(self) -> int:
        """User tool number."""
    @ut.setter
    def ut(self, value: int, /) -> None: ...
    @property
    def reserved(self) -> list[int]:
        """Three numbers of the record without a meaning, carried through unchanged."""
    @reserved.setter
    def reserved(self, value: Sequence[int], /) -> None: ...

@final
class FlipState:
    """The FlipState enumeration: Unflipped, Flipped.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Unflipped: Final[FlipState]
    Flipped: Final[FlipState]

@final
class FrontBack:
    """The FrontBack enumeration: Back, Front.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Back: Final[FrontBack]
    Front: Final[FrontBack]

@final
class LeftRight:
    """The LeftRight enumeration: Right, Left.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Right: Final[LeftRight]
    Left: Final[LeftRight]

@final
class UpDown:
    """The UpDown enumeration: Down, Up.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Down: Final[UpDown]
    Up: Final[UpDown]

@final
class AlarmData:
    """One alarm record of the controller, as it sent it.

    Python cannot construct it: the handle of `AsgInterface.read` gives it, for an alarm registered with `HmiDriver.register_asg`.
    """
    @property
    def id(self) -> int:
        """Alarm identifier, as the controller reports it."""
    @property
    def number(self) -> int:
        """Alarm number."""
    @property
    def cause_id(self) -> int:
        """Identifier of the alarm's cause."""
    @property
    def cause_cnt(self) -> int:
        """Second number of the alarm's cause, as reported."""
    @property
    def severity(self) -> AlarmSeverity:
        """Severity of the alarm."""
    @property
    def time(self) -> TimeData:
        """Date and time of the alarm."""
    @property
    def msg(self) -> str:
        """Alarm message."""
    @property
    def cause_msg(self) -> str:
        """Message of the cause."""
    @property
    def severity_msg(self) -> str:
        """Severity as text."""

@final
class AlarmSeverity:
    """The AlarmSeverity enumeration: None, Warning, PauseLocal, PauseGlobal, StopLocal, StopGlobal, ServoAlarm, AbortLocal, AbortGlobal, ServoAlarm2, SystemAlarm.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Warning: Final[AlarmSeverity]
    PauseLocal: Final[AlarmSeverity]
    PauseGlobal: Final[AlarmSeverity]
    StopLocal: Final[AlarmSeverity]
    StopGlobal: Final[AlarmSeverity]
    ServoAlarm: Final[AlarmSeverity]
    AbortLocal: Final[AlarmSeverity]
    AbortGlobal: Final[AlarmSeverity]
    ServoAlarm2: Final[AlarmSeverity]
    SystemAlarm: Final[AlarmSeverity]

@final
class AlarmSource:
    """Source log from which to read alarms on the controller.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Active: Final[AlarmSource]
    History: Final[AlarmSource]
    PasswordLog: Final[AlarmSource]
    Motion: Final[AlarmSource]
    Application: Final[AlarmSource]
    System: Final[AlarmSource]

@final
class TimeData:
    """The date and time of an alarm, the controller's numbers unchanged.

    Python cannot construct it: `AlarmData.time` gives it.
    """
    @property
    def year(self) -> int:
        """Year, as the controller gives it."""
    @property
    def month(self) -> int:
        """Month."""
    @property
    def day(self) -> int:
        """Day of the month."""
    @property
    def hour(self) -> int:
        """Hour."""
    @property
    def minute(self) -> int:
        """Minute."""
    @property
    def second(self) -> int:
        """Second."""

@final
class ProgramStatus:
    """The status of a program task, as the controller sent it.

    Python cannot construct it: the handle of `AsgInterface.read` gives it, for a program's status registered with `HmiDriver.register_asg`.
    """
    @property
    def name(self) -> str:
        """Name of the program."""
    @property
    def line_number(self) -> int:
        """Line number, as the controller reports it."""
    @property
    def state(self) -> ProgramState:
        """Execution state."""
    @property
    def parent_name(self) -> str:
        """Name of the parent program."""

@final
class ProgramStatusKind:
    """The kind of program task to query status for.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Default: Final[ProgramStatusKind]
    MacroCaller: Final[ProgramStatusKind]
    KarelCaller: Final[ProgramStatusKind]
    MacroOrKarel: Final[ProgramStatusKind]

@final
class ProgramState:
    """The ProgramState enumeration: Aborted, Paused, Running.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Aborted: Final[ProgramState]
    Paused: Final[ProgramState]
    Running: Final[ProgramState]

@final
class BoolIoSignal:
    """Boolean I/O signal types available on a FANUC controller.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    DigitalInput: Final[BoolIoSignal]
    DigitalOutput: Final[BoolIoSignal]
    RobotInput: Final[BoolIoSignal]
    RobotOutput: Final[BoolIoSignal]
    UopInput: Final[BoolIoSignal]
    UopOutput: Final[BoolIoSignal]
    SopInput: Final[BoolIoSignal]
    SopOutput: Final[BoolIoSignal]
    WeldInput: Final[BoolIoSignal]
    WeldOutput: Final[BoolIoSignal]
    WireStickInput: Final[BoolIoSignal]
    WireStickOutput: Final[BoolIoSignal]

@final
class IntIoSignal:
    """Integer (group/analog) I/O signal types available on a FANUC controller.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    GroupInput: Final[IntIoSignal]
    GroupOutput: Final[IntIoSignal]
    AnalogInput: Final[IntIoSignal]
    AnalogOutput: Final[IntIoSignal]

DigitalInput: DataPort[bool]
"""The DigitalInput port: bits, read only."""

DigitalOutput: DataPort[bool]
"""The DigitalOutput port: bits, read and written."""

RobotInput: DataPort[bool]
"""The RobotInput port: bits, read only."""

RobotOutput: DataPort[bool]
"""The RobotOutput port: bits, read and written."""

UopInput: DataPort[bool]
"""The UopInput port: bits, read only."""

UopOutput: DataPort[bool]
"""The UopOutput port: bits, read and written."""

SopInput: DataPort[bool]
"""The SopInput port: bits, read only."""

SopOutput: DataPort[bool]
"""The SopOutput port: bits, read and written."""

WeldInput: DataPort[bool]
"""The WeldInput port: bits, read only."""

WeldOutput: DataPort[bool]
"""The WeldOutput port: bits, read and written."""

WireStickInput: DataPort[bool]
"""The WireStickInput port: bits, read only."""

WireStickOutput: DataPort[bool]
"""The WireStickOutput port: bits, read and written."""

GroupInput: DataPort[int]
"""The GroupInput port: 16-bit words, read only."""

GroupOutput: DataPort[int]
"""The GroupOutput port: 16-bit words, read and written."""

AnalogInput: DataPort[int]
"""The AnalogInput port: 16-bit words, read only."""

AnalogOutput: DataPort[int]
"""The AnalogOutput port: 16-bit words, read and written."""

Register: DataPort[int]
"""The Register port: 16-bit words, read and written."""

Command: DataPort[str]
"""The Command port: command text, written only."""
