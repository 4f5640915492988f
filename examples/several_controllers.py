"""Several controllers at once, each driven by its own Python thread.

    python examples/several_controllers.py [CONTROLLER_IP ...] [--moves 10]

Each thread owns one RmiDriver and runs its own program: J1 out by 5 degrees
and back, move after move, each waited for.  Every driver has its own I/O
thread, and on the free-threaded interpreter the Python code of the threads
runs in parallel too: a slow controller holds up only its own thread.
Without addresses it starts three fake RMI controllers on loopback, each
taking 50 ms per move.  Ctrl-C stops every thread after its current move.
"""
import argparse
import contextlib
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from kestrune import JointFormat, JointTemplate, rmi


def drive(address, moves, stop):
    """One controller's program; returns (moves made, seconds)."""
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
            driver.send(move).wait_timeout(30)
            done += 1
        return done, time.perf_counter() - t0
    finally:
        driver.disconnect().wait_timeout(5)


def run(addresses, moves):
    stop = threading.Event()
    t0 = time.perf_counter()
    with ThreadPoolExecutor(max_workers=len(addresses)) as pool:
        futures = {address: pool.submit(drive, address, moves, stop) for address in addresses}
        try:
            for address, future in futures.items():
                try:
                    made, secs = future.result()
                    print(f"{address}: {made} moves in {secs:.2f} s")
                except Exception as e:   # one controller's failure does not stop the others
                    print(f"{address}: failed: {type(e).__name__}: {e}")
        except KeyboardInterrupt:
            print("interrupted; each thread stops after its current move")
            stop.set()
    print(f"all {len(addresses)} controllers done in {time.perf_counter() - t0:.2f} s")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("controllers", nargs="*", help="the controllers' IP addresses (default: three local fakes)")
    ap.add_argument("--moves", type=int, default=10, help="moves per controller (default 10)")
    args = ap.parse_args()
    with contextlib.ExitStack() as stack:
        addresses = args.controllers
        if not addresses:
            import _fakes
            addresses = [stack.enter_context(_fakes.rmi(move_secs=0.05)) for _ in range(3)]
        run(addresses, args.moves)


if __name__ == "__main__":
    main()
