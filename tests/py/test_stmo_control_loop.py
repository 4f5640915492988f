# StmoControlLoop against the fake controller: entering and leaving, the
# newest-status wait, commands sent from inside, and what the flag switches
# off in the I/O thread (catch-up bursts and fillers).
import gc
import threading
import time
import weakref

import pytest

import kestrune._kestrune_core as core
from fake_stmo import FakeStmo, Status
from stmo_session import (NEGATIVE, NOT_CONNECTED, NOT_STARTED, TOO_BIG, caught_up, joint_cmd, notes, raises_text,
                          started, step_answered, sync, wait_until)
from support import blocked_thread, when_main_blocks

stmo = core.stmo
StreamMotionDriver = stmo.StreamMotionDriver
StmoControlLoop = stmo.StmoControlLoop

pytestmark = pytest.mark.threaded

METHODS = [
    ("__enter__", "($self)", None),
    ("__exit__", "($self, _exc_type, _exc_value, _traceback)", None),
    ("wait_for_status", "($self, timeout_secs)",
     "Blocks (GIL released) until the next robot status packet arrives.\n\n"
     "# Errors\n"
     "Timeout if no status arrives within `timeout_secs`; not-connected or\n"
     "not-started if the connection or session is gone."),
    ("send_command", "($self, motion)",
     "Sends a single motion command in reply to the most recent status.\n\n"
     "# Errors\n"
     "Not-connected or not-started if used outside an entered context manager."),
]


# ---------------------------------------------------------------- the class

def test_class():
    assert StmoControlLoop.__module__ == "builtins"
    assert StmoControlLoop.__doc__ == "Python context-manager counterpart of [`StmoControlLoop`]."
    assert StmoControlLoop.__text_signature__ is None
    with pytest.raises(TypeError):
        StmoControlLoop()
    with pytest.raises(TypeError):
        type("X", (StmoControlLoop,), {})
    own = [n for n in StmoControlLoop.__dict__ if n in {m for m, _, _ in METHODS} or not n.startswith("__")]
    assert own == [m for m, _, _ in METHODS]
    for name, sig, doc in METHODS:
        m = getattr(StmoControlLoop, name)
        assert m.__text_signature__ == sig
        assert m.__doc__ == doc


def test_control_loop_checks_nothing_and_keeps_the_driver_alive():
    d = StreamMotionDriver("127.0.0.1", 1)
    loop = d.control_loop()
    assert type(loop) is StmoControlLoop and loop is not d.control_loop()
    with pytest.raises(TypeError):
        weakref.ref(loop)
    assert not hasattr(loop, "__dict__") and not gc.is_tracked(loop)
    del d
    gc.collect()
    raises_text(loop.__enter__, Exception, NOT_CONNECTED)
    assert loop.__exit__(None, None, None) is None
    assert loop.__exit__(1, "two", object()) is None
    with pytest.raises(TypeError):
        loop.__exit__(None, None)


def test_with_on_a_never_connected_driver():
    d = StreamMotionDriver("127.0.0.1", 1)
    with pytest.raises(Exception) as e:
        with d.control_loop():
            pass  # pragma: no cover
    assert str(e.value) == NOT_CONNECTED


# ---------------------------------------------------------------- errors outside or before

def test_send_command_outside_or_before_start():
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()
        loop = d.control_loop()
        with loop as entered:
            assert entered is loop
            # Entered, but not started.
            raises_text(lambda: loop.send_command(joint_cmd(1)), Exception, NOT_STARTED)
        d.start()
        # Started, but outside the block.
        raises_text(lambda: loop.send_command(joint_cmd(1)), Exception, NOT_STARTED)
        raises_text(lambda: loop.wait_for_status(0.1), Exception, NOT_STARTED)
        d.disconnect()
        raises_text(lambda: loop.send_command(joint_cmd(1)), Exception, NOT_CONNECTED)
        raises_text(lambda: loop.wait_for_status(0.1), Exception, NOT_CONNECTED)


@pytest.mark.parametrize("bad", [None, 1, "x", [joint_cmd(1)]])
def test_send_command_argument_error_comes_first(bad):
    loop = StreamMotionDriver("127.0.0.1", 1).control_loop()
    with pytest.raises(TypeError) as e:
        loop.send_command(bad)
    assert notes(e.value) == ["while processing 'motion'"]


@pytest.mark.parametrize("secs, message", [(-1.0, NEGATIVE), (float("nan"), TOO_BIG), (1e39, TOO_BIG)])
def test_wait_for_status_timeout_errors_come_before_the_driver(secs, message):
    loop = StreamMotionDriver("127.0.0.1", 1).control_loop()  # not connected
    with pytest.raises(BaseException) as e:
        loop.wait_for_status(secs)
    assert not isinstance(e.value, Exception)
    assert str(e.value) == message
    with pytest.raises(TypeError) as e:
        loop.wait_for_status("1")
    assert notes(e.value) == ["while processing 'timeout_secs'"]
    with pytest.raises(TypeError):
        loop.wait_for_status()


# ---------------------------------------------------------------- waiting for statuses

def test_wait_returns_the_newest_and_leaves_the_older_queued():
    with started() as (f, d):
        for seq in (10, 11, 12):
            f.send_status(Status(seq=seq, ready=False))
        caught_up(f, d)
        with d.control_loop() as loop:
            t0 = time.monotonic()
            assert loop.wait_for_status(5).seq == 12
            assert time.monotonic() - t0 < 0.5
        assert [s.seq for s in d.pull_states()] == [10, 11]


def test_wait_times_out_and_the_driver_stays_usable():
    with started() as (f, d):
        with d.control_loop() as loop:
            t0 = time.monotonic()
            raises_text(lambda: loop.wait_for_status(0.1), TimeoutError, "Timeout")
            assert 0.095 <= time.monotonic() - t0 < 1.0
            t0 = time.monotonic()
            raises_text(lambda: loop.wait_for_status(0), TimeoutError, "Timeout")
            raises_text(lambda: loop.wait_for_status(-0.0), TimeoutError, "Timeout")
            assert time.monotonic() - t0 < 0.05
            f.send_status(Status(seq=40, ready=False))
            assert loop.wait_for_status(2).seq == 40
        assert d.is_connected()


def test_wait_wakes_for_a_status_that_comes_later():
    with started() as (f, d):
        with d.control_loop() as loop:
            later = threading.Timer(0.15, lambda: f.send_status(Status(seq=70, ready=False)))
            later.start()
            t0 = time.monotonic()
            assert loop.wait_for_status(timeout_secs=5).seq == 70
            assert 0.1 <= time.monotonic() - t0 < 1.0
            later.join()
            # Returned statuses are gone from the queue.
            raises_text(lambda: loop.wait_for_status(0.05), TimeoutError, "Timeout")
            assert d.pull_states() == []


def test_one_status_wakes_one_of_two_waiters():
    # The waiter not given the status waits on to its own deadline or the next status.
    with started() as (f, d):
        with d.control_loop() as a, d.control_loop() as b:
            got = {}
            lock = threading.Lock()   # the waiters write what the test reads

            def wait(name, loop, timeout):
                t0 = time.monotonic()
                try:
                    result = (loop.wait_for_status(timeout).seq, time.monotonic() - t0)
                except TimeoutError as e:
                    result = (str(e), time.monotonic() - t0)
                with lock:
                    got[name] = result

            def results():
                with lock:
                    return list(got.values())

            # One after the other: each waits before the next starts, or before the status comes.
            threads = [blocked_thread(wait, "a", a, 1.5), blocked_thread(wait, "b", b, 1.5)]
            f.send_status(Status(seq=7, ready=False))
            assert wait_until(results, 5.0)
            assert [v[0] for v in results()] == [7]
            f.send_status(Status(seq=8, ready=False))
            for t in threads:
                t.join()
            assert sorted(v[0] for v in results()) == [7, 8]
            assert max(v[1] for v in results()) < 1.4

            # Without a second status the other waiter reaches its own time-out.
            got.clear()
            threads = [blocked_thread(wait, "a", a, 0.8), blocked_thread(wait, "b", b, 0.8)]
            f.send_status(Status(seq=9, ready=False))
            for t in threads:
                t.join()
            (taken,), (late,) = ([v for v in results() if v[0] == 9],
                                 [v for v in results() if v[0] != 9])
            assert taken[1] < 0.5
            assert late[0] == "Timeout" and 0.75 <= late[1] < 1.5


def test_wait_holds_no_borrow_of_the_driver_while_it_waits():
    with started() as (f, d):
        seen = []
        with d.control_loop() as loop:
            def other():
                seen.append((d.is_connected(), d.pull_states(), str(d.stats())[:9]))
                f.send_status(Status(seq=5, ready=False))
            with when_main_blocks(other):
                assert loop.wait_for_status(5).seq == 5
        assert seen == [(True, [], "StmoStats")]


def test_closed_loop_against_a_stream():
    # Each command answers a status after the one it was computed from, in the order sent.
    with started(period=0.004, buffer=1) as (f, d):
        with d.control_loop() as loop:
            d.pull_states()  # those of the start, so that the waits take new ones
            answered = []
            for i in range(40):
                s = loop.wait_for_status(2)
                loop.send_command(joint_cmd(i))
                answered.append(s.seq)
            # A stop drops what is still queued: a slow pass leaves a command or two behind.
            motions = [dg.packet for dg in f.wait_count("motion", 40, timeout=5)]
            d.stop()
        assert [m.position[0] for m in motions] == list(range(40))
        assert all(m.seq > seq for m, seq in zip(motions, answered)), (answered, [m.seq for m in motions])
        assert d.stats().catchup_commands == 0


# ---------------------------------------------------------------- the flag

def test_no_fillers_while_entered_and_they_resume_after():
    with started() as (f, d):
        d.command_motion_single(joint_cmd(3))
        sync(d)
        step_answered(f)
        with d.control_loop():
            f.step(3)
            time.sleep(0.1)
            assert len(f.motions()) == 1
        step_answered(f)
        assert f.motions()[-1].position[0] == 3  # a filler again


def test_no_catchup_burst_while_entered():
    with started(buffer=5) as (f, d):
        with d.control_loop() as loop:
            d.command_motion([joint_cmd(i) for i in range(10)])
            sync(d)
            step_answered(f)
            f.skip = {f.next_seq, f.next_seq + 1}  # two cycles without a status
            f.step(3)
            f.wait_for(lambda p: p.kind == "motion" and p.seq == f.next_seq - 1)
            time.sleep(0.05)
            st = d.stats()
            assert st.missed_status_cycles == 2 and st.catchup_commands == 0
            assert len(f.motions()) == 2
            loop.wait_for_status(0)
        # Outside the loop the same gap is refilled.
        f.skip = {f.next_seq, f.next_seq + 1}
        f.step(3)
        assert wait_until(lambda: d.stats().catchup_commands == 2)


def test_entering_before_start_keeps_fillers_off_from_the_first_status():
    with FakeStmo() as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()
        with d.control_loop() as loop:
            d.start()
            f.wait_peer()
            loop.send_command(joint_cmd(1))
            sync(d)
            step_answered(f)
            f.command_received = True
            f.step(3)
            time.sleep(0.1)
            assert len(f.motions()) == 1
        d.disconnect()


def test_leaving_by_an_exception_clears_the_flag_and_propagates():
    with started() as (f, d):
        loop = d.control_loop()
        with pytest.raises(KeyError):
            with loop:
                raise KeyError("boom")
        raises_text(lambda: loop.send_command(joint_cmd(1)), Exception, NOT_STARTED)


def test_leaving_any_loop_clears_the_flag_for_all():
    with started() as (f, d):
        a, b = d.control_loop(), d.control_loop()
        a.__enter__()
        b.__enter__()
        b.__exit__(None, None, None)
        raises_text(lambda: a.send_command(joint_cmd(1)), Exception, NOT_STARTED)
        a.__enter__()
        a.__enter__()  # no nesting count
        a.send_command(joint_cmd(1))
        a.__exit__(None, None, None)
        raises_text(lambda: a.wait_for_status(0), Exception, NOT_STARTED)


def test_the_flag_belongs_to_the_connection():
    with started() as (f, d):
        loop = d.control_loop()
        with loop:
            d.disconnect()
            d.connect()
            d.start()
            raises_text(lambda: loop.wait_for_status(0), Exception, NOT_STARTED)
            raises_text(lambda: loop.send_command(joint_cmd(1)), Exception, NOT_STARTED)
