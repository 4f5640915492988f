# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
from typing import Any, ClassVar, final

__all__ = [
    "PoseData",
    "MotionCommandPacket",
    "IoType",
    "StatusBitfield",
    "RobotStatusPacket",
    "CommandPositionResponsePacket",
    "AxisMotionConstraint",
    "JointMovementLimit",
    "JointMovementLimits",
    "StmoStats",
    "StreamMotionDriver",
    "StmoControlLoop",
    "StmoHandle"
]

@final
class PoseData:
    """The PoseData class."""
    def __init__(self, x, y, z, w, p, r, e1=0.0, e2=0.0, e3=0.0) -> None: ...
    def to_array(self) -> Any:
        """To array: gives Any."""
    x: Any
    y: Any
    z: Any
    w: Any
    p: Any
    r: Any
    e1: Any
    e2: Any
    e3: Any

@final
class MotionCommandPacket:
    """The MotionCommandPacket class."""
    @staticmethod
    def from_pose(pose) -> Any:
        """From pose: gives Any."""
    @staticmethod
    def try_from_joints(format, template, joints) -> Any:
        """Try from joints: gives Any."""
    def set_read_io(self, io_type, index, mask) -> Any:
        """Set read io: gives Any."""
    def set_write_io(self, io_type, index, mask, value) -> Any:
        """Set write io: gives Any."""
    def set_last_command(self, last) -> Any:
        """Set last command: gives Any."""

@final
class IoType:
    """An enumeration: None, DI, DO, RI, RO, SI, SO, WI, WO, UI, UO, WSI, WSO, F, M."""
    None: ClassVar[IoType]
    DI: ClassVar[IoType]
    DO: ClassVar[IoType]
    RI: ClassVar[IoType]
    RO: ClassVar[IoType]
    SI: ClassVar[IoType]
    SO: ClassVar[IoType]
    WI: ClassVar[IoType]
    WO: ClassVar[IoType]
    UI: ClassVar[IoType]
    UO: ClassVar[IoType]
    WSI: ClassVar[IoType]
    WSO: ClassVar[IoType]
    F: ClassVar[IoType]
    M: ClassVar[IoType]

@final
class StatusBitfield:
    """The StatusBitfield class."""
    def ready_for_commands(self) -> Any:
        """Ready for commands: gives Any."""
    def command_received(self) -> Any:
        """Command received: gives Any."""
    def sysrdy(self) -> Any:
        """Sysrdy: gives Any."""
    def in_motion(self) -> Any:
        """In motion: gives Any."""
    def packet_rate(self) -> Any:
        """Packet rate: gives Any."""

@final
class RobotStatusPacket:
    """The RobotStatusPacket class."""
    def status_bits(self) -> Any:
        """Status bits: gives Any."""
    def joints(self, format, template) -> Any:
        """The joint angles in the format and template given."""
    def joints_raw(self) -> Any:
        """Raw reported joints in FanucDeg — the frame `MotionCommandPacket::position`
        is stored in, so the two are directly comparable.
        """
    seq: Any
    status: Any
    read_io_type: Any
    read_io_index: Any
    read_io_mask: Any
    read_io_value: Any
    time_stamp: Any
    pose: Any
    motor_current: Any

@final
class CommandPositionResponsePacket:
    """The CommandPositionResponsePacket class."""
    def joints(self, format, template) -> Any:
        """The joint angles in the format and template given."""
    timestamp: Any
    position: Any

@final
class AxisMotionConstraint:
    """* Motion constraints for a derivative (velocity, acceleration, jerk) on a single axes.
     * The 20 entries correspond to a lookup table based on the TCP speed in 20ths of vmax.
     * Index 0 is 5% of vmax, index 19 is 100% of vmax.
     * You can interpolate between entries for intermediate speeds and interpolate between
     * no_payload and max_payload for intermediate payloads.
     * All units are in degrees per second (velocity), degrees per second^2 (acceleration),
     * or degrees per second^3 (jerk).
    """
    def __init__(self, no_payload, max_payload) -> None: ...
    def calculate(self, tcp_speed, payload, vmax, max_payload) -> Any:
        """Calculate: gives Any."""
    no_payload: Any
    max_payload: Any

@final
class JointMovementLimit:
    """The JointMovementLimit class."""
    def __init__(self, velocity, acceleration, jerk) -> None: ...
    def calculate(self, tcp_speed, payload, vmax, max_payload) -> Any:
        """Calculate: gives Any."""
    velocity: Any
    acceleration: Any
    jerk: Any

@final
class JointMovementLimits:
    """The JointMovementLimits class."""
    def __init__(self, vmax, joints) -> None: ...
    def as_json(self) -> Any:
        """As json: gives Any."""
    @staticmethod
    def from_json(json_str) -> Any:
        """From json: gives Any."""
    vmax: Any
    joints: Any

@final
class StmoStats:
    """I/O health counters for one Stream Motion connection, cumulative since
    [`connect`](super::StreamMotionDriver::connect).
    """
    send_failures: Any
    short_sends: Any
    send_retries: Any
    stale_statuses: Any
    tx_errors: Any
    lost_statuses: Any
    missed_status_cycles: Any
    catchup_commands: Any
    overflow_skips: Any
    underruns: Any
    statuses_during_retry: Any
    buffer_depth: Any
    cycle_us: Any

@final
class StreamMotionDriver:
    """Driver for FANUC Stream Motion (STMO), a UDP protocol in which the controller
    requests a position command every interpolation cycle (typically 8ms).
    A dedicated I/O thread answers each cycle from a queue of motion commands;
    dropping the driver disconnects, joining that thread.
    """
    def __init__(self, addr, buffer_size_before_drain, send_last_command=False) -> None: ...
    def get_remote_addr(self) -> Any:
        """Returns the controller's IP address as a string."""
    def refresh(self) -> Any:
        """Drains packets received by the I/O thread into the driver's internal buffers."""
    def command_motion(self, motions) -> Any:
        """Queues motion commands; the I/O thread sends one per controller cycle.
        The returned handle is set once the whole batch has been sent.

        # Errors
        [`StreamMotionError::NotConnected`] or [`StreamMotionError::NotStarted`] if
        [`connect`](Self::connect) and [`start`](Self::start) have not succeeded.
        """
    def command_motion_single(self, motion) -> Any:
        """Command motion single: gives Any."""
    def stop(self) -> Any:
        """Sends a stop packet, halting the stream on the controller side."""
    def connect(self, thread_config=None) -> Any:
        """Binds a local UDP socket to the controller's Stream Motion port (60015)
        and spawns the I/O thread. No-op if already connected.

        # Errors
        I/O failure binding or connecting the socket, or failure to spawn the I/O thread.
        """
    def stats(self) -> Any:
        """I/O health counters for the current connection, all zero when there is
        none. Non-zero `send_failures` or `tx_errors` mean commands did not
        reach the wire; non-zero `missed_status_cycles` means the controller's
        side of the exchange dropped.
        """
    def has_connection_errored(self) -> Any:
        """Returns `true` if the I/O thread exited with an error, or if sends have
        failed for several consecutive interpolation cycles.
        """
    def start(self, timeout_secs=2.0) -> Any:
        """Sends the start packet and waits for the controller's version response.

        # Errors
        [`StreamMotionError::NotConnected`] if [`connect`](Self::connect) has not succeeded;
        [`StreamMotionError::Timeout`] if no version response arrives within `timeout_secs`.
        """
    def disconnect(self) -> Any:
        """Stops the stream and joins the I/O thread, blocking until it exits.
        Called automatically on drop.
        """
    def is_connected(self) -> Any:
        """Returns `true` if the I/O thread is alive."""
    def is_started(self) -> Any:
        """Returns `true` once [`start`](Self::start) has completed on the current connection."""
    def fetch_movement_limits(self, extra_axis=0) -> Any:
        """Requests the per-axis velocity, acceleration, and jerk threshold tables, blocking
        until all are received. `extra_axis` is the number of axes beyond the standard six.
        Results are cached after the first successful fetch.

        # Errors
        [`StreamMotionError::NotConnected`] or [`StreamMotionError::NotStarted`] before
        [`connect`](Self::connect) and [`start`](Self::start), or if the connection drops
        mid-fetch; [`StreamMotionError::JointDataSizeError`] if `extra_axis > 3`.
        """
    def pull_states(self) -> Any:
        """Drains and returns all buffered robot status packets."""
    def pull_command_positions(self) -> Any:
        """Drains and returns all buffered command position packets."""
    def wait_for_command_position(self, timeout_secs=0.2) -> Any:
        """Blocks until a command position packet arrives, or returns `None` after `timeout_secs`."""
    def control_loop(self) -> Any:
        """Returns a control-loop context manager for this driver."""

@final
class StmoControlLoop:
    """Python context-manager counterpart of [`StmoControlLoop`]."""
    def __enter__(self) -> Any:
        """enter  : gives Any."""
    def __exit__(self, _exc_type, _exc_value, _traceback) -> Any:
        """exit  : gives Any."""
    def wait_for_status(self, timeout_secs) -> Any:
        """Blocks (GIL released) until the next robot status packet arrives.

        # Errors
        Timeout if no status arrives within `timeout_secs`; not-connected or
        not-started if the connection or session is gone.
        """
    def send_command(self, motion) -> Any:
        """Sends a single motion command in reply to the most recent status.

        # Errors
        Not-connected or not-started if used outside an entered context manager.
        """

@final
class StmoHandle:
    """A request in flight: its result once the peer has answered."""
    def is_set(self) -> bool:
        """Whether the result is in."""
    def get(self) -> None:
        """The result, now (raises if it is not in yet)."""
    def wait_timeout(self, timeout_secs: float = 10.0) -> None:
        """Waits for the result at most `timeout_secs` seconds and returns it."""
    def wait(self) -> None:
        """Waits for the result and returns it."""
    def timestamp(self) -> float | None:
        """When the result came in (Unix seconds), or None before that."""
