"""A fake Stream Motion controller on loopback for the driver tests and the benchmark.

It owns UDP port 60015 of one loopback address, learns the driver's address
from the datagrams it receives, answers version, command-position and
threshold-table requests, and sends 132-byte robot statuses: one at a time
under the test's control (`step`, `send_status`) or streamed at a period
(started by the driver's Start packet, or by `start_stream`).  Every received
datagram is kept in `received` with its monotonic arrival time and its decoded
form; every status sent is kept in `sent` with the time it was sent, so that
the latency "status s sent -> motion command carrying s received" can be
computed (`answer_latencies`).

It also models the controller's side of the stream: every stream cycle is
recorded (its seq, nominal time stamp, time, whether its status went out and
was ready), and `controller_cycles` works out afterwards which motion command
each cycle executed, where J1 stood and which cycles ran dry; the checks
`executed_faults`, `dry_cycles`, `held_cycles`, `ended_at_rest` and
`moved_on_after_hold` are built on it.

Standard library only.  Tests reach it through the path tests/py/conftest.py
adds; the benchmark adds tests/fakes to sys.path itself.
"""
import bisect
import collections
import heapq
import itertools
import math
import os
import random
import select
import socket
import struct
import threading
import time
from dataclasses import dataclass

from fake_peer import FakePeer

STMO_PORT = 60015
MASK32 = 0xFFFFFFFF

# Packet types.  The same number means a different packet in each direction.
START = STATUS = 0
MOTION_F32 = 1
STOP = 2
THRESHOLD = 3
COMMAND_POSITION = 4
MOTION_F64 = 5
VERSION = 6

HEADER = struct.Struct(">II")
THRESHOLD_REQUEST = struct.Struct(">IIII")
# type, version, seq, last, rio type, rio index, rio mask, joint format,
# wio type, wio index, wio mask, wio value, then the layout's own tail.
MOTION_F32_LAYOUT = struct.Struct(">IIIBBHHBBHHHH9f")
MOTION_F64_LAYOUT = struct.Struct(">IIIBBHHBBHHHHHH9d")
STATUS_LAYOUT = struct.Struct(">IIIBBHHHI9f9f9f")
THRESHOLD_RESPONSE = struct.Struct(">6I40f")
COMMAND_POSITION_RESPONSE = struct.Struct(">III9f9f")

assert (MOTION_F32_LAYOUT.size, MOTION_F64_LAYOUT.size, STATUS_LAYOUT.size,
        THRESHOLD_RESPONSE.size, COMMAND_POSITION_RESPONSE.size) == (64, 104, 132, 184, 84)

# The datagram sizes of the malformed-datagram cases.
MALFORMED_SIZES = (0, 3, 4, 131, 140, 3000)

# Kernel receive time stamps (CLOCK_REALTIME, ns); not exported by the socket module.
_SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
_ZERO9 = (0.0,) * 9
# The nominal cycle of time stamps when the fake is stepped rather than streamed.
_STEP_PERIOD = 0.008
# Statuses kept for duplicates of an old one.
_RECENT = 1024


# ---------------------------------------------------------------- addresses

_host_lock = threading.Lock()
_host_counter = itertools.count()
_HOST_FIRST, _HOST_COUNT = 20, 220   # 127.0.0.20 .. 127.0.0.239


def next_host():
    """A loopback address 127.0.0.N, a new one on each call (wrapping after 220).

    The start depends on the process id, so that two test runs on one machine
    rarely meet on the same address; `FakeStmo(host=None)` also skips an
    address whose port 60015 is taken.
    """
    with _host_lock:
        n = (next(_host_counter) + os.getpid() * 7) % _HOST_COUNT
    return f"127.0.0.{_HOST_FIRST + n}"


# ---------------------------------------------------------------- records sent by the fake

def f32_bits(x):
    """The IEEE-754 single-precision bit pattern of x, as an unsigned int."""
    return struct.unpack(">I", struct.pack(">f", x))[0]


def status_byte(ready=True, command_received=True, sysrdy=True, in_motion=False, packet_rate=0):
    if not 0 <= packet_rate <= 15:
        raise ValueError("packet_rate is 4 bits")
    return (int(bool(ready)) | int(bool(command_received)) << 1 | int(bool(sysrdy)) << 2
            | int(bool(in_motion)) << 3 | packet_rate << 4)


@dataclass
class Status:
    """One robot status (type 0, 132 bytes).  `raw_status` overrides the bits."""
    seq: int = 0
    ready: bool = True
    command_received: bool = True
    sysrdy: bool = True
    in_motion: bool = False
    packet_rate: int = 0
    read_io_type: int = 0
    read_io_index: int = 0
    read_io_mask: int = 0
    read_io_value: int = 0
    time_stamp: int = 0
    pose: tuple = _ZERO9
    joints: tuple = _ZERO9
    motor_current: tuple = _ZERO9
    version: int = 3
    raw_status: int = None

    @property
    def status(self):
        if self.raw_status is not None:
            return self.raw_status
        return status_byte(self.ready, self.command_received, self.sysrdy, self.in_motion, self.packet_rate)

    def encode(self):
        return STATUS_LAYOUT.pack(STATUS, self.version, self.seq & MASK32, self.status, self.read_io_type,
                                  self.read_io_index, self.read_io_mask, self.read_io_value,
                                  self.time_stamp & MASK32, *_nine(self.pose), *_nine(self.joints),
                                  *_nine(self.motor_current))


def decode_status(data):
    """The `Status` of a 132-byte (or longer) type-0 datagram."""
    v = STATUS_LAYOUT.unpack_from(data)
    s = v[3]
    return Status(seq=v[2], ready=bool(s & 1), command_received=bool(s & 2), sysrdy=bool(s & 4),
                  in_motion=bool(s & 8), packet_rate=s >> 4, read_io_type=v[4], read_io_index=v[5],
                  read_io_mask=v[6], read_io_value=v[7], time_stamp=v[8], pose=v[9:18], joints=v[18:27],
                  motor_current=v[27:36], version=v[1], raw_status=s)


@dataclass
class ThresholdTable:
    """One threshold table: `vmax`, `inter_check_time` (u32) and two rows of 20 floats."""
    vmax: int
    inter_check_time: int
    no_payload: tuple
    max_payload: tuple

    def encode(self, axis_number, limit_type, version=3):
        if len(self.no_payload) != 20 or len(self.max_payload) != 20:
            raise ValueError("a threshold row has 20 values")
        return THRESHOLD_RESPONSE.pack(THRESHOLD, version, axis_number, limit_type, self.vmax,
                                       self.inter_check_time, *self.no_payload, *self.max_payload)


def default_threshold(axis_number, limit_type):
    """A distinct, exactly representable table per (axis, limit type)."""
    base = float(axis_number * 1000 + limit_type * 100)
    row = tuple(base + i for i in range(20))
    return ThresholdTable(vmax=2000, inter_check_time=8, no_payload=row,
                          max_payload=tuple(x / 2 for x in row))


def limit_tables(velocity, acceleration, jerk, payload=0.5, axes=range(1, 10), vmax=2000):
    """Threshold tables for `thresholds`: on every axis the row of each limit type (deg/s,
    deg/s^2, deg/s^3) rises by a fifth from its value at 5 % of vmax to 100 %, and the
    max-payload row is `payload` times it; so the strictest entry of a type is its value
    times min(1, payload)."""
    out = {}
    for axis in axes:
        for limit_type, low in enumerate((velocity, acceleration, jerk)):
            row = tuple(low * (1 + 0.2 * i / 19) for i in range(20))
            out[(axis, limit_type)] = ThresholdTable(vmax=vmax, inter_check_time=8, no_payload=row,
                                                     max_payload=tuple(x * payload for x in row))
    return out


def decode_threshold_response(data):
    """(axis_number, limit_type, ThresholdTable) of a 184-byte type-3 datagram."""
    v = THRESHOLD_RESPONSE.unpack_from(data)
    return v[2], v[3], ThresholdTable(v[4], v[5], v[6:26], v[26:46])


@dataclass
class CommandPosition:
    """The command-position response (type 4); `timestamp` None gives ms since the fake started."""
    timestamp: int = None
    position: tuple = _ZERO9
    joints: tuple = _ZERO9

    def encode(self, timestamp, version=3):
        return COMMAND_POSITION_RESPONSE.pack(COMMAND_POSITION, version, timestamp & MASK32,
                                              *_nine(self.position), *_nine(self.joints))


def malformed_datagram(n, seq=0, status=None):
    """An n-byte datagram cut from (or padded after) `status`, or a valid status with `seq`.

    0 is empty; 3 and 4 are shorter than the header; 131 is a status one byte
    short; 140 and 3000 are a full status with surplus zero bytes (3000 is more
    than the driver's 2048-byte receive buffer).
    """
    data = (status or Status(seq=seq)).encode()
    return (data + bytes(max(0, n - len(data))))[:n]


def _nine(values):
    values = tuple(values)
    if len(values) != 9:
        raise ValueError("nine values expected")
    return values


# ---------------------------------------------------------------- records received by the fake

@dataclass(frozen=True)
class Packet:
    """A received datagram decoded.  `kind` is one of "start", "stop",
    "version_request", "command_position_request", "threshold_request",
    "motion" and "unknown" (too short, a type the driver never sends, or a
    length that is not the type's exact length: `reason` says which)."""
    kind: str
    type: int
    version: int
    size: int


@dataclass(frozen=True)
class Unknown(Packet):
    reason: str


@dataclass(frozen=True)
class ThresholdRequest(Packet):
    axis_number: int
    limit_type: int


@dataclass(frozen=True)
class MotionCommand(Packet):
    """Type 1 (f32 positions; `reserved` is the single word at offset 26) or
    type 5 (f64 positions; `reserved` is the three words at offsets 26-31)."""
    seq: int
    last_command: int
    read_io_type: int
    read_io_index: int
    read_io_mask: int
    joint_format: int
    write_io_type: int
    write_io_index: int
    write_io_mask: int
    write_io_value: int
    reserved: tuple
    position: tuple

    @property
    def double(self):
        return self.type == MOTION_F64


_HEADER_ONLY = {START: "start", STOP: "stop", VERSION: "version_request",
                COMMAND_POSITION: "command_position_request"}


def decode_packet(data):
    """Decodes one datagram sent to the controller into a `Packet`."""
    n = len(data)
    if n < 8:
        return Unknown("unknown", None, None, n, "shorter than the header")
    ptype, version = HEADER.unpack_from(data)
    expected = {MOTION_F32: 64, MOTION_F64: 104, THRESHOLD: 16}.get(ptype, 8)
    if ptype not in _HEADER_ONLY and ptype not in (MOTION_F32, MOTION_F64, THRESHOLD):
        return Unknown("unknown", ptype, version, n, f"type {ptype} is never sent to the controller")
    if n != expected:
        return Unknown("unknown", ptype, version, n, f"type {ptype} is {expected} bytes, got {n}")
    if ptype in _HEADER_ONLY:
        return Packet(_HEADER_ONLY[ptype], ptype, version, n)
    if ptype == THRESHOLD:
        _, _, axis, limit = THRESHOLD_REQUEST.unpack(data)
        return ThresholdRequest("threshold_request", ptype, version, n, axis, limit)
    if ptype == MOTION_F32:
        v = MOTION_F32_LAYOUT.unpack(data)
        reserved, position = (v[12],), v[13:22]
    else:
        v = MOTION_F64_LAYOUT.unpack(data)
        reserved, position = v[12:15], v[15:24]
    return MotionCommand("motion", ptype, version, n, *v[2:12], reserved, position)


@dataclass(frozen=True)
class Datagram:
    """One received datagram: `t` monotonic seconds at receipt, `kt` the kernel's
    receive time (CLOCK_REALTIME ns) when kernel time stamps are on, else None.
    Attributes of the decoded packet can be read on the datagram itself."""
    t: float
    data: bytes
    addr: tuple
    packet: Packet
    kt: int = None

    def __getattr__(self, name):
        if name == "packet" or name.startswith("__"):
            raise AttributeError(name)
        return getattr(self.packet, name)


@dataclass(frozen=True)
class SentStatus:
    """One status sent: `t` monotonic seconds just before the send, `rt` the
    realtime clock in ns at the same moment (to compare with kernel stamps)."""
    seq: int
    t: float
    rt: int
    ready: bool
    size: int = 132
    cycle: int = None     # the stream cycle whose status it is (None: send_status)
    copy: bool = False    # a duplicate of a status sent before


@dataclass(frozen=True)
class Cycle:
    """One stream cycle as the controller ran it (see `FakeStmo.controller_cycles`).

    `index` counts cycles since the stream began; `seq` and `stamp` are those of
    its status, `t` the fake's monotonic time of the cycle, `status_sent` False
    when its status was lost (or never went out), `ready` its ready bit.
    `command` is the motion command it executed (None: nothing), `j1` where J1
    stands after it.  `motion`: it lies in the motion, from the first cycle that
    executed a command to the one that executed the command flagged as last (or
    the last cycle).  `dry`: in the motion and ready, without a command; `held`:
    in the motion without a command (dry or not ready)."""
    index: int
    seq: int
    stamp: int
    t: float
    status_sent: bool
    ready: bool
    command: MotionCommand
    j1: float
    dry: bool
    held: bool
    motion: bool


def _waiting_cycle(raw, ks, waiting, t):
    """Of the cycles `ks` (indexes into `raw`, ascending), the earliest from `waiting`
    on that was ready, among those due by `t`; None when there is none."""
    for k in ks[bisect.bisect_left(ks, waiting):]:
        if raw[k][3] > t:
            return None
        if raw[k][5]:
            return k
    return None


# ---------------------------------------------------------------- the fake

class FakeStmo(FakePeer):
    """Configure before or during a test (attributes read at each use):

    - version: the version of version-number responses (1, 2 or 3); None
      answers nothing.  version_trailer: bytes appended to that response.
    - period (seconds): statuses are streamed at this period once the driver's
      Start arrives (autostream) or after start_stream(); a Stop ends the
      stream (autostream).  None: statuses only through step()/send_status().
    - next_seq: the sequence number of the next status (start_seq, e.g. 0xFFFFFFFF
      to test the wrap); it goes up by one each cycle, modulo 2**32.
    - cycle: the index of the next stream cycle (0 at the first after a Start or
      start_stream(); step() cycles count too), for `at` callbacks.
    - seq_at: {cycle index: seq}: that cycle's status carries the seq and the
      ones after count up from it (a repeat, a jump, a restart, a step back).
    - keep_schedule: a cycle the fake sends more than a period late keeps its
      place (False: the schedule starts over from it), so that the fake's
      cycles stay where a controller's clock puts them and a fake held up sends
      what is due back to back, as a network that held statuses would.
    - max_cycles: the stream ends by itself after this many cycles
      (stream_cycles counts them; stream_done is set).
    - Status bits: ready, sysrdy, in_motion, packet_rate, and command_received
      (None: clear until a motion command has arrived since the last Start).
      not_ready / no_command_received: sets of seqs sent with that bit clear;
      not_ready_cycles: cycle indexes whose status has the ready bit clear.
    - Status fields: read_io (type, index, mask, value), pose, joints,
      motor_current (nine floats each); status_for: callable(seq) -> Status
      replacing the whole status (the knobs below still apply).
    - skip: seqs whose cycle passes without a status (lost on the wire);
      skip_cycles: the same by cycle index.
    - bursts: {seq: n}: statuses seq .. seq+n-1 are held and sent back to back
      at the cycle of seq+n-1; bursts_cycles: {cycle index: n} the same.
    - repeats: {seq: [old seqs]}: after status seq, byte copies of the newest
      statuses carrying those seqs (of the current one with the old seq when
      none was made) are sent inject_delay seconds later; repeats_cycles:
      {cycle index: [earlier cycle indexes]} copies those cycles' statuses.
    - late: {cycle index: seconds}: that cycle's status goes out so much after
      its nominal cycle time (period - 0.0002: 0.2 ms before the next one);
      the cycles after it keep their times.  late_seq: the same by seq.
    - malformed: {seq: [sizes or bytes]}: after status seq, these datagrams
      (malformed_datagram(size, seq) for a size) are sent inject_delay later.
    - inject_delay: seconds; None means half the period when streaming (the
      next cycle waits for them), at once otherwise.
    - thresholds: {(axis, limit_type): ThresholdTable}; missing keys are
      answered with default_threshold(axis, limit_type).
    - command_position: the CommandPosition answered to every request.
    - drop_replies: {packet type: count or True}: that many (or all) replies
      of the type (VERSION, COMMAND_POSITION, THRESHOLD) are not sent.
    - reply_delay: {packet type: seconds} before such a reply goes out.
    - swap_cycles: cycle indexes k whose status goes out just after that of
      cycle k+1, at k+1's time (whatever k+1's own fate), as a link that
      reorders two datagrams would deliver them.
    - lose_commands: motion commands discarded on arrival as if lost on the
      way in, by their number since the last Start (1 is the first, lost ones
      counted); lose_seqs: the same for every command carrying one of these
      seqs.  A lost command is only in `lost_commands`: not in `received` or
      `answers`, never run by the controller model, and it does not set
      command_received.
    - at: {(kind, n): callable(fake)}: called from the fake's thread when the
      n-th packet of that kind ("motion", "threshold_request", ...) since the
      last Start arrives (1 is the first; lost commands count and fire too),
      so that a test acts at a known point of the stream, however loaded the
      machine; it may set knobs.  ("after_last", n) is called as the n-th
      stream cycle (0 the first) after the first command flagged as last
      since the Start arrived begins, before its status is made: `cycle` is
      then that cycle's index, so knobs set for it apply to it.

    The controller's clock (all read when a cycle's stamp is made):
    - stamp_unit: time-stamp ticks per second (1000: ms).
    - stamp_start: the stamp of the first cycle after a Start or
      start_stream() (e.g. a little below 2**32 to wrap mid-motion); None:
      the controller's clock then, in ticks since the fake started.
    - stamp_jitter (seconds): each stamp lies off its cycle's time by a draw
      from uniform(-jitter, jitter); below half the period stamps never go
      back.  rng: the random.Random drawn from (seeded, so runs repeat).
    - stamp_resolution (seconds): stamps are rounded down to a multiple of
      this many seconds' ticks (0: to the nearest tick).
    - clock_ppm: the controller's clock runs this many parts per million
      slower (negative: faster) than the host's: its cycles come every
      period * (1 + clock_ppm * 1e-6) host seconds, while its stamps and
      its own differentiation go by the nominal period.

    Records: received (Datagram), sent (SentStatus), answers (seq -> first
    Datagram of a motion command carrying it), lost_commands (Datagram of
    each motion command lost on the way in), peer / peers (driver
    addresses, the newest first learned from the first datagram), starts,
    stops, dropped (count of dropped replies), late_cycles (stream cycles
    sent more than one period late, or as late when the stream ended), fired
    (the seq of each motion command whose `at` hook was called, in order), and
    the cycles of the stream since the last Start (`controller_cycles`).

    Each status of a cycle carries the time stamp stamp0 + k * period for
    cycle k, in ms by default (stamp0: ms since the fake started, at the
    Start; the period is 8 ms when stepped), lost cycles counted, modulo
    2**32; the clock's knobs above change unit, start, jitter and resolution.
    """

    def __init__(self, host=None, version=3, period=None, start_seq=1, autostream=True,
                 kernel_timestamps=False):
        super().__init__()
        self.host = host
        self.version = version
        self.version_trailer = b""
        self.period = period
        self.autostream = autostream
        self.kernel_timestamps = kernel_timestamps
        self.next_seq = start_seq & MASK32
        self.cycle = 0
        self.seq_at = {}
        self.keep_schedule = False
        self.max_cycles = None
        self.ready = True
        self.command_received = None
        self.sysrdy = True
        self.in_motion = False
        self.packet_rate = 0
        self.not_ready = set()
        self.not_ready_cycles = set()
        self.no_command_received = set()
        self.read_io = (0, 0, 0, 0)
        self.pose = _ZERO9
        self.joints = _ZERO9
        self.motor_current = _ZERO9
        self.status_for = None
        self.skip = set()
        self.skip_cycles = set()
        self.bursts = {}
        self.bursts_cycles = {}
        self.repeats = {}
        self.repeats_cycles = {}
        self.late = {}
        self.late_seq = {}
        self.malformed = {}
        self.inject_delay = None
        self.thresholds = {}
        self.command_position = CommandPosition()
        self.drop_replies = {}
        self.reply_delay = {}
        self.at = {}
        self.swap_cycles = set()
        self.lose_commands = set()
        self.lose_seqs = set()
        self.stamp_unit = 1000
        self.stamp_start = None
        self.stamp_jitter = 0.0
        self.stamp_resolution = 0.0
        self.rng = random.Random(0)
        self.clock_ppm = 0.0

        self.received = []
        self.sent = []
        self.answers = {}
        self.lost_commands = []
        self.peer = None
        self.peers = []
        self.starts = 0
        self.stops = 0
        self.dropped = 0
        self.late_cycles = 0
        self.skipped = []
        self.fired = []
        self.stream_cycles = 0
        self.streaming = False
        self.stream_done = threading.Event()
        self.error = None

        self._got_motion = False
        self._since_start = {}
        self._held = []
        self._hold_left = 0
        self._swapped = None              # (Status, record) of a cycle sent after the next one
        self._flagged_at = None           # the cycle that was next when the flagged command came
        self._due = 0.0
        self._cycles = []                 # per cycle [index, seq, stamp, t, sent, ready]
        self._recent = collections.deque(maxlen=_RECENT)   # (index, Status, record)
        self._stamp0 = 0
        self._mark = 0                    # index into received where the stream began
        self._cycle_after = 0.0           # no stream cycle before this
        self._later = []                  # heap of (due, n, kind, payload)
        self._later_n = itertools.count()
        self._lock = threading.RLock()    # generator state, records, the heap
        self._cond = threading.Condition(self._lock)
        self._thread = None
        self._sock = None
        self._t0 = time.monotonic()

    # ------------------------------------------------------------ life cycle

    def __exit__(self, exc_type, *exc):
        self.stop(raise_error=exc_type is None)

    def start(self):
        self._sock = self._own(self._bind())
        if self.kernel_timestamps:
            try:
                self._sock.setsockopt(socket.SOL_SOCKET, _SO_TIMESTAMPNS, 1)
            except OSError:
                self.kernel_timestamps = False
        self._sock.setblocking(False)
        self._wake_r, self._wake_w = socket.socketpair()
        for s in (self._wake_r, self._wake_w):
            self._own(s).setblocking(False)
        self._thread = self._spawn(self._run, name=f"fake-stmo-{self.host}")
        return self

    def stop(self, raise_error=True):
        """Ends the thread and closes the sockets; raises an error the thread met."""
        if self._end_threads():
            raise RuntimeError("fake Stream Motion thread did not stop")
        self._close_sockets()
        if raise_error and self.error is not None:
            raise RuntimeError("fake Stream Motion thread failed") from self.error

    def _bind(self):
        tries = [self.host] if self.host else [next_host() for _ in range(_HOST_COUNT)]
        for i, host in enumerate(tries):
            # An IPv6 host ("::1") gets an IPv6 socket.
            s = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET, socket.SOCK_DGRAM)
            try:
                # No SO_REUSEADDR: a second fake on the same address must fail.
                s.bind((host, STMO_PORT))
            except OSError:
                s.close()
                if self.host or i == len(tries) - 1:
                    raise
                continue
            self.host = host
            return s

    @property
    def addr(self):
        return (self.host, STMO_PORT)

    # ------------------------------------------------------------ I/O thread

    def _run(self):
        try:
            while not self._stop.is_set():
                r, _, _ = select.select([self._sock, self._wake_r], [], [], self._timeout())
                if self._wake_r in r:
                    try:
                        while self._wake_r.recv(4096):
                            pass
                    except BlockingIOError:
                        pass
                if self._sock in r:
                    self._drain()
                self._run_due()
        except BaseException as e:  # kept for stop() to raise
            self.error = e

    def _wake(self):
        try:
            self._wake_w.send(b"x")
        except (OSError, AttributeError):
            pass

    def _timeout(self):
        with self._lock:
            due = [self._later[0][0]] if self._later else []
            if self.streaming and self.period:
                due.append(max(self._due, self._cycle_after))
        if not due:
            return None
        return max(0.0, min(due) - time.monotonic())

    def _drain(self):
        cmsg = socket.CMSG_SPACE(16) if self.kernel_timestamps else 0
        while True:
            try:
                if cmsg:
                    data, anc, _, addr = self._sock.recvmsg(65536, cmsg)
                else:
                    data, addr = self._sock.recvfrom(65536)
                    anc = ()
            except (BlockingIOError, InterruptedError):
                return
            t = time.monotonic()
            kt = None
            for level, kind, payload in anc:
                if level == socket.SOL_SOCKET and kind == _SO_TIMESTAMPNS and len(payload) >= 16:
                    sec, nsec = struct.unpack("qq", payload[:16])
                    kt = sec * 1_000_000_000 + nsec
            self._on_datagram(Datagram(t, data, addr, decode_packet(data), kt))

    def _on_datagram(self, dg):
        p = dg.packet
        with self._cond:
            if p.kind == "start":
                self._since_start = {}
            n = self._since_start[p.kind] = self._since_start.get(p.kind, 0) + 1
            lost = p.kind == "motion" and (n in self.lose_commands or p.seq in self.lose_seqs)
            if not lost:
                self.received.append(dg)
                if self.peer != dg.addr:
                    self.peer = dg.addr
                    self.peers.append(dg.addr)
            hook = self.at.pop((p.kind, n), None)
            if hook is not None:
                if p.kind == "motion":
                    self.fired.append(p.seq)
                hook(self)
            if lost:
                self.lost_commands.append(dg)
                self._cond.notify_all()
                return
            if p.kind == "motion":
                self.answers.setdefault(p.seq, dg)
                self._got_motion = True
                if p.last_command and self._flagged_at is None:
                    self._flagged_at = self.cycle
            elif p.kind == "start":
                self.starts += 1
                self._got_motion = False
                self._new_stream()
                if self.autostream and self.period:
                    self._begin_stream()
            elif p.kind == "stop":
                self.stops += 1
                if self.autostream:
                    self._end_stream()
            self._cond.notify_all()
        out = self.version if self.version is not None else 3
        if p.kind == "version_request" and self.version is not None:
            self._reply(VERSION, HEADER.pack(VERSION, self.version) + self.version_trailer, dg.addr)
        elif p.kind == "command_position_request":
            cp = self.command_position
            ts = cp.timestamp if cp.timestamp is not None else int((dg.t - self._t0) * 1000)
            self._reply(COMMAND_POSITION, cp.encode(ts, out), dg.addr)
        elif p.kind == "threshold_request":
            table = self.thresholds.get((p.axis_number, p.limit_type)) \
                or default_threshold(p.axis_number, p.limit_type)
            self._reply(THRESHOLD, table.encode(p.axis_number, p.limit_type, out), dg.addr)

    def _reply(self, ptype, data, addr):
        with self._lock:
            drop = self.drop_replies.get(ptype)
            if drop is True or (drop or 0) > 0:
                if drop is not True:
                    self.drop_replies[ptype] = drop - 1
                self.dropped += 1
                return
            delay = self.reply_delay.get(ptype, 0)
            if delay:
                self._schedule(delay, "raw", (data, addr))
                return
        self._sendto(data, addr)

    def _sendto(self, data, addr):
        try:
            self._sock.sendto(data, addr)
        except OSError:
            # The driver's socket may be gone already; UDP does not care.
            pass

    def _schedule(self, delay, kind, payload):
        self._schedule_at(time.monotonic() + delay, kind, payload)

    def _schedule_at(self, when, kind, payload):
        with self._lock:
            heapq.heappush(self._later, (when, next(self._later_n), kind, payload))
        if threading.current_thread() is not self._thread:
            self._wake()

    def _run_due(self):
        while True:
            now = time.monotonic()
            with self._lock:
                if self._later and self._later[0][0] <= now:
                    _, _, kind, payload = heapq.heappop(self._later)
                elif self.streaming and self.period and max(self._due, self._cycle_after) <= now:
                    kind, payload = "cycle", None
                else:
                    return
                if kind == "cycle":
                    self._stream_cycle(now)
                    continue
            if kind == "status":
                self._send_status(*payload)
            elif kind == "caught_up":
                payload.set()
            else:
                data, addr = payload
                self._sendto(data, addr or self.peer)

    # ------------------------------------------------------------ statuses

    def _begin_stream(self, period=None):
        with self._lock:
            if period is not None:
                self.period = period
            self.streaming = True
            self.stream_done.clear()
            self._due = time.monotonic() + self._host_period()
        self._wake()

    def start_stream(self, period=None):
        """Streams statuses at `period` (or the set period) from now on, as a new stream."""
        with self._lock:
            self._new_stream()
        self._begin_stream(period)

    def _new_stream(self):
        # Runs with self._lock held: cycles count and are recorded from here.
        self.cycle = 0
        self._cycles = []
        self._recent.clear()
        self._swapped = self._flagged_at = None
        start = self.stamp_start
        self._stamp0 = int((time.monotonic() - self._t0) * self.stamp_unit) if start is None else int(start)
        self._mark = len(self.received)

    def _host_period(self):
        # A controller clock slower than the host's makes its cycles longer in host time.
        return self.period * (1 + self.clock_ppm * 1e-6)

    def _stamp(self, k):
        """The time stamp of cycle k by the controller's clock."""
        unit = self.stamp_unit
        t = k * (self.period or _STEP_PERIOD)
        if self.stamp_jitter:
            t += self.rng.uniform(-self.stamp_jitter, self.stamp_jitter)
        ticks = self._stamp0 + t * unit
        if self.stamp_resolution:
            step = max(1, round(self.stamp_resolution * unit))
            ticks = math.floor(ticks / step) * step
        return round(ticks) & MASK32

    def stop_stream(self):
        with self._lock:
            self._end_stream()

    def _end_stream(self):
        # A fake stalled until a Stop or stop_stream() came would look on time, though the
        # driver saw it fall silent.
        if self.streaming and self.period and time.monotonic() >= self._due + self._host_period():
            self.late_cycles += 1
        self.streaming = False

    def _stream_cycle(self, now):
        # Keeps the phase of the schedule; a cycle more than a period late
        # restarts it instead of sending a burst to catch up.
        due = self._due
        period = self._host_period()
        self._due += period
        if self._due <= now:
            self.late_cycles += 1
            if not self.keep_schedule:
                self._due = now + period
        self.stream_cycles += 1
        self._cycle(due)
        if self.max_cycles is not None and self.stream_cycles >= self.max_cycles:
            self.streaming = False
            self.stream_done.set()

    def step(self, n=1):
        """Runs n cycles now from the calling thread, with every knob applied."""
        self.wait_peer()
        with self._lock:
            for _ in range(n):
                self._cycle()

    def make_status(self, seq, cycle=None):
        """The status the fake sends for `seq` at stream cycle `cycle` (before skips,
        bursts and injections); without a cycle its time stamp is ms since the fake started."""
        if self.status_for is not None:
            return self.status_for(seq)
        cr = self.command_received if self.command_received is not None else self._got_motion
        rt, ri, rm, rv = self.read_io
        if cycle is None:
            stamp = int((time.monotonic() - self._t0) * 1000)
        else:
            stamp = self._stamp(cycle)
        ready = self.ready and seq not in self.not_ready and cycle not in self.not_ready_cycles
        return Status(seq=seq, ready=ready,
                      command_received=cr and seq not in self.no_command_received, sysrdy=self.sysrdy,
                      in_motion=self.in_motion, packet_rate=self.packet_rate, read_io_type=rt,
                      read_io_index=ri, read_io_mask=rm, read_io_value=rv,
                      time_stamp=stamp, pose=self.pose,
                      joints=self.joints, motor_current=self.motor_current,
                      version=self.version if self.version is not None else 3)

    def _cycle(self, due=None):
        # Runs with self._lock held.  Only records; the controller's view is worked out later.
        now = time.monotonic()
        k = self.cycle
        if self._flagged_at is not None:
            hook = self.at.pop(("after_last", k - self._flagged_at), None)
            if hook is not None:
                hook(self)
        self.cycle = k + 1
        seq = self.seq_at[k] & MASK32 if k in self.seq_at else self.next_seq
        self.next_seq = (seq + 1) & MASK32
        st = self.make_status(seq, k)
        rec = [k, seq, st.time_stamp, now, False, bool(st.status & 1)]
        self._cycles.append(rec)
        self._recent.append((k, st, rec))
        swapped, self._swapped = self._swapped, None
        self._cycle_status(k, seq, st, rec, due)
        # The status held back a cycle goes out after this cycle's turn.
        if swapped is not None:
            self._send_status(*swapped)

    def _cycle_status(self, k, seq, st, rec, due):
        now = rec[3]
        if seq in self.skip or k in self.skip_cycles:
            self.skipped.append(seq)
            return
        if not self._hold_left:
            n = self.bursts_cycles.get(k) or self.bursts.get(seq, 0)
            if n > 1:
                self._hold_left = n
        if self._hold_left:
            self._held.append((st, rec))
            self._hold_left -= 1
            if self._hold_left:
                return
            held, self._held = self._held, []
            for h in held:
                self._send_status(*h)
        else:
            late = self.late.get(k)
            if late is None:
                late = self.late_seq.get(seq)
            if k in self.swap_cycles:
                self._swapped = (st, rec)
            elif late:
                # From the nominal cycle time, so that it keeps its place before the next status.
                self._schedule_at((now if due is None else due) + late, "status", (st, rec))
            else:
                self._send_status(st, rec)
        extras = [("status", self._copy_by_seq(old, st)) for old in self.repeats.get(seq, ())]
        extras += [("status", self._copy_by_cycle(c)) for c in self.repeats_cycles.get(k, ())]
        extras += [("raw", (m if isinstance(m, (bytes, bytearray)) else malformed_datagram(m, status=st), None))
                   for m in self.malformed.get(seq, ())]
        delay = self.inject_delay
        between = delay is None and bool(extras)
        if delay is None:
            delay = self.period / 2 if self.streaming and self.period else 0
        for kind, payload in extras:
            if delay:
                self._schedule(delay, kind, payload)
            elif kind == "status":
                self._send_status(*payload)
            else:
                self._sendto(payload[0], self.peer)
        if between and delay:
            # The next cycle comes after them, also after a late cycle.
            self._cycle_after = time.monotonic() + delay

    def _copy_by_seq(self, seq, st):
        for _, old, rec in reversed(self._recent):
            if old.seq == seq:
                return old, rec, True
        return Status(**{**st.__dict__, "seq": seq}), None, True

    def _copy_by_cycle(self, k):
        for index, old, rec in reversed(self._recent):
            if index == k:
                return old, rec, True
        raise ValueError(f"no status of cycle {k} among the recent ones to repeat")

    def _send_status(self, st, rec=None, copy=False):
        data = st.encode()
        peer = self.peer
        if peer is None:
            return
        rec_rt = time.time_ns()
        rec_t = time.monotonic()
        self._sendto(data, peer)
        with self._lock:
            if rec is not None and not copy:
                rec[4] = True
            self.sent.append(SentStatus(st.seq, rec_t, rec_rt, bool(st.status & 1), len(data),
                                        None if rec is None else rec[0], copy))

    def send_status(self, status=None, **fields):
        """Sends one status now: `status`, or Status(**fields) (seq defaults to next_seq, not advanced)."""
        self.wait_peer()
        if status is None:
            fields.setdefault("seq", self.next_seq)
            status = Status(**fields)
        self._send_status(status)
        return status

    def send_raw(self, data, addr=None):
        """Sends bytes as one datagram to the driver (or to addr)."""
        self._sendto(bytes(data), addr or self.wait_peer())

    def send_in_turn(self, data):
        """Sends bytes as one datagram to the driver from the fake's own
        thread, after whatever it is sending now: a reply it has decided on
        goes out before."""
        self.wait_peer()
        self._schedule(0, "raw", (bytes(data), None))

    # ------------------------------------------------------------ waiting and reading

    def wait_peer(self, timeout=2.0):
        """The driver's address, once a datagram has come from it."""
        with self._cond:
            if not self._cond.wait_for(lambda: self.peer is not None, timeout):
                raise TimeoutError("no datagram from the driver yet")
            return self.peer

    @staticmethod
    def _match(pred):
        if pred is None:
            return lambda dg: True
        if isinstance(pred, str):
            return lambda dg: dg.packet.kind == pred
        return lambda dg: pred(dg.packet)

    def caught_up(self, timeout=5.0):
        """Returns once the fake's thread has handled what had arrived by now, so that
        late_cycles counts a stall the driver saw the end of first."""
        done = threading.Event()
        self._schedule(0.0, "caught_up", done)
        if not done.wait(timeout):
            raise TimeoutError("the fake's thread is still behind")

    def mark(self):
        """An index into `received`, for waits that look only at what comes after."""
        with self._lock:
            return len(self.received)

    def find(self, pred=None, start=0):
        """Received datagrams from index `start` whose packet matches `pred`
        (None: all; a str: that kind; a callable on the Packet)."""
        m = self._match(pred)
        with self._lock:
            return [dg for dg in self.received[start:] if m(dg)]

    def wait_count(self, pred, n, timeout=2.0, start=0):
        """The first n matching datagrams from `start`, waiting up to `timeout`."""
        m = self._match(pred)
        with self._cond:
            found = []

            def enough():
                found[:] = [dg for dg in self.received[start:] if m(dg)]
                return len(found) >= n
            if not self._cond.wait_for(enough, timeout):
                kinds = [dg.packet.kind for dg in self.received[-8:]]
                raise TimeoutError(f"{len(found)} of {n} matching datagrams; last received: {kinds}")
            return found[:n]

    def wait_for(self, pred=None, timeout=2.0, start=0):
        """The first matching datagram from `start`, waiting up to `timeout`."""
        return self.wait_count(pred, 1, timeout, start)[0]

    def motions(self, start=0):
        return [dg.packet for dg in self.find("motion", start)]

    def strictest_limits(self, axis):
        """(velocity, acceleration, jerk) of axis (1 is J1): the smallest entry of each table
        the fake answers, with and without payload, as the driver reads them (single
        precision).  A table with an entry that is not a finite number gives nan: it
        limits nothing, so nothing may move that axis."""
        out = []
        for limit_type in range(3):
            t = self.thresholds.get((axis, limit_type)) or default_threshold(axis, limit_type)
            entries = struct.unpack(">40f", struct.pack(">40f", *t.no_payload, *t.max_payload))
            out.append(min(entries) if all(math.isfinite(x) for x in entries) else math.nan)
        return tuple(out)

    def unanswered(self):
        """The seqs of the statuses ready for commands sent from the first motion command's
        cycle to the cycle of the first one flagged as last (or the newest) that no motion
        command answered: cycles the controller went without a command."""
        return self._unanswered_to(lambda flagged, newest: min(flagged, default=newest))

    def unanswered_before_hooks(self):
        """Those of unanswered() before the first motion command whose `at` hook was called,
        up to the first flagged as last or else the end of the stream (none while no motion
        hook was planted): cycles the driver's side left without a command before anything was
        done to the stream, a tail it stopped at once after included."""
        with self._lock:
            planted = any(kind == "motion" for kind, _ in self.at)
            before = [min(self.fired) - 1] if self.fired else []
        if not (before or planted):
            return []
        return self._unanswered_to(lambda flagged, _: min(flagged + before, default=math.inf))

    def _unanswered_to(self, last):
        """The ready statuses no motion command answered, from the first answered one to
        last(the seqs of those flagged as last, the newest answered seq)."""
        with self._lock:
            answers = dict(self.answers)
            sent = [s.seq for s in self.sent if s.ready]
        if not answers:
            return []
        end = last([seq for seq, dg in answers.items() if dg.packet.last_command], max(answers))
        return sorted({seq for seq in sent if min(answers) <= seq <= end and seq not in answers})

    def stream_faults(self, rest=None, cycle=None):
        """Where the motion commands received so far break this fake's own limit tables,
        as a controller that enforces them would find: the commands in the order of their
        seqs, differentiated at `cycle` seconds (default the period) from rest at `rest`
        (nine values; default the joints the fake reports) before the first, to rest after
        the last one flagged as last.  Each fault is a line; an empty list means the stream
        kept to the tables."""
        cycle = cycle or self.period or _STEP_PERIOD
        answers = sorted((seq, dg.packet) for seq, dg in self.answers.items())
        faults = []
        flagged = next((i for i, (_, m) in enumerate(answers) if m.last_command), None)
        if flagged is None:
            if answers:
                faults.append(f"seq {answers[-1][0]}: the stream has no command flagged as last")
            flagged = len(answers) - 1
        motion, after = answers[:flagged + 1], answers[flagged + 1:]
        start = tuple(rest if rest is not None else self.joints)
        names = (("velocity", "deg/s"), ("acceleration", "deg/s^2"), ("jerk", "deg/s^3"))
        for axis in range(9):
            p = [start[axis]] * 3 + [m.position[axis] for _, m in motion]
            p += [p[-1]] * 3
            seqs = [None] * 3 + [seq for seq, _ in motion] + [None] * 3
            d = p
            for order, ((name, unit), limit) in enumerate(zip(names, self.strictest_limits(axis + 1))):
                d = [(b - a) / cycle for a, b in zip(d, d[1:])]
                for k, value in enumerate(d):
                    # A limit of nan (an entry that is no number) lets nothing move.
                    if value and not abs(value) <= limit:
                        at = seqs[k + order + 1]
                        faults.append(f"{'rest' if at is None else f'seq {at}'}: J{axis + 1} {name} {abs(value):.1f} {unit}, its limit {limit:g}")
                        break
            for seq, m in after:
                if m.position[axis] != p[-1]:
                    faults.append(f"seq {seq}: J{axis + 1} moves after the last command")
                    break
        return faults

    # ------------------------------------------------------------ the controller's view

    def _rest_j1(self, rest):
        if rest is None:
            return float(self.joints[0])
        return float(rest[0]) if hasattr(rest, "__len__") else float(rest)

    def controller_cycles(self, rest=None):
        """The cycles of the stream since the last Start as the controller ran them (`Cycle`).

        A cycle executes the first motion command carrying its seq that arrived
        after the cycle's time (not before its status was due), while it is
        ready; the first such command goes to the earliest cycle still waiting
        for that seq, so a later cycle with the same seq gets one only after the
        earlier took one.  Once a cycle has executed a command, the cycles before
        it are past: a command for one of them executes nothing.  Nothing
        executes after the command flagged as last, nor arrives after a Stop.
        J1 starts at `rest` (J1, or nine joints; default the joints the fake
        reports) and stays where it is through a cycle that executes nothing."""
        with self._lock:
            raw = [tuple(r) for r in self._cycles]
            received = self.received[self._mark:]
        commands = []
        for dg in received:
            if dg.packet.kind == "stop":
                break
            if dg.packet.kind == "motion":
                commands.append(dg)
        by_seq = {}
        for k, seq, *_ in raw:
            by_seq.setdefault(seq, []).append(k)
        taken, waiting, end = {}, 0, None
        for dg in commands:
            k = _waiting_cycle(raw, by_seq.get(dg.packet.seq, ()), waiting, dg.t)
            if k is None:
                continue   # no cycle waits for it: it executes nothing
            taken[k], waiting = dg.packet, k + 1
            if dg.packet.last_command:
                end = k
                break
        first = min(taken) if taken else None
        if end is None:
            end = len(raw) - 1
        j1, out = self._rest_j1(rest), []
        for k, seq, stamp, t, sent, ready in raw:
            command = taken.get(k)
            if command is not None:
                j1 = float(command.position[0])
            motion = first is not None and first <= k <= end
            out.append(Cycle(k, seq, stamp, t, sent, ready, command, j1, motion and ready and command is None,
                             motion and command is None, motion))
        return out

    def executed_faults(self, cycle=None, rest=None):
        """Where J1 as the controller executed it breaks this fake's strictest limits: from
        three samples at rest before the motion, through holds where a cycle executed
        nothing, to three samples held after its end, differentiated at `cycle` seconds
        (default the period).  Each fault is a line naming the cycle and its seq."""
        cycles = [c for c in self.controller_cycles(rest) if c.motion]
        if not cycles:
            return []
        dt = cycle or self.period or _STEP_PERIOD
        first, last = cycles[0], cycles[-1]
        p = [self._rest_j1(rest)] * 3 + [c.j1 for c in cycles] + [last.j1] * 3
        where = ([f"before cycle {first.index}"] * 3 + [f"cycle {c.index} (seq {c.seq})" for c in cycles]
                 + [f"after cycle {last.index} (seq {last.seq})"] * 3)
        names = (("velocity", "deg/s"), ("acceleration", "deg/s^2"), ("jerk", "deg/s^3"))
        faults, d = [], p
        for order, ((name, unit), limit) in enumerate(zip(names, self.strictest_limits(1))):
            d = [(b - a) / dt for a, b in zip(d, d[1:])]
            for i, value in enumerate(d):
                # A limit of nan (an entry that is no number) lets nothing move.
                if value and not abs(value) <= limit:
                    faults.append(f"{where[i + order + 1]}: J1 {name} {abs(value):.1f} {unit}, its limit {limit:g}")
        return faults

    def dry_cycles(self, rest=None):
        """Indexes of the cycles of the motion that were ready and executed no command."""
        return [c.index for c in self.controller_cycles(rest) if c.dry]

    def held_cycles(self, rest=None):
        """Indexes of the cycles of the motion where the controller held J1 (dry or not ready)."""
        return [c.index for c in self.controller_cycles(rest) if c.held]

    def ended_at_rest(self, rest=None):
        """Whether the motion ended with the command flagged as last executed and J1's
        last executed velocity and acceleration zero (to 1e-9 of the position, at
        least of a degree)."""
        cycles = [c for c in self.controller_cycles(rest) if c.motion]
        if not cycles or cycles[-1].command is None or not cycles[-1].command.last_command:
            return False
        p = ([self._rest_j1(rest)] * 3 + [c.j1 for c in cycles])[-3:]
        tol = 1e-9 * max(1.0, *map(abs, p))
        return abs(p[2] - p[1]) <= tol and abs(p[2] - 2 * p[1] + p[0]) <= tol

    def moved_on_after_hold(self, rest=None):
        """After the first cycle of the motion where the controller held J1, the indexes of
        the cycles that executed a J1 other than where it was held (beyond 1e-9 of it,
        at least of a degree): J1 moved on from the hold."""
        cycles = self.controller_cycles(rest)
        hold = next((c for c in cycles if c.held), None)
        if hold is None:
            return []
        tol = 1e-9 * max(1.0, abs(hold.j1))
        return [c.index for c in cycles[hold.index + 1:]
                if c.command is not None and abs(c.j1 - hold.j1) > tol]

    def answer_latencies(self, start=0, kernel=None):
        """For each status first sent at index >= `start` of `sent` with the
        ready bit: (seq, seconds from its send to the first motion command
        carrying its seq, or None when none came).  `kernel` (default: when
        kernel time stamps are on) measures to the kernel's receive time."""
        kernel = self.kernel_timestamps if kernel is None else kernel
        with self._lock:
            sent = self.sent[start:]
            answers = dict(self.answers)
            seen = {s.seq for s in self.sent[:start]}
        out = []
        for s in sent:
            if s.seq in seen or not s.ready:
                continue
            seen.add(s.seq)
            a = answers.get(s.seq)
            if a is None:
                out.append((s.seq, None))
            elif kernel and a.kt is not None:
                out.append((s.seq, (a.kt - s.rt) / 1e9))
            else:
                out.append((s.seq, a.t - s.t))
        return out
