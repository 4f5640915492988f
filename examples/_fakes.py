"""The test suite's fake controllers, for running the examples without a robot.

Each function starts one fake on a loopback address whose controller port is
free (the drivers dial fixed ports, so every fake needs an address of its
own) and returns it as a context manager that yields the address to connect
to.  Only the examples' "no address given" path uses this module.
"""
import contextlib
import os
import random
import socket
import struct
import sys
from collections.abc import Iterator

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fakes"))

import fake_hmi  # noqa: E402
import fake_hspo  # noqa: E402
import fake_rmi  # noqa: E402
import fake_stmo  # noqa: E402

_TRIES = 100
_MOTIONS = [f"FRC_{kind}{form}" for kind in ("LinearMotion", "LinearRelative", "JointMotion", "JointRelative")
            for form in ("", "JRep")] + ["FRC_CircularMotion", "FRC_CircularRelative"]


def _start_on_free_address(start):
    """Calls start(host) on random loopback addresses until one is free; start raises OSError when taken."""
    rng = random.Random()
    last = None
    for _ in range(_TRIES):
        # Away from the 127.0.0.x and 127.100-199.x.x addresses the tests and benchmarks use.
        host = f"127.{rng.randrange(200, 255)}.{rng.randrange(256)}.{rng.randrange(1, 255)}"
        try:
            return start(host)
        except OSError as e:
            last = e
    raise OSError(f"no free loopback address for a fake controller after {_TRIES} tries") from last


@contextlib.contextmanager
def rmi(move_secs=0.0):
    """A fake RMI controller; each motion instruction is answered after move_secs."""
    def start(host):
        fake = fake_rmi.FakeRmi(host, major=7, minor=2)
        if move_secs:
            fake.delays.update(dict.fromkeys(_MOTIONS, move_secs))
        return fake.start()
    fake = _start_on_free_address(start)
    try:
        yield fake.host
    finally:
        fake.stop()


@contextlib.contextmanager
def stream_motion(period: float = 0.008) -> Iterator[str]:
    """A fake Stream Motion controller sending a status every period seconds once started.

    Its movement limits are those of a mid-sized arm, about 120 deg/s, 600 deg/s^2 and
    6000 deg/s^3 at the strictest, which the examples' motions keep to."""
    def start(host):
        fake = fake_stmo.FakeStmo(host=host, period=period)
        fake.thresholds = fake_stmo.limit_tables(velocity=160.0, acceleration=800.0, jerk=8000.0, payload=0.75)
        return fake.start()
    fake = _start_on_free_address(start)
    try:
        yield str(fake.host)   # the address it was started on
    finally:
        fake.stop()


@contextlib.contextmanager
def hmi():
    """A fake SNPX HMI controller holding a few values a cell might have."""
    def start(host):
        return fake_hmi.FakeHmi(host).start()
    fake = _start_on_free_address(start)
    memory = fake.memory
    for k, on in enumerate([1, 0, 1, 1, 0, 0, 0, 1]):   # DI[1..8]
        memory.set(72, k + 1, on)
    memory.set(12, 1, 5)                                   # GI[1]
    for k, word in enumerate([7, 250, -3, 0, 1200]):      # registers 1..5
        memory.set(8, k, word & 0xFFFF)
    fake.variables["R[1]"] = struct.pack("<f", 42.5)
    fake.variables["R[2]"] = struct.pack("<3f", 0.5, 1.5, 2.5)   # R[2..4], registered as one array
    fake.variables["$MCR.$GENOVERRIDE"] = struct.pack("<i", 100)
    # Current position: x y z w p r, extended axes, configuration, joints, frames.
    fake.variables["POS[0]"] = struct.pack("<9f4H3hBB9fBBhh3H", 1500, -20.5, 300, 180, 0, -90, 0, 0, 0,
                                           0, 1, 1, 1, 0, 0, 0, 0, 1, *[0.0] * 9, 0, 0, 1, 2, 0, 0, 0)
    fake.variables["PRG[1]"] = struct.pack("<16shH16s", b"MAIN", 12, 2, b"")
    try:
        yield fake.host
    finally:
        fake.stop()


@contextlib.contextmanager
def hspo(listen, rate_hz=125.0):
    """A fake HSPO controller streaming all three packet kinds to listen ("ip:port" or "[ipv6]:port",
    a loopback address) at rate_hz."""
    host, port = listen.rsplit(":", 1)
    v6 = host.startswith("[")
    host = host.strip("[]")

    def start(source):
        sender = fake_hspo.FakeController(int(port), source=source, host=host)
        sender.start(rate_hz=rate_hz)
        return sender
    # IPv6 has one loopback address to send from.
    sender = start("::1") if v6 else _start_on_free_address(start)
    try:
        yield sender.sock.getsockname()[0]
    finally:
        sender.close()


def free_udp_listen_address():
    """A loopback "ip:port" with a free UDP port, for the HSPO listener."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return f"127.0.0.1:{s.getsockname()[1]}"
