import gc
import ipaddress
import math
import re
import signal
import struct
import threading
import time
import types

import pytest

import fake_hmi
from fake_hmi import ack, error_reply, ext_resp, header_bytes, resp, next_host
from hmi_session import fake  # noqa: F401 (a fixture)
from kestrune._kestrune_core import ThreadConfig, hmi
from support import open_fds as fds
from support import interrupt_after, thread_cpu_seconds, threads_named, wait_until

# Every test here shares a driver with its runner thread.
pytestmark = pytest.mark.threaded

HmiDriver = hmi.HmiDriver
HmiHandle = hmi.HmiHandle

host = next_host


def connected(f, **kw):
    d = HmiDriver(f.host)
    d.connect(**kw)
    return d


def runner_threads():
    return threads_named("fanuc-hmi-runner")


def no_runner_left(before=0):
    end = time.monotonic() + 2
    while len(runner_threads()) > before and time.monotonic() < end:
        time.sleep(0.01)
    return len(runner_threads()) <= before


def logged(capfd):
    """What the module logged since the last call, without colour codes."""
    return re.sub(r"\x1b\[[0-9;]*m", "", capfd.readouterr().err)


def logged_until(capfd, text, timeout=5.0):
    """What the module logged since the last call, read until `text` is in it: the runner
    logs its end after it has completed the handles the test waited on."""
    out = []
    wait_until(lambda: out.append(logged(capfd)) or text in "".join(out), timeout)
    return "".join(out)


def raises_exactly(cls, text, fn):
    with pytest.raises(BaseException) as e:
        fn()
    assert type(e.value) is cls, repr(e.value)
    assert str(e.value) == text
    return e.value


SECOND = bytes.fromhex("080001000000000000010000000000000001000000000000000000000000" "01c000000000100e00000101" "4f01") \
    + bytes(12)


# ---------------------------------------------------------------- the handshake on the wire

def test_handshake_bytes_then_commands(fake):
    d = HmiDriver(fake.host)
    assert not d.is_connected() and not d.has_connection_errored()
    assert d.connect() is None
    assert d.is_connected() and not d.has_connection_errored()
    frames = fake.wait_frames(3)
    assert frames[0].raw == bytes(56)
    assert frames[1].raw == SECOND
    # "CLRASG": WriteSysMemory of six bytes to GlobalByte 0, inline, sequence byte 2.
    assert frames[2].raw == header_bytes(pkt_type=2, seq1=2, operation1=256, operation2=256, seq2=2, msg_type=0xC0,
                                         mbox_dst=0x0E10, pkt_num=1, total_pkt_num=1) \
        + struct.pack("<BBHH", 7, 56, 0, 6) + b"CLRASG" + bytes(2)
    h = d.clear_alarms()
    assert isinstance(h, HmiHandle)
    assert h.wait_timeout(5) is None
    f = fake.wait_frames(4)[3]
    assert (f.seq, f.header["seq2"], f.segment, f.target_index, f.target_size, f.data) == (3, 3, 56, 0, 6, b"CLRALM")
    assert fake.commands == ["CLRASG", "CLRALM"]
    d.disconnect()


def test_sequence_bytes_run_on_and_wrap(fake):
    d = connected(fake)
    for _ in range(256):
        d.clear_alarms().wait_timeout(5)
    seqs = [f.seq for f in fake.wait_frames(3 + 256)[3:]]
    assert seqs == [(3 + k) % 256 for k in range(256)]
    assert d.clear_alarms().wait_timeout(5) is None
    assert fake.wait_frames(3 + 257)[-1].seq == 3
    d.disconnect()


def test_construction_takes_addresses_and_sends_nothing(fake):
    for addr in (fake.host, ipaddress.ip_address(fake.host), ipaddress.ip_address("::1"), "::1"):
        d = HmiDriver(addr)
        assert not d.is_connected()
    time.sleep(0.05)
    assert fake.connections == 0
    for bad in ("nope", "1.2.3.4:60008", "", 5):
        with pytest.raises(ValueError) as e:
            HmiDriver(bad)
        assert str(e.value) == "invalid IP address syntax"
        assert e.value.__notes__ == ["while processing 'addr'"]
    with pytest.raises(TypeError):
        HmiDriver()


# ---------------------------------------------------------------- connect's arguments and errors

@pytest.mark.parametrize("secs", [0, -1.5, 0.0, -0.0])
def test_connect_refuses_non_positive_timeouts(secs, fake):
    d = HmiDriver(fake.host)
    raises_exactly(Exception, "Other Error: timeout_secs must be positive", lambda: d.connect(secs))
    assert not d.is_connected() and fake.connections == 0


def test_connect_timeout_that_rounds_to_zero(fake):
    d = HmiDriver(fake.host)
    raises_exactly(Exception, "Other Error: Timeout must be positive", lambda: d.connect(timeout_secs=1e-12))
    assert not d.is_connected()


@pytest.mark.parametrize("secs", [math.nan, math.inf, 1e30])
def test_connect_timeout_that_is_no_duration(secs, fake):
    d = HmiDriver(fake.host)
    with pytest.raises(BaseException) as e:
        d.connect(secs)
    assert not isinstance(e.value, Exception)
    assert str(e.value) == "cannot convert float seconds to Duration: value is either too big or NaN"
    assert not d.is_connected()


def test_connect_argument_types(fake):
    d = HmiDriver(fake.host)
    with pytest.raises(TypeError) as e:
        d.connect("1")
    assert e.value.__notes__ == ["while processing 'timeout_secs'"]
    with pytest.raises(TypeError) as e:
        d.connect(thread_config=5)
    assert e.value.__notes__ == ["while processing 'thread_config'"]
    with pytest.raises(TypeError, match="got an unexpected keyword argument 'timeout'"):
        d.connect(timeout=1)
    assert not d.is_connected()
    # An int is a number, and a ThreadConfig is applied by the runner.
    d.connect(2, ThreadConfig(0, None))
    assert d.is_connected()
    d.disconnect()


def test_no_listener_fails_promptly_and_always_alike():
    addr = host()
    for _ in range(20):
        d = HmiDriver(addr)
        t0 = time.monotonic()
        raises_exactly(OSError, "I/O Error: Connection refused (os error 111)", lambda: d.connect(5))
        assert time.monotonic() - t0 < 1
        assert not d.is_connected() and not d.has_connection_errored()
    assert no_runner_left()


@pytest.mark.parametrize("defect", [
    {"seq2": 1}, {"mbox_dst": 0x0E10}, {"operation2": 1}, {"pkt_type": 2}, {"time": b"\0\1\0"},
    {"msg_type": 0xC0}, {"pkt_num": 1}, {"operation1": 0},
])
def test_defective_ack_fails_and_connect_starts_over(defect, fake, capfd):
    fake.init_reply = ack(**defect)
    d = HmiDriver(fake.host)
    raises_exactly(Exception, "Other Error: Failed to receive ACK for INIT", d.connect)
    assert "Failed to connect HmiDriver: did not receive expected ACKs" in logged(capfd)
    # The connection stays installed while its runner runs.
    assert d.is_connected() and not d.has_connection_errored()
    # A further connect does the handshake again on a new connection.
    fake.init_reply = None
    d.connect()
    assert fake.connections == 2 and d.is_connected()
    assert d.clear_alarms().wait_timeout(5) is None
    d.disconnect()


def test_ack_body_bytes_are_not_read(fake):
    # An Init message's body is not read, so bytes there do not spoil the ACK.
    fake.init_reply = ack(body=b"\x55" * 14)
    d = connected(fake)
    d.disconnect()


def test_second_message_takes_any_decodable_answer(fake):
    fake.second_reply = ext_resp(1, b"anything", pkt_type=9, operation1=7)
    d = connected(fake)
    assert d.is_connected()
    d.disconnect()


def test_second_message_refused_fails_only_that_request(fake):
    fake.second_reply = error_reply(1)
    d = HmiDriver(fake.host)
    raises_exactly(Exception, "Other Error: Controller rejected the request", d.connect)
    assert d.is_connected()
    d.disconnect()


def test_unanswered_init_times_out_within_the_budget(fake):
    fake.answer_init = False
    d = HmiDriver(fake.host)
    t0 = time.monotonic()
    raises_exactly(TimeoutError, "Timeout", lambda: d.connect(0.5))
    assert 0.45 <= time.monotonic() - t0 < 1.5
    assert d.is_connected()
    d.disconnect()


def test_one_budget_covers_the_three_waits(fake):
    # INIT answered after 0.4 s leaves 0.1 s for the rest: "CLRASG" answered 0.3 s late misses it.
    fake.init_delay = 0.4
    fake.delay = {2: 0.3}
    d = HmiDriver(fake.host)
    t0 = time.monotonic()
    raises_exactly(TimeoutError, "Timeout", lambda: d.connect(0.5))
    assert 0.45 <= time.monotonic() - t0 < 1.2
    d.disconnect()
    # The same delays fit a larger budget.
    fake.delay = {}
    d.connect(2)
    d.disconnect()


def test_connect_on_a_healthy_connection_does_nothing(fake):
    d = connected(fake)
    n = len(fake.wait_frames(3))
    assert d.connect() is None
    time.sleep(0.05)
    assert len(fake.frames) == n and fake.connections == 1
    d.disconnect()


def test_peer_close_ends_the_runner_and_connect_starts_over(fake, capfd):
    fake.close_after = 4
    d = connected(fake)
    h = d.clear_alarms()
    raises_exactly(Exception, "Not connected", lambda: h.wait_timeout(5))
    assert wait_until(lambda: not d.is_connected())
    assert not d.has_connection_errored()
    err = logged_until(capfd, "HMI runner terminated with error")
    assert "HMI TCP read returned 0, connection lost" in err
    assert "HMI runner terminated with error" in err
    # Sends to the dead runner are refused at once, and logged every time.
    for _ in range(2):
        raises_exactly(Exception, "Not connected", d.clear_alarms)
    assert logged(capfd).count("HMI runner thread is dead, connection lost") == 2
    fake.close_after = None
    d.connect()
    assert d.is_connected() and fake.connections == 2
    assert d.clear_alarms().wait_timeout(5) is None
    d.disconnect()


# ---------------------------------------------------------------- disconnect and drop

def test_disconnect_twice_and_sends_afterwards(fake):
    before = len(runner_threads())
    d = connected(fake)
    assert len(runner_threads()) == before + 1
    assert d.disconnect() is None
    # The runner has ended when disconnect returns.
    assert len(runner_threads()) == before
    assert not d.is_connected() and not d.has_connection_errored()
    raises_exactly(Exception, "Not connected", d.disconnect)
    raises_exactly(Exception, "Not connected", d.clear_alarms)
    d.connect()
    assert d.clear_alarms().wait_timeout(5) is None
    d.disconnect()


def test_disconnect_with_pending_requests_on_a_silent_peer(fake, capfd):
    d = connected(fake)
    fake.silent = True
    handles = [d.clear_alarms() for _ in range(5)]
    fake.wait_frames(3 + 5)
    capfd.readouterr()
    t0 = time.monotonic()
    d.disconnect()
    assert time.monotonic() - t0 < 1
    for h in handles:
        assert h.is_set()
        raises_exactly(Exception, "Not connected", h.get)
    assert "HMI runner failing pending requests pending=5 error=Not connected" in logged(capfd)


def test_drop_with_pending_requests_on_a_silent_peer(fake):
    before_fds, before_threads = fds(), len(runner_threads())
    d = connected(fake)
    fake.silent = True
    handles = [d.clear_alarms() for _ in range(3)]
    fake.wait_frames(3 + 3)
    t0 = time.monotonic()
    del d
    gc.collect()
    # The runner's grace for owed answers is 500 ms; a hang would take far
    # longer, and the margin is for slow sanitizer builds.
    assert time.monotonic() - t0 < 3
    for h in handles:
        raises_exactly(Exception, "Not connected", lambda: h.wait_timeout(1))
    assert len(runner_threads()) == before_threads
    # The fake closes its side once it sees the end.
    assert wait_until(lambda: fds() <= before_fds)


def test_drop_lets_answered_requests_finish(fake):
    d = connected(fake)
    fake.delay = {3: 0.1}
    h = d.clear_alarms()
    del d
    gc.collect()
    assert h.wait_timeout(1) is None


# ---------------------------------------------------------------- replies

def test_out_of_order_replies_complete_their_own_requests(fake):
    d = connected(fake)
    # The first answer comes only once the later two are in.
    fake.drop = {3}
    slow, fast1, fast2 = d.clear_alarms(), d.clear_alarms(), d.clear_alarms()
    assert fast1.wait_timeout(5) is None and fast2.wait_timeout(5) is None
    assert not slow.is_set()
    fake.drop = set()
    fake.send_raw(resp(3))
    assert slow.wait_timeout(5) is None
    assert slow.timestamp() > fast2.timestamp()
    fake.delay = {}
    fake.hold = 4
    hs = [d.clear_alarms() for _ in range(4)]
    assert [h.wait_timeout(5) for h in hs] == [None] * 4
    d.disconnect()


@pytest.mark.parametrize("knob, value", [("split_at", 20), ("split_at", 55), ("coalesce", 2), ("coalesce", 3)])
def test_split_and_coalesced_replies(knob, value, fake):
    d = connected(fake)
    setattr(fake, knob, value)
    hs = [d.clear_alarms() for _ in range(6)]
    assert [h.wait_timeout(5) for h in hs] == [None] * 6
    d.disconnect()


def test_error_reply_fails_only_its_request(fake):
    d = connected(fake)
    fake.reject = {4}
    a, b, c = d.clear_alarms(), d.clear_alarms(), d.clear_alarms()
    assert a.wait_timeout(5) is None
    for call in (b.wait, b.get, lambda: b.wait_timeout(1)):
        raises_exactly(Exception, "Other Error: Controller rejected the request", call)
    assert c.wait_timeout(5) is None
    assert d.is_connected()
    assert d.clear_alarms().wait_timeout(5) is None
    d.disconnect()


def test_unmatched_replies_are_logged_and_dropped(fake, capfd):
    d = connected(fake)
    capfd.readouterr()
    fake.send_raw(resp(200))
    fake.send_raw(ext_resp(201, b"12345678"))
    fake.send_raw(error_reply(202))
    # A request kind nobody awaits goes silently.
    fake.send_raw(header_bytes(seq1=203, msg_type=0xC0) + bytes(14))
    assert d.clear_alarms().wait_timeout(5) is None
    err = logged(capfd)
    for seq in (200, 201, 202):
        assert f"HMI runner received response with no awaiting handle seq={seq}" in err
    assert "seq=203" not in err
    d.disconnect()


def test_undecodable_message_type_ends_the_runner(fake, capfd):
    d = connected(fake)
    fake.answer = lambda frame, f: header_bytes(seq1=frame.seq, msg_type=0x42) + bytes(14)
    h = d.clear_alarms()
    e = raises_exactly(Exception, "SNPX Error: unexpected variant of Message: expected one of 0xC0, 0xD4, 0x80, "
                       "0x94, found 0x42", lambda: h.wait_timeout(5))
    assert type(e) is Exception
    assert wait_until(lambda: not d.is_connected())
    assert not d.has_connection_errored()
    assert "HMI runner terminated with error" in logged_until(capfd, "HMI runner terminated with error")
    d.disconnect()


def test_sequence_byte_still_awaited_is_not_reused(fake):
    d = connected(fake)
    fake.drop = {3}
    first = d.clear_alarms()  # byte 3, never answered
    rest = [d.clear_alarms() for _ in range(255)]
    assert all(h.wait_timeout(5) is None for h in rest)
    again = d.clear_alarms()  # byte 3 once more: waits for the first one's answer
    time.sleep(0.2)
    assert [f.seq for f in fake.requests()].count(3) == 1
    assert not first.is_set() and not again.is_set()
    # A late answer completes the old request only; then the new one goes out.
    fake.drop = set()
    fake.send_raw(resp(3))
    assert first.wait_timeout(5) is None
    assert again.wait_timeout(5) is None
    assert [f.seq for f in fake.requests()].count(3) == 2
    d.disconnect()


def test_a_byte_owed_for_good_ends_the_connection_as_broken(fake, capfd):
    d = connected(fake)
    fake.drop = {3}
    t0 = time.monotonic()
    first = d.clear_alarms()  # byte 3, never answered
    text = "I/O Error: no answer to sequence byte 3 within 5 s"
    failures = []
    served = 0
    while time.monotonic() - t0 < 7.0:
        try:
            d.clear_alarms().wait_timeout(7)
            served += 1
        except OSError as e:
            failures.append((str(e), time.monotonic() - t0))
            break
    assert served == 255
    assert failures and failures[0][0] == text and 4.9 < failures[0][1] < 6.5
    raises_exactly(OSError, text, lambda: first.wait_timeout(1))
    assert wait_until(lambda: not d.is_connected(), 1.0)
    assert d.has_connection_errored()
    log = logged(capfd)
    assert "ERROR kestrune::hmi::runner: HMI controller never answered a request, connection broken seq=3 owed_secs=5." in log
    # Nothing more went out on the broken connection; a fresh connect serves again.
    assert [f.seq for f in fake.requests()].count(3) == 1
    fake.drop = set()
    d.connect()
    assert d.is_connected() and not d.has_connection_errored()
    assert d.clear_alarms().wait_timeout(5) is None
    d.disconnect()


def test_requests_racing_the_runner_end_all_complete(fake):
    d = connected(fake)
    fake.close_after = 3 + 20
    handles, odd, lock = [], [], threading.Lock()

    def worker():
        for _ in range(40):
            try:
                h = d.clear_alarms()
            except Exception as e:
                # A runner that ends between the liveness check and the
                # hand-over leaves a closed channel.
                if str(e) not in ("Not connected", "I/O Error: sending on a closed channel"):
                    odd.append(e)
                continue
            with lock:
                handles.append(h)

    ts = [threading.Thread(target=worker) for _ in range(4)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    assert not odd
    for h in handles:
        try:
            assert h.wait_timeout(3) is None
        except TimeoutError:
            pytest.fail("a request was left pending")
        except Exception as e:
            # The fake closes with requests unread, so the end may be a reset.
            assert str(e) == "Not connected" or str(e).startswith("I/O Error: "), str(e)
    d.disconnect()


def test_many_threads_share_one_driver(fake):
    d = connected(fake)
    # Refused and delayed answers by sequence byte, so a handle that got
    # another request's answer shows.
    fake.reject = {s for s in range(256) if s % 3 == 0}
    fake.delay = {s: 0.002 * (s % 7) for s in range(256)}
    hang = 30  # only against a hang: each delayed answer is a thread of the fake's, slow to start under TSan
    lock = threading.Lock()
    sent = [0]
    results, odd = [], []

    def worker(rounds):
        mine = []
        for _ in range(rounds):
            # Sending under a lock makes each handle's byte known; the waits overlap.
            with lock:
                h = d.clear_alarms()
                seq = (3 + sent[0]) % 256
                sent[0] += 1
            mine.append((seq, h))
            if not d.is_connected():
                odd.append("runner ended")
        for seq, h in mine:
            try:
                ok = h.wait_timeout(hang) is None
            except Exception as e:
                if str(e) != "Other Error: Controller rejected the request":
                    odd.append(e)
                ok = False
            with lock:
                results.append((seq, ok))

    ts = [threading.Thread(target=worker, args=(25,)) for _ in range(8)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    assert not odd
    assert len(results) == 200
    assert [seq for seq, ok in results if ok != (seq % 3 != 0)] == []

    # Free-for-all: every handle completes, as often refused as the controller refused.
    out = []

    def free(rounds):
        hs = [d.clear_alarms() for _ in range(rounds)]
        for h in hs:
            try:
                out.append(h.wait_timeout(hang) is None)
            except Exception as e:
                if str(e) != "Other Error: Controller rejected the request":
                    odd.append(e)
                out.append(False)

    ts = [threading.Thread(target=free, args=(20,)) for _ in range(8)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    assert not odd
    assert len(out) == 160
    refused = sum(1 for f in fake.requests()[-160:] if f.seq % 3 == 0)
    assert out.count(False) == refused
    d.disconnect()


# ---------------------------------------------------------------- HmiHandle

def test_waits_after_fast_answers_keep_their_bounds(fake):
    # Fast answers let later waits spin through the usual answer time; a
    # wait's own bound still decides how long it lasts.
    d = connected(fake)
    for _ in range(300):
        assert d.clear_alarms().wait_timeout(5) is None
    fake.drop = set(range(256))
    h = d.clear_alarms()
    t0 = time.monotonic()
    raises_exactly(TimeoutError, "Timeout", lambda: h.wait_timeout(0))
    assert time.monotonic() - t0 < 0.05
    t0 = time.monotonic()
    raises_exactly(TimeoutError, "Timeout", lambda: h.wait_timeout(0.05))
    assert 0.05 <= time.monotonic() - t0 < 1
    # A reply long after any window: the sleeping wait is still woken.
    fake.drop = set()
    fake.delay = {s: 0.05 for s in range(256)}
    t0 = time.monotonic()
    assert d.clear_alarms().wait_timeout(5) is None
    assert 0.05 <= time.monotonic() - t0 < 5
    d.disconnect()


def test_slow_answers_and_idle_connections_cost_no_cpu(fake):
    # The driver's own threads only: the waiter and the runner (the fake runs in this process too).
    d = connected(fake)
    for _ in range(200):
        d.clear_alarms().wait_timeout(5)
    (runner,) = threads_named("fanuc-hmi-runner")

    def cpu():
        return time.thread_time() + thread_cpu_seconds(runner)

    # Answers that take 5 ms: neither the waiter nor the runner spins through them.
    fake.delay = {s: 0.005 for s in range(256)}
    w0, c0 = time.monotonic(), cpu()
    for _ in range(60):
        d.clear_alarms().wait_timeout(5)
    wall, used = time.monotonic() - w0, cpu() - c0
    assert wall >= 0.3 and used < 0.2 * wall, (wall, used)
    # Connected and idle: the runner sleeps.
    time.sleep(0.1)
    c0 = thread_cpu_seconds(runner)
    time.sleep(0.5)
    assert thread_cpu_seconds(runner) - c0 < 0.03
    d.disconnect()


def test_handle_before_and_after_completion(fake):
    d = connected(fake)
    fake.drop = {3}  # answered below, once the waits that must time out are done
    h = d.clear_alarms()
    assert not h.is_set() and h.timestamp() is None
    raises_exactly(Exception, "Response has not been fulfilled yet", h.get)
    for zero in (0, 0.0, -0.0, 1e-10):
        t0 = time.monotonic()
        raises_exactly(TimeoutError, "Timeout", lambda: h.wait_timeout(zero))
        assert time.monotonic() - t0 < 0.1
    raises_exactly(TimeoutError, "Timeout", lambda: h.wait_timeout(0.05))
    fake.drop = set()
    answer = threading.Timer(0.1, fake.send_raw, (resp(3),))
    answer.start()
    assert h.wait() is None
    answer.join()
    assert h.is_set()
    ts = h.timestamp()
    assert isinstance(ts, float) and abs(ts - time.time()) < 60
    # A completed handle answers at once, even for a zero wait, every time.
    assert h.get() is None and h.get() is None and h.wait_timeout(0) is None
    assert h.timestamp() == ts
    d.disconnect()


def test_handle_int_timeout_waits(fake):
    d = connected(fake)
    fake.delay = {3: 0.2}
    assert d.clear_alarms().wait_timeout(2) is None
    assert d.clear_alarms().wait_timeout(True) is None
    d.disconnect()


@pytest.mark.parametrize("secs, text", [
    (-1, "cannot convert float seconds to Duration: value is negative"),
    (-1e-300, "cannot convert float seconds to Duration: value is negative"),
    (-math.inf, "cannot convert float seconds to Duration: value is negative"),
    (math.nan, "cannot convert float seconds to Duration: value is either too big or NaN"),
    (math.inf, "cannot convert float seconds to Duration: value is either too big or NaN"),
    (1e30, "cannot convert float seconds to Duration: value is either too big or NaN"),
    (2.0 ** 64, "cannot convert float seconds to Duration: value is either too big or NaN"),
])
def test_handle_timeouts_that_are_no_duration(secs, text, fake):
    d = connected(fake)
    h = d.clear_alarms()
    h.wait_timeout(5)
    with pytest.raises(BaseException) as e:
        h.wait_timeout(secs)
    assert not isinstance(e.value, Exception) and str(e.value) == text
    # The driver and the handle stay usable.
    assert h.get() is None
    d.disconnect()


def test_handle_argument_errors(fake):
    d = connected(fake)
    h = d.clear_alarms()
    with pytest.raises(TypeError) as e:
        h.wait_timeout("1")
    assert e.value.__notes__ == ["while processing 'timeout_secs'"]
    with pytest.raises(TypeError, match=r"^HmiHandle.wait_timeout\(\) missing 1 required positional argument: "
                                        r"'timeout_secs'$"):
        h.wait_timeout()
    with pytest.raises(TypeError, match="takes 1 positional arguments but 2 were given"):
        h.wait_timeout(1, 2)
    assert h.wait_timeout(timeout_secs=5) is None
    with pytest.raises(TypeError):
        h.get(1)
    d.disconnect()


def test_handle_errors_repeat_and_generic_alias(fake):
    d = connected(fake)
    fake.silent = True
    h = d.clear_alarms()
    fake.wait_frames(4)
    d.disconnect()
    for _ in range(2):
        for call in (h.get, h.wait, lambda: h.wait_timeout(0)):
            raises_exactly(Exception, "Not connected", call)
    assert h.is_set() and isinstance(h.timestamp(), float)
    alias = HmiHandle[int]
    assert isinstance(alias, types.GenericAlias)
    assert alias.__origin__ is HmiHandle and alias.__args__ == (int,)
    assert HmiHandle[list[int]] == types.GenericAlias(HmiHandle, list[int])


def test_handle_outlives_its_driver(fake):
    d = connected(fake)
    h = d.clear_alarms()
    assert h.wait_timeout(5) is None
    d.disconnect()
    del d
    gc.collect()
    assert h.get() is None


def test_several_threads_wait_on_one_handle(fake):
    d = connected(fake)
    fake.delay = {3: 0.2}
    h = d.clear_alarms()
    got = []
    ts = [threading.Thread(target=lambda: got.append(h.wait_timeout(5))) for _ in range(6)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    assert got == [None] * 6
    d.disconnect()


# ---------------------------------------------------------------- borrows and Ctrl-C

def test_connect_holds_the_driver_for_its_whole_run(fake):
    fake.init_gate = threading.Event()  # the handshake waits until the checks are done
    d = HmiDriver(fake.host)
    t = threading.Thread(target=d.connect)
    t.start()
    assert wait_until(lambda: fake.connections == 1)
    raises_exactly(RuntimeError, "Already mutably borrowed", d.is_connected)
    raises_exactly(RuntimeError, "Already mutably borrowed", d.clear_alarms)
    raises_exactly(RuntimeError, "Already borrowed", d.connect)
    raises_exactly(RuntimeError, "Already borrowed", d.disconnect)
    fake.init_gate.set()
    t.join()
    assert d.is_connected()
    d.disconnect()


def _with_sigint_after(delay, fn):
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        timer = interrupt_after(delay, "kill")
        t0 = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            fn()
        took = time.monotonic() - t0
        timer.join()
    finally:
        signal.signal(signal.SIGINT, previous)
    return took


def test_ctrl_c_interrupts_a_handle_wait(fake):
    d = connected(fake)
    fake.silent = True
    h = d.clear_alarms()
    assert _with_sigint_after(0.2, h.wait) < 1
    assert _with_sigint_after(0.2, lambda: h.wait_timeout(30)) < 1
    d.disconnect()
    raises_exactly(Exception, "Not connected", h.get)


def test_ctrl_c_interrupts_the_handshake_and_connect_starts_over(fake):
    fake.answer_init = False
    d = HmiDriver(fake.host)
    assert _with_sigint_after(0.2, lambda: d.connect(30)) < 1
    fake.answer_init = True
    d.connect()
    assert fake.connections == 2
    d.disconnect()
