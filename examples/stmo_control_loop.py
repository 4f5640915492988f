"""Stream Motion control loop: each command computed from the status the controller just sent.

    python examples/stmo_control_loop.py [CONTROLLER_IP] [--seconds 3]

Inside `with driver.control_loop()` the driver sends only the commands the
program sends: no queued batch, no fillers, no catch-up bursts.  Each pass
waits for the newest status, computes the next setpoint and sends it; the
command answers the next status the controller sends.  This loop moves J1 out
by 5 degrees and back, from where the robot stands and from rest to rest, each
way a minimum-jerk profile of half the --seconds: in the default 3 s at 6.3
deg/s, 13 deg/s^2 and 85 deg/s^3 at the most, and at the shortest, 1 s, at
18.9 deg/s, 117 deg/s^2 and 2111 deg/s^3.  First it fetches the controller's
movement limits and refuses a motion that exceeds the smallest entry of any of
J1's tables.  Run it on a controller only with the cell clear.
A controller that stays not ready for commands for 1 s, or sends no status for
0.1 s, ends the example; after a shorter spell not ready it says so and goes
on.  Ctrl-C brings J1 to rest within the motion's own peaks, then stops the
stream; a second Ctrl-C stops it at once.
Without an address it starts the test suite's fake Stream Motion controller
on loopback.
"""
import argparse
import contextlib
import sys
import time

import _cli
import _motion
from kestrune import JointFormat, JointTemplate, stmo

CYCLE_SECS = 0.008  # the controller's usual interpolation period
AMPLITUDE_DEG = 5.0
# A shorter motion is refused rather than run faster.
MIN_SECONDS = 1.0
DEFAULT_SECONDS = 3.0
NOT_READY_SECS = 1.0   # how long the controller may be not ready for commands
STATUS_WAIT = 0.1      # no status for this long ends the example


def motion(j1, seconds):
    cycles = round(seconds / CYCLE_SECS)
    return _motion.Swing(j1, [j1 + AMPLITUDE_DEG, j1], [cycles // 2, cycles - cycles // 2], CYCLE_SECS)


def newer(seq, than):
    return 0 < (seq - than) % 2 ** 32 < 2 ** 31


class Loop:
    """Sends setpoints one per status that is ready for commands and keeps what it sent."""

    def __init__(self, driver, loop, status, start):
        self.driver, self.loop, self.status, self.start = driver, loop, status, start
        self.sent = []      # every setpoint queued
        self.out = 0        # how many of them a later ready status shows gone out

    def last(self):
        return f"J1 last commanded at {self.sent[self.out - 1]:.3f} deg" if self.out else \
            f"J1 not commanded, at {self.start[0]:.3f} deg"

    def next_status(self):
        # wait_for_status hands out the newest status and leaves older ones queued: those
        # (from the fetch of the limits, or a late pass) are passed over, or the loop would
        # answer each and run ahead of the controller.
        seq = self.status.seq
        while True:
            status = self.loop.wait_for_status(STATUS_WAIT)
            if newer(status.seq, seq):
                self.status = status
                return

    def follow(self, j1s, ctrl_c, interrupts, report=False):
        """Sends j1s, the last flagged; None when all went out, "interrupted" at the
        interrupts-th Ctrl-C, else what went wrong."""
        i, not_ready_since, final = 0, None, None
        while True:
            if ctrl_c.count >= interrupts and i < len(j1s):
                return "interrupted"
            if self.status.status_bits().ready_for_commands():
                if not_ready_since is not None:
                    print(f"seq {self.status.seq}: ready for commands again after "
                          f"{time.monotonic() - not_ready_since:.2f} s; {self.last()}, the motion goes on from there")
                not_ready_since = None
                self.out = len(self.sent)   # each went out in answer to a status up to this one
                if i < len(j1s):
                    last = i == len(j1s) - 1
                    if last:
                        # Queued like the others, but with a handle: the stop would drop
                        # it if it had not gone out yet.
                        final = self.driver.command_motion([_motion.command(self.start, j1s[i], last=True)])
                    else:
                        self.loop.send_command(_motion.command(self.start, j1s[i]))
                    self.sent.append(j1s[i])
                    i += 1
                    if report and i % 125 == 0:
                        now = self.status.joints(JointFormat.AbsDeg, JointTemplate.SIX)
                        print(f"seq {self.status.seq}: J1 reported {now[0]:.3f}, commanded {j1s[i - 1]:.3f} deg")
            elif not_ready_since is None:
                not_ready_since = time.monotonic()
            elif time.monotonic() - not_ready_since > NOT_READY_SECS:
                return f"the controller is not ready for commands (for {NOT_READY_SECS:g} s)"
            if final is not None and final.is_set():
                return None
            try:
                self.next_status()
            except TimeoutError:
                if ctrl_c.count >= interrupts and i < len(j1s):
                    return "interrupted"   # Ctrl-C came first, while the wait went on
                return "the controller stopped sending statuses"


def run(address, seconds):
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    status, line = 0, None
    follower = None
    try:
        # Entered before start, so the driver never sends a command of its own.
        with driver.control_loop() as loop:
            limits = _motion.start_and_fetch_limits(driver, address)
            driver.pull_states()   # those of the fetch are old: the motion starts from a new one
            try:
                first = loop.wait_for_status(1.0)
            except TimeoutError:
                sys.exit(f"no Stream Motion status from {address} after the start")
            start = first.joints(JointFormat.AbsDeg, JointTemplate.SIX)
            plan = motion(start[0], seconds)
            refusal = plan.over_limit(limits)
            if refusal:
                sys.exit(refusal)
            print(f"started at seq {first.seq}, J1 {start[0]:.3f} deg; {len(plan.j1)} cycles at "
                  f"{plan.describe()}")
            follower = Loop(driver, loop, first, start)
            with _motion.CountCtrlC() as ctrl_c:
                why = follower.follow(plan.j1, ctrl_c, 1, report=True)
                if why == "interrupted" or (why is None and ctrl_c.count):
                    if why:
                        why = follower.follow(plan.stop_after(len(follower.sent)), ctrl_c, 2)
                    if why == "interrupted":
                        status, line = _cli.INTERRUPTED, "interrupted again: stream stopped at once, " \
                                                         f"J1 not brought to rest ({follower.last()})"
                    elif why:
                        status, line = _cli.INTERRUPTED, f"interrupted: {why}; {follower.last()}"
                    else:
                        status, line = _cli.INTERRUPTED, f"interrupted: J1 brought to rest at " \
                                                         f"{follower.sent[-1]:.1f} deg"
                elif why:
                    status, line = 1, f"{why}; {follower.last()}"
    except KeyboardInterrupt:
        status, line = _cli.INTERRUPTED, "interrupted before the motion"
    finally:
        print(f"{len(follower.sent) if follower else 0} commands sent;", driver.stats())
        driver.stop()
        driver.disconnect()
    _motion.end(status, line)


def main():
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {(__doc__ or "").splitlines()[0]}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    fastest = motion(0.0, MIN_SECONDS)
    ap.add_argument("--seconds", type=_cli.seconds(MIN_SECONDS, f" (J1 would move faster than "
                                                                f"{fastest.peaks[0]:.1f} deg/s)"),
                    default=DEFAULT_SECONDS,
                    help=f"length of the motion at the usual 8 ms cycle, at least {MIN_SECONDS:g}, at "
                         f"{fastest.describe()} (default {DEFAULT_SECONDS:g}: "
                         f"{motion(0.0, DEFAULT_SECONDS).describe()})")
    args = ap.parse_args()
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address, args.seconds)


if __name__ == "__main__":
    _cli.run(main)
