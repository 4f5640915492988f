# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
from typing import ClassVar, Final, Self, Sequence, final
from . import hmi as hmi, stmo as stmo, hspo as hspo, rmi as rmi

__all__ = [
    "hmi",
    "stmo",
    "hspo",
    "rmi",
    "ThreadConfig",
    "JointTemplate",
    "JointFormat",
    "JointType",
    "LogLevel",
    "InternalError",
    "set_log_level"
]

@final
class ThreadConfig:
    """Configuration for thread scheduling and CPU affinity."""
    def __new__(cls, priority: int = 0, cpu_affinity: int | None = None) -> Self: ...

@final
class JointTemplate:
    """A datastructure representing the units/[``JointType``] of each joint in a robot, which can be used to convert between different formats and units.

    [JointTemplate] comes with a variety of pre-defined templates for common robot configurations,
    but can also be constructed from a list of [JointType]s to represent custom robot configurations.

    Premade templates include:
    - [JointTemplate::SIX]: A 6-axis robot with all rotary joints.
    - [JointTemplate::SIX_LINEAR_TRACK]: A 7-axis robot with 6 rotary joints and a linear track.
    - [JointTemplate::FOUR]: A 4-axis robot with all rotary joints.
    - [JointTemplate::FOUR_LINEAR_TRACK]: A 5-axis robot with 4 rotary joints and a linear track.
    - [JointTemplate::FIVE]: A 5-axis robot with all rotary joints.
    - [JointTemplate::FIVE_LINEAR_TRACK]: A 6-axis robot with 5 rotary joints and a linear track.
    """
    def __new__(cls, axis: Sequence[JointType]) -> Self: ...
    SIX: Final[JointTemplate]
    SIX_LINEAR_TRACK: Final[JointTemplate]
    FOUR: Final[JointTemplate]
    FOUR_LINEAR_TRACK: Final[JointTemplate]
    FIVE: Final[JointTemplate]
    FIVE_LINEAR_TRACK: Final[JointTemplate]

@final
class JointFormat:
    """An enum representing the format of joint data,
    which can be used to convert between different formats and units to determine the appropriate conversions for each joint.

    This enum is often passed into the API's in this library to know how to return the information in the appropriate format
    however users have access to [JointFormat::convert_from] to convert between formats on their own data as well.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    def convert_from(self, format: JointFormat, template: JointTemplate, joints: Sequence[float]) -> list[float]:
        """The `joints` of format `format` converted into this format for the axes of `template`."""
    AbsRad: Final[JointFormat]
    FanucRad: Final[JointFormat]
    AbsDeg: Final[JointFormat]
    FanucDeg: Final[JointFormat]

@final
class JointType:
    """An enum represnting the unit quantity for a joint and how to handle conversions between different formats.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Linear: Final[JointType]
    Rotary: Final[JointType]

@final
class LogLevel:
    """The library's logging level, surfaced to Python as an enum so that callers parse no strings.
    Each member maps one to one onto a level of the library's log filter.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __eq__(self, value: object, /) -> bool:
        """Whether `value` is this member, or an int of the member's value; a member has no hash."""
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    __hash__: ClassVar[None]  # type: ignore[assignment]
    Off: Final[LogLevel]
    Error: Final[LogLevel]
    Warn: Final[LogLevel]
    Info: Final[LogLevel]
    Debug: Final[LogLevel]
    Trace: Final[LogLevel]

class InternalError(BaseException):
    """An internal failure of the kestrune module (not the caller's fault)."""

def set_log_level(level: LogLevel) -> LogLevel:
    """Set the library's run-time log level.

    The effective level is the more verbose of the current and the requested level, so this
    only ever raises verbosity and never lowers it below what the KESTRUNE_LOG environment
    variable established. Returns the effective level after the call.
    """
