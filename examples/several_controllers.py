"""Several controllers at once, each driven by its own Python thread.

    python examples/several_controllers.py [CONTROLLER_IP ...] [--moves 10]

This example moves the robots: run it on controllers only with their cells clear.
Each thread owns one RmiDriver and runs its own program: J1 out by 5 degrees
and back, move after move (an even number of them, so J1 ends where it began),
each waited for.  Every driver has its own I/O
thread, and on the free-threaded interpreter the Python code of the threads
runs in parallel too: a slow controller holds up only its own thread.
Without addresses it starts three fake RMI controllers on loopback, each
taking 50 ms per move.  Ctrl-C sends every controller FRC_Abort for its
current move, stops every thread and says per controller what became of the
abort.
"""
import argparse
import contextlib
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import _cli
from kestrune import JointFormat, JointTemplate, rmi


def finish(driver, move, stop, timeout):
    """Sends a move and waits for it; returns None when stop is set first."""
    handle = driver.send(move)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            return handle.wait_timeout(0.1)
        except RuntimeError:
            if handle.is_set():
                raise          # the controller's own error
        if stop.is_set():
            return None
    return handle.wait_timeout(0)   # raises the time-out


def drive(address, moves, stop):
    """One controller's program; returns (moves made, seconds, what became of the abort or None)."""
    driver = rmi.RmiDriver(rmi.RmiDriverConfig(address, timeout_secs=2.0))
    driver.connect()
    try:
        driver.send(rmi.FrcInitialize()).wait_timeout(5)
        t0 = time.perf_counter()
        done = 0
        while done < moves and not stop.is_set():
            step = 5.0 if done % 2 == 0 else -5.0
            offset = rmi.JointAngles(JointFormat.FanucDeg, JointTemplate.SIX, step, 0, 0, 0, 0, 0)
            # Each move takes 500 ms and stops exactly at its target.
            move = rmi.FrcJointRelativeJRep(offset, rmi.SpeedType.MilliSeconds, 500, rmi.TermType.FINE, 0)
            if finish(driver, move, stop, 30) is None:
                return done, time.perf_counter() - t0, _cli.abort_motion(driver)
            done += 1
        return done, time.perf_counter() - t0, None
    finally:
        _cli.disconnect(driver)


def run(addresses, moves):
    stop = threading.Event()
    t0 = time.perf_counter()
    failed = 0
    with ThreadPoolExecutor(max_workers=len(addresses)) as pool:
        futures = [(address, pool.submit(drive, address, moves, stop)) for address in addresses]
        for address, future in futures:
            while True:
                try:
                    made, secs, abort = future.result()
                    print(f"{address}: {made} moves in {secs:.2f} s" + (f", the move under way: {abort}" if abort else ""))
                except KeyboardInterrupt:
                    if not stop.is_set():
                        print("interrupted: aborting every controller's current move")
                        stop.set()
                    continue
                except Exception as e:   # one controller's failure does not stop the others
                    failed += 1
                    print(f"{address}: failed: {type(e).__name__}: {e}")
                break
    print(f"all {len(addresses)} controllers done in {time.perf_counter() - t0:.2f} s")
    if stop.is_set():
        sys.exit(_cli.INTERRUPTED)   # what was done is said above
    if failed:
        sys.exit(1)


def main():
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {__doc__.splitlines()[0]}")
    ap.add_argument("controllers", nargs="*", type=_cli.ip_address,
                    help="the controllers' IP addresses, each once (default: three local fakes)")
    ap.add_argument("--moves", type=_cli.whole_number(2, even=True), default=10,
                    help="moves per controller, an even number so that J1 ends where it began (default 10)")
    args = ap.parse_args()
    # One session per controller: the same controller twice would be two programs moving one robot.
    seen = {}
    for address in args.controllers:
        key = _cli.same_address(address)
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
