"""Several controllers at once, each driven by its own Python thread.

    python examples/several_controllers.py [CONTROLLER_IP ...] [--moves 10]

This example moves the robots: run it on controllers only with their cells clear.
Each thread owns one RmiDriver and runs its own program: J1 out by 5 degrees
and back, move after move (an even number of them, so J1 ends where it began),
each waited for.  Every driver has its own I/O
thread, and on the free-threaded interpreter the Python code of the threads
runs in parallel too: a slow controller holds up only its own thread.
Without addresses it starts three fake RMI controllers on loopback, each
taking 50 ms per move.  A step that a controller refuses or does not answer in
time ends that controller's program with one line naming the controller, the
step and the controller's error; the others go on, and the last line names
each controller that failed and what failed (status 1).  Ctrl-C stops every thread,
sends FRC_Abort to each controller with a move under way and says per
controller what became of that move.
"""
import argparse
import contextlib
import signal
import socket
import threading
import time
from concurrent.futures import ThreadPoolExecutor, wait

import _cli
import _rmi
from _numbers import whole_number
from kestrune import JointFormat, JointTemplate, rmi

TIMEOUT = 2.0  # seconds the driver waits for the handshake and for the disconnect's answer


def same_address(text: str) -> bytes:
    """What two spellings of one address share ("::1" and "0::1"; an IPv4-mapped IPv6 and its IPv4)."""
    found = _cli.parse_ip(text)
    assert found is not None, text   # the parser took only addresses
    family, packed = found
    if family == socket.AF_INET6 and packed[:12] == bytes(10) + b"\xff\xff":
        return packed[12:]
    return packed


def drive(address, moves, stop):
    """One controller's program; returns (moves made, seconds, what became of the move under way
    when stopped or None, what became of the disconnect when it was not confirmed or None)."""
    driver = rmi.RmiDriver(rmi.RmiDriverConfig(address, timeout_secs=TIMEOUT))
    try:
        _rmi.connect(driver, TIMEOUT)
    except (OSError, RuntimeError) as e:   # RuntimeError: the controller refused the session
        raise _rmi.Failed(f"cannot connect ({e})") from None
    try:
        _rmi.answer(driver, rmi.FrcInitialize(), 5)
        t0 = time.perf_counter()
        done = 0
        while done < moves:
            if stop.is_set():   # one move answered, the next not sent yet: nothing to abort
                result = done, time.perf_counter() - t0, "none, stopped before its next move"
                break
            step = 5.0 if done % 2 == 0 else -5.0
            offset = rmi.JointAngles(JointFormat.FanucDeg, JointTemplate.SIX, step, 0, 0, 0, 0, 0)
            # Each move takes 500 ms and stops exactly at its target.
            move = rmi.FrcJointRelativeJRep(offset, rmi.SpeedType.MilliSeconds, 500, rmi.TermType.FINE, 0)
            try:
                answered = _rmi.answer(driver, move, 30, step=f"move {done + 1}", stop=stop)
            except _rmi.Failed as e:
                if e.unanswered:   # it may still be under way
                    raise _rmi.Failed(f"{e}; {_rmi.abort_motion(driver)}") from None
                raise   # refused, or the connection is gone: nothing to abort
            if answered is None:
                result = done, time.perf_counter() - t0, _rmi.abort_motion(driver)
                break
            done += 1
        else:
            result = done, time.perf_counter() - t0, None
    except BaseException:
        _rmi.disconnect(driver)
        raise
    return (*result, _rmi.disconnect(driver))


def run(addresses, moves):
    stop = threading.Event()
    # Ctrl-C is taken by a handler that only notes it, and the main thread looks for it between
    # waits of 0.1 s: a KeyboardInterrupt could come at a point of the loop outside its try, and
    # the kernel may hand the signal to another thread, which wakes no wait of the main thread.
    pressed = threading.Event()
    signal.signal(signal.SIGINT, lambda *_: pressed.set())
    t0 = time.perf_counter()
    failures = []   # (address, what failed), in the order of the addresses
    with ThreadPoolExecutor(max_workers=len(addresses)) as pool:
        futures = [(address, pool.submit(drive, address, moves, stop)) for address in addresses]
        for address, future in futures:
            while not wait([future], timeout=0.1).done:
                if pressed.is_set() and not stop.is_set():
                    print("interrupted: aborting the moves under way")
                    stop.set()
            try:
                made, secs, abort, unconfirmed = future.result()
                if abort is None and stop.is_set():   # it had made all its moves
                    abort = "none, all moves done"
                print(f"{address}: {made} moves in {secs:.2f} s" + (f", the move under way: {abort}" if abort else "")
                      + (f"; {unconfirmed}" if unconfirmed else ""))
                if unconfirmed:   # the session may still be open
                    failures.append((address, unconfirmed))
            except _rmi.Failed as e:   # one controller's failure does not stop the others
                failures.append((address, str(e)))
                print(f"{address}: failed: {e}")
            except Exception as e:
                failures.append((address, f"{type(e).__name__}: {e}"))
                print(f"{address}: failed: {type(e).__name__}: {e}")
    if pressed.is_set():   # a press once every controller was done still ends 130
        stop.set()
    secs = time.perf_counter() - t0
    if failures:
        line = f"{len(failures)} of {len(addresses)} controllers failed in {secs:.2f} s: " + \
            "; ".join(f"{address}: {why}" for address, why in failures)
    else:
        line = f"all {len(addresses)} controllers done in {secs:.2f} s"
    # After Ctrl-C what was done is said above, and the line goes with it.
    _cli.final(_cli.INTERRUPTED if stop.is_set() else 1 if failures else 0, line)


def main():
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {(__doc__ or "").splitlines()[0]}")
    ap.add_argument("controllers", nargs="*", type=_cli.ip_address,
                    help="the controllers' IP addresses, each once (default: three local fakes)")
    ap.add_argument("--moves", type=whole_number(2, even=True), default=10,
                    help="moves per controller, an even number so that J1 ends where it began (default 10)")
    args = ap.parse_args()
    # One session per controller: the same controller twice would be two programs moving one robot.
    seen = {}
    for address in args.controllers:
        key = same_address(address)
        if key in seen:
            ap.error(f"argument controllers: {address!r} is {seen[key]!r} again (each controller once)")
        seen[key] = address
    with contextlib.ExitStack() as stack:
        addresses = args.controllers
        if not addresses:
            import _fakes
            addresses = [stack.enter_context(_fakes.rmi(move_secs=0.05)) for _ in range(3)]
        run(addresses, args.moves)


if __name__ == "__main__":
    _cli.run(main)
