# StmoHandle and StmoStats: the classes, a handle's life from queued to sent
# or dropped, and the counters as a snapshot, against the fake controller.
import gc
import threading
import time
import weakref

import pytest

import kestrune._kestrune_core as core
from fake_stmo import FakeStmo, Status
from stmo_session import (NEGATIVE, NOT_CONNECTED, NOT_STARTED, TOO_BIG, joint_cmd, notes, raises_text, started,
                          step_answered, wait_until)
from support import blocked_thread

stmo = core.stmo
StmoHandle = stmo.StmoHandle
StmoStats = stmo.StmoStats
StreamMotionDriver = stmo.StreamMotionDriver

pytestmark = pytest.mark.threaded

NOT_FULFILLED = "StreamMotionError: Response has not been fulfilled yet"
STATS_DOC = ("I/O health counters for one Stream Motion connection, cumulative since\n"
             "[`connect`](super::StreamMotionDriver::connect).")

COUNTER_DOCS = [
    ("send_failures", "Sends that failed outright, including those whose retry window expired."),
    ("short_sends", "Sends the kernel accepted for fewer bytes than the encoded packet."),
    ("send_retries", "Sends that entered the retry loop because the socket refused the packet\n"
                     "outright. These do not reach the controller twice \u2014 the first attempt\n"
                     "put nothing on the wire."),
    ("stale_statuses", "Status packets ignored because answering them would have repeated a\n"
                       "sequence number the controller already consumed."),
    ("tx_errors", "Transmit errors read off the kernel error queue. Linux only; these are\n"
                  "the drops that `send` would otherwise have reported as success."),
    ("lost_statuses", "Status packets the controller sent that never arrived, counted from\n"
                      "gaps between consecutively received sequence numbers. Genuine loss on\n"
                      "the wire."),
    ("missed_status_cycles", "Controller cycles the driver did not answer one at a time. Includes\n"
                             "[`lost_statuses`](Self::lost_statuses), plus cycles whose status did\n"
                             "arrive but landed in the same read as a newer one \u2014 under host load only\n"
                             "the newest is answered directly and the rest are refilled in a burst."),
    ("catchup_commands", "Motion commands sent to refill the controller's buffer after a gap."),
    ("overflow_skips", "Cycles left unanswered because the controller's buffer was full and\n"
                       "another command would have overflowed it."),
    ("underruns", "Times the controller's buffer is believed to have run dry mid-motion.\n"
                  "Non-zero means the robot faulted."),
    ("statuses_during_retry", "Status packets received while a send was being retried. These are\n"
                              "forwarded to consumers as they arrive and commanded once the send lands."),
    ("buffer_depth", "Commands currently believed to be queued on the controller, out of\n"
                     "[`BUFFER_CAPACITY`](super::BUFFER_CAPACITY). A live gauge, not a total."),
    ("cycle_us", "Measured interpolation period in microseconds. A live gauge."),
    ("held_cycles", "Fillers sent while a motion was under way: cycles in which the queue had\n"
                    "run dry and the I/O thread held the last setpoint. For the robot this is\n"
                    "a stop at whatever speed it had."),
    ("unanswered_statuses", "Fresh ready statuses during a motion that got no command carrying their\n"
                            "sequence number: withheld at a full buffer, nothing queued (a control\n"
                            "loop that answered late or not at all), a failed send, or read together\n"
                            "with a newer one and not refilled. Stale statuses count in\n"
                            "[`stale_statuses`](Self::stale_statuses) instead."),
    ("dropped_answers", "Answer records dropped, oldest first, because more than the driver keeps\n"
                        "waited between two calls of\n"
                        "[`pull_answers`](super::StreamMotionDriver::pull_answers)."),
]
COUNTERS = [n for n, _ in COUNTER_DOCS]


def queued_handle(d, n=3):
    """A handle whose n commands wait in the thread's queue (no status comes)."""
    h = d.command_motion([joint_cmd(i) for i in range(n)])
    d.start()  # the thread has taken the batch once the Start is answered
    return h


# ---------------------------------------------------------------- the classes

def test_handle_class():
    assert StmoHandle.__module__ == "builtins"
    assert StmoHandle.__doc__ is None and StmoHandle.__text_signature__ is None
    with pytest.raises(TypeError):
        StmoHandle()
    with pytest.raises(TypeError):
        type("X", (StmoHandle,), {})
    assert not hasattr(StmoHandle, "__class_getitem__")
    own = [n for n in StmoHandle.__dict__ if not n.startswith("__")]
    sigs = [("is_set", "($self)"), ("get", "($self)"), ("wait_timeout", "($self, timeout_secs=10.0)"),
            ("wait", "($self)"), ("timestamp", "($self)")]
    assert own == [n for n, _ in sigs] + ["seqs"]
    for name, sig in sigs:
        m = getattr(StmoHandle, name)
        assert m.__text_signature__ == sig
        assert m.__doc__ is None
    assert StmoHandle.__dict__["seqs"].__doc__ == (
        "The sequence numbers its commands went out under, in the order sent. Empty\n"
        "until the handle is done: then all of them once it is set, or those that\n"
        "went out before the batch was dropped.")


def test_stats_class():
    assert StmoStats.__module__ == "builtins"
    assert StmoStats.__doc__ == STATS_DOC
    assert StmoStats.__text_signature__ is None
    with pytest.raises(TypeError):
        StmoStats()
    with pytest.raises(TypeError):
        type("X", (StmoStats,), {})
    own = [n for n in StmoStats.__dict__ if not n.startswith("__")]
    assert own == COUNTERS
    for name, doc in COUNTER_DOCS:
        assert StmoStats.__dict__[name].__doc__ == doc, name


def test_instances_are_plain_and_read_only():
    s = StreamMotionDriver("127.0.0.1", 1).stats()
    h = None
    with started() as (f, d):
        h = d.command_motion([])
    for obj in (s, h):
        with pytest.raises(AttributeError):
            obj.x = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)
        assert not hasattr(obj, "__dict__")
        assert not gc.is_tracked(obj)
    for name in COUNTERS:
        with pytest.raises(AttributeError):
            setattr(s, name, 1)
        with pytest.raises(AttributeError):
            delattr(s, name)


def test_stats_without_connection():
    s = StreamMotionDriver("127.0.0.1", 1).stats()
    assert [getattr(s, n) for n in COUNTERS] == [0] * 16
    assert str(s) == ("StmoStats(send_failures: 0, short_sends: 0, send_retries: 0, stale_statuses: 0, "
                      "tx_errors: 0, lost_statuses: 0, missed_status_cycles: 0, catchup_commands: 0, "
                      "overflow_skips: 0, underruns: 0, statuses_during_retry: 0, buffer_depth: 0, cycle_us: 0, "
                      "held_cycles: 0, unanswered_statuses: 0, dropped_answers: 0)")
    assert repr(s).startswith("<builtins.StmoStats object at ")


def test_stats_is_a_snapshot_whose_counters_move_with_the_stream():
    with started(period=0.004) as (f, d):
        f.skip = {f.next_seq + 20, f.next_seq + 21}
        d.command_motion([joint_cmd(i * 0.01) for i in range(200)])
        before = d.stats()
        assert wait_until(lambda: f.stream_cycles > 60, 5)
        after = d.stats()
        assert before.lost_statuses == 0 and after.lost_statuses == 2
        assert after.missed_status_cycles >= 2
        # The estimate follows the cycle the fake kept, which is longer than 4 ms on a loaded machine.
        recent = [s.t for s in list(f.sent)[-17:]]
        period_us = (recent[-1] - recent[0]) / 16 * 1e6
        assert 0.75 * period_us <= after.cycle_us <= 1.5 * period_us, (after.cycle_us, period_us)
        assert 1 <= after.buffer_depth <= 10
        assert after.tx_errors == 0 and after.send_failures == 0
        assert f"lost_statuses: {after.lost_statuses}," in str(after)
        assert f"cycle_us: {after.cycle_us}, held_cycles: {after.held_cycles}," in str(after)
        # The snapshot does not change.
        assert before.lost_statuses == 0


def test_stale_statuses_are_counted():
    with started() as (f, d):
        d.command_motion_single(joint_cmd(1))
        d.start()
        seq = f.next_seq
        step_answered(f)
        # One at a time: of statuses read together only the newest is handled.
        for n in range(1, 4):
            f.send_status(Status(seq=seq))
            assert wait_until(lambda n=n: d.stats().stale_statuses == n)


# ---------------------------------------------------------------- a handle's life

def test_handle_of_an_empty_batch():
    with started() as (f, d):
        t0 = time.time()
        h = d.command_motion([])
        assert h.is_set() is True
        assert h.get() is None and h.wait() is None and h.wait_timeout() is None and h.wait_timeout(0) is None
        assert t0 - 0.001 <= h.timestamp() <= time.time() + 0.001
        assert str(h) == "StmoHandle(fulfilled=true)"
        assert type(h) is StmoHandle


def test_handle_of_a_batch_not_yet_sent():
    with started() as (f, d):
        h = queued_handle(d)
        step_answered(f, 2)
        assert h.is_set() is False
        raises_text(h.get, Exception, NOT_FULFILLED)
        assert h.timestamp() is None
        assert str(h) == "StmoHandle(fulfilled=false)"
        t0 = time.monotonic()
        raises_text(lambda: h.wait_timeout(0), TimeoutError, "Timeout")
        raises_text(lambda: h.wait_timeout(0.05), TimeoutError, "Timeout")
        assert 0.045 <= time.monotonic() - t0 < 1.0
        before = time.time()
        step_answered(f)
        assert h.wait_timeout(2) is None
        after = time.time()
        assert h.is_set() is True and h.get() is None and h.wait() is None
        assert before - 0.001 <= h.timestamp() <= after + 0.001
        assert h.timestamp() == h.timestamp()
        assert str(h) == "StmoHandle(fulfilled=true)"


@pytest.mark.parametrize("secs, message", [(-1, NEGATIVE), (-1e-9, NEGATIVE), (float("nan"), TOO_BIG),
                                           (float("inf"), TOO_BIG), (1e20, TOO_BIG)])
def test_wait_timeout_conversion_comes_first(secs, message):
    with started() as (f, d):
        for h in (d.command_motion([]), queued_handle(d, 1)):
            with pytest.raises(BaseException) as e:
                h.wait_timeout(secs)
            assert not isinstance(e.value, Exception)
            assert str(e.value) == message
            with pytest.raises(TypeError) as e:
                h.wait_timeout("1")
            assert notes(e.value) == ["while processing 'timeout_secs'"]
        # 1e19 s still fits a duration: a bound wait, not an error.
        assert d.command_motion([]).wait_timeout(1e19) is None


def test_wait_timeout_keyword_and_default():
    with started() as (f, d):
        h = queued_handle(d, 1)
        later = threading.Timer(0.2, lambda: f.step())
        later.start()
        t0 = time.monotonic()
        assert h.wait_timeout() is None  # the default bound is 10 s
        assert time.monotonic() - t0 < 2
        later.join()
        assert d.command_motion([]).wait_timeout(timeout_secs=0.5) is None


def test_every_waiter_wakes_at_completion():
    with started() as (f, d):
        h = queued_handle(d, 1)
        results = []

        def waiter(how):
            try:
                results.append((how, h.wait() if how == "wait" else h.wait_timeout(5)))
            except Exception as e:  # pragma: no cover - reported below
                results.append((how, e))
        threads = [blocked_thread(waiter, "wait" if i % 2 else "timeout") for i in range(6)]
        f.step()
        for t in threads:
            t.join(5)
        assert sorted(results) == sorted([("wait", None)] * 3 + [("timeout", None)] * 3)


# ---------------------------------------------------------------- dropped batches

def wake_time(h, how, drop):
    """Seconds from `drop()` to the waiter's wake-up, and what the waiter raised."""
    out = {}

    def waiter():
        try:
            h.wait() if how == "wait" else h.wait_timeout(30)
        except Exception as e:
            out["error"] = e
        out["t"] = time.monotonic()
    t = blocked_thread(waiter)
    t0 = time.monotonic()
    drop()
    t.join(5)
    assert not t.is_alive()
    return out["t"] - t0, out.get("error")


@pytest.mark.parametrize("how", ["wait", "wait_timeout"])
def test_a_stop_fails_the_queued_handle_with_not_started(how):
    with started() as (f, d):
        h = queued_handle(d)
        took, err = wake_time(h, how, d.stop)
        assert took < 0.1
        assert type(err) is Exception and str(err) == NOT_STARTED
        for call in (h.get, h.wait, lambda: h.wait_timeout(1)):
            raises_text(call, Exception, NOT_STARTED)
        assert h.is_set() is False and h.timestamp() is None
        assert str(h) == "StmoHandle(fulfilled=false)"
        # Nothing of it is sent after the next start.
        d.start()
        f.step(3)
        time.sleep(0.1)
        assert f.motions() == []


@pytest.mark.parametrize("how", ["wait", "wait_timeout"])
def test_a_disconnect_fails_the_queued_handle_with_not_connected(how):
    with started() as (f, d):
        h = queued_handle(d)
        took, err = wake_time(h, how, d.disconnect)
        assert took < 0.1
        assert type(err) is Exception and str(err) == NOT_CONNECTED
        for call in (h.get, h.wait, lambda: h.wait_timeout(1)):
            raises_text(call, Exception, NOT_CONNECTED)
        assert h.is_set() is False and h.timestamp() is None


def test_dropping_the_driver_fails_the_queued_handle_with_not_connected():
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 2)
        d.connect()
        d.start()
        h = queued_handle(d)
        single = d.command_motion([joint_cmd(9)])
        del d
        gc.collect()
        for handle in (h, single):
            raises_text(lambda: handle.wait_timeout(2), Exception, NOT_CONNECTED)
            assert handle.is_set() is False


def test_a_handle_keeps_its_outcome_after_the_driver_is_gone():
    with started() as (f, d):
        h = d.command_motion([joint_cmd(1)])
        d.start()
        step_answered(f)
        h.wait_timeout(2)
    # The connection and the driver's thread are gone; the handle stays set.
    assert h.is_set() is True and h.get() is None and h.wait() is None
