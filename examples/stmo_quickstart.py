"""Stream Motion: stream a prepared joint motion, a two-second swing of J1, 10 degrees each way.

    python examples/stmo_quickstart.py [CONTROLLER_IP]

This example moves the robot: run it on a controller only with the cell clear.
J1 swings from where it stands, from rest to rest: 10 degrees out in 0.5 s, 20
back across in 1 s and 10 to where it began in 0.5 s, each leg a minimum-jerk
profile, at 37.8 deg/s, 234 deg/s^2 and 4222 deg/s^3 at the most.  First it
fetches the controller's movement limits and refuses a swing that exceeds the
smallest entry of any of J1's tables (the TCP speed and the payload are not
known here).  The commands are queued in pieces of 200 ms, and the driver's
I/O thread answers every controller cycle from them.  Ctrl-C brings J1 to rest
within the same peaks, then stops the stream; a second Ctrl-C stops it at once.
Without an address it starts the test suite's fake Stream Motion controller on
loopback.
"""
import argparse
import contextlib
import sys
import time

import _cli
import _motion
from kestrune import JointFormat, JointTemplate, stmo

CYCLE = 0.008          # the controller's usual interpolation period
SWING_DEG = 10.0
LEG_CYCLES = (62, 126, 62)
# Queued this far ahead, the stream outlasts the time Ctrl-C takes to be seen and the
# ramp to rest to be queued; the driver would otherwise hold the last setpoint at speed.
PIECE = 25
STALL = 1.0            # seconds without a status, or without one ready for commands
SLICE = 0.02           # how often a wait looks at Ctrl-C and the statuses
BUFFER_CYCLES = 10     # the most commands the controller holds: it runs them before the stop


def swing(j1):
    return _motion.Swing(j1, [j1 + SWING_DEG, j1 - SWING_DEG, j1], LEG_CYCLES, CYCLE)


def commands(start, j1s):
    """Motion commands that move J1 through j1s, the last flagged."""
    return [_motion.command(start, j1, last=i == len(j1s) - 1) for i, j1 in enumerate(j1s)]


class Watch:
    """What the controller's statuses say while the program waits."""

    def __init__(self, driver):
        self.driver = driver
        driver.pull_states()   # older ones tell nothing of now
        self.seen = self.ready = time.monotonic()
        self.ever_ready = False

    def trouble(self):
        now = time.monotonic()
        statuses = self.driver.pull_states()
        if statuses:
            self.seen = now
            if statuses[-1].status_bits().ready_for_commands():
                self.ready, self.ever_ready = now, True
        if now - self.seen > STALL:
            return "the controller stopped sending statuses"
        if now - self.ready > STALL:
            return "the controller is not ready for commands"
        return None


def wait(handle, watch, ctrl_c, interrupts):
    """None once handle is set; "interrupted" at the interrupts-th Ctrl-C; else what went wrong."""
    while not handle.is_set():
        if ctrl_c.count >= interrupts:
            return "interrupted"
        trouble = watch.trouble()
        if trouble:
            return trouble
        with contextlib.suppress(TimeoutError):
            handle.wait_timeout(SLICE)
    return None


def stream(driver, start, plan, watch, ctrl_c):
    """Streams the swing; returns (exit status, line to end with, or None)."""
    packets = commands(start, plan.j1)
    handles = []

    def queue_piece():
        queued = PIECE * len(handles)
        handles.append(driver.command_motion(packets[queued:queued + PIECE]))

    queue_piece()
    queue_piece()
    k = 0
    while k < len(handles):
        why = wait(handles[k], watch, ctrl_c, 1)
        if why == "interrupted":
            return bring_to_rest(driver, start, plan, min(PIECE * len(handles), len(packets)), handles[-1],
                                 watch, ctrl_c)
        if why:
            return 1, f"{why} during the swing"
        k += 1
        if PIECE * len(handles) < len(packets):
            queue_piece()
    time.sleep(BUFFER_CYCLES * CYCLE)
    print(f"swing done: J1 back at {plan.j1[-1]:.3f} deg, last command at {handles[-1].timestamp():.3f}")
    print(driver.stats())
    return 0, None


def bring_to_rest(driver, start, plan, queued, last, watch, ctrl_c):
    """After Ctrl-C: from the last command queued, the commands that bring J1 to rest."""
    ramp = plan.stop_after(queued)
    if ramp:
        last = driver.command_motion(commands(start, ramp))
    rest = ramp[-1] if ramp else plan.j1[-1]   # with the whole swing queued, its end is the rest
    why = wait(last, watch, ctrl_c, 2)
    if why == "interrupted":
        return _cli.INTERRUPTED, "interrupted again: stream stopped at once, J1 not brought to rest"
    if why:
        return _cli.INTERRUPTED, f"interrupted: {why} while J1 was brought to rest"
    time.sleep(BUFFER_CYCLES * CYCLE)
    return _cli.INTERRUPTED, f"interrupted: J1 brought to rest at {rest:.1f} deg"


def run(address):
    # Two commands ahead of the controller's consumption before the buffer estimate drains.
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    status, line = 0, None
    try:
        limits = _motion.start_and_fetch_limits(driver, address)
        print("connected to", driver.get_remote_addr(), "started:", driver.is_started())

        # Start from the position the controller commands now, then one command per 8 ms cycle.
        here = driver.wait_for_command_position(timeout_secs=1.0)
        if here is None:
            sys.exit("the controller sent no command position")
        start = here.joints(JointFormat.AbsDeg, JointTemplate.SIX)
        plan = swing(start[0])
        v, a, j = _motion.strictest(limits, 0) if limits.joints else (0, 0, 0)
        print(f"J1 limits, the strictest of its tables: {v:g} deg/s, {a:g} deg/s^2, {j:g} deg/s^3; "
              f"the swing: {plan.describe()}")
        refusal = plan.over_limit(limits)
        if refusal:
            sys.exit(refusal)

        watch = Watch(driver)
        while not watch.ever_ready:
            trouble = watch.trouble()
            if trouble:
                sys.exit(f"{trouble} after the start; nothing was moved")
            time.sleep(SLICE)
        with _motion.CountCtrlC() as ctrl_c:
            status, line = stream(driver, start, plan, watch, ctrl_c)
    except KeyboardInterrupt:
        status, line = _cli.INTERRUPTED, "interrupted before the swing"
    finally:
        driver.stop()
        driver.disconnect()
    _motion.end(status, line)


def main():
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {(__doc__ or "").splitlines()[0][:-1]}, "
                                             f"at {swing(0.0).describe()}.")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    args = ap.parse_args()
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address)


if __name__ == "__main__":
    _cli.run(main)
