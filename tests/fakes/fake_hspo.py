"""Fake HSPO controllers on loopback for the receiver tests and the benchmark.

A controller streams three kinds of big-endian datagrams to a listening host:
TCP cartesian position (type 1, 48 bytes), joint angles (type 4, 60 bytes) and
variables (type 16, 54 bytes), each after a 14-byte header of version, index,
clock and type.  `FakeController` sends them from one loopback source address
(127.0.0.2, 127.0.0.3, ...), since the broker tells controllers apart by that
address alone.

Knobs: `packet` (or `tcp`/`joint`/`var`) builds exact datagrams (any type, any
size through `resize`), for the tests and the benchmark alike, and `HEADER`
reads their header back; `send_stream` sends index and clock sequences at a
rate or as fast as possible; the sequence helpers make gaps, backwards runs,
restarts and wraps; `flood` runs in a separate process for the benchmark.
"""
import itertools
import socket
import struct
import time

from fake_peer import FakePeer

TCP = 1
JOINT = 4
VARS = 16
KINDS = {"tcp": TCP, "joint": JOINT, "var": VARS}
SIZES = {TCP: 48, JOINT: 60, VARS: 54}
MASK = 0xFFFFFFFF

# version, index, clock, type
HEADER = struct.Struct(">IIIH")
_TCP_BODY = struct.Struct(">H6fII")
_JOINT_BODY = struct.Struct(">H9fII")
_VAR_BODY = struct.Struct(">10f")


def header(index, clock, type_, version=1):
    return HEADER.pack(version & MASK, index & MASK, clock & MASK, type_ & 0xFFFF)


def tcp(index=0, clock=0, *, version=1, motion_group=1, pose=(0.0,) * 6, status=0, io=0, type_=TCP):
    return header(index, clock, type_, version) + _TCP_BODY.pack(motion_group, *pose, status, io)


def joint(index=0, clock=0, *, version=1, motion_group=1, joints=(0.0,) * 9, status=0, io=0, type_=JOINT):
    return header(index, clock, type_, version) + _JOINT_BODY.pack(motion_group, *joints, status, io)


def var(index=0, clock=0, *, version=1, data=(0.0,) * 10, type_=VARS):
    return header(index, clock, type_, version) + _VAR_BODY.pack(*data)


_BUILDERS = {"tcp": tcp, "joint": joint, "var": var}


def packet(kind, index=0, clock=0, **fields):
    """The datagram of `kind` ("tcp", "joint" or "var"); `fields` are those of that kind's builder."""
    return _BUILDERS[kind](index, clock, **fields)


def resize(data, n):
    """`data` cut to, or padded with zero bytes to, `n` bytes."""
    return data[:n] if len(data) >= n else data + bytes(n - len(data))


# ------------------------------------------------------------------ sequences

def counting(start=0, count=10, step=1):
    """Indices from `start` (wrapping at 2^32)."""
    return [(start + i * step) & MASK for i in range(count)]


def with_gaps(indices, every=3, skip=2):
    """Drops `skip` indices after every `every` ones."""
    return [x for i, x in enumerate(indices) if i % (every + skip) < every]


def backwards_run(indices, at, length, by=100):
    """Inserts `length` indices `by` below the one at position `at`."""
    base = indices[at]
    run = [(base - by + k) & MASK for k in range(length)]
    return indices[: at + 1] + run + indices[at + 1:]


def restart(indices, at, start=0):
    """From position `at` on, the numbering starts again at `start`."""
    return indices[:at] + counting(start, len(indices) - at)


def clocks(indices, tick=8000, start=0):
    """A clock advancing `tick` per index step (wrapping at 2^32)."""
    if not indices:
        return []
    first = indices[0]
    return [(start + ((i - first) & MASK) * tick) & MASK for i in indices]


# ------------------------------------------------------------------ senders

def free_udp_port(host="127.0.0.1"):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class FakeController(FakePeer):
    """Sends HSPO datagrams from `source` to the broker at (`host`, `port`).
    `with` closes it; nothing is sent before send(), send_stream() or start()."""

    def __init__(self, port, source="127.0.0.2", host="127.0.0.1", source_port=0):
        super().__init__()
        family = socket.AF_INET6 if ":" in source else socket.AF_INET
        self.sock = self._own(socket.socket(family, socket.SOCK_DGRAM))
        self.sock.bind((source, source_port))
        self.to = (host, port)
        self.sent = 0
        self._thread = None

    def close(self):
        self.stop()
        self._close_sockets()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, data):
        self.sock.sendto(data, self.to)
        self.sent += 1

    def send_stream(self, kind, indices, clock_values=None, rate_hz=None, **fields):
        """Sends one packet per index (with the matching clock) of `kind`;
        paced at `rate_hz`, or as fast as possible without it."""
        if clock_values is None:
            clock_values = clocks(indices)
        period = 1.0 / rate_hz if rate_hz else 0.0
        t = time.perf_counter()
        for index, clock in zip(indices, clock_values):
            if self._stop.is_set():
                break
            self.send(packet(kind, index, clock, **fields))
            if period:
                t += period
                delay = t - time.perf_counter()
                if delay > 0:
                    time.sleep(delay)

    def start(self, kinds=("tcp", "joint", "var"), rate_hz=125.0, count=None, tick=8000):
        """Streams every kind in a background thread until stop() (or `count` cycles)."""
        self._stop.clear()

        def run():
            cycles = itertools.count() if count is None else range(count)
            period = 1.0 / rate_hz if rate_hz else 0.0
            t = time.perf_counter()
            for i in cycles:
                if self._stop.is_set():
                    return
                for kind in kinds:
                    self.send(packet(kind, i & MASK, (i * tick) & MASK))
                if period:
                    t += period
                    delay = t - time.perf_counter()
                    if delay > 0:
                        time.sleep(delay)

        self._thread = self._spawn(run, name="fake-hspo")

    def wait(self):
        """Waits for a stream started with a `count` to end."""
        if self._thread is not None:
            self._thread.join()
            self._thread = None

    def stop(self):
        """Ends a stream started with start(); start() may begin another."""
        self._end_threads(timeout=None)
        self._thread = None


def flood(port, source, kinds=("tcp", "joint", "var"), seconds=2.0, rate_hz=None, host="127.0.0.1",
          stamp=False, result=None, go=None):
    """Process body for the benchmark: streams `kinds` from `source` for `seconds`
    (as fast as possible without `rate_hz`).  With `stamp`, the datagram's
    version field carries the low 32 bits of the send time in microseconds
    (the broker passes it through).  Waits for the event `go` if given; puts
    the count sent on `result`."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((source, 0))
    sock.connect((host, port))  # send() skips the address parsing of sendto()
    send = sock.send
    # Flooding sends a prepared pool over and over.  Its indices step by 2^20,
    # so running off its end into its start is one more step forward.
    pool = [] if rate_hz or stamp else [packet(kind, (k << 20) & MASK, (k * 8000) & MASK) for k in range(4096)
                                        for kind in kinds]
    if go is not None:
        go.wait()
    sent = 0
    end = time.perf_counter() + seconds
    period = 1.0 / rate_hz if rate_hz else 0.0
    t = time.perf_counter()
    i = 0
    while time.perf_counter() < end:
        if pool:
            for d in pool:
                try:
                    send(d)
                except OSError:  # a full send buffer
                    sent -= 1
            sent += len(pool)
            continue
        version = (time.time_ns() // 1000) & MASK if stamp else 1
        for kind in kinds:
            try:
                send(packet(kind, i & MASK, (i * 8000) & MASK, version=version))
                sent += 1
            except OSError:
                pass
        i += 1
        if period:
            t += period
            delay = t - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
    sock.close()
    if result is not None:
        result.put((source, sent))
    return sent
