# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
import ipaddress
import types
from typing import Final, Self, Sequence, final
from kestrune._kestrune_core import JointFormat, JointTemplate, ThreadConfig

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
    "StmoHandle",
    "NoAnswerReason",
    "StmoAnswer"
]

@final
class PoseData:
    """A cartesian pose: location, orientation and three extended axes."""
    def __new__(cls, x: float, y: float, z: float, w: float, p: float, r: float, e1: float = 0.0, e2: float = 0.0, e3: float = 0.0) -> Self: ...
    def to_array(self) -> list[float]:
        """The nine values as a list, in field order."""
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

@final
class MotionCommandPacket:
    """One motion command for the controller: a pose or joint target, with optional I/O.

    Python cannot construct it: `MotionCommandPacket.from_pose` and `MotionCommandPacket.try_from_joints` make it.
    """
    @staticmethod
    def from_pose(pose: PoseData) -> MotionCommandPacket:
        """A command to move to a cartesian pose."""
    @staticmethod
    def try_from_joints(format: JointFormat, template: JointTemplate, joints: Sequence[float]) -> MotionCommandPacket:
        """A command to move to joint values given in `format` for the axes of `template` (4 to 9 axes).

        Raises:
            Exception: "StreamMotionError: Joint data len is too small: N" for fewer values than the template has axes; "StreamMotionError: Invalid Joint Count: N" for a template of fewer than 4 or more than 9 axes.
        """
    def set_read_io(self, io_type: IoType, index: int, mask: int) -> None:
        """Asks the controller to read an I/O point with this command; the status reports its value."""
    def set_write_io(self, io_type: IoType, index: int, mask: int, value: int) -> None:
        """Has the controller write `value` to an I/O point with this command."""
    def set_last_command(self, last: bool) -> None:
        """Marks this command as the last of a motion."""

@final
class IoType:
    """The IoType enumeration: None, DI, DO, RI, RO, SI, SO, WI, WO, UI, UO, WSI, WSO, F, M.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    DI: Final[IoType]
    DO: Final[IoType]
    RI: Final[IoType]
    RO: Final[IoType]
    SI: Final[IoType]
    SO: Final[IoType]
    WI: Final[IoType]
    WO: Final[IoType]
    UI: Final[IoType]
    UO: Final[IoType]
    WSI: Final[IoType]
    WSO: Final[IoType]
    F: Final[IoType]
    M: Final[IoType]

@final
class StatusBitfield:
    """The flags of a robot status packet's status byte.

    Python cannot construct it: `RobotStatusPacket.status_bits` gives it.
    """
    def ready_for_commands(self) -> bool:
        """Whether the controller is ready for motion commands (bit 0)."""
    def command_received(self) -> bool:
        """Whether the controller has received a command (bit 1)."""
    def sysrdy(self) -> bool:
        """Whether the controller's system is ready (bit 2)."""
    def in_motion(self) -> bool:
        """Whether the robot is in motion (bit 3)."""
    def packet_rate(self) -> int:
        """The status byte's upper four bits."""

@final
class RobotStatusPacket:
    """The controller's status of one interpolation cycle.

    Python cannot construct it: `StreamMotionDriver.pull_states` and `StmoControlLoop.wait_for_status` give it.
    """
    def status_bits(self) -> StatusBitfield:
        """The status byte decoded into its flags."""
    def joints(self, format: JointFormat, template: JointTemplate) -> list[float]:
        """The nine joint values converted from FANUC degrees into `format` for the axes of `template`."""
    def joints_raw(self) -> list[float]:
        """Raw reported joints in FanucDeg — the frame `MotionCommandPacket::position`
        is stored in, so the two are directly comparable.
        """
    @property
    def seq(self) -> int:
        """The controller's number of this status, which the command answering it carries."""
    @property
    def status(self) -> int:
        """The status byte; status_bits decodes it."""
    @property
    def read_io_type(self) -> int:
        """The I/O type of the point a command asked to read (an IoType code)."""
    @property
    def read_io_index(self) -> int:
        """The index of the I/O point read."""
    @property
    def read_io_mask(self) -> int:
        """The mask of the I/O point read."""
    @property
    def read_io_value(self) -> int:
        """The value of the I/O point read."""
    @property
    def time_stamp(self) -> int:
        """The controller's time stamp, passed through unchanged."""
    @property
    def pose(self) -> PoseData:
        """The robot's cartesian pose (a copy)."""
    @property
    def motor_current(self) -> list[float]:
        """The nine motor currents."""

@final
class CommandPositionResponsePacket:
    """The controller's answer to a request for its commanded position.

    Python cannot construct it: `StreamMotionDriver.pull_command_positions` and `StreamMotionDriver.wait_for_command_position` give it.
    """
    def joints(self, format: JointFormat, template: JointTemplate) -> list[float]:
        """The nine joint values converted from FANUC degrees into `format` for the axes of `template`."""
    @property
    def timestamp(self) -> int:
        """The controller's time stamp, passed through unchanged."""
    @property
    def position(self) -> PoseData:
        """The commanded cartesian pose (a copy)."""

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
    def __new__(cls, no_payload: Sequence[float], max_payload: Sequence[float]) -> Self: ...
    def calculate(self, tcp_speed: float, payload: float, vmax: float, max_payload: float) -> float:
        """The limit at `tcp_speed` of `vmax` and at `payload` of `max_payload`, interpolated in both tables."""
    @property
    def no_payload(self) -> list[float]:
        """The 20 limits without payload, at 5 % to 100 % of vmax."""
    @property
    def max_payload(self) -> list[float]:
        """The 20 limits at the maximum payload, at 5 % to 100 % of vmax."""

@final
class JointMovementLimit:
    """The velocity, acceleration and jerk limit tables of one axis."""
    def __new__(cls, velocity: AxisMotionConstraint, acceleration: AxisMotionConstraint, jerk: AxisMotionConstraint) -> Self: ...
    def calculate(self, tcp_speed: float, payload: float, vmax: float, max_payload: float) -> tuple[float, float, float]:
        """The velocity, acceleration and jerk limits, each as AxisMotionConstraint.calculate gives it."""
    @property
    def velocity(self) -> AxisMotionConstraint:
        """The velocity tables."""
    @property
    def acceleration(self) -> AxisMotionConstraint:
        """The acceleration tables."""
    @property
    def jerk(self) -> AxisMotionConstraint:
        """The jerk tables."""

@final
class JointMovementLimits:
    """The movement-limit tables of every axis, as fetch_movement_limits gives them."""
    def __new__(cls, vmax: int, joints: Sequence[JointMovementLimit]) -> Self: ...
    def as_json(self) -> str:
        """The whole record as compact JSON text."""
    @staticmethod
    def from_json(json_str: str) -> JointMovementLimits:
        """The record that a JSON text in the form of as_json holds."""
    @property
    def vmax(self) -> int:
        """The TCP speed the tables' entries are fractions of."""
    @property
    def joints(self) -> list[JointMovementLimit]:
        """The limits of the axes that have them, J1 first."""

@final
class StmoStats:
    """I/O health counters for one Stream Motion connection, cumulative since
    [`connect`](super::StreamMotionDriver::connect).

    Python cannot construct it: `StreamMotionDriver.stats` gives it.
    """
    @property
    def send_failures(self) -> int:
        """Sends that failed outright, including those whose retry window expired."""
    @property
    def short_sends(self) -> int:
        """Sends the kernel accepted for fewer bytes than the encoded packet."""
    @property
    def send_retries(self) -> int:
        """Sends that entered the retry loop because the socket refused the packet
        outright. These do not reach the controller twice — the first attempt
        put nothing on the wire.
        """
    @property
    def stale_statuses(self) -> int:
        """Status packets ignored because answering them would have repeated a
        sequence number the controller already consumed.
        """
    @property
    def tx_errors(self) -> int:
        """Transmit errors read off the kernel error queue. Linux only; these are
        the drops that `send` would otherwise have reported as success.
        """
    @property
    def lost_statuses(self) -> int:
        """Status packets the controller sent that never arrived, counted from
        gaps between consecutively received sequence numbers. Genuine loss on
        the wire.
        """
    @property
    def missed_status_cycles(self) -> int:
        """Controller cycles the driver did not answer one at a time. Includes
        [`lost_statuses`](Self::lost_statuses), plus cycles whose status did
        arrive but landed in the same read as a newer one — under host load only
        the newest is answered directly and the rest are refilled in a burst.
        """
    @property
    def catchup_commands(self) -> int:
        """Motion commands sent to refill the controller's buffer after a gap."""
    @property
    def overflow_skips(self) -> int:
        """Cycles left unanswered because the controller's buffer was full and
        another command would have overflowed it.
        """
    @property
    def underruns(self) -> int:
        """Times the controller's buffer is believed to have run dry mid-motion.
        Non-zero means the robot faulted.
        """
    @property
    def statuses_during_retry(self) -> int:
        """Status packets received while a send was being retried. These are
        forwarded to consumers as they arrive and commanded once the send lands.
        """
    @property
    def buffer_depth(self) -> int:
        """Commands currently believed to be queued on the controller, out of
        [`BUFFER_CAPACITY`](super::BUFFER_CAPACITY). A live gauge, not a total.
        """
    @property
    def cycle_us(self) -> int:
        """Measured interpolation period in microseconds. A live gauge."""
    @property
    def held_cycles(self) -> int:
        """Fillers sent while a motion was under way: cycles in which the queue had
        run dry and the I/O thread held the last setpoint. For the robot this is
        a stop at whatever speed it had.
        """
    @property
    def unanswered_statuses(self) -> int:
        """Fresh ready statuses during a motion that got no command carrying their
        sequence number: withheld at a full buffer, nothing queued (a control
        loop that answered late or not at all), a failed send, or read together
        with a newer one and not refilled. Stale statuses count in
        [`stale_statuses`](Self::stale_statuses) instead.
        """
    @property
    def dropped_answers(self) -> int:
        """Answer records dropped, oldest first, because more than the driver keeps
        waited between two calls of
        [`pull_answers`](super::StreamMotionDriver::pull_answers).
        """

@final
class StreamMotionDriver:
    """Driver for FANUC Stream Motion (STMO), a UDP protocol in which the controller
    requests a position command every interpolation cycle (typically 8ms).
    A dedicated I/O thread answers each cycle from a queue of motion commands;
    dropping the driver disconnects, joining that thread.
    """
    def __new__(cls, addr: str | ipaddress.IPv4Address | ipaddress.IPv6Address, buffer_size_before_drain: int, send_last_command: bool = False) -> Self: ...
    def get_remote_addr(self) -> str:
        """Returns the controller's IP address as a string."""
    def refresh(self) -> None:
        """Drains packets received by the I/O thread into the driver's internal buffers."""
    def command_motion(self, motions: Sequence[MotionCommandPacket]) -> StmoHandle:
        """Queues motion commands; the I/O thread sends one per controller cycle.
        The returned handle is set once the whole batch has been sent.

        Raises:
            Exception: "StreamMotionError: Not connected" before `connect`, "StreamMotionError: Not started" before `start`.
            ValueError: "... field 'J1' is not a finite number" for a position that is NaN or infinite, or that single precision (every pose, joints before protocol version 2) turns into an infinity; nothing is queued.
        """
    def command_motion_single(self, motion: MotionCommandPacket) -> None:
        """Queues one motion command; the I/O thread sends it in its cycle.

        Raises:
            Exception: "StreamMotionError: Not connected" before `connect`, "StreamMotionError: Not started" before `start`.
            ValueError: "... field 'J1' is not a finite number" for a position that is NaN or infinite, or that single precision (every pose, joints before protocol version 2) turns into an infinity; nothing is queued.
        """
    def stop(self) -> None:
        """Sends a stop packet, halting the stream on the controller side."""
    def connect(self, thread_config: ThreadConfig | None = None) -> None:
        """Binds a local UDP socket to the controller's Stream Motion port (60015)
        and spawns the I/O thread. No-op if already connected.

        Raises:
            OSError: binding or connecting the socket failed, or the I/O thread could not start.
        """
    def stats(self) -> StmoStats:
        """I/O health counters for the current connection, all zero when there is
        none. Non-zero `send_failures` or `tx_errors` mean commands did not
        reach the wire; non-zero `missed_status_cycles` means the controller's
        side of the exchange dropped.
        """
    def has_connection_errored(self) -> bool:
        """Returns `true` if the I/O thread exited with an error, or if sends have
        failed for several consecutive interpolation cycles.
        """
    def start(self, timeout_secs: float = 2.0) -> None:
        """Sends the start packet and waits for the controller's version response.

        Raises:
            Exception: "StreamMotionError: Not connected" before `connect`.
            TimeoutError: "Timeout" when no version response arrives within `timeout_secs`.
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    def disconnect(self) -> None:
        """Stops the stream and joins the I/O thread, blocking until it exits.
        Called automatically on drop.
        """
    def is_connected(self) -> bool:
        """Returns `true` if the I/O thread is alive."""
    def is_started(self) -> bool:
        """Returns `true` once [`start`](Self::start) has completed on the current connection."""
    def fetch_movement_limits(self, extra_axis: int = 0) -> JointMovementLimits:
        """Requests the per-axis velocity, acceleration, and jerk threshold tables, blocking
        until all are received. `extra_axis` is the number of axes beyond the standard six.
        Results are cached after the first successful fetch.

        Raises:
            Exception: "StreamMotionError: Not connected" or "StreamMotionError: Not started" before `connect` and `start` or when the connection drops mid-fetch; "StreamMotionError: Joint data len is too small: 9" for an `extra_axis` above 3.
        """
    def pull_states(self) -> list[RobotStatusPacket]:
        """Drains and returns all buffered robot status packets."""
    def pull_command_positions(self) -> list[CommandPositionResponsePacket]:
        """Drains and returns all buffered command position packets."""
    def wait_for_command_position(self, timeout_secs: float = 0.2) -> CommandPositionResponsePacket | None:
        """Blocks until a command position packet arrives, or returns `None` after `timeout_secs`.

        Raises:
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    def control_loop(self) -> StmoControlLoop:
        """Returns a control-loop context manager for this driver."""
    def pull_answers(self) -> list[StmoAnswer]:
        """Drains and returns the I/O thread's answer records, oldest first: one for
        each status it handled, made once that status was answered, telling the
        commands that went out for it or why none carrying its sequence number did.
        The newest 50 are kept between calls; the number dropped is in
        [`dropped_answers`](super::StmoStats::dropped_answers).
        """

@final
class StmoControlLoop:
    """Python context-manager counterpart of [`StmoControlLoop`].

    Python cannot construct it: `StreamMotionDriver.control_loop` gives it.
    """
    def __enter__(self) -> Self:
        """Marks the driver's stream as answered by this loop (the I/O thread sends no fillers)."""
    def __exit__(self, _exc_type: type[BaseException] | None, _exc_value: BaseException | None, _traceback: types.TracebackType | None) -> None:
        """Hands the stream back to the I/O thread; an exception of the block goes on."""
    def wait_for_status(self, timeout_secs: float) -> RobotStatusPacket:
        """Blocks (GIL released) until the next robot status packet arrives.

        Raises:
            TimeoutError: "Timeout" when no status arrives within `timeout_secs`.
            Exception: "StreamMotionError: Not connected" or "StreamMotionError: Not started" when the connection or the session is gone.
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    def send_command(self, motion: MotionCommandPacket) -> None:
        """Sends a single motion command in reply to the most recent status.

        Raises:
            Exception: "StreamMotionError: Not connected" or "StreamMotionError: Not started" outside an entered context manager.
            ValueError: "... field 'J1' is not a finite number" for a position that is NaN or infinite, or that single precision (every pose, joints before protocol version 2) turns into an infinity; nothing is queued.
        """

@final
class StmoHandle:
    """A batch of motion commands: done once the I/O thread has sent them all, or dropped them.

    Python cannot construct it: `StreamMotionDriver.command_motion` gives it.
    """
    def is_set(self) -> bool:
        """Whether the request has ended: its result or its error is in."""
    def get(self) -> None:
        """The result now, or the request's error raised.

        Raises:
            Exception: "StreamMotionError: Response has not been fulfilled yet" while the batch is not sent.
            Exception: "StreamMotionError: Not connected" or "StreamMotionError: Not started": the batch was dropped, as the connection ended or a stop came first.
        """
    def wait_timeout(self, timeout_secs: float = 10.0) -> None:
        """Waits at most `timeout_secs` seconds for the result and returns it, or raises the request's error.

        Raises:
            TimeoutError: "Timeout" when the batch is neither sent nor dropped by then.
            Exception: "StreamMotionError: Not connected" or "StreamMotionError: Not started": the batch was dropped, as the connection ended or a stop came first.
            InternalError: "cannot convert float seconds to Duration: value is negative" for a negative time-out, "cannot convert float seconds to Duration: value is either too big or NaN" for NaN or one of 2^64 s or more (a BaseException, not an Exception).
        """
    def wait(self) -> None:
        """Waits for the result and returns it, or raises the request's error.

        Raises:
            Exception: "StreamMotionError: Not connected" or "StreamMotionError: Not started": the batch was dropped, as the connection ended or a stop came first.
        """
    def timestamp(self) -> float | None:
        """When the request ended, in seconds since the Unix epoch; None before that."""
    @property
    def seqs(self) -> list[int]:
        """The sequence numbers its commands went out under, in the order sent. Empty
        until the handle is done: then all of them once it is set, or those that
        went out before the batch was dropped.
        """

@final
class NoAnswerReason:
    """Why the I/O thread sent no command carrying a status's own sequence number:
    `Stale`, its seq repeated or went back (counted in `stale_statuses`);
    `NotReady`, the controller was not ready for commands; `BufferFull`, withheld
    because the driver's estimate stood at the buffer's capacity; `NothingQueued`,
    the queue was empty and no filler went out (a control loop, command_received
    clear, or nothing held); `Superseded`, a newer status was read with it, or it
    came older than the one waiting; `SendFailed`, the send of its command or
    filler failed.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Stale: Final[NoAnswerReason]
    NotReady: Final[NoAnswerReason]
    BufferFull: Final[NoAnswerReason]
    NothingQueued: Final[NoAnswerReason]
    Superseded: Final[NoAnswerReason]
    SendFailed: Final[NoAnswerReason]

@final
class StmoAnswer:
    """What the I/O thread did with one status it handled: the commands that went
    out for it, or why none carrying its sequence number did. Made after the
    status was answered, so a status whose answer is still to come has none yet.

    Python cannot construct it: `StreamMotionDriver.pull_answers` gives it.
    """
    __match_args__ = ("seq", "time_stamp", "sent", "filler", "reason", "depth", "answered_at")
    @property
    def seq(self) -> int:
        """The sequence number of the status."""
    @property
    def time_stamp(self) -> int:
        """The controller's time stamp of the status: with `seq` it tells which
        status this is (a copy of a status carries the same two).
        """
    @property
    def sent(self) -> list[int]:
        """The sequence numbers of the commands that went out for the status, in the
        order sent: the catch-up commands that refilled the cycles just before it,
        then the queued answer or the filler.
        """
    @property
    def filler(self) -> bool:
        """Whether what went out for the status was a filler, the hold of the last
        command because nothing was queued.
        """
    @property
    def reason(self) -> NoAnswerReason | None:
        """`None` when a command carrying the status's own sequence number went out;
        otherwise why none did.
        """
    @property
    def depth(self) -> int:
        """The driver's estimate of the commands queued on the controller after the status."""
    @property
    def answered_at(self) -> float:
        """When the I/O thread made the record, right after it answered the status (a
        superseded one: when its superseder was answered), in seconds of the clock
        time.monotonic() reads.
        """
