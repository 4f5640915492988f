import collections.abc
import gc
import json
import math
import os
import re
import socket
import sys
import threading
import time

import pytest

from fake_rmi import FakeRmi, default_reply, line
from kestrune._kestrune_core import JointFormat, JointTemplate, rmi
from support import FAKES
from support import open_fds as _fds
from support import blocked_thread, interrupt_after, threads_named, when_main_blocks

# Every test here shares a driver with its runner thread.
pytestmark = pytest.mark.threaded

_next = [10]
# The pid keeps parallel runs of the suite apart.
_NET = f"127.{150 + os.getpid() % 100}.0"


def host():
    # The port is fixed, so each test takes its own loopback address.
    _next[0] += 1
    return f"{_NET}.{_next[0]}"


@pytest.fixture
def fake():
    with FakeRmi(host()) as f:
        yield f


def connected(f, **kw):
    d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, **kw))
    d.connect()
    return d


def motion(x=1.0):
    cfg = rmi.FrcReadCartesianPositionResponse  # noqa: F841 (class exists)
    return rmi.FrcWaitTime(x)


# ---------------------------------------------------------------- connect, send, wait, disconnect

def test_connect_send_wait_disconnect(fake):
    d = rmi.RmiDriver(rmi.RmiDriverConfig(fake.host))
    assert d.version() is None and not d.is_connected()
    r = d.connect()
    assert isinstance(r, rmi.FrcConnectResponse)
    assert (r.error_id, r.port_number, r.major_version) == (0, fake.session_port, 7)
    assert d.version() == (7, 0) and d.is_connected() and not d.has_connection_errored()
    st = d.send(rmi.FrcGetStatus()).wait()
    assert isinstance(st, rmi.FrcGetStatusResponse) and st.servo_ready == 1
    ja = d.send(rmi.FrcReadJointAngles()).wait_timeout(5)
    assert ja.joint_angles.j2 == 2.0
    h = d.send(rmi.FrcWaitTime(0.25))
    assert h.wait().sequence_id == 1
    assert h.is_set() and isinstance(h.timestamp(), float) and abs(h.timestamp() - time.time()) < 60
    dh = d.disconnect()
    assert isinstance(dh.wait_timeout(5), rmi.FrcDisconnectResponse)
    assert not d.is_connected() and not d.has_connection_errored() and d.version() is None
    assert fake.lines() == ['{"Command":"FRC_GetStatus"}', '{"Command":"FRC_ReadJointAngles"}',
                            '{"Instruction":"FRC_WaitTime","SequenceID":1,"Time":0.25}',
                            '{"Communication":"FRC_Disconnect"}']
    assert fake.received[0] == ("handshake", b'{"Communication":"FRC_Connect"}\r\n')
    with pytest.raises(ConnectionError, match="Fanuc appears to be disconnected"):
        d.send(rmi.FrcGetStatus())
    with pytest.raises(ConnectionError):
        d.disconnect()
    # Connect again after disconnect: a new session and the counter starts over.
    d.connect()
    assert d.send(rmi.FrcWaitTime(1.0)).wait().sequence_id == 1
    d.disconnect()


def test_sequence_ids_count_instructions_only(fake):
    d = connected(fake)
    ids = [d.send(p).wait() for p in (rmi.FrcWaitTime(1.0), rmi.FrcGetStatus(), rmi.FrcSetUTool(2))]
    assert ids[0].sequence_id == 1 and ids[2].sequence_id == 2
    # A refused instruction uses its number up.
    lm = rmi.FrcLinearMotion  # noqa: F841
    d.disconnect()


def test_connect_twice_and_bad_arguments(fake):
    d = connected(fake)
    with pytest.raises(RuntimeError, match="Rmi packet structure error: Driver already started"):
        d.connect()
    assert d.send(rmi.FrcGetStatus()).wait()
    with pytest.raises(TypeError):
        d.connect(thread_config=5)
    with pytest.raises(TypeError):
        rmi.RmiDriver("127.0.0.1")
    d.disconnect()


@pytest.mark.parametrize("setup, exc, text", [
    (dict(connect_error=2556930), RuntimeError, "Fanuc returned error#: Invalid UTool Number. (2556930)"),
    (dict(connect_error=1234), RuntimeError, "Fanuc returned error#: Unrecognized FANUC Error ID (1234)"),
    (dict(major=4), RuntimeError, "Failed to initialize: Robot major version 4 is lower than expected 7"),
    (dict(connect_reply=b""), RuntimeError, "Expected single response from FRC_Connect, got: None"),
    (dict(connect_reply=b'{"a":1}\r\n{"b":2}\r\n'), RuntimeError, "got: Multiple"),
    (dict(connect_reply=b'{"Communication":"FRC_Connect"'), RuntimeError, "JSON error"),
    (dict(connect_reply=b'\xff\r\n'), UnicodeDecodeError, "invalid utf-8 sequence of 1 bytes from index 0"),
    (dict(refuse_session=True), OSError, "os error 111"),
])
def test_connect_failures(setup, exc, text):
    f = FakeRmi(host())
    for k, v in setup.items():
        setattr(f, k, v)
    with f:
        d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, timeout_secs=1.0))
        with pytest.raises(exc, match=text.replace("(", r"\(").replace(")", r"\)")):
            d.connect()
        assert not d.is_connected() and d.version() is None


def test_major_version_low_byte_and_zero_expected():
    f = FakeRmi(host(), major=261)
    with f:
        d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, expected_major_version=5))
        d.connect()
        assert d.version() == (5, 0)
        d.disconnect()


def test_connect_refused_on_handshake_port():
    d = rmi.RmiDriver(rmi.RmiDriverConfig(host()))
    with pytest.raises(OSError, match=r"os error 111"):
        d.connect()


def test_unicode_decode_error_carries_its_arguments(fake):
    d = connected(fake)
    fake.hold.add("FRC_GetStatus")
    h = d.send(rmi.FrcGetStatus())
    fake.wait_lines(1)
    fake.send_raw(b'{"Command":"FRC_GetStatus"\xc3(}\r\n')
    with pytest.raises(UnicodeDecodeError) as e:
        h.wait_timeout(5)
    assert e.value.encoding == "utf-8" and e.value.start == 26 and e.value.end == 27
    assert e.value.object == b'{"Command":"FRC_GetStatus"\xc3(}'
    assert "invalid utf-8 sequence of 1 bytes from index 26" in str(e.value)
    d.disconnect()


# ---------------------------------------------------------------- errors and pairing

def test_controller_errors_become_runtime_errors(fake):
    fake.errors.update({"FRC_ReadJointAngles": 2556930, "FRC_SetOverRide": 2556933, "FRC_Reset": 99,
                        "FRC_ReadError": 2556930})
    d = connected(fake)
    cases = [(rmi.FrcReadJointAngles(), "Fanuc returned error#: Invalid UTool Number. (2556930)"),
             (rmi.FrcSetOverRide(50), "Fanuc returned error#: Invalid Speed Override. (2556933)"),
             (rmi.FrcReset(), "Fanuc returned error#: Unrecognized FANUC Error ID (99)")]
    handles = [(d.send(p), t) for p, t in cases]
    for h, t in handles:
        for _ in range(2):
            with pytest.raises(RuntimeError) as e:
                h.wait_timeout(5)
            assert str(e.value) == t
        assert h.is_set() and h.timestamp() is not None
    # FRC_ReadError carries an error code as data, not as a failure.
    assert d.send(rmi.FrcReadError()).wait().error == 2556930
    d.disconnect()


def test_responses_out_of_order_pair_by_name_and_sequence(fake):
    fake.defer_instructions = True
    d = connected(fake)
    w1 = d.send(rmi.FrcWaitTime(1.0))
    w2 = d.send(rmi.FrcSetUTool(3))
    st = d.send(rmi.FrcGetStatus())
    # The command answer overtakes both instruction answers.
    assert isinstance(st.wait_timeout(5), rmi.FrcGetStatusResponse)
    assert w1.wait_timeout(5).sequence_id == 1
    assert isinstance(w2.wait_timeout(5), rmi.FrcSetUToolResponse) and w2.get().sequence_id == 2
    d.disconnect()


def test_instruction_replies_in_reverse_order(fake):
    fake.hold.add("FRC_WaitTime")
    d = connected(fake)
    hs = [d.send(rmi.FrcWaitTime(float(i))) for i in range(3)]
    fake.wait_lines(3)
    fake.send_raw(b"".join(line({"Instruction": "FRC_WaitTime", "ErrorID": 0, "SequenceID": s})
                           for s in (3, 2, 1)))
    assert [h.wait_timeout(5).sequence_id for h in hs] == [1, 2, 3]
    d.disconnect()


def test_unmatched_and_malformed_lines(fake):
    fake.hold.update({"FRC_ReadJointAngles", "FRC_GetStatus"})
    d = connected(fake)
    a = d.send(rmi.FrcReadJointAngles())
    b = d.send(rmi.FrcGetStatus())
    c = d.send(rmi.FrcGetStatus())
    e = d.send(rmi.FrcGetStatus())
    fake.wait_lines(4)
    # A response nobody asked for fails the oldest; a bad line fails the
    # oldest; blanks are skipped; a split line is one response.
    fake.send_raw(line({"Command": "FRC_ReadDIN", "ErrorID": 0, "PortNumber": 1, "PortValue": 1}))
    with pytest.raises(RuntimeError, match="Packet type does not match expected type"):
        a.wait_timeout(5)
    fake.send_raw(b"\r\n   \r\nnot json\r\n")
    with pytest.raises(RuntimeError, match="JSON error"):
        b.wait_timeout(5)
    whole = line({"Command": "FRC_GetStatus", "ErrorID": 0, "ServoReady": 1, "TPMode": 0, "RMIMotionStatus": 0,
                  "ProgramStatus": 0, "SingleStepMode": 0, "NumberUTool": 1, "NumberUFrame": 1})
    fake.send_raw(whole[:20])
    time.sleep(0.05)
    assert not c.is_set()
    fake.send_raw(whole[20:] + b"\xff\xfe\r\n")
    assert c.wait_timeout(5).servo_ready == 1
    with pytest.raises(UnicodeDecodeError):
        e.wait_timeout(5)
    d.disconnect()


@pytest.mark.parametrize("notice", [b'{"Communication":"FRC_SystemFault","SequenceID":0}\r\n',
                                    b'{"Communication":"FRC_Terminate"}\r\n'])
def test_system_fault_and_terminate_fail_the_oldest(fake, notice):
    fake.hold.add("FRC_GetStatus")
    d = connected(fake)
    a = d.send(rmi.FrcGetStatus())
    b = d.send(rmi.FrcGetStatus())
    fake.wait_lines(2)
    fake.send_raw(notice)
    with pytest.raises(RuntimeError, match="Rmi system fault or terminate received"):
        a.wait_timeout(5)
    assert not b.is_set()
    fake.release()
    assert isinstance(b.wait_timeout(5), rmi.FrcGetStatusResponse)
    d.disconnect()


@pytest.mark.parametrize("action, exc", [("close", ConnectionError), ("reset", OSError)])
def test_connection_lost_mid_request_completes_everything(fake, action, exc):
    # The connection goes only once all four are queued: a send after the
    # loss is refused instead of queued.
    queued_all = threading.Event()
    fake.script["FRC_Abort"] = lambda msg, f: [action] if queued_all.wait(10) else []
    d = connected(fake, buffer_cnt=1)
    queued = [d.send(rmi.FrcAbort())] + [d.send(rmi.FrcGetStatus()) for _ in range(3)]
    queued_all.set()
    for h in queued:
        with pytest.raises(exc):
            h.wait_timeout(5)
    deadline = time.monotonic() + 5
    while d.is_connected() and time.monotonic() < deadline:
        time.sleep(0.01)
    assert not d.is_connected() and d.has_connection_errored()
    with pytest.raises(ConnectionError):
        d.send(rmi.FrcGetStatus())
    with pytest.raises(OSError, match="sending on a closed channel"):
        d.disconnect()
    assert d.version() is None


def test_reset_error_copies_keep_only_the_kind(fake):
    fake.script["FRC_Abort"] = lambda msg, f: ["reset"]
    d = connected(fake)
    with pytest.raises(OSError) as e:
        d.send(rmi.FrcAbort()).wait_timeout(5)
    assert str(e.value) in ("connection reset", "broken pipe")


# ---------------------------------------------------------------- flow control and disconnect

def test_buffer_cnt_limits_requests_in_flight(fake):
    fake.hold.add("FRC_GetStatus")
    d = connected(fake, buffer_cnt=2)
    hs = [d.send(rmi.FrcGetStatus()) for _ in range(5)]
    fake.wait_lines(2)
    time.sleep(0.1)
    assert len(fake.lines()) == 2
    fake.hold.clear()
    fake.release()
    assert all(isinstance(h.wait_timeout(5), rmi.FrcGetStatusResponse) for h in hs)
    assert len(fake.lines()) == 5
    d.disconnect()


def test_disconnect_goes_ahead_of_queued_requests(fake):
    fake.hold.add("FRC_GetStatus")
    d = connected(fake, buffer_cnt=1)
    first = d.send(rmi.FrcGetStatus())
    fake.wait_lines(1)
    waiting = [d.send(rmi.FrcGetStatus()) for _ in range(3)]
    dh = d.disconnect()
    assert isinstance(dh.wait_timeout(5), rmi.FrcDisconnectResponse)
    assert fake.lines() == ['{"Command":"FRC_GetStatus"}', '{"Communication":"FRC_Disconnect"}']
    for h in [first] + waiting:
        with pytest.raises(ConnectionError):
            h.wait_timeout(5)


def test_disconnect_without_answer_is_bounded(fake):
    fake.hold.add("FRC_Disconnect")
    d = connected(fake, timeout_secs=0.3)
    t0 = time.monotonic()
    dh = d.disconnect()
    assert time.monotonic() - t0 < 3
    with pytest.raises(ConnectionError):
        dh.wait_timeout(1)


def test_send_full_reset_writes_reset_abort_reset(fake):
    fake.errors["FRC_Abort"] = 2556940
    d = connected(fake)
    h = d.send_full_reset()
    assert isinstance(h.wait_timeout(5), rmi.FrcResetResponse)
    assert fake.lines() == ['{"Command":"FRC_Reset"}', '{"Command":"FRC_Abort"}', '{"Command":"FRC_Reset"}']
    d.disconnect()
    with pytest.raises(ConnectionError):
        d.send_full_reset()


def _runner_threads():
    return threads_named("fanuc-rmi-runner")


def test_drop_without_disconnect_returns_promptly(fake):
    fake.hold.add("FRC_GetStatus")
    fds = _fds()
    d = connected(fake)
    h = d.send(rmi.FrcGetStatus())
    fake.wait_lines(1)
    t0 = time.monotonic()
    del d
    gc.collect()
    assert time.monotonic() - t0 < 2
    with pytest.raises(ConnectionError):
        h.wait_timeout(2)
    assert _fds() <= fds


# ---------------------------------------------------------------- send path

def test_send_refuses_non_finite_numbers(fake):
    d = connected(fake)
    with pytest.raises(ValueError, match="'Time'"):
        d.send(rmi.FrcWaitTime(math.nan))
    pos = d.send(rmi.FrcReadCartesianPosition()).wait()
    mv = rmi.FrcLinearMotion(pos.config, pos.pos, rmi.SpeedType.MMSec, 10, rmi.TermType.FINE, 0)
    ok = d.send(mv).wait_timeout(5)
    bad = rmi.FrcJointMotionJRep(rmi.JointAngles(JointFormat.FanucDeg, JointTemplate.SIX, 1.0, math.inf, 0, 0, 0, 0), rmi.SpeedType.MMSec, 10,
                                 rmi.TermType.FINE, 0)
    with pytest.raises(ValueError, match="'JointAngle.J2'"):
        d.send(bad)
    assert '"J2": null' in str(bad)
    # The two refusals used up their numbers.
    assert ok.sequence_id == 2
    d.disconnect()


class _Bad:
    def into_send_packet(self):
        return rmi.FrcGetStatus().into_send_packet()

    @staticmethod
    def counterpart_typeinfo():
        return 5


class _Raises:
    def into_send_packet(self):
        raise KeyError("nope")


def test_send_protocol_errors(fake):
    d = connected(fake)
    with pytest.raises(TypeError):
        d.send(_Bad())
    with pytest.raises(KeyError):
        d.send(_Raises())
    with pytest.raises(AttributeError):
        d.send(object())
    assert fake.lines() == []
    d.disconnect()


def test_feature_gates():
    f = FakeRmi(host(), major=4)
    with f:
        d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, expected_major_version=4))
        d.connect()
        pos = d.send(rmi.FrcReadCartesianPosition()).wait()
        mv = rmi.FrcLinearMotion(pos.config, pos.pos, rmi.SpeedType.MMSec, 10, rmi.TermType.FINE, 0)
        mv.alim = 5
        with pytest.raises(RuntimeError, match="Rmi feature gate validation error: ALIM: Requires major version 5 or higher"):
            d.send(mv)
        d.disconnect()
    f = FakeRmi(host(), major=5)
    with f:
        d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, expected_major_version=5))
        d.connect()
        with pytest.raises(RuntimeError, match="ALIM: Missing software option 'R921'"):
            d.send(mv)
        d.disconnect()
        d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, expected_major_version=5,
                                              software_options=[rmi.SoftwareOptions.R921]))
        d.connect()
        assert d.send(mv).wait_timeout(5).sequence_id == 1
        d.disconnect()


# ---------------------------------------------------------------- handles and queues

def test_handle_waits_and_generic_alias(fake):
    fake.hold.add("FRC_GetStatus")
    d = connected(fake)
    h = d.send(rmi.FrcGetStatus())
    assert not h.is_set() and h.timestamp() is None
    with pytest.raises(RuntimeError, match="Response has not been fulfilled yet"):
        h.get()
    with pytest.raises(RuntimeError, match="Operation timed out"):
        h.wait_timeout(0)
    with pytest.raises(TypeError):
        h.wait_timeout("1")
    got = []
    ts = [blocked_thread(lambda: got.append(h.wait_timeout(-1))) for _ in range(2)]
    fake.wait_lines(1)  # held, so release() finds it
    fake.release()
    for t in ts:
        t.join(5)
    assert len(got) == 2 and got[0] is not got[1]
    assert rmi.RmiHandle[int] is not None and rmi.RmiHandleQueue["x"] is not None
    with pytest.raises(TypeError):
        rmi.RmiHandle()
    d.disconnect()


def test_handle_queue(fake):
    q = rmi.RmiHandleQueue()
    assert q.all_set() and q.handles() == [] and q.responses() == [] and q.wait_all() == []
    assert q.raise_errors() is None
    with pytest.raises(RuntimeError, match="Response has not been fulfilled yet"):
        q.wait_next()
    d = connected(fake)
    packet = d.send(rmi.FrcReadJointAngles()).wait().into_response_packet()
    with pytest.raises(ValueError, match="Cannot convert packet to Python object without a known type"):
        q.packet_into_py(packet)
    fake.hold.add("FRC_ReadJointAngles")
    fake.errors["FRC_GetStatus"] = 2556933
    with pytest.raises(TypeError):
        q.push(5)
    q.push(d.send(rmi.FrcReadJointAngles()))
    with pytest.raises(TypeError, match="Mismatched response handle types: expected FrcReadJointAnglesResponse, "
                                        "got FrcGetStatusResponse"):
        q.push(d.send(rmi.FrcGetStatus()))
    q.push(d.send(rmi.FrcReadJointAngles()))
    assert not q.all_set() and q.raise_errors() is None
    with pytest.raises(RuntimeError, match="Operation timed out"):
        q.wait_all_timeout(0.05)
    fake.wait_lines(4)
    fake.release()
    assert len(q.wait_all_timeout(5)) == 2 and q.all_set()
    assert isinstance(q.packet_into_py(packet), rmi.FrcReadJointAnglesResponse)
    assert len(q.responses()) == 2 and all(h.is_set() for h in q.handles())
    # Held until the wait is under way: an answer that lands first leaves no handle to wait for.
    seen = len(fake.lines())
    q.push(d.send(rmi.FrcReadJointAngles()))
    fake.wait_lines(seen + 1)
    with when_main_blocks(fake.release):
        assert isinstance(q.wait_next_timeout(5), rmi.FrcReadJointAnglesResponse)
    fake.hold.clear()
    q.prune()
    assert q.handles() == []
    q.clear()
    with pytest.raises(TypeError):
        q.push(d.send(rmi.FrcGetStatus()))
    eq = rmi.RmiHandleQueue()
    eq.push(d.send(rmi.FrcGetStatus()))
    with pytest.raises(RuntimeError, match="Invalid Speed Override"):
        eq.wait_all_timeout(5)
    with pytest.raises(RuntimeError, match="Invalid Speed Override"):
        eq.raise_errors()
    d.disconnect()


def test_wait_all_blocks_push_from_other_threads(fake):
    fake.hold.add("FRC_GetStatus")
    d = connected(fake)
    q = rmi.RmiHandleQueue()
    q.push(d.send(rmi.FrcGetStatus()))
    t = blocked_thread(q.wait_all_timeout, 5)
    with pytest.raises(RuntimeError, match="Already borrowed"):
        q.push(d.send(rmi.FrcGetStatus()))
    fake.wait_lines(2)
    fake.release()
    t.join(5)
    d.disconnect()


# ---------------------------------------------------------------- sixteen threads

def test_sixteen_threads_share_one_driver(fake):
    assert _runner_threads() == []
    fds_before = _fds()
    d = connected(fake)
    deadline = time.monotonic() + 2
    while not _runner_threads() and time.monotonic() < deadline:
        time.sleep(0.005)  # the thread names itself once it runs
    assert len(_runner_threads()) == 1
    errors = []

    def worker(k):
        try:
            for i in range(500):
                if i % 5 == 0:
                    h = d.send(rmi.FrcReadDIN(k * 1000 + i))
                    r = h.wait_timeout(10)
                    assert r.port_number == k * 1000 + i
                else:
                    h = d.send(rmi.FrcWaitTime(float(i)))
                    r = h.wait_timeout(10)
                    assert isinstance(r, rmi.FrcWaitTimeResponse)
        except Exception as e:  # noqa: BLE001
            errors.append(e)

    ts = [threading.Thread(target=worker, args=(k,)) for k in range(16)]
    for t in ts:
        t.start()
    for t in ts:
        t.join(120)
    assert errors == []
    assert len(fake.lines()) == 16 * 500
    seqs = sorted(int(x.split('"SequenceID":')[1].split(",")[0]) for x in fake.lines() if "Instruction" in x)
    assert seqs == list(range(1, 16 * 400 + 1))
    d.disconnect()
    del d
    gc.collect()
    assert _runner_threads() == []
    assert _fds() <= fds_before + 2  # the fake's own sockets close with it


def test_sends_racing_a_lost_connection_all_end(fake):
    # The session closes while four threads keep sending: every send either
    # fails at once or gets a handle that completes, none is left waiting.
    served = [0]

    def answer_then_close(msg, f):
        served[0] += 1
        return ["close"] if served[0] == 300 else [line(default_reply(msg))]

    fake.script["FRC_GetStatus"] = answer_then_close
    d = connected(fake)
    outcomes = collections.Counter()
    lock = threading.Lock()

    def worker():
        handles = []
        while True:
            try:
                handles.append(d.send(rmi.FrcGetStatus()))
            except (ConnectionError, OSError):
                break
            if len(handles) % 4 == 0:
                time.sleep(0)
        for h in handles:
            try:
                h.wait_timeout(10)
                kind = "answered"
            except OSError:  # closed, or reset with lines still unread at the peer
                kind = "failed"
            except Exception as e:  # noqa: BLE001
                kind = repr(e)
            with lock:
                outcomes[kind] += 1

    ts = [threading.Thread(target=worker) for _ in range(4)]
    for t in ts:
        t.start()
    for t in ts:
        t.join(60)
    assert not any(t.is_alive() for t in ts)
    assert set(outcomes) <= {"answered", "failed"}, outcomes
    assert outcomes["answered"] == 299


def test_short_waits_stay_short_after_fast_answers(fake):
    # Fast answers open a spin window for later requests; a wait's own
    # bound still decides how long it lasts.
    d = connected(fake)
    for _ in range(300):
        d.send(rmi.FrcGetStatus()).wait()
    fake.hold.add("FRC_GetStatus")
    h = d.send(rmi.FrcGetStatus())
    t0 = time.monotonic()
    with pytest.raises(RuntimeError, match="Operation timed out"):
        h.wait_timeout(0)
    assert time.monotonic() - t0 < 0.05
    t0 = time.monotonic()
    with pytest.raises(RuntimeError, match="Operation timed out"):
        h.wait_timeout(0.05)
    assert 0.05 <= time.monotonic() - t0 < 1
    fake.wait_lines(301)
    fake.release()
    assert isinstance(h.wait_timeout(5), rmi.FrcGetStatusResponse)
    # A reply long after the window: the sleeping wait is still woken.
    fake.delays["FRC_GetStatus"] = 0.05
    fake.hold.clear()
    t0 = time.monotonic()
    assert isinstance(d.send(rmi.FrcGetStatus()).wait(), rmi.FrcGetStatusResponse)
    assert time.monotonic() - t0 < 5
    d.disconnect()


def test_one_request_at_a_time_pairs_every_answer(fake):
    # Send then wait, over and over with commands and instructions mixed:
    # each answer lands on its own request.
    d = connected(fake, buffer_cnt=1)
    for i in range(1, 401):
        if i % 3:
            assert d.send(rmi.FrcReadDIN(i)).wait_timeout(5).port_number == i
        else:
            assert d.send(rmi.FrcWaitTime(0.5)).wait_timeout(5).sequence_id == i // 3
    assert len(fake.lines()) == 400
    d.disconnect()


# ---------------------------------------------------------------- configuration and options

def test_config_defaults_and_setters():
    c = rmi.RmiDriverConfig("10.0.0.1")
    assert (c.address, c.expected_major_version, c.software_options, c.buffer_cnt, c.timeout_secs) == \
        ("10.0.0.1", 7, [], 8, 2.0)
    import ipaddress
    assert rmi.RmiDriverConfig(ipaddress.ip_address("::1")).address == "::1"
    with pytest.raises(TypeError):
        c.address = ipaddress.ip_address("::1")
    with pytest.raises(RuntimeError, match="Invalid IP address: invalid IP address syntax"):
        c.address = "192.168.01.10"
    for bad in ("10.0.0.256", "192.168.01.10", "192.168.1"):
        with pytest.raises(ValueError, match="invalid IP address syntax"):
            rmi.RmiDriverConfig(bad)
    with pytest.raises(TypeError):
        rmi.RmiDriverConfig("10.0.0.1", software_options="R921")
    c2 = rmi.RmiDriverConfig("10.0.0.1", software_options=(rmi.SoftwareOptions.R921,) * 2)
    assert c2.software_options[0] is rmi.SoftwareOptions.R921 and len(c2.software_options) == 2
    for v in (256, -1):
        with pytest.raises(OverflowError):
            rmi.RmiDriverConfig("10.0.0.1", buffer_cnt=v)
    with pytest.raises(RuntimeError, match="buffer_cnt must be at least 1"):
        rmi.RmiDriverConfig("10.0.0.1", buffer_cnt=0, timeout_secs=0)
    with pytest.raises(RuntimeError, match="buffer_cnt must be at least 1"):
        c.buffer_cnt = 0
    assert c.buffer_cnt == 8
    for v in (0, -0.0, -1):
        with pytest.raises(RuntimeError, match="timeout_secs must be positive"):
            rmi.RmiDriverConfig("10.0.0.1", timeout_secs=v)
    assert rmi.RmiDriverConfig("10.0.0.1", timeout_secs=True).timeout_secs == 1.0
    assert rmi.RmiDriverConfig("10.0.0.1", timeout_secs=1e-10).timeout_secs == 0.0
    with pytest.raises(RuntimeError, match="Timeout must be positive"):
        c.timeout_secs = 0
    c.timeout_secs = 0.25
    assert c.timeout_secs == 0.25
    with pytest.raises(ValueError, match="cannot convert float seconds to Duration"):
        rmi.RmiDriverConfig("10.0.0.1", timeout_secs=math.nan)
    with pytest.raises(AttributeError):
        del c.buffer_cnt


@pytest.mark.parametrize("text", ["1.2.3.4\x00garbage", "1.2.3.4\x00", "\x00", "::1\x00::2"])
def test_address_with_embedded_nul_is_refused(text):
    with pytest.raises(ValueError) as e:
        rmi.RmiDriverConfig(text)
    assert str(e.value) == "invalid IP address syntax"
    c = rmi.RmiDriverConfig("10.0.0.1")
    with pytest.raises(RuntimeError) as e:
        c.address = text
    assert str(e.value) == "Rmi packet structure error: Invalid IP address: invalid IP address syntax"
    assert c.address == "10.0.0.1"


def test_zero_duration_timeout_fails_connect(fake):
    d = rmi.RmiDriver(rmi.RmiDriverConfig(fake.host, timeout_secs=1e-10))
    with pytest.raises(OSError):
        d.connect()
    assert not d.is_connected()


def test_software_options():
    so = rmi.SoftwareOptions
    assert int(so.R806) == 806 and repr(so.R640) == "SoftwareOptions.R640"
    assert so.R921 != so.R792 and so.R921 == so.R921
    with pytest.raises(TypeError):
        so()
    names = rmi.__all__
    assert names[:4] == ["RmiDriver", "RmiDriverConfig", "RmiHandle", "RmiHandleQueue"]
    assert names[-1] == "SoftwareOptions" and len(names) == 106


# ---------------------------------------------------------------- signals and state queries

def test_ctrl_c_interrupts_a_wait_on_the_main_thread(fake):
    import signal
    fake.hold.add("FRC_GetStatus")
    d = connected(fake)
    h = d.send(rmi.FrcGetStatus())
    # A background job may have SIGINT ignored: the test needs Python's own handler.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        timer = interrupt_after(0.2, "kill")
        t0 = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            h.wait()
        assert time.monotonic() - t0 < 3
        timer.join()
    finally:
        signal.signal(signal.SIGINT, previous)
    fake.wait_lines(1)
    fake.release()
    assert isinstance(h.wait_timeout(5), rmi.FrcGetStatusResponse)
    d.disconnect()


def test_dead_runner_is_reported_on_every_call(fake, capfd):
    fake.script["FRC_Abort"] = lambda msg, f: ["close"]
    d = connected(fake)
    with pytest.raises(ConnectionError):
        d.send(rmi.FrcAbort()).wait_timeout(5)
    deadline = time.monotonic() + 5
    while d.is_connected() and time.monotonic() < deadline:
        time.sleep(0.01)
    capfd.readouterr()
    assert not d.is_connected() and not d.is_connected()
    err = capfd.readouterr().err
    assert err.count("RMI runner thread is dead, connection lost") == 2
    assert d.has_connection_errored() and d.version() == (7, 0)


def test_unanswered_line_while_idle_is_ignored(fake):
    d = connected(fake)
    fake.send_raw(line({"Command": "FRC_GetStatus", "ErrorID": 0}))
    # The runner reads a line and deals with it before it writes what is queued.
    deadline = time.monotonic() + 5
    while fake.driver_unread() != 0 and time.monotonic() < deadline:
        time.sleep(0.002)
    assert fake.driver_unread() == 0
    assert d.send(rmi.FrcReadDIN(4)).wait_timeout(5).port_number == 4
    d.disconnect()


def test_sending_disconnect_packet_keeps_the_connection(fake):
    d = connected(fake)
    assert isinstance(d.send(rmi.FrcDisconnect()).wait_timeout(5), rmi.FrcDisconnectResponse)
    assert d.is_connected()
    d.disconnect()


# ---------------------------------------------------------------- over-long response lines

MIB = 1 << 20


@pytest.mark.parametrize("length, split_line_end, too_long", [
    (MIB, True, False),             # exactly the limit, "\r" and "\n" in different reads
    (MIB + 1, False, True),
    (MIB + 1, True, True),
    (5 * MIB // 2, False, True),    # several MiB are still one refused line
])
def test_over_long_response_line_fails_only_its_request(fake, length, split_line_end, too_long):
    body = line(default_reply({"Command": "FRC_ReadDIN", "PortNumber": 1}))[:-2]
    # Blanks inside the object: every part of the line but its start is JSON.
    whole = b"{" + b" " * (length - len(body)) + body[1:] + b"\r\n"
    pieces = [whole[i:i + 65536] for i in range(0, len(whole) - 2, 65536)]
    pieces += [b"\r", b"\n"] if split_line_end else [b"\r\n"]

    def reply(msg, f):
        if msg["PortNumber"] != 1:
            return [line(default_reply(msg))]
        return [x for p in pieces for x in (p, 0.002)]

    fake.script["FRC_ReadDIN"] = reply
    d = connected(fake)
    hs = [d.send(rmi.FrcReadDIN(p)) for p in range(1, 6)]
    if too_long:
        with pytest.raises(RuntimeError) as e:
            hs[0].wait_timeout(10)
        assert str(e.value) == "JSON error: response line too long"
    else:
        assert hs[0].wait_timeout(10).port_number == 1
    assert [h.wait_timeout(10).port_number for h in hs[1:]] == [2, 3, 4, 5]
    assert isinstance(d.send(rmi.FrcGetStatus()).wait_timeout(5), rmi.FrcGetStatusResponse)
    d.disconnect()


# ---------------------------------------------------------------- argument errors name the class

@pytest.mark.parametrize("target, method, args, kwargs, text", [
    ("driver", "send", (), {}, "RmiDriver.send() missing 1 required positional argument: 'packet'"),
    ("driver", "send", (1, 2), {}, "RmiDriver.send() takes 1 positional arguments but 2 were given"),
    ("driver", "send", (), {"pkt": 1}, "RmiDriver.send() got an unexpected keyword argument 'pkt'"),
    ("driver", "connect", (None, None), {},
     "RmiDriver.connect() takes from 0 to 1 positional arguments but 2 were given"),
    ("driver", "connect", (), {"config": None}, "RmiDriver.connect() got an unexpected keyword argument 'config'"),
    ("driver", "connect", (None,), {"thread_config": None},
     "RmiDriver.connect() got multiple values for argument 'thread_config'"),
    ("handle", "wait_timeout", (), {},
     "RmiHandle.wait_timeout() missing 1 required positional argument: 'timeout_secs'"),
    ("handle", "wait_timeout", (1, 2), {}, "RmiHandle.wait_timeout() takes 1 positional arguments but 2 were given"),
    ("handle", "wait_timeout", (), {"timeout": 1},
     "RmiHandle.wait_timeout() got an unexpected keyword argument 'timeout'"),
    ("queue", "push", (), {}, "RmiHandleQueue.push() missing 1 required positional argument: 'handle'"),
    ("queue", "push", (1, 2), {}, "RmiHandleQueue.push() takes 1 positional arguments but 2 were given"),
    ("queue", "push", (), {"h": 1}, "RmiHandleQueue.push() got an unexpected keyword argument 'h'"),
    ("queue", "packet_into_py", (), {},
     "RmiHandleQueue.packet_into_py() missing 1 required positional argument: 'packet'"),
    ("queue", "packet_into_py", (1, 2), {},
     "RmiHandleQueue.packet_into_py() takes 1 positional arguments but 2 were given"),
    ("queue", "packet_into_py", (), {"pkt": 1},
     "RmiHandleQueue.packet_into_py() got an unexpected keyword argument 'pkt'"),
    ("queue", "wait_all_timeout", (), {},
     "RmiHandleQueue.wait_all_timeout() missing 1 required positional argument: 'timeout_secs'"),
    ("queue", "wait_all_timeout", (1, 2), {},
     "RmiHandleQueue.wait_all_timeout() takes 1 positional arguments but 2 were given"),
    ("queue", "wait_all_timeout", (), {"secs": 1},
     "RmiHandleQueue.wait_all_timeout() got an unexpected keyword argument 'secs'"),
    ("queue", "wait_next_timeout", (), {},
     "RmiHandleQueue.wait_next_timeout() missing 1 required positional argument: 'timeout_secs'"),
    ("queue", "wait_next_timeout", (1, 2), {},
     "RmiHandleQueue.wait_next_timeout() takes 1 positional arguments but 2 were given"),
    ("queue", "wait_next_timeout", (), {"secs": 1},
     "RmiHandleQueue.wait_next_timeout() got an unexpected keyword argument 'secs'"),
])
def test_method_argument_errors_name_their_class(fake, target, method, args, kwargs, text):
    d = connected(fake)
    objects = {"driver": d, "handle": d.send(rmi.FrcGetStatus()), "queue": rmi.RmiHandleQueue()}
    with pytest.raises(TypeError) as e:
        getattr(objects[target], method)(*args, **kwargs)
    assert str(e.value) == text
    # The same through the class, as an unbound method.
    with pytest.raises(TypeError) as e:
        getattr(type(objects[target]), method)(objects[target], *args, **kwargs)
    assert str(e.value) == text
    d.disconnect()


# ---------------------------------------------------------------- a session that never answers

def test_silent_session_times_out_and_disconnect_still_returns(fake):
    fake.silent = True
    before = len(_runner_threads())
    d = connected(fake, timeout_secs=0.3)
    h = d.send(rmi.FrcGetStatus())
    with pytest.raises(RuntimeError) as e:
        h.wait_timeout(0.2)
    assert str(e.value) == "Operation timed out" and not h.is_set()
    t0 = time.monotonic()
    dh = d.disconnect()
    assert time.monotonic() - t0 < 3
    with pytest.raises(ConnectionError):
        dh.wait_timeout(1)
    with pytest.raises(ConnectionError):
        h.wait_timeout(1)
    assert not d.is_connected()
    assert fake.lines() == ['{"Command":"FRC_GetStatus"}', '{"Communication":"FRC_Disconnect"}']
    deadline = time.monotonic() + 5
    while len(_runner_threads()) > before and time.monotonic() < deadline:
        time.sleep(0.01)
    assert len(_runner_threads()) == before


# ---------------------------------------------------------------- disconnect behind a partly written line

def test_disconnect_never_splits_a_partly_written_line():
    fake = FakeRmi(host())
    fake.session_rcvbuf = 4096
    with fake:
        d = connected(fake, timeout_secs=10)
        fake.stall_reading = True
        name = "P" * (8 * MIB)  # more than the socket buffers of both ends hold
        big = d.send(rmi.FrcCall(name))
        deadline = time.monotonic() + 5
        while fake.unread_bytes() == 0 and time.monotonic() < deadline:
            time.sleep(0.005)
        time.sleep(0.1)
        assert 0 < fake.unread_bytes() < len(name)
        done = []
        t = threading.Thread(target=lambda: done.append(d.disconnect()))
        t.start()
        time.sleep(0.2)
        assert t.is_alive()  # its line waits behind the partial one
        fake.stall_reading = False
        t.join(15)
        assert not t.is_alive()
        assert isinstance(done[0].wait_timeout(5), rmi.FrcDisconnectResponse)
        assert isinstance(big.wait_timeout(5), rmi.FrcCallResponse)
        deadline = time.monotonic() + 5
        while fake.partial is None and time.monotonic() < deadline:
            time.sleep(0.01)
        assert fake.partial == b""
        got = fake.lines()
        assert len(got) == 2 and got[1] == '{"Communication":"FRC_Disconnect"}'
        assert json.loads(got[0]) == {"Instruction": "FRC_Call", "SequenceID": 1, "ProgramName": name}


# ---------------------------------------------------------------- configuration input

class _ClaimedLength(collections.abc.Sequence):
    """A sequence whose __len__ says `claimed` whatever it holds."""

    def __init__(self, claimed, items):
        self.claimed, self.items = claimed, items

    def __len__(self):
        if isinstance(self.claimed, Exception):
            raise self.claimed
        return self.claimed

    def __getitem__(self, i):
        return self.items[i]


@pytest.mark.parametrize("claimed", [2 ** 62, sys.maxsize, 2 ** 64, -1, 0, KeyError("len")])
def test_software_options_length_only_sizes_the_result(claimed):
    so = rmi.SoftwareOptions
    seq = _ClaimedLength(claimed, [so.R921, so.R792])
    c = rmi.RmiDriverConfig("10.0.0.1", software_options=seq)
    assert c.software_options == [so.R921, so.R792]
    c.software_options = _ClaimedLength(claimed, [so.R792])
    assert c.software_options == [so.R792]
    with pytest.raises(TypeError) as e:
        c.software_options = _ClaimedLength(claimed, [so.R921, 5])
    assert e.value.__notes__ == ["while processing 'software_options'"]
    assert c.software_options == [so.R792]


@pytest.mark.parametrize("text", ["\ud800", "10.0.0.1\udfff"])
def test_address_encode_error_names_the_parameter(text):
    with pytest.raises(UnicodeEncodeError) as e:
        rmi.RmiDriverConfig(text)
    assert e.value.__notes__ == ["while processing 'address'"]
    c = rmi.RmiDriverConfig("10.0.0.1")
    with pytest.raises(UnicodeEncodeError) as e:
        c.address = text
    assert e.value.__notes__ == ["while processing 'address'"]
    assert c.address == "10.0.0.1"


# ---------------------------------------------------------------- trace events of the runner

_TRACE_SCRIPT = """
import sys
sys.path.insert(0, {fakes!r})
from fake_rmi import FakeRmi
from kestrune._kestrune_core import rmi
with FakeRmi({host!r}) as f:
    d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host))
    d.connect()
    d.send(rmi.FrcGetStatus()).wait_timeout(5)
    f.hold.add("FRC_ReadDIN")
    hs = [d.send(rmi.FrcReadDIN(1)), d.send(rmi.FrcReadDIN(2))]
    f.wait_lines(3)
    f.release()
    for h in hs:
        h.wait_timeout(5)
    d.disconnect()
print("done")
"""


def test_runner_trace_events(python_subprocess):
    r = python_subprocess(_TRACE_SCRIPT.format(fakes=FAKES, host=host()),
                          env={"KESTRUNE_LOG": "trace", "NO_COLOR": "1"})
    assert r.returncode == 0 and r.stdout == "done\n", r.stderr
    events = re.findall(r"^\S+ TRACE kestrune::rmi::driver: (.*)$", r.stderr, re.M)
    writing = [e for e in events if e.startswith("Writing to RMI tcp stream")]
    wrote = [e for e in events if e.startswith("Wrote packet to RMI stream")]
    parsed = [e for e in events if e.startswith("Variadic string parsed")]
    assert writing and set(writing) == {"Writing to RMI tcp stream"}
    # One per request written (the disconnect ends the runner instead).
    assert wrote == ["Wrote packet to RMI stream writes=1"] * 3
    assert "Variadic string parsed parts=1" in parsed and "Variadic string parsed parts=2" in parsed
    assert all(re.fullmatch(r"Variadic string parsed parts=\d+", e) for e in parsed)
