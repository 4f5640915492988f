"""The HSPO receiver against fake controllers on loopback."""
import gc
import ipaddress
import math
import os
import socket
import struct
import time
import types
import weakref

import pytest

import kestrune._kestrune_core as core
from fake_hspo import (FakeController, backwards_run, clocks, counting, free_udp_port, joint, packet,
                       resize, restart, tcp, var, with_gaps)
from hspo_session import no_broker_left, ready  # noqa: F401 (an autouse fixture)
from support import thread_names, threads_named

hspo = core.hspo
HspoReceiver = hspo.HspoReceiver
HspoChannel = hspo.HspoChannel
TcpPacket = hspo.TcpCartesianPositionPacket
JointPacket = hspo.JointAnglesPacket
VarPacket = hspo.VariablesPacket
JointFormat = core.JointFormat
JointTemplate = core.JointTemplate

NOT_INITIALIZED = "HSPO server not initialized. Please initialize the server before creating a driver."
CLASSES = [HspoReceiver, HspoChannel, TcpPacket, JointPacket, VarPacket]


@pytest.fixture
def port():
    return free_udp_port()


@pytest.fixture
def broker(port):
    hspo.initialize_broker(f"127.0.0.1:{port}")
    return port


@pytest.fixture
def ctl(broker):
    with FakeController(broker, "127.0.0.2") as c:
        yield c


def take(channel, n, timeout=3.0):
    out = []
    end = time.monotonic() + timeout
    while len(out) < n and time.monotonic() < end:
        p = channel.wait_for(0.05)
        if p is not None:
            out.append(p)
    return out


def quiet(port, channel):
    """What reached `channel` of every datagram sent so far: the broker
    routes datagrams in order, and the probe of `ready` comes after them."""
    ready(port)
    return channel.recv_all()


def internal_error(excinfo):
    assert not isinstance(excinfo.value, Exception)
    assert type(excinfo.value).__name__ == "InternalError"
    return str(excinfo.value)


# ------------------------------------------------------------------ module and classes

def test_module_names_in_order():
    assert hspo.__all__ == ["HspoReceiver", "HspoChannel", "initialize_broker", "destroy_broker",
                            "has_broker_errored", "TcpCartesianPositionPacket", "JointAnglesPacket",
                            "VariablesPacket"]
    assert "hspo" in core.__all__


@pytest.mark.parametrize("name, signature", [
    ("initialize_broker", "(listen_on, thread_config=None)"),
    ("destroy_broker", "(wait_for_thread=True)"),
    ("has_broker_errored", "()"),
])
def test_functions_are_bound_to_hspo(name, signature):
    fn = getattr(hspo, name)
    assert fn.__module__ == "hspo"
    assert fn.__self__ is hspo
    assert fn.__text_signature__ == signature


def test_function_docs():
    assert hspo.initialize_broker.__doc__ == (
        "Initializes the global HSPO broker, binding a socket to `listen_on` and spawning a background listener "
        "thread.\n\nThis must be called before creating any [`HspoReceiver`]. Calling it again after "
        "initialization is a no-op.")
    assert hspo.destroy_broker.__doc__ == (
        "Shuts down the global HSPO broker\n\nIf `wait_for_thread` is `true`, this will block until the broker "
        "thread has fully exited.")
    assert hspo.has_broker_errored.__doc__.startswith("Checks if the HSPO broker thread has encountered an error.\n")


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_metadata(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    with pytest.raises(TypeError):
        type("X", (cls,), {})


@pytest.mark.parametrize("cls, signature, doc", [
    (HspoReceiver, "(ip_of_interest, packet_buffer_size=128, connection_timeout_secs=0.016)",
     "Receives HSPO (High Speed Position Output) packets from a specific FANUC controller.\n\n"
     "Created via [`initialize_broker`] followed by `try_new`. Packets are buffered internally\n"
     "and can be consumed via the [`tcp`](Self::tcp), [`joint`](Self::joint), and [`var`](Self::var) channels."),
    (HspoChannel, None, "A channel for receiving HSPO packets of a specific type."),
    (TcpPacket, None,
     "A packet from a FANUC controller containing the TCP (Tool Center Point) cartesian position."),
    (JointPacket, None, "A packet from a FANUC controller containing joint angle values."),
    (VarPacket, None, "A packet from a FANUC controller containing up to 10 user-configured variable values."),
], ids=lambda x: getattr(x, "__name__", None))
def test_class_docs(cls, signature, doc):
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == doc


@pytest.mark.parametrize("cls", [HspoChannel, TcpPacket, JointPacket, VarPacket], ids=lambda c: c.__name__)
def test_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_method_docs_and_signatures():
    assert HspoReceiver.is_connected.__text_signature__ == "($self)"
    assert HspoReceiver.is_connected.__doc__ == "Returns `true` if a packet has been received from this robot recently."
    assert HspoReceiver.tcp.__doc__ == "Returns the TCP cartesian position channel."
    assert HspoReceiver.joint.__doc__ == "Returns the joint angles channel."
    assert HspoReceiver.var.__doc__ == "Returns the variables channel."
    expected = {
        "clear": ("($self)", "Discards all buffered packets."),
        "recv_all": ("($self)", "Drains and returns all buffered packets."),
        "try_recv": ("($self)", "Returns the next buffered packet without blocking, or `None` if the buffer is empty."),
        "wait_for": ("($self, timeout_secs)", "Blocks until a packet is received or the timeout elapses."),
        "received_at": ("($self, packet)", "Returns the system time the broker received `packet` as seconds since\n"
                                           "the Unix epoch, or `None` if nothing has been received on this stream yet."),
    }
    for name, (sig, doc) in expected.items():
        m = getattr(HspoChannel, name)
        assert m.__text_signature__ == sig, name
        assert m.__doc__ == doc, name
    assert JointPacket.joints.__text_signature__ == "($self, format, template)"
    assert JointPacket.joints.__doc__ == ("Returns the joint angles converted from the internal FANUC radian format "
                                          "to the specified format and template.")


def test_channel_is_generic():
    alias = HspoChannel[JointPacket]
    assert isinstance(alias, types.GenericAlias)
    assert alias.__origin__ is HspoChannel
    assert alias.__args__ == (JointPacket,)


def test_packet_properties_in_order():
    def props(cls):
        return [n for n, v in vars(cls).items() if isinstance(v, types.GetSetDescriptorType)]
    assert props(TcpPacket) == ["version", "index", "clock", "motion_group", "x", "y", "z", "yaw", "pitch", "roll",
                                "status", "io"]
    assert props(JointPacket) == ["version", "index", "clock", "motion_group", "status", "io"]
    assert props(VarPacket) == ["version", "index", "clock", "data"]
    assert props(HspoReceiver) == ["tcp", "joint", "var"]
    for cls in (TcpPacket, JointPacket, VarPacket):
        assert not hasattr(cls, "type")


def test_instances_are_plain(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send(tcp(1, 8))
    objects = [r, r.tcp, r.joint, take(r.tcp, 1)[0]]
    for obj in objects:
        with pytest.raises(TypeError):
            weakref.ref(obj)
        with pytest.raises(AttributeError):
            obj.x_new = 1
        assert not hasattr(obj, "__dict__")
        assert not gc.is_tracked(obj)
    p = objects[-1]
    with pytest.raises(AttributeError):
        p.index = 3
    with pytest.raises(AttributeError, match="property has no deleter"):
        del p.index
    with pytest.raises(AttributeError):
        r.tcp = None


# ------------------------------------------------------------------ initialize, destroy, errored

def test_functions_without_a_broker():
    assert hspo.destroy_broker() is None
    assert hspo.destroy_broker(False) is None
    assert hspo.has_broker_errored() is False
    with pytest.raises(RuntimeError) as e:
        HspoReceiver("10.0.0.5")
    assert str(e.value) == NOT_INITIALIZED


def test_initialize_runs_one_named_thread(port):
    assert hspo.initialize_broker(f"127.0.0.1:{port}") is None
    assert thread_names().count("hspo_server") == 1
    assert hspo.initialize_broker(f"127.0.0.1:{port}") is None  # a no-op: the same port is not bound twice
    assert hspo.initialize_broker(listen_on="127.0.0.1:1", thread_config=core.ThreadConfig()) is None
    assert thread_names().count("hspo_server") == 1
    assert hspo.has_broker_errored() is False
    hspo.destroy_broker()
    assert "hspo_server" not in thread_names()


@pytest.mark.parametrize("text", ["nonsense", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1",
                                  "::1:80", "[::1]", "[127.0.0.1]:80", "localhost:80", "10.0.0.300:80", "",
                                  " 127.0.0.1:80"])
def test_invalid_listen_on(text, broker):
    # Even while a broker runs.
    with pytest.raises(ValueError) as e:
        hspo.initialize_broker(text)
    assert str(e.value) == "Invalid SocketAddr format for listen_on"


@pytest.mark.parametrize("call, param", [
    (lambda: hspo.initialize_broker(8000), "listen_on"),
    (lambda: hspo.initialize_broker(b"127.0.0.1:80"), "listen_on"),
    (lambda: hspo.initialize_broker("127.0.0.1:0", thread_config=1), "thread_config"),
    (lambda: hspo.destroy_broker(1), "wait_for_thread"),
    (lambda: hspo.destroy_broker(wait_for_thread=None), "wait_for_thread"),
])
def test_function_argument_types(call, param):
    with pytest.raises(TypeError) as e:
        call()
    assert e.value.__notes__ == [f"while processing '{param}'"]


def test_function_argument_counts():
    with pytest.raises(TypeError):
        hspo.initialize_broker()
    with pytest.raises(TypeError):
        hspo.has_broker_errored(1)
    with pytest.raises(TypeError):
        hspo.destroy_broker(True, True)


def test_address_in_use_fails_initialisation(port):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", port))
        with pytest.raises(RuntimeError) as e:
            hspo.initialize_broker(f"127.0.0.1:{port}")
        assert str(e.value) == NOT_INITIALIZED
        assert hspo.has_broker_errored() is False
        with pytest.raises(RuntimeError):
            HspoReceiver("127.0.0.2")
    hspo.initialize_broker(f"127.0.0.1:{port}")  # free again: works


def test_destroy_is_prompt_and_the_port_can_be_bound_again(port):
    # The broker wakes its thread: no wait for the 256 ms poll.
    for wait in (True, False) * 5:
        hspo.initialize_broker(f"127.0.0.1:{port}")
        t = time.monotonic()
        hspo.destroy_broker(wait)
        assert time.monotonic() - t < 0.1
    hspo.initialize_broker(f"127.0.0.1:{port}")
    r = HspoReceiver("127.0.0.2")
    ready(port)
    with FakeController(port, "127.0.0.2") as c:
        c.send(tcp(1, 8))
        assert take(r.tcp, 1)[0].index == 1


def test_destroy_waits_for_the_thread(broker):
    hspo.destroy_broker(wait_for_thread=True)
    assert "hspo_server" not in thread_names()


def test_after_destroy(ctl):
    r = HspoReceiver("127.0.0.2", connection_timeout_secs=30.0)
    ch = r.tcp
    ready(ctl.to[1])
    ctl.send(tcp(1, 8))
    ctl.send(tcp(2, 16))
    ready(ctl.to[1])  # both routed before the broker goes
    assert take(ch, 1)[0].index == 1
    assert r.is_connected() is True
    hspo.destroy_broker(False)
    assert r.is_connected() is False  # at once, thread or not
    assert hspo.has_broker_errored() is False
    with pytest.raises(RuntimeError) as e:
        HspoReceiver("127.0.0.2")
    assert str(e.value) == NOT_INITIALIZED
    time.sleep(0.05)
    assert ch.try_recv().index == 2  # buffered packets are still there
    assert ch.try_recv() is None
    assert ch.recv_all() == []
    t = time.monotonic()
    assert ch.wait_for(5.0) is None  # closed: at once
    assert time.monotonic() - t < 0.5
    # Old receivers are not carried over to a new broker.
    hspo.initialize_broker(f"127.0.0.1:{ctl.to[1]}")
    r2 = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send(tcp(3, 24))
    assert take(r2.tcp, 1)[0].index == 3
    assert ch.try_recv() is None
    assert r.is_connected() is False


LOG_SCRIPT = r"""
import socket, sys, time
import kestrune._kestrune_core as core
hspo = core.hspo
port = int(sys.argv[1])
hspo.destroy_broker()
hspo.initialize_broker(f"127.0.0.1:{port}")
hspo.initialize_broker(f"127.0.0.1:{port}")
r = hspo.HspoReceiver("127.0.0.2", packet_buffer_size=7)
hspo.destroy_broker()
hspo.destroy_broker()
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", port))
try:
    hspo.initialize_broker(f"127.0.0.1:{port}")
except RuntimeError:
    print("refused")
"""


def test_broker_log_lines(port, tmp_path):
    import subprocess
    import sys
    script = tmp_path / "logs.py"
    script.write_text(LOG_SCRIPT)
    env = dict(os.environ, KESTRUNE_LOG="info", NO_COLOR="1")
    r = subprocess.run([sys.executable, str(script), str(port)], env=env, capture_output=True, text=True,
                       timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "refused"
    import re
    levels = [line.split()[1] for line in r.stderr.splitlines()]
    lines = [re.sub(r"^\S+ +\S+ ", "", line) for line in r.stderr.splitlines()]
    assert lines == [
        f"kestrune::hspo: Initializing HSPO broker addr=127.0.0.1:{port}",
        "kestrune::hspo: HSPO broker initialized",
        "kestrune::hspo: HSPO registering receiver ip=127.0.0.2 buffer_size=7",
        "kestrune::hspo: Destroying HSPO broker",
        "kestrune::hspo: HSPO broker thread exited cleanly",
        f"kestrune::hspo: Initializing HSPO broker addr=127.0.0.1:{port}",
        "kestrune::hspo: HSPO broker thread exited with error error=Failed to bind socket",
    ]
    assert levels == ["INFO"] * 6 + ["ERROR"]


# ------------------------------------------------------------------ receiver arguments

def test_receiver_before_broker():
    with pytest.raises(RuntimeError) as e:
        HspoReceiver("10.0.0.5")
    assert str(e.value) == NOT_INITIALIZED
    # The arguments are checked first.
    with pytest.raises(ValueError):
        HspoReceiver("10.0.0.300")


class Packed:
    def __init__(self, b):
        self.packed = b


class Texty:
    def __str__(self):
        return "127.0.0.2"


@pytest.mark.parametrize("ip", ["127.0.0.2", ipaddress.IPv4Address("127.0.0.2"), ipaddress.ip_address("127.0.0.2"),
                                Packed(bytes([127, 0, 0, 2])), Texty(), "::ffff:127.0.0.2",
                                ipaddress.IPv6Address("::ffff:127.0.0.2")],
                         ids=["str", "IPv4Address", "ip_address", "packed", "str()", "mapped-str", "mapped-v6"])
def test_ip_forms_register_the_same_address(ip, ctl):
    r = HspoReceiver(ip)
    ready(ctl.to[1])
    ctl.send(tcp(4, 32))
    assert [p.index for p in take(r.tcp, 1)] == [4]


@pytest.mark.parametrize("ip, message", [
    ("10.0.0.300", "invalid IP address syntax"),
    ("localhost", "invalid IP address syntax"),
    ("10.0.0.5:80", "invalid IP address syntax"),
    ("", "invalid IP address syntax"),
    (1234, "invalid IP address syntax"),
    (Packed(b"\x01\x02\x03\x04\x05"), "invalid packed length"),
    (Packed(b""), "invalid packed length"),
])
def test_invalid_ip(ip, message, broker):
    with pytest.raises(ValueError) as e:
        HspoReceiver(ip)
    assert str(e.value) == message
    assert not getattr(e.value, "__notes__", None)


@pytest.mark.parametrize("kwargs, exc, param", [
    ({"packet_buffer_size": "3"}, TypeError, "packet_buffer_size"),
    ({"packet_buffer_size": 2.5}, TypeError, "packet_buffer_size"),
    ({"packet_buffer_size": -1}, OverflowError, "packet_buffer_size"),
    ({"packet_buffer_size": 2**64}, OverflowError, "packet_buffer_size"),
    ({"connection_timeout_secs": "0.1"}, TypeError, "connection_timeout_secs"),
    ({"connection_timeout_secs": None}, TypeError, "connection_timeout_secs"),
])
def test_receiver_argument_errors(kwargs, exc, param, broker):
    with pytest.raises(exc) as e:
        HspoReceiver("10.0.0.300", **kwargs)  # checked before the address
    assert e.value.__notes__ == [f"while processing '{param}'"]


@pytest.mark.parametrize("secs, text", [
    (-1.0, "cannot convert float seconds to Duration: value is negative"),
    (-1e-300, "cannot convert float seconds to Duration: value is negative"),
    (float("-inf"), "cannot convert float seconds to Duration: value is negative"),
    (float("nan"), "cannot convert float seconds to Duration: value is either too big or NaN"),
    (float("inf"), "cannot convert float seconds to Duration: value is either too big or NaN"),
    (2.0**64, "cannot convert float seconds to Duration: value is either too big or NaN"),
])
def test_connection_timeout_out_of_range_is_an_internal_fault(secs, text, broker):
    with pytest.raises(BaseException) as e:
        HspoReceiver("127.0.0.2", connection_timeout_secs=secs)
    assert internal_error(e) == text
    # The address is converted before the duration.
    with pytest.raises(ValueError):
        HspoReceiver("10.0.0.300", connection_timeout_secs=secs)
    assert HspoReceiver("127.0.0.2") is not None  # the module stays usable


@pytest.mark.parametrize("secs", [-0.0, 0, 1, 0.5, 1e9])
def test_connection_timeout_accepted(secs, broker):
    assert isinstance(HspoReceiver("127.0.0.2", 4, secs), HspoReceiver)


def test_huge_capacity_costs_nothing_until_packets_arrive(ctl):
    def rss_kib():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024
    before = rss_kib()
    receivers = [HspoReceiver("127.0.0.2", packet_buffer_size=2**62) for _ in range(50)]
    assert rss_kib() - before < 20_000
    ready(ctl.to[1])
    for i in range(1, 6):
        ctl.send(tcp(i, 8 * i))
    ready(ctl.to[1])
    assert [p.index for p in receivers[0].tcp.recv_all()] == [1, 2, 3, 4, 5]
    assert [p.index for p in receivers[-1].tcp.recv_all()] == [1, 2, 3, 4, 5]


# ------------------------------------------------------------------ packets

def test_tcp_packet_fields(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send(tcp(0xFFFFFFF0, 0x89ABCDEF, version=0xDEADBEEF, motion_group=0xFFFF,
                 pose=(1.0, -2.5, 3.25, 0.1, -0.0, 1e20), status=0xFFFFFFFF, io=7))
    p = take(r.tcp, 1)[0]
    assert type(p) is TcpPacket
    assert (p.version, p.index, p.clock, p.motion_group, p.status, p.io) == (
        0xDEADBEEF, 0xFFFFFFF0, 0x89ABCDEF, 0xFFFF, 0xFFFFFFFF, 7)
    assert (p.x, p.y, p.z) == (1.0, -2.5, 3.25)
    assert p.yaw == struct.unpack(">f", struct.pack(">f", 0.1))[0]  # widened from single precision
    assert math.copysign(1, p.pitch) == -1
    assert str(p) == ("TcpCartesianPositionPacket { version: 3735928559, index: 4294967280, clock: 2309737967, "
                      "type: 1, motion_group: 65535, x: 1, y: -2.5, z: 3.25, yaw: 0.1, pitch: -0, "
                      "roll: 100000000000000000000, status: 4294967295, io: 7 }")
    assert repr(p).startswith("<builtins.TcpCartesianPositionPacket object at ")


def test_joint_packet_fields_and_conversion(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    values = (0.5, 0.25, 1.0, -1.0, 2.0, 0.125, 0.7, 0.8, 0.9)
    ctl.send(joint(3, 24, motion_group=2, joints=values, status=5, io=6))
    p = take(r.joint, 1)[0]
    assert type(p) is JointPacket
    assert (p.version, p.index, p.clock, p.motion_group, p.status, p.io) == (1, 3, 24, 2, 5, 6)
    f32 = [struct.unpack(">f", struct.pack(">f", v))[0] for v in values]
    for tmpl in (JointTemplate.SIX, JointTemplate.FOUR, JointTemplate([])):
        assert p.joints(JointFormat.FanucRad, tmpl) == f32
    absrad = p.joints(JointFormat.AbsRad, JointTemplate.SIX)
    assert absrad[2] == 1.25 and absrad[:2] == f32[:2] and absrad[3:] == f32[3:]

    def deg(v):  # (v * 180) / pi, in single precision
        m = struct.unpack("f", struct.pack("f", v * 180.0))[0]
        return struct.unpack("f", struct.pack("f", m / struct.unpack("f", struct.pack("f", 3.1415927))[0]))[0]
    fd = p.joints(JointFormat.FanucDeg, JointTemplate.SIX)
    assert fd[:6] == [deg(v) for v in f32[:6]] and fd[6:] == f32[6:]
    track = p.joints(format=JointFormat.FanucDeg, template=JointTemplate.SIX_LINEAR_TRACK)
    assert track[6] == f32[6]
    assert p.joints(JointFormat.AbsDeg, JointTemplate.SIX)[2] == deg(1.25)
    assert str(p) == ("JointAnglesPacket { version: 1, index: 3, clock: 24, type: 4, motion_group: 2, joints: [0.5, "
                      "0.25, 1.0, -1.0, 2.0, 0.125, 0.7, 0.8, 0.9], status: 5, io: 6 }")
    with pytest.raises(TypeError) as e:
        p.joints(0, JointTemplate.SIX)
    assert e.value.__notes__ == ["while processing 'format'"]
    with pytest.raises(TypeError) as e:
        p.joints(JointFormat.AbsRad, [1, 1])
    assert e.value.__notes__ == ["while processing 'template'"]


def test_variables_packet(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    raw = bytearray(var(9, 72))
    raw[14:18] = bytes.fromhex("3F800000")  # unaligned: offset 14
    raw[50:54] = struct.pack(">f", 1e-5)
    ctl.send(bytes(raw))
    p = take(r.var, 1)[0]
    assert type(p) is VarPacket
    assert (p.version, p.index, p.clock) == (1, 9, 72)
    assert p.data[0] == 1.0
    d1, d2 = p.data, p.data
    assert d1 == d2 and d1 is not d2 and len(d1) == 10
    assert str(p) == ("VariablesPacket { version: 1, index: 9, clock: 72, type: 16, data: [1.0, 0.0, 0.0, 0.0, 0.0, "
                      "0.0, 0.0, 0.0, 0.0, 1e-5] }")


@pytest.mark.parametrize("data, accepted", [
    (resize(tcp(1, 8), 13), False),
    (resize(tcp(1, 8), 14), False),
    (resize(tcp(1, 8), 47), False),
    (tcp(1, 8), True),
    (resize(tcp(1, 8), 100), True),
    (resize(tcp(1, 8), 2048), True),
    (resize(tcp(1, 8), 2049), False),  # longer than the receive buffer: cut by the kernel, dropped
    (resize(tcp(1, 8), 9000), False),
    (b"", False),
] + [(tcp(1, 8, type_=t), False) for t in (0, 2, 3, 5, 15, 17, 256)],
    ids=lambda x: str(len(x)) if isinstance(x, bytes) else str(x))
def test_datagram_acceptance(data, accepted, ctl):
    r = HspoReceiver("127.0.0.2", connection_timeout_secs=60.0)
    ready(ctl.to[1])
    ctl.send(data)
    got = quiet(ctl.to[1], r.tcp)
    assert len(got) == (1 if accepted else 0)
    # An ignored datagram is no sign of life.
    assert r.is_connected() is accepted


@pytest.mark.parametrize("kind, short", [("joint", 59), ("var", 53)])
def test_short_datagram_of_each_kind(kind, short, ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send(resize(packet(kind, 1, 8), short))
    ctl.send(packet(kind, 2, 16))
    assert [p.index for p in take(getattr(r, kind), 2, timeout=0.3)] == [2]


def test_type_bytes_select_the_channel(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send(var(1, 8))
    ctl.send(joint(2, 16))
    ctl.send(tcp(3, 24))
    assert [type(p) for p in take(r.var, 1)] == [VarPacket]
    assert [type(p) for p in take(r.joint, 1)] == [JointPacket]
    assert [type(p) for p in take(r.tcp, 1)] == [TcpPacket]
    assert quiet(ctl.to[1], r.tcp) == [] and r.var.recv_all() == [] and r.joint.recv_all() == []


# ------------------------------------------------------------------ routing

def test_routing_by_source_address(broker):
    a1 = HspoReceiver("127.0.0.2")
    a2 = HspoReceiver(ipaddress.ip_address("127.0.0.2"))
    b = HspoReceiver("127.0.0.3")
    other = HspoReceiver("10.0.0.6")
    ready(broker)
    with FakeController(broker, "127.0.0.2") as c2, FakeController(broker, "127.0.0.3") as c3, \
            FakeController(broker, "127.0.0.4") as c4:
        for i in range(1, 4):
            c2.send(tcp(i, 8 * i))
            c3.send(tcp(100 + i, 8 * i))
            c4.send(tcp(200 + i, 8 * i))
        assert [p.index for p in take(a1.tcp, 3)] == [1, 2, 3]
        assert [p.index for p in take(a2.tcp, 3)] == [1, 2, 3]
        assert [p.index for p in take(b.tcp, 3)] == [101, 102, 103]
        assert quiet(broker, a1.tcp) == [] and b.tcp.recv_all() == [] and other.tcp.recv_all() == []


def test_sender_port_is_ignored(broker):
    r = HspoReceiver("127.0.0.2")
    ready(broker)
    with FakeController(broker, "127.0.0.2") as one, FakeController(broker, "127.0.0.2") as two:
        assert one.sock.getsockname()[1] != two.sock.getsockname()[1]
        one.send(tcp(1, 8))
        time.sleep(0.01)
        two.send(tcp(2, 16))
        assert [p.index for p in take(r.tcp, 2)] == [1, 2]


def test_dual_stack_listener_matches_ipv4_receivers(port):
    hspo.initialize_broker(f"[::]:{port}")
    v4 = HspoReceiver("127.0.0.2")
    mapped = HspoReceiver("::ffff:127.0.0.2")
    ready(port)
    with FakeController(port, "127.0.0.2") as c:
        c.send(tcp(1, 8))
        assert [p.index for p in take(v4.tcp, 1)] == [1]
        assert [p.index for p in take(mapped.tcp, 1)] == [1]


def test_ipv6_listener_and_sender(port):
    hspo.initialize_broker(f"[::1]:{port}")
    r = HspoReceiver("::1")
    v4 = HspoReceiver("127.0.0.1")
    with FakeController(port, "::1", host="::1") as c:
        got = []
        for i in range(200):
            c.send(tcp(i, 8 * i))
            got = r.tcp.recv_all()
            if got:
                break
            time.sleep(0.01)
        assert got
    assert v4.tcp.recv_all() == []


# ------------------------------------------------------------------ channels

def test_capacity_keeps_the_newest(ctl):
    r3 = HspoReceiver("127.0.0.2", packet_buffer_size=3)
    r2 = HspoReceiver("127.0.0.2", 2)
    witness = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    for i in range(1, 6):
        ctl.send(tcp(i, 8 * i))
    take(witness.tcp, 5)
    assert [p.index for p in r3.tcp.recv_all()] == [3, 4, 5]
    assert r3.tcp.recv_all() == []
    assert [p.index for p in r2.tcp.recv_all()] == [4, 5]


def test_zero_capacity_is_a_rendezvous(ctl):
    import threading
    r = HspoReceiver("127.0.0.2", packet_buffer_size=0)
    witness = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send(tcp(1, 8))
    take(witness.tcp, 1)
    assert r.tcp.try_recv() is None  # nobody was waiting
    got = []
    t = threading.Thread(target=lambda: got.append(r.tcp.wait_for(5.0)))
    t.start()
    i = 2
    while t.is_alive():
        ctl.send(tcp(i, 8 * i))
        i += 1
        t.join(0.02)
    assert got[0] is not None and got[0].index >= 2
    assert r.tcp.try_recv() is None
    assert r.tcp.recv_all() == []


def test_competing_channel_objects_split_the_packets(ctl):
    r = HspoReceiver("127.0.0.2")
    a, b = r.joint, r.joint
    assert a is not b
    ready(ctl.to[1])
    for i in range(1, 41):
        ctl.send(joint(i, 8 * i))
        if i % 2:
            assert a.wait_for(2.0) is not None
        else:
            assert b.wait_for(2.0) is not None
    for i in range(41, 61):
        ctl.send(joint(i, 8 * i))
    ready(ctl.to[1])
    first = [p.index for p in a.recv_all()]
    rest = [p.index for p in b.recv_all()]
    assert first == list(range(41, 61)) and rest == []
    assert r.joint.try_recv() is None


def test_channel_outlives_its_receiver(ctl):
    r = HspoReceiver("127.0.0.2")
    ch = r.var
    ready(ctl.to[1])
    del r
    gc.collect()
    time.sleep(0.05)  # several connection scans
    ctl.send(var(1, 8))
    assert [p.index for p in take(ch, 1)] == [1]


def test_dropped_receiver_gets_nothing_more(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    keep = HspoReceiver("127.0.0.2")
    del r
    ready(ctl.to[1])
    ctl.send(tcp(1, 8))
    assert [p.index for p in take(keep.tcp, 1)] == [1]


def test_clear_discards(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    for i in range(1, 11):
        ctl.send(tcp(i, 8 * i))
    ready(ctl.to[1])
    assert r.tcp.clear() is None
    assert r.tcp.try_recv() is None
    ctl.send(tcp(11, 88))
    assert [p.index for p in take(r.tcp, 1)] == [11]


def test_wait_for(ctl):
    r = HspoReceiver("127.0.0.2")
    ch = r.tcp
    t = time.monotonic()
    assert ch.wait_for(0.0) is None
    assert ch.wait_for(-0.0) is None
    assert time.monotonic() - t < 0.05
    t = time.monotonic()
    assert ch.wait_for(0.15) is None
    assert 0.14 <= time.monotonic() - t < 1.0
    with pytest.raises(BaseException) as e:
        ch.wait_for(-0.5)
    assert internal_error(e) == "cannot convert float seconds to Duration: value is negative"
    with pytest.raises(BaseException) as e:
        ch.wait_for(float("nan"))
    assert internal_error(e) == "cannot convert float seconds to Duration: value is either too big or NaN"
    with pytest.raises(TypeError) as e:
        ch.wait_for("1")
    assert e.value.__notes__ == ["while processing 'timeout_secs'"]
    with pytest.raises(TypeError):
        ch.wait_for()
    ready(ctl.to[1])
    import threading
    timer = threading.Timer(0.1, lambda: ctl.send(tcp(5, 40)))
    timer.start()
    t = time.monotonic()
    p = ch.wait_for(timeout_secs=1e12)  # far beyond the clock: no deadline
    timer.join()
    assert p.index == 5 and time.monotonic() - t < 2.0


# ------------------------------------------------------------------ received_at and the bookkeeping

def test_received_at(ctl):
    r = HspoReceiver("127.0.0.2")
    other = HspoReceiver("127.0.0.3")
    fresh = HspoReceiver("127.0.0.4")
    ready(ctl.to[1])
    sent = time.time()
    ctl.send(joint(10, 5000))
    p = take(r.joint, 1)[0]
    taken = time.time()
    at = r.joint.received_at(p)
    assert isinstance(at, float)
    # The kernel's receive time: after the send, before the take.
    assert sent - 0.001 <= at <= taken + 0.001
    with FakeController(ctl.to[1], "127.0.0.3") as c3:
        c3.send(joint(10, 4000))
        q = take(other.joint, 1)[0]
    # Older than the stream's history: 1000 ticks (microseconds) before.
    assert r.joint.received_at(q) == pytest.approx(at - 0.001, abs=1e-6)
    # A stream that accepted nothing answers None, for any packet.
    assert fresh.joint.received_at(p) is None
    with pytest.raises(TypeError) as e:
        r.tcp.received_at(p)
    assert str(e.value) == "'JointAnglesPacket' object is not an instance of 'TcpCartesianPositionPacket'"
    with pytest.raises(TypeError):
        r.var.received_at(None)
    with pytest.raises(TypeError):
        r.var.received_at()


def test_received_at_of_the_last_packet_is_its_arrival(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send_stream("var", counting(100, 5), clocks(counting(100, 5), tick=8000))
    got = take(r.var, 5)
    last = r.var.received_at(got[-1])
    # 8000 ticks per step back, i.e. 8 ms: the earlier packets map to the last arrival minus that.
    for k, p in enumerate(got):
        assert r.var.received_at(p) == pytest.approx(last - 0.008 * (4 - k), abs=1e-6)


def test_backwards_index_is_dropped(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    ctl.send_stream("tcp", [10, 9, 8, 11], [80, 72, 64, 88])
    assert [p.index for p in take(r.tcp, 2, timeout=0.5)] == [10, 11]


def test_gaps_are_delivered(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    indices = with_gaps(counting(0, 20))
    ctl.send_stream("tcp", indices)
    assert [p.index for p in take(r.tcp, len(indices))] == indices


def test_backwards_run_then_forward_again(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    indices = backwards_run(counting(1000, 10), at=4, length=15)
    ctl.send_stream("tcp", indices, [8 * i for i in indices])
    assert [p.index for p in take(r.tcp, 10, timeout=1.0)] == counting(1000, 10)


def test_restart_after_sixteen_backwards_packets(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    indices = restart(counting(5000, 5), at=5, start=0) + counting(0, 20)  # numbering starts again at 0
    ctl.send_stream("tcp", indices, [(8000 * k) for k in range(len(indices))])
    got = [p.index for p in take(r.tcp, 10, timeout=1.0)]
    assert got == counting(5000, 5) + counting(15, 5)
    assert r.tcp.received_at(take_tcp_index(ctl, r, 20)) is not None


def take_tcp_index(ctl, r, index):
    ctl.send(tcp(index, 8000 * index))
    return take(r.tcp, 1)[0]


def test_index_wrap_is_a_forward_step(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    indices = counting(0xFFFFFFFC, 8)
    assert indices[4] == 0
    ctl.send_stream("joint", indices)
    got = take(r.joint, 8, timeout=1.0)
    assert [p.index for p in got] == indices
    assert all(r.joint.received_at(p) is not None for p in got)


def test_clock_wrap_keeps_the_timeline(ctl):
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    indices = counting(1, 6)
    clock_values = clocks(indices, tick=8000, start=0xFFFFFFFF - 20000)
    assert clock_values[-1] < clock_values[0]
    ctl.send_stream("tcp", indices, clock_values, rate_hz=125)
    got = take(r.tcp, 6, timeout=2.0)
    times = [r.tcp.received_at(p) for p in got]
    assert all(b > a for a, b in zip(times, times[1:]))
    assert times[-1] - times[0] == pytest.approx(0.040, abs=0.02)


def test_received_at_outside_the_clock_range_is_none(ctl):
    # Huge clock steps per index bridged over three wraps push the unwrapped
    # clock far beyond any wall clock.
    r = HspoReceiver("127.0.0.2")
    ready(ctl.to[1])
    step = 1 << 30
    seq = [(0, 0), (1, 0xFFFFFFFF), (1 + step, 0), (2 + step, 0xFFFFFFFF), (2 + 2 * step, 0),
           (3 + 2 * step, 0xFFFFFFFF), (3 + 3 * step, 0)]
    ctl.send_stream("tcp", [i for i, _ in seq], [c for _, c in seq])
    got = take(r.tcp, len(seq), timeout=1.0)
    assert [p.index for p in got] == [i for i, _ in seq]
    assert r.tcp.received_at(got[1]) is None  # never raises


# ------------------------------------------------------------------ connection

def test_connection_timeout(ctl):
    r = HspoReceiver("127.0.0.2", connection_timeout_secs=0.5)
    assert r.is_connected() is False
    ready(ctl.to[1])
    ctl.send(tcp(1, 8))
    take(r.tcp, 1)
    time.sleep(0.01)
    assert r.is_connected() is True
    time.sleep(0.3)
    assert r.is_connected() is True
    time.sleep(0.5)
    assert r.is_connected() is False


def test_short_timeout_is_checked_often(ctl):
    r = HspoReceiver("127.0.0.2")  # 16 ms
    ready(ctl.to[1])
    ctl.start(kinds=("tcp",), rate_hz=500)
    try:
        deadline = time.monotonic() + 2
        while not r.is_connected() and time.monotonic() < deadline:
            time.sleep(0.001)
        assert r.is_connected()
    finally:
        ctl.stop()
    t = time.monotonic()
    while r.is_connected() and time.monotonic() - t < 1:
        time.sleep(0.001)
    assert time.monotonic() - t < 0.1  # well within the 256 ms default wait


def broker_cpu_seconds():
    for tid in threads_named("hspo_server"):
        try:
            with open(f"/proc/self/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except OSError:
            pass
    raise AssertionError("no broker thread")


@pytest.mark.parametrize("secs", [0.0, 1e-6])
def test_zero_timeout_does_not_spin(secs, broker):
    HspoReceiver("127.0.0.2", connection_timeout_secs=secs)
    ready(broker)
    c0 = broker_cpu_seconds()
    time.sleep(1.0)
    assert broker_cpu_seconds() - c0 < 0.2  # a spinning thread would use the whole second


def test_wait_for_answers_signals(broker):
    import signal

    class Interrupted(Exception):
        pass

    def handler(signum, frame):
        raise Interrupted

    ch = HspoReceiver("127.0.0.2").tcp
    old = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.15)
        t = time.monotonic()
        with pytest.raises(Interrupted):
            ch.wait_for(30.0)
        assert time.monotonic() - t < 1.0
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert ch.try_recv() is None  # the channel stays usable
