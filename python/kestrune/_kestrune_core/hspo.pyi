# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
import ipaddress
import types
from typing import Any, Generic, Self, TypeVar, final
from kestrune._kestrune_core import JointFormat, JointTemplate, ThreadConfig

__all__ = [
    "HspoReceiver",
    "HspoChannel",
    "initialize_broker",
    "destroy_broker",
    "has_broker_errored",
    "TcpCartesianPositionPacket",
    "JointAnglesPacket",
    "VariablesPacket"
]
_T = TypeVar("_T")

@final
class HspoReceiver:
    """Receives HSPO (High Speed Position Output) packets from a specific FANUC controller.

    Created via [`initialize_broker`] followed by `try_new`. Packets are buffered internally
    and can be consumed via the [`tcp`](Self::tcp), [`joint`](Self::joint), and [`var`](Self::var) channels.

    Raises:
        InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
    """
    def __new__(cls, ip_of_interest: str | ipaddress.IPv4Address | ipaddress.IPv6Address, packet_buffer_size: int = 128, connection_timeout_secs: float = 0.016) -> Self: ...
    def is_connected(self) -> bool:
        """Returns `true` if a packet has been received from this robot recently."""
    @property
    def tcp(self) -> HspoChannel[TcpCartesianPositionPacket]:
        """Returns the TCP cartesian position channel."""
    @property
    def joint(self) -> HspoChannel[JointAnglesPacket]:
        """Returns the joint angles channel."""
    @property
    def var(self) -> HspoChannel[VariablesPacket]:
        """Returns the variables channel."""

@final
class HspoChannel(Generic[_T]):
    """A channel for receiving HSPO packets of a specific type.

    Python cannot construct it: `HspoReceiver.tcp`, `HspoReceiver.joint` and `HspoReceiver.var` give it.
    """
    def __class_getitem__(cls, key: Any) -> types.GenericAlias:
        """The class subscripted, as annotations write it."""
    def clear(self) -> None:
        """Discards all buffered packets."""
    def recv_all(self) -> list[_T]:
        """Drains and returns all buffered packets."""
    def try_recv(self) -> _T | None:
        """Returns the next buffered packet without blocking, or `None` if the buffer is empty."""
    def wait_for(self, timeout_secs: float) -> _T | None:
        """Blocks until a packet is received or the timeout elapses.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    def received_at(self, packet: _T) -> float | None:
        """Returns the system time the broker received `packet` as seconds since
        the Unix epoch, or `None` if nothing has been received on this stream yet.
        """

def initialize_broker(listen_on: str, thread_config: ThreadConfig | None = None) -> None:
    """Initializes the global HSPO broker, binding a socket to `listen_on` and spawning a background listener thread.

    This must be called before creating any [`HspoReceiver`]. Calling it again after initialization is a no-op.
    """

def destroy_broker(wait_for_thread: bool = True) -> None:
    """Shuts down the global HSPO broker

    If `wait_for_thread` is `true`, this will block until the broker thread has fully exited.
    """

def has_broker_errored() -> bool:
    """Checks if the HSPO broker thread has encountered an error.
    If this returns `true`, the broker is likely non-functional and should be destroyed and re-initialized.
    """

@final
class TcpCartesianPositionPacket:
    """A packet from a FANUC controller containing the TCP (Tool Center Point) cartesian position.

    Python cannot construct it: the channel `HspoReceiver.tcp` gives it (`HspoChannel.wait_for`, and the like).
    """
    @property
    def version(self) -> int:
        """The packet's version field, passed through."""
    @property
    def index(self) -> int:
        """The sequence number of the packet in its stream."""
    @property
    def clock(self) -> int:
        """The controller's time stamp of the packet."""
    @property
    def motion_group(self) -> int:
        """The motion group the pose is of."""
    @property
    def x(self) -> float:
        """Location: x."""
    @property
    def y(self) -> float:
        """Location: y."""
    @property
    def z(self) -> float:
        """Location: z."""
    @property
    def yaw(self) -> float:
        """Orientation: yaw."""
    @property
    def pitch(self) -> float:
        """Orientation: pitch."""
    @property
    def roll(self) -> float:
        """Orientation: roll."""
    @property
    def status(self) -> int:
        """The controller's status word."""
    @property
    def io(self) -> int:
        """The controller's I/O word."""

@final
class JointAnglesPacket:
    """A packet from a FANUC controller containing joint angle values.

    Python cannot construct it: the channel `HspoReceiver.joint` gives it (`HspoChannel.wait_for`, and the like).
    """
    def joints(self, format: JointFormat, template: JointTemplate) -> list[float]:
        """Returns the joint angles converted from the internal FANUC radian format to the specified format and template."""
    @property
    def version(self) -> int:
        """The packet's version field, passed through."""
    @property
    def index(self) -> int:
        """The sequence number of the packet in its stream."""
    @property
    def clock(self) -> int:
        """The controller's time stamp of the packet."""
    @property
    def motion_group(self) -> int:
        """The motion group the joint angles are of."""
    @property
    def status(self) -> int:
        """The controller's status word."""
    @property
    def io(self) -> int:
        """The controller's I/O word."""

@final
class VariablesPacket:
    """A packet from a FANUC controller containing up to 10 user-configured variable values.

    Python cannot construct it: the channel `HspoReceiver.var` gives it (`HspoChannel.wait_for`, and the like).
    """
    @property
    def version(self) -> int:
        """The packet's version field, passed through."""
    @property
    def index(self) -> int:
        """The sequence number of the packet in its stream."""
    @property
    def clock(self) -> int:
        """The controller's time stamp of the packet."""
    @property
    def data(self) -> list[float]:
        """The ten variable values the controller is set up to send."""
