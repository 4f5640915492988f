# Several Python threads on one StreamMotionDriver: a call that cannot take
# the driver (or a control-loop object) fails at once with the borrow error
# instead of waiting, and nothing crashes under a mixed load.
import random
import threading
import time

import pytest

import kestrune._kestrune_core as core
from fake_stmo import THRESHOLD, FakeStmo, Status
from stmo_session import joint_cmd, started
from support import blocked_thread

stmo = core.stmo
StreamMotionDriver = stmo.StreamMotionDriver

pytestmark = pytest.mark.threaded

EXCLUSIVE = "Already borrowed"
SHARED = "Already mutably borrowed"


def borrow_error(call):
    """The text of the RuntimeError `call` raises at once, or None if it succeeded."""
    t0 = time.monotonic()
    try:
        call()
    except RuntimeError as e:
        assert time.monotonic() - t0 < 0.05, "a borrow error must not wait"
        return str(e)
    return None


# Calls of the driver by the hold they take; each fails without waiting
# while another thread holds the driver exclusively.
EXCLUSIVE_CALLS = {
    "connect": lambda d: d.connect(),
    "start": lambda d: d.start(0.01),
    "stop": lambda d: d.stop(),
    "disconnect": lambda d: d.disconnect(),
    "refresh": lambda d: d.refresh(),
    "command_motion": lambda d: d.command_motion([]),
    "command_motion_single": lambda d: d.command_motion_single(joint_cmd(1)),
    "fetch_movement_limits": lambda d: d.fetch_movement_limits(),
    "pull_states": lambda d: d.pull_states(),
    "pull_command_positions": lambda d: d.pull_command_positions(),
    "wait_for_command_position": lambda d: d.wait_for_command_position(0),
}
SHARED_CALLS = {
    "get_remote_addr": lambda d: d.get_remote_addr(),
    "stats": lambda d: d.stats(),
    "has_connection_errored": lambda d: d.has_connection_errored(),
    "is_connected": lambda d: d.is_connected(),
    "is_started": lambda d: d.is_started(),
    "str": lambda d: str(d),
}


def while_blocked(d, blocking, probe):
    """Runs `blocking(d)` in a thread and `probe()` in this one while it blocks."""
    done = threading.Event()
    errors = []

    def run():
        try:
            blocking(d)
        except Exception as e:
            errors.append(e)
        finally:
            done.set()
    t = blocked_thread(run)
    try:
        assert not done.is_set()
        return probe()
    finally:
        t.join(10)
        assert not t.is_alive()


@pytest.mark.parametrize("blocking", [
    lambda d: d.start(0.6),
    lambda d: d.wait_for_command_position(0.6),
], ids=["start", "wait_for_command_position"])
def test_calls_fail_at_once_while_another_thread_blocks(blocking):
    with FakeStmo(version=None) as f:
        d = StreamMotionDriver(f.host, 1)
        d.connect()

        def probe():
            got = {n: borrow_error(lambda c=c: c(d)) for n, c in {**EXCLUSIVE_CALLS, **SHARED_CALLS}.items()}
            loop = d.control_loop()  # takes no hold
            got["enter"] = borrow_error(loop.__enter__)
            got["exit"] = borrow_error(lambda: loop.__exit__(None, None, None))
            got["send_command"] = borrow_error(lambda: loop.send_command(joint_cmd(1)))
            got["wait_for_status"] = borrow_error(lambda: loop.wait_for_status(0))
            return got
        got = while_blocked(d, blocking, probe)
        for name in EXCLUSIVE_CALLS:
            assert got[name] == EXCLUSIVE, name
        for name in SHARED_CALLS:
            assert got[name] == SHARED, name
        assert got["enter"] == got["exit"] == got["send_command"] == EXCLUSIVE
        assert got["wait_for_status"] == SHARED
        # Usable again afterwards.
        assert d.is_connected() and d.stats().send_failures == 0
        d.disconnect()


def test_calls_fail_at_once_during_fetch_movement_limits():
    with started() as (f, d):
        f.drop_replies[THRESHOLD] = True
        later = threading.Timer(0.4, f.drop_replies.clear)
        later.start()
        got = while_blocked(d, lambda d: d.fetch_movement_limits(),
                            lambda: (borrow_error(d.pull_states), borrow_error(d.is_started)))
        later.join()
        assert got == (EXCLUSIVE, SHARED)
        assert d.fetch_movement_limits().vmax == 2000


def test_control_loop_object_is_held_during_its_wait():
    with started() as (f, d):
        loop = d.control_loop()
        with loop:
            def probe():
                out = (borrow_error(lambda: loop.send_command(joint_cmd(1))),
                       borrow_error(lambda: loop.wait_for_status(0)),
                       borrow_error(lambda: loop.__exit__(None, None, None)),
                       borrow_error(loop.__enter__),
                       # The driver itself is free meanwhile.
                       borrow_error(d.pull_states), borrow_error(d.stats))
                f.send_status(Status(seq=9, ready=False))
                return out
            got = while_blocked(d, lambda d: loop.wait_for_status(5), probe)
        assert got == (EXCLUSIVE, EXCLUSIVE, EXCLUSIVE, SHARED, None, None)


def test_several_waiters_through_several_loops():
    # Each status wakes one waiter; a waiter that finds the queue emptied
    # by another times out.
    with started() as (f, d):
        results = []

        def waiter():
            loop = d.control_loop()
            loop.__enter__()
            try:
                results.append(loop.wait_for_status(1.0).seq)
            except TimeoutError:
                results.append("timeout")
            except RuntimeError as e:  # another waiter was draining at that moment
                results.append(str(e))
        # One after the other, so their first looks at the queue do not meet.
        threads = [blocked_thread(waiter) for _ in range(3)]
        f.send_status(Status(seq=100, ready=False))
        for t in threads:
            t.join(5)
        assert results.count(100) == 1
        assert len(results) == 3


def test_mixed_load_from_many_threads():
    with started(period=0.002) as (f, d):
        stop = threading.Event()
        unexpected = []
        counts = {"ok": 0, "borrow": 0}
        lock = threading.Lock()
        calls = list(EXCLUSIVE_CALLS.items()) + list(SHARED_CALLS.items())
        calls = [(n, c) for n, c in calls if n not in ("connect", "disconnect", "start", "fetch_movement_limits")]
        calls += [("batch", lambda d: d.command_motion([joint_cmd(i * 0.01) for i in range(5)])),
                  ("handle", lambda d: d.command_motion([]).wait_timeout(0)),
                  ("loop", lambda d: d.control_loop().__exit__(None, None, None))]

        def worker(seed):
            rnd = random.Random(seed)
            while not stop.is_set():
                name, call = rnd.choice(calls)
                try:
                    call(d)
                    key = "ok"
                except RuntimeError as e:
                    key = "borrow"
                    if str(e) not in (EXCLUSIVE, SHARED):
                        unexpected.append((name, e))
                except Exception as e:
                    unexpected.append((name, e))
                    key = "borrow"
                with lock:
                    counts[key] += 1
        threads = [threading.Thread(target=worker, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        time.sleep(2.0)
        stop.set()
        for t in threads:
            t.join(10)
        assert unexpected == []
        assert counts["ok"] > 100
        assert d.is_connected() and not d.has_connection_errored()


def test_concurrent_connects_take_distinct_ports():
    fakes = [FakeStmo().start() for _ in range(6)]
    try:
        drivers = [StreamMotionDriver(f.host, 1) for f in fakes]
        barrier = threading.Barrier(len(drivers))

        def go(d):
            barrier.wait()
            d.connect()
            d.start()
        threads = [threading.Thread(target=go, args=(d,)) for d in drivers]
        for t in threads:
            t.start()
        for t in threads:
            t.join(10)
        ports = [f.wait_peer()[1] for f in fakes]
        assert len(set(ports)) == len(ports)
        for d in drivers:
            d.disconnect()
    finally:
        for f in fakes:
            f.stop()


def test_one_handle_waited_on_from_many_threads_while_dropped():
    with started() as (f, d):
        h = d.command_motion([joint_cmd(1), joint_cmd(2)])
        d.start()
        errors = []

        def waiter():
            try:
                h.wait()
            except Exception as e:
                errors.append(str(e))
        threads = [blocked_thread(waiter) for _ in range(8)]
        d.stop()
        for t in threads:
            t.join(2)
        assert errors == ["StreamMotionError: Not started"] * 8
