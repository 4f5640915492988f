# StreamMotionDriver against the fake Stream Motion controller over loopback:
# the class, its constructor, the connection life, the queries, the motion
# commands and their queues, command positions and movement limits.
import collections.abc
import gc
import ipaddress
import os
import socket
import threading
import time
import weakref

import pytest

import kestrune._kestrune_core as core
from fake_stmo import (COMMAND_POSITION, THRESHOLD, CommandPosition, FakeStmo, Status, ThresholdTable,
                       default_threshold)
from kestrune._kestrune_core import ThreadConfig
from stmo_session import (NEGATIVE, NOT_CONNECTED, NOT_STARTED, TOO_BIG, caught_up, joint_cmd, notes, started,
                          step_answered, sync, wait_until)
from support import FAKES, open_fds, threads_named

stmo = core.stmo
StreamMotionDriver = stmo.StreamMotionDriver
MotionCommandPacket = stmo.MotionCommandPacket
PoseData = stmo.PoseData

pytestmark = pytest.mark.threaded

DRIVER_DOC = ("Driver for FANUC Stream Motion (STMO), a UDP protocol in which the controller\n"
              "requests a position command every interpolation cycle (typically 8ms).\n"
              "A dedicated I/O thread answers each cycle from a queue of motion commands;\n"
              "dropping the driver disconnects, joining that thread.")

METHODS = [
    ("get_remote_addr", "($self)", "Returns the controller's IP address as a string."),
    ("refresh", "($self)", "Drains packets received by the I/O thread into the driver's internal buffers."),
    ("command_motion", "($self, motions)",
     "Queues motion commands; the I/O thread sends one per controller cycle.\n"
     "The returned handle is set once the whole batch has been sent.\n\n"
     "# Errors\n"
     "[`StreamMotionError::NotConnected`] or [`StreamMotionError::NotStarted`] if\n"
     "[`connect`](Self::connect) and [`start`](Self::start) have not succeeded."),
    ("command_motion_single", "($self, motion)", None),
    ("stop", "($self)", "Sends a stop packet, halting the stream on the controller side."),
    ("connect", "($self, thread_config=None)",
     "Binds a local UDP socket to the controller's Stream Motion port (60015)\n"
     "and spawns the I/O thread. No-op if already connected.\n\n"
     "# Errors\n"
     "I/O failure binding or connecting the socket, or failure to spawn the I/O thread."),
    ("stats", "($self)",
     "I/O health counters for the current connection, all zero when there is\n"
     "none. Non-zero `send_failures` or `tx_errors` mean commands did not\n"
     "reach the wire; non-zero `missed_status_cycles` means the controller's\n"
     "side of the exchange dropped."),
    ("has_connection_errored", "($self)",
     "Returns `true` if the I/O thread exited with an error, or if sends have\n"
     "failed for several consecutive interpolation cycles."),
    ("start", "($self, timeout_secs=2.0)",
     "Sends the start packet and waits for the controller's version response.\n\n"
     "# Errors\n"
     "[`StreamMotionError::NotConnected`] if [`connect`](Self::connect) has not succeeded;\n"
     "[`StreamMotionError::Timeout`] if no version response arrives within `timeout_secs`."),
    ("disconnect", "($self)",
     "Stops the stream and joins the I/O thread, blocking until it exits.\nCalled automatically on drop."),
    ("is_connected", "($self)", "Returns `true` if the I/O thread is alive."),
    ("is_started", "($self)",
     "Returns `true` once [`start`](Self::start) has completed on the current connection."),
    ("fetch_movement_limits", "($self, extra_axis=0)",
     "Requests the per-axis velocity, acceleration, and jerk threshold tables, blocking\n"
     "until all are received. `extra_axis` is the number of axes beyond the standard six.\n"
     "Results are cached after the first successful fetch.\n\n"
     "# Errors\n"
     "[`StreamMotionError::NotConnected`] or [`StreamMotionError::NotStarted`] before\n"
     "[`connect`](Self::connect) and [`start`](Self::start), or if the connection drops\n"
     "mid-fetch; [`StreamMotionError::JointDataSizeError`] if `extra_axis > 3`."),
    ("pull_states", "($self)", "Drains and returns all buffered robot status packets."),
    ("pull_command_positions", "($self)", "Drains and returns all buffered command position packets."),
    ("wait_for_command_position", "($self, timeout_secs=0.2)",
     "Blocks until a command position packet arrives, or returns `None` after `timeout_secs`."),
    ("control_loop", "($self)", "Returns a control-loop context manager for this driver."),
    ("pull_answers", "($self)",
     "Drains and returns the I/O thread's answer records, oldest first: one for\n"
     "each status it handled, made once that status was answered, telling the\n"
     "commands that went out for it or why none carrying its sequence number did.\n"
     "The newest 50 are kept between calls; the number dropped is in\n"
     "[`dropped_answers`](super::StmoStats::dropped_answers)."),
]

STMO_NAMES = ["PoseData", "MotionCommandPacket", "IoType", "StatusBitfield", "RobotStatusPacket",
              "CommandPositionResponsePacket", "AxisMotionConstraint", "JointMovementLimit", "JointMovementLimits",
              "StmoStats", "StreamMotionDriver", "StmoControlLoop", "StmoHandle", "NoAnswerReason", "StmoAnswer"]

COUNTERS = ["send_failures", "short_sends", "send_retries", "stale_statuses", "tx_errors", "lost_statuses",
            "missed_status_cycles", "catchup_commands", "overflow_skips", "underruns", "statuses_during_retry",
            "buffer_depth", "cycle_us"]


# ---------------------------------------------------------------- helpers

def pose_cmd(x):
    return MotionCommandPacket.from_pose(PoseData(x, 2.0, 3.0, 0.0, 0.0, 0.0))


def runner_threads():
    """The Linux ids of this process's I/O threads."""
    return threads_named("fanuc-stmo-runner")


def quiet(seconds=0.1):
    time.sleep(seconds)


# ---------------------------------------------------------------- the classes

def test_stmo_names_complete_and_in_order():
    assert stmo.__all__ == STMO_NAMES


def test_driver_class_metadata():
    assert StreamMotionDriver.__module__ == "builtins"
    assert StreamMotionDriver.__qualname__ == "StreamMotionDriver"
    assert StreamMotionDriver.__text_signature__ == "(addr, buffer_size_before_drain, send_last_command=False)"
    assert StreamMotionDriver.__doc__ == DRIVER_DOC
    with pytest.raises(TypeError):
        type("X", (StreamMotionDriver,), {})


def test_driver_methods_in_order_with_signatures_and_docs():
    own = [n for n in StreamMotionDriver.__dict__ if not n.startswith("__")]
    assert own == [m for m, _, _ in METHODS]
    for name, sig, doc in METHODS:
        m = getattr(StreamMotionDriver, name)
        assert m.__text_signature__ == sig, name
        assert m.__doc__ == doc, name


def test_driver_instances_are_plain():
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(AttributeError):
        d.x = 1
    with pytest.raises(TypeError):
        weakref.ref(d)
    assert not hasattr(d, "__dict__")
    assert not gc.is_tracked(d)
    assert not [n for n in dir(d) if not n.startswith("__") and n not in StreamMotionDriver.__dict__]


# ---------------------------------------------------------------- constructor

@pytest.mark.parametrize("addr, text", [
    ("10.1.2.3", "10.1.2.3"),
    (ipaddress.ip_address("10.1.2.3"), "10.1.2.3"),
    (ipaddress.IPv4Address("127.0.0.1"), "127.0.0.1"),
    ("::1", "::1"),
    ("2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"),
    (ipaddress.IPv6Address("2001:db8::1"), "2001:db8::1"),
    ("::ffff:1.2.3.4", "::ffff:1.2.3.4"),
])
def test_addresses_as_text_or_objects(addr, text):
    d = StreamMotionDriver(addr, 1)
    assert d.get_remote_addr() == text
    assert str(d) == f"StreamMotionDriver(remote_addr: {text}, connected: false)"


def test_any_object_whose_text_is_an_address():
    class Named:
        def __str__(self):
            return "192.168.0.9"
    assert StreamMotionDriver(Named(), 1).get_remote_addr() == "192.168.0.9"


@pytest.mark.parametrize("addr, message", [
    ("robot", "invalid IP address syntax"),
    ("10.0.0.1:60015", "invalid IP address syntax"),
    (" 10.0.0.1", "invalid IP address syntax"),
    (12, "invalid IP address syntax"),
    (type("P", (), {"packed": b"\x01\x02\x03"})(), "invalid packed length"),
    (type("P", (), {"packed": b"\x00" * 5})(), "invalid packed length"),
])
def test_bad_addresses_raise_unwrapped_value_errors(addr, message):
    with pytest.raises(ValueError) as e:
        StreamMotionDriver(addr, 1)
    assert str(e.value) == message
    assert notes(e.value) == []


def test_packed_bytes_win_over_the_text():
    class Both:
        packed = bytes([10, 0, 0, 7])

        def __str__(self):
            return "robot"
    assert StreamMotionDriver(Both(), 1).get_remote_addr() == "10.0.0.7"


@pytest.mark.parametrize("value, exc, message", [
    (256, OverflowError, "out of range integral type conversion attempted"),
    (-1, OverflowError, "out of range integral type conversion attempted"),
    ("3", TypeError, None),
    (2.0, TypeError, None),
])
def test_buffer_size_argument_errors(value, exc, message):
    with pytest.raises(exc) as e:
        StreamMotionDriver("10.0.0.1", value)
    if message:
        assert str(e.value) == message
    assert notes(e.value) == ["while processing 'buffer_size_before_drain'"]


@pytest.mark.parametrize("value", [1, 0, "yes", None])
def test_send_last_command_must_be_a_bool(value):
    with pytest.raises(TypeError) as e:
        StreamMotionDriver("10.0.0.1", 1, value)
    assert notes(e.value) == ["while processing 'send_last_command'"]


def test_arguments_are_converted_buffer_size_then_flag_then_address():
    with pytest.raises(OverflowError):
        StreamMotionDriver("robot", 300, "x")
    with pytest.raises(TypeError) as e:
        StreamMotionDriver("robot", 1, "x")
    assert notes(e.value) == ["while processing 'send_last_command'"]
    with pytest.raises(ValueError):
        StreamMotionDriver("robot", 1, True)


def test_constructor_takes_keywords_and_rejects_missing_ones():
    d = StreamMotionDriver(buffer_size_before_drain=3, addr="10.0.0.1", send_last_command=True)
    assert d.get_remote_addr() == "10.0.0.1"
    with pytest.raises(TypeError):
        StreamMotionDriver("10.0.0.1")


# The clamped setting shows in the buffer estimate: the first N commands fill
# the controller's buffer before statuses start draining it, so a stream of
# answers settles at N.
@pytest.mark.parametrize("given, depth", [(0, 1), (1, 1), (3, 3), (9, 9), (10, 10), (11, 10), (255, 10)])
def test_buffer_size_before_drain_is_clamped(given, depth):
    with started(buffer=given) as (f, d):
        d.command_motion([joint_cmd(i * 0.1) for i in range(30)])
        sync(d)
        step_answered(f, 14)
        assert wait_until(lambda: d.stats().buffer_depth == depth), d.stats()


# ---------------------------------------------------------------- without a connection

def test_unconnected_driver_state():
    d = StreamMotionDriver("127.0.0.1", 1)
    assert d.is_connected() is False
    assert d.is_started() is False
    assert d.has_connection_errored() is False
    assert d.refresh() is None
    assert d.stop() is None
    assert d.disconnect() is None
    assert d.pull_states() == []
    assert d.pull_command_positions() == []
    s = d.stats()
    assert [getattr(s, n) for n in COUNTERS] == [0] * 13
    t0 = time.monotonic()
    assert d.wait_for_command_position(0.05) is None
    assert 0.045 <= time.monotonic() - t0 < 1.0


@pytest.mark.parametrize("call", [
    lambda d: d.start(),
    lambda d: d.start(0.0),
    lambda d: d.command_motion([]),
    lambda d: d.command_motion([joint_cmd(1)]),
    lambda d: d.command_motion_single(joint_cmd(1)),
    lambda d: d.fetch_movement_limits(),
    lambda d: d.fetch_movement_limits(4),
])
def test_unconnected_calls_raise_not_connected(call):
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(Exception) as e:
        call(d)
    assert type(e.value) is Exception
    assert str(e.value) == NOT_CONNECTED


# ---------------------------------------------------------------- connect, start, stop, disconnect

def test_connect_start_and_disconnect():
    before = runner_threads()
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 2)
        assert d.connect() is None
        assert d.is_connected() is True
        assert d.is_started() is False
        assert str(d) == f"StreamMotionDriver(remote_addr: {f.host}, connected: true)"
        assert len(runner_threads()) == len(before) + 1
        assert d.start() is None
        assert d.is_started() is True
        start, req = f.wait_count(lambda p: p.kind in ("start", "version_request"), 2)
        assert (start.kind, start.version, req.kind, req.version) == ("start", 3, "version_request", 3)
        host, port = f.peer
        assert 57000 <= port <= 59999
        assert d.disconnect() is None
        assert d.is_connected() is False and d.is_started() is False
        assert wait_until(lambda: runner_threads() == before)
        # The disconnect's Stop: the stream was started and not stopped yet.
        assert wait_until(lambda: f.stops == 1)
        assert str(d) == f"StreamMotionDriver(remote_addr: {f.host}, connected: false)"


def test_second_connect_on_a_live_connection_changes_nothing():
    with started() as (f, d):
        threads = runner_threads()
        d.command_motion([joint_cmd(1)])
        sync(d)
        step_answered(f)
        assert wait_until(lambda: d.stats().buffer_depth == 1)
        d.connect()
        d.connect(thread_config=ThreadConfig())
        assert runner_threads() == threads
        assert d.stats().buffer_depth == 1
        assert d.is_started() is True


def test_reconnect_makes_a_fresh_connection():
    with started() as (f, d):
        d.command_motion([joint_cmd(1)])
        sync(d)
        step_answered(f)
        assert wait_until(lambda: d.stats().buffer_depth == 1)
        d.disconnect()
        d.connect()
        assert d.is_started() is False
        assert d.stats().buffer_depth == 0 and d.stats().cycle_us == 0
        with pytest.raises(Exception, match=NOT_STARTED):
            d.command_motion([joint_cmd(1)])
        d.start()
        assert d.is_started() is True


def test_thread_config_argument():
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(TypeError) as e:
        d.connect(thread_config=5)
    assert notes(e.value) == ["while processing 'thread_config'"]
    assert d.is_connected() is False
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect(thread_config=ThreadConfig(priority=0, cpu_affinity=None))
        d.start()
        d.disconnect()


def test_dropping_the_driver_stops_and_joins_its_thread():
    before = runner_threads()
    fds = open_fds()
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 2)
        d.connect()
        d.start()
        assert len(runner_threads()) == len(before) + 1
        del d
        gc.collect()
        assert wait_until(lambda: runner_threads() == before)
        assert wait_until(lambda: f.stops == 1)
    assert open_fds() == fds


def test_no_descriptor_or_thread_left_after_many_connections():
    before = runner_threads()
    with FakeStmo() as f:
        fds = open_fds()
        for i in range(5):
            d = StreamMotionDriver(f.host, 2)
            d.connect()
            d.start()
            if i % 2:
                d.disconnect()
            del d
        assert wait_until(lambda: runner_threads() == before)
        assert open_fds() == fds


def test_start_times_out_against_a_silent_controller():
    with FakeStmo(version=None) as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()
        t0 = time.monotonic()
        with pytest.raises(TimeoutError) as e:
            d.start(0.05)
        took = time.monotonic() - t0
        assert str(e.value) == "Timeout" and type(e.value) is TimeoutError
        assert 0.045 <= took < 1.0
        assert d.is_started() is False
        # Still usable: the controller answers now.
        f.version = 3
        d.start(timeout_secs=2.0)
        assert d.is_started() is True
        d.disconnect()


def test_start_of_zero_times_out_at_once():
    with FakeStmo(version=None) as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()
        t0 = time.monotonic()
        with pytest.raises(TimeoutError):
            d.start(0)
        assert time.monotonic() - t0 < 0.05
        d.disconnect()


@pytest.mark.parametrize("secs, message", [(-1.0, NEGATIVE), (-1e-30, NEGATIVE), (float("-inf"), NEGATIVE),
                                           (float("nan"), TOO_BIG), (float("inf"), TOO_BIG), (1e300, TOO_BIG),
                                           (1e39, TOO_BIG)])
def test_start_timeout_conversion_errors(secs, message):
    # Checked before the connection is looked at; raised as the internal fault.
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(BaseException) as e:
        d.start(secs)
    assert not isinstance(e.value, Exception)
    assert str(e.value) == message


def test_start_tiny_negative_rounds_to_zero_in_single_precision():
    # -1e-50 is -0.0 in single precision: a zero time-out, not a negative one.
    with FakeStmo(version=None) as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()
        with pytest.raises(TimeoutError):
            d.start(-1e-50)
        d.disconnect()


def test_start_timeout_argument_type():
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(TypeError) as e:
        d.start("soon")
    assert notes(e.value) == ["while processing 'timeout_secs'"]

    class Secs:
        def __float__(self):
            return 2.0
    with pytest.raises(Exception, match=NOT_CONNECTED):
        d.start(Secs())


def test_start_again_sends_start_again():
    with started() as (f, d):
        d.start()
        assert len(f.find("start")) == 2
        assert len(f.find("version_request")) == 2
        assert d.is_started()


def test_stop_keeps_the_started_state():
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 1)
        assert d.stop() is None  # nothing to stop yet
        d.connect()
        d.start()
        d.stop()
        assert wait_until(lambda: f.stops == 1)
        assert d.is_started() is True
        # The disconnect's own Stop request may or may not be carried out
        # before the thread sees its stop flag; the exit sends none, since
        # one went out since the last Start.
        d.disconnect()
        quiet()
        assert f.stops in (1, 2)


def test_start_after_stop_makes_the_disconnect_stop_again():
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()
        d.start()
        d.stop()
        assert wait_until(lambda: f.stops == 1)
        d.start()
        d.disconnect()
        assert wait_until(lambda: f.stops == 2)


def test_disconnect_before_start_starts_nothing():
    # The disconnect's Stop request may reach the thread before its stop
    # flag does; then a Stop goes out (with the version still unknown).
    # The exit itself sends nothing when no version response came.
    with FakeStmo() as f:
        for _ in range(3):
            d = StreamMotionDriver(f.host, 1)
            d.connect()
            time.sleep(0.02)
            d.disconnect()
        quiet()
        assert {dg.packet.kind for dg in f.received} <= {"stop"}
        assert len(f.received) <= 3


# ---------------------------------------------------------------- the local port

def free_for_all_four(port):
    socks = []
    try:
        for fam, kind in ((socket.AF_INET6, socket.SOCK_STREAM), (socket.AF_INET, socket.SOCK_STREAM),
                          (socket.AF_INET6, socket.SOCK_DGRAM), (socket.AF_INET, socket.SOCK_DGRAM)):
            s = socket.socket(fam, kind)
            socks.append(s)
            if fam == socket.AF_INET6:
                s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            s.bind(("::" if fam == socket.AF_INET6 else "0.0.0.0", port))
        return True
    except OSError:
        return False
    finally:
        for s in socks:
            s.close()


def first_free_port():
    return next(p for p in range(57000, 60000) if free_for_all_four(p))


@pytest.mark.parametrize("kind, family", [(socket.SOCK_STREAM, socket.AF_INET), (socket.SOCK_STREAM, socket.AF_INET6),
                                          (socket.SOCK_DGRAM, socket.AF_INET6), (socket.SOCK_DGRAM, socket.AF_INET)])
def test_port_search_skips_a_port_in_use(kind, family):
    with FakeStmo() as f:
        p = first_free_port()
        blocker = socket.socket(family, kind)
        if family == socket.AF_INET6:
            blocker.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        blocker.bind(("::" if family == socket.AF_INET6 else "0.0.0.0", p))
        if kind == socket.SOCK_STREAM:
            blocker.listen()
        try:
            d = StreamMotionDriver(f.host, 1)
            d.connect()
            d.start()
            port = f.wait_peer()[1]
            assert 57000 <= port <= 59999 and port != p
            d.disconnect()
        finally:
            blocker.close()


def test_two_drivers_get_two_ports():
    with FakeStmo() as f, FakeStmo() as g:
        a, b = StreamMotionDriver(f.host, 1), StreamMotionDriver(g.host, 1)
        a.connect()
        b.connect()
        a.start()
        b.start()
        assert f.wait_peer()[1] != g.wait_peer()[1]
        a.disconnect()
        b.disconnect()


def test_all_ports_taken_falls_back_to_60000_then_fails_with_the_io_error(python_subprocess):
    code = """
import resource, socket, sys, time
sys.path.insert(0, %r)
from fake_stmo import FakeStmo
from kestrune._kestrune_core import stmo
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
held = []
def hold(p):
    s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    # As the driver probes: a port that is only some connection's local
    # end is still held here, so the driver cannot take it either.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("::", p)); s.listen()
    except OSError:
        s.close(); return False
    held.append(s); return True
# The fake selects on its sockets: they must come before the 3000 below.
with FakeStmo() as f:
    missed = [p for p in range(57000, 60000) if not hold(p)]
    # These ports lie in the kernel's ephemeral range: one that another
    # program's connection used a moment ago may be free again by the time
    # the driver probes, so hold what frees up before it starts.
    deadline = time.monotonic() + 2.0
    while missed and time.monotonic() < deadline:
        time.sleep(0.05)
        missed = [p for p in missed if not hold(p)]
    d = stmo.StreamMotionDriver(f.host, 1)
    try:
        d.connect(); d.start()
        print("port", f.wait_peer()[1])
        d.disconnect()
    except OSError as e:
        print("60000 busy", type(e).__name__, e)
    blocker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        blocker.bind(("0.0.0.0", 60000))
    except OSError as e:
        # The kernel hands 60000 out as an ephemeral port: another program took it since.
        print("60000 busy", type(e).__name__, e)
        sys.exit(0)
    # Another program's connection may have let one go since (pip in the background, say).
    missed = [p for p in missed if not hold(p)]
    try:
        d.connect()
    except OSError as e:
        print("error", type(e).__name__, str(e))
    print("connected", d.is_connected())
""" % FAKES
    r = python_subprocess(code)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    if any(line.startswith("60000 busy") for line in lines):
        pytest.skip("port 60000 is in use on this machine")
    assert lines[0] == "port 60000"
    assert lines[1].startswith("error OSError I/O Error: ")
    assert "in use" in lines[1]
    assert lines[2] == "connected False"


IPV6_OK = socket.has_ipv6 and os.path.exists("/proc/net/if_inet6")


@pytest.mark.skipif(not IPV6_OK, reason="no IPv6 on this host")
def test_ipv6_controller():
    try:
        fake = FakeStmo(host="::1").start()
    except OSError as e:
        pytest.skip(f"[::1]:60015 unavailable: {e}")
    try:
        d = StreamMotionDriver("::1", 2)
        d.connect()
        d.start()
        assert d.is_started()
        h = d.command_motion([joint_cmd(4.5)])
        sync(d)
        fake.step()
        h.wait_timeout(2)
        assert fake.wait_for("motion").position[0] == 4.5
        assert fake.peer[0] == "::1" and 57000 <= fake.peer[1] <= 59999
        d.disconnect()
    finally:
        fake.stop()


# ---------------------------------------------------------------- motion commands

def test_command_motion_sends_the_batch_in_order_one_per_status():
    with started() as (f, d):
        h = d.command_motion([joint_cmd(1.5), joint_cmd(2.5), joint_cmd(3.5)])
        sync(d)
        seqs = [f.next_seq + i for i in range(3)]
        step_answered(f, 2)
        assert h.is_set() is False
        step_answered(f)
        assert h.wait_timeout(2) is None
        m = f.motions()
        assert [p.seq for p in m] == seqs
        assert [p.position[0] for p in m] == [1.5, 2.5, 3.5]
        assert all(p.joint_format == 1 for p in m)


def test_command_motion_accepts_any_sequence():
    with started() as (f, d):
        d.command_motion((joint_cmd(1), joint_cmd(2)))

        class Seq(collections.abc.Sequence):
            def __len__(self):
                return 1

            def __getitem__(self, i):
                if i >= 1:
                    raise IndexError
                return joint_cmd(3)
        d.command_motion(Seq())
        sync(d)
        step_answered(f, 3)
        assert [p.position[0] for p in f.motions()] == [1, 2, 3]


def test_command_motion_empty_batch_is_set_at_once_and_sends_nothing():
    with started() as (f, d):
        t0 = time.time()
        h = d.command_motion([])
        t1 = time.time()
        assert h.is_set() is True
        assert h.get() is None and h.wait() is None and h.wait_timeout(0) is None
        assert t0 - 0.001 <= h.timestamp() <= t1 + 0.001
        assert str(h) == "StmoHandle(fulfilled=true)"
        f.step(3)
        quiet()
        assert f.motions() == []


@pytest.mark.parametrize("motions, message", [
    ("abc", "Can't extract `str` to `Vec`"),
    ("", "Can't extract `str` to `Vec`"),
    (5, None),
    ({"a": 1}, None),
    ([1], None),
    ([None], None),
    ((x for x in []), None),
])
def test_command_motion_argument_errors_come_first(motions, message):
    d = StreamMotionDriver("127.0.0.1", 1)  # not connected: the argument is looked at before
    with pytest.raises(TypeError) as e:
        d.command_motion(motions)
    if message:
        assert str(e.value) == message
    assert notes(e.value) == ["while processing 'motions'"]


def test_command_motion_element_error_names_motions_once():
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(TypeError) as e:
        d.command_motion([joint_cmd(1), "x", joint_cmd(2)])
    assert notes(e.value) == ["while processing 'motions'"]
    assert "MotionCommandPacket" in str(e.value)


def test_command_motion_before_start_raises_not_started():
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()
        for call in (lambda: d.command_motion([]), lambda: d.command_motion([joint_cmd(1)]),
                     lambda: d.command_motion_single(joint_cmd(1)), lambda: d.fetch_movement_limits(),
                     lambda: d.fetch_movement_limits(9)):
            with pytest.raises(Exception) as e:
                call()
            assert type(e.value) is Exception and str(e.value) == NOT_STARTED
        d.disconnect()


def test_command_motion_single():
    with started() as (f, d):
        assert d.command_motion_single(pose_cmd(7.0)) is None
        assert d.command_motion_single(motion=joint_cmd(8.0)) is None
        sync(d)
        step_answered(f, 2)
        a, b = f.motions()
        assert (a.joint_format, a.position[:3]) == (0, (7.0, 2.0, 3.0))
        assert (b.joint_format, b.position[0]) == (1, 8.0)


@pytest.mark.parametrize("bad", [None, 1, [joint_cmd(1)], PoseData(1, 2, 3, 4, 5, 6)])
def test_command_motion_single_argument_error(bad):
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(TypeError) as e:
        d.command_motion_single(bad)
    assert notes(e.value) == ["while processing 'motion'"]


def test_commands_are_copied_when_queued():
    with started() as (f, d):
        c = joint_cmd(1)
        d.command_motion_single(c)
        c.set_last_command(True)
        sync(d)
        step_answered(f)
        assert f.motions()[0].last_command == 0


@pytest.mark.parametrize("make, joint_format", [(lambda: joint_cmd(12.5), 1), (lambda: pose_cmd(12.5), 0)])
def test_filler_repeats_the_setpoint_in_its_own_format(make, joint_format):
    with started() as (f, d):
        d.command_motion_single(make())
        sync(d)
        step_answered(f)
        step_answered(f, 2)  # nothing queued: fillers
        held, *fillers = f.motions()
        assert len(fillers) == 2
        for p in fillers:
            assert p.joint_format == joint_format
            assert p.position == held.position
            assert p.last_command == 0
            # Pose commands travel in single precision, with one reserved word.
        assert p.reserved == ((0xFFFF, 0x3333, 0x3333) if p.double else (0xFFFF,))
        assert p.type == held.type


def test_send_last_command_marks_fillers():
    with started(send_last_command=True) as (f, d):
        d.command_motion_single(joint_cmd(1))
        sync(d)
        step_answered(f)
        step_answered(f)
        assert f.motions()[1].last_command == 1
        # A last command ends the motion: nothing is held any more.
        f.step(2)
        quiet()
        assert len(f.motions()) == 2


def test_last_command_drops_the_held_setpoint():
    with started() as (f, d):
        c = joint_cmd(3)
        c.set_last_command(True)
        d.command_motion_single(c)
        sync(d)
        step_answered(f)
        f.step(3)
        quiet()
        assert len(f.motions()) == 1
        assert f.motions()[0].last_command == 1


def test_stop_drops_the_held_setpoint_and_every_queued_command():
    with started() as (f, d):
        d.command_motion_single(joint_cmd(1))
        sync(d)
        step_answered(f)
        step_answered(f)  # a filler: the setpoint is held
        queued = d.command_motion([joint_cmd(10 + i) for i in range(5)])
        single = [joint_cmd(20)]
        d.command_motion_single(single[0])
        d.stop()
        assert wait_until(lambda: f.stops == 1)
        with pytest.raises(Exception) as e:
            queued.wait_timeout(2)
        assert str(e.value) == NOT_STARTED
        d.start()
        f.command_received = True  # a held setpoint would go out as fillers
        n = len(f.motions())
        f.step(4)
        quiet(0.2)
        # Neither the dropped commands nor a filler of the old setpoint.
        assert len(f.motions()) == n


def test_commands_queued_after_stop_go_out_after_the_next_start():
    with started() as (f, d):
        d.stop()
        d.command_motion_single(joint_cmd(5))
        d.start()
        step_answered(f)
        assert f.motions()[-1].position[0] == 5


# ---------------------------------------------------------------- queues

def test_pull_states_keeps_the_newest_50_oldest_first():
    with started() as (f, d):
        for i in range(60):
            f.send_status(Status(seq=1000 + i, ready=False))
        caught_up(f, d)
        states = d.pull_states()
        assert [s.seq for s in states] == list(range(1010, 1060))
        assert d.pull_states() == []
        assert type(states[0]).__name__ == "RobotStatusPacket"


def test_refresh_drains_and_the_limit_applies_per_drain():
    with started() as (f, d):
        for i in range(30):
            f.send_status(Status(seq=2000 + i, ready=False))
        quiet(0.2)
        d.refresh()
        for i in range(30):
            f.send_status(Status(seq=3000 + i, ready=False))
        caught_up(f, d)
        seqs = [s.seq for s in d.pull_states()]
        assert seqs == list(range(2010, 2030)) + list(range(3000, 3030))


def test_pull_command_positions_keeps_the_newest_10():
    with started() as (f, d):
        f.drop_replies[COMMAND_POSITION] = True
        caught_up(f, d)  # past an answer already on its way
        d.pull_command_positions()
        for i in range(15):
            f.send_raw(CommandPosition(timestamp=i, position=(float(i),) + (0.0,) * 8).encode(i))
        # A status behind them: once it is drained, so are they.
        f.send_status(Status(seq=4242, ready=False))
        assert wait_until(lambda: 4242 in [s.seq for s in d.pull_states()], 5.0)
        got = d.pull_command_positions()
        assert [p.timestamp for p in got] == list(range(5, 15))
        assert got[0].position.x == 5.0
        assert d.pull_command_positions() == []


def test_command_positions_are_polled_every_128_ms_while_statuses_come():
    # Spaced by the kernel's receive stamps: the fake's own thread may take the datagrams late.
    with started(period=0.004, kernel_timestamps=True) as (f, d):
        f.wait_count("command_position_request", 4, timeout=2)
        reqs = f.find("command_position_request")[:4]
        assert all(0.12e9 <= b.kt - a.kt < 0.2e9 for a, b in zip(reqs, reqs[1:])), [r.kt for r in reqs]
        p = d.wait_for_command_position(1.0)
        assert type(p).__name__ == "CommandPositionResponsePacket"


def test_command_position_polls_need_socket_traffic():
    # The thread has no timer: requests go out from socket readiness only,
    # and the version response is the first readiness.
    with started() as (f, d):
        f.wait_for("command_position_request", timeout=1)
        quiet(0.4)
        n = len(f.find("command_position_request"))
        f.step()  # readiness
        f.wait_count("command_position_request", n + 1, timeout=1)


def test_wait_for_command_position():
    with started() as (f, d):
        f.drop_replies[COMMAND_POSITION] = True
        caught_up(f, d)  # past an answer already on its way
        d.pull_command_positions()
        t0 = time.monotonic()
        assert d.wait_for_command_position(0) is None
        assert d.wait_for_command_position(0.0) is None
        assert time.monotonic() - t0 < 0.05
        t0 = time.monotonic()
        assert d.wait_for_command_position() is None
        assert 0.19 <= time.monotonic() - t0 < 1.0
        f.send_raw(CommandPosition(timestamp=41).encode(41))
        f.send_raw(CommandPosition(timestamp=42).encode(42))
        quiet()
        # A zero time-out does not even drain.
        assert d.wait_for_command_position(0) is None
        assert d.wait_for_command_position(1.0).timestamp == 41
        assert d.wait_for_command_position(timeout_secs=1.0).timestamp == 42
        later = threading_send_later(f, 0.15, CommandPosition(timestamp=43).encode(43))
        t0 = time.monotonic()
        assert d.wait_for_command_position(2.0).timestamp == 43
        assert time.monotonic() - t0 < 1.0
        later.join()


def threading_send_later(f, delay, data):
    t = threading.Timer(delay, lambda: f.send_raw(data))
    t.start()
    return t


@pytest.mark.parametrize("secs, message", [(-0.5, NEGATIVE), (float("nan"), TOO_BIG), (1e300, TOO_BIG)])
def test_wait_for_command_position_timeout_errors(secs, message):
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(BaseException) as e:
        d.wait_for_command_position(secs)
    assert not isinstance(e.value, Exception)
    assert str(e.value) == message
    with pytest.raises(TypeError) as e:
        d.wait_for_command_position("x")
    assert notes(e.value) == ["while processing 'timeout_secs'"]


def test_disconnect_empties_the_queues():
    with started() as (f, d):
        for i in range(5):
            f.send_status(Status(seq=500 + i, ready=False))
        quiet(0.2)
        d.refresh()
        d.disconnect()
        assert d.pull_states() == [] and d.pull_command_positions() == []


def test_queues_survive_connect_and_stop():
    with started() as (f, d):
        f.send_status(Status(seq=77, ready=False))
        caught_up(f, d)
        d.stop()
        assert [s.seq for s in d.pull_states()] == [77]


# ---------------------------------------------------------------- movement limits

def requests(f, start=0):
    return [(p.axis_number, p.limit_type) for p in (dg.packet for dg in f.find("threshold_request", start))]


def all_tables(axes=6):
    return [(a, t) for a in range(1, axes + 1) for t in range(3)]


def check_default(limits, axes=6):
    assert limits.vmax == 2000
    assert len(limits.joints) == axes
    for a, j in enumerate(limits.joints, start=1):
        for t, c in enumerate((j.velocity, j.acceleration, j.jerk)):
            table = default_threshold(a, t)
            assert c.no_payload == list(table.no_payload)
            assert c.max_payload == list(table.max_payload)


def test_fetch_movement_limits_six_axes():
    with started() as (f, d):
        t0 = time.monotonic()
        limits = d.fetch_movement_limits()
        took = time.monotonic() - t0
        check_default(limits)
        assert type(limits).__name__ == "JointMovementLimits"
        assert requests(f) == all_tables()
        reqs = f.find("threshold_request")
        gaps = sorted(b.t - a.t for a, b in zip(reqs, reqs[1:]))
        assert gaps[len(gaps) // 2] >= 0.02  # paced about 24 ms apart
        assert 0.4 <= took < 2.0


@pytest.mark.parametrize("extra", [1, 3])
def test_fetch_movement_limits_extra_axes(extra):
    with started() as (f, d):
        limits = d.fetch_movement_limits(extra_axis=extra)
        check_default(limits, 6 + extra)
        tables = all_tables(6 + extra)
        reqs = requests(f)
        assert reqs[:len(tables)] == tables
        # A pass of 27 answers overflows the 25 tables a drain keeps: the two
        # oldest are asked for again.
        assert reqs[len(tables):] == (tables[:2] if len(tables) > 25 else [])


def test_fetch_movement_limits_resends_only_what_is_missing():
    with started() as (f, d):
        f.drop_replies[THRESHOLD] = 3
        limits = d.fetch_movement_limits()
        check_default(limits)
        reqs = requests(f)
        assert reqs[:18] == all_tables()
        assert reqs[18:] == all_tables()[:3]


def test_fetch_movement_limits_caches_across_reconnects():
    with started() as (f, d):
        first = d.fetch_movement_limits()
        n = len(f.find("threshold_request"))
        # Cached: extra_axis is not even looked at.
        again = d.fetch_movement_limits(4)
        assert again.as_json() == first.as_json()
        assert again is not first
        d.disconnect()
        d.connect()
        with pytest.raises(Exception, match=NOT_STARTED):
            d.fetch_movement_limits()
        d.start()
        assert d.fetch_movement_limits(2).as_json() == first.as_json()
        quiet()
        assert len(f.find("threshold_request")) == n


def test_fetch_movement_limits_extra_axis_errors():
    with started() as (f, d):
        with pytest.raises(Exception) as e:
            d.fetch_movement_limits(4)
        assert type(e.value) is Exception
        assert str(e.value) == "StreamMotionError: Joint data len is too small: 9"
        for bad, exc in ((256, OverflowError), (-1, OverflowError), ("1", TypeError), (1.0, TypeError)):
            with pytest.raises(exc) as e:
                d.fetch_movement_limits(bad)
            assert notes(e.value) == ["while processing 'extra_axis'"]
        quiet()
        assert f.find("threshold_request") == []


def test_fetch_movement_limits_ignores_strange_and_repeated_tables():
    with started() as (f, d):
        odd = ThresholdTable(vmax=0, inter_check_time=1, no_payload=(7.0,) * 20, max_payload=(8.0,) * 20)
        first = ThresholdTable(vmax=0, inter_check_time=1, no_payload=(1.5,) * 20, max_payload=(2.5,) * 20)
        junk = ThresholdTable(vmax=99, inter_check_time=1, no_payload=(9.0,) * 20, max_payload=(9.0,) * 20)
        for axis, kind in ((0, 0), (7, 1), (2, 3)):
            f.send_raw(junk.encode(axis, kind))
        f.send_raw(first.encode(1, 0))
        f.send_raw(odd.encode(1, 0))  # a repeat: ignored
        quiet()
        limits = d.fetch_movement_limits()
        assert len(limits.joints) == 6
        j1 = limits.joints[0]
        assert j1.velocity.no_payload == [1.5] * 20 and j1.velocity.max_payload == [2.5] * 20
        # The first non-zero vmax: the junk tables were ignored, the first J1 table had 0.
        assert limits.vmax == 2000
        assert limits.joints[1].velocity.no_payload == list(default_threshold(2, 0).no_payload)


def test_fetch_movement_limits_threshold_queue_keeps_the_newest_25():
    with started() as (f, d):
        early = ThresholdTable(vmax=111, inter_check_time=1, no_payload=(4.0,) * 20, max_payload=(4.0,) * 20)
        junk = ThresholdTable(vmax=5, inter_check_time=1, no_payload=(0.0,) * 20, max_payload=(0.0,) * 20)
        f.send_raw(early.encode(1, 0))
        for _ in range(29):
            f.send_raw(junk.encode(0, 0))
        quiet()
        # 30 waiting plus the 18 answers of the first pass: the drain keeps
        # the newest 25, so the early table is gone.
        limits = d.fetch_movement_limits()
        check_default(limits)


def test_fetch_movement_limits_gives_up_after_5_seconds():
    with started() as (f, d):
        f.drop_replies[THRESHOLD] = True
        t0 = time.monotonic()
        with pytest.raises(TimeoutError) as e:
            d.fetch_movement_limits()
        took = time.monotonic() - t0
        assert str(e.value) == "Timeout"
        assert 4.9 <= took < 6.5
        # Every pass asked for all 18 again.
        assert len(requests(f)) >= 36
        f.drop_replies.clear()
        check_default(d.fetch_movement_limits())
