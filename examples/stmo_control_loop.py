"""Stream Motion control loop: each command computed from the status the controller just sent.

    python examples/stmo_control_loop.py [CONTROLLER_IP] [--seconds 3]

Inside `with driver.control_loop()` the driver sends only the commands the
program sends: no queued batch, no fillers, no catch-up bursts.  Each pass
waits for the newest status, computes the next setpoint and sends it; the
command answers the next status the controller sends.  This loop moves J1 out
by 5 degrees and back, from where the controller commands it and from rest to
rest, each way a minimum-jerk profile of half the --seconds: in the default 3 s
at 6.27 deg/s, 12.9 deg/s^2 and 85.3 deg/s^3 at the most, and at the shortest,
1 s, at 18.9 deg/s, 117 deg/s^2 and 2111 deg/s^3.  Run it on a controller only
with the cell clear.

Before anything moves it fetches the controller's movement limits and refuses a
motion that exceeds the smallest entry of any of J1's tables, or a table with
an entry that is no number; it refuses to start while the robot is moving or
while a joint is more than 0.5 deg from where the controller commands it.  A
controller that stays not ready for commands for 1 s before the motion, or
sends no status for 0.1 s, ends the example.  Once J1 moves, every controller
cycle must get its command, and every status passes through a guard: a cycle
that got no command while the controller still held one (a status lost or
bunched, or answered too late by the program) brakes J1 to rest; a cycle the
controller ran with nothing left, a seq that went back, or a status not ready
for commands stops the stream at once, since the controller held J1; it never
goes on.  Ctrl-C brakes J1 to rest within the strictest limits at the next
cycle, then stops the stream; a second Ctrl-C within 0.5 s lets the brake go
on, a later one stops the stream at once.

Without an address it starts the test suite's fake Stream Motion controller
on loopback.
"""
import argparse
import collections
import contextlib
import sys
import time

import _cli
import _motion
from _guard import BRAKE, STOP, Guard
from kestrune import stmo

AMPLITUDE_DEG = 5.0
# A shorter motion is refused rather than run faster; a longer one would only creep.
MIN_SECONDS = 1.0
MAX_SECONDS = 600.0
DEFAULT_SECONDS = 3.0
NOT_READY_SECS = 1.0   # how long the controller may be not ready for commands before the motion
STATUS_WAIT = 0.1      # no status for this long ends the example


def motion(j1: float, seconds: float) -> _motion.Swing:
    cycles = round(seconds / _motion.CYCLE)
    return _motion.Swing(j1, [j1 + AMPLITUDE_DEG, j1], [cycles // 2, cycles - cycles // 2])


def newer(seq: int, than: int) -> bool:
    return 0 < (seq - than) % 2 ** 32 < 2 ** 31


class Loop:
    """Sends setpoints, one per status that is ready for commands, and keeps what became of them.
    Every status passes through the guard, in order, before the next command goes out."""

    def __init__(self, driver: stmo.StreamMotionDriver, loop: stmo.StmoControlLoop, status: stmo.RobotStatusPacket,
                 start: list[float], guard: Guard):
        self.driver, self.loop, self.status, self.start, self.guard = driver, loop, status, start, guard
        self.recent = collections.deque([start[0]] * 3, maxlen=3)   # J1 of the last three sent
        self.sent = 0          # commands queued
        self.out = 0           # how many of them a later ready status shows gone out
        self.last_out = start[0]   # J1 of the newest of those
        self.final: stmo.StmoHandle | None = None   # the handle of the flagged last command

    def last(self) -> str:
        return f"J1 last commanded at {self.last_out:.3f} deg" if self.out else \
            f"J1 not commanded, at {self.start[0]:.3f} deg"

    def gone_out(self) -> None:
        self.out, self.last_out = self.sent, self.recent[-1]

    def next_status(self) -> None:
        """Waits for a status newer than the one answered and makes the newest the one to answer;
        every status that came meanwhile goes through the guard, in the order they came."""
        while True:
            status = self.loop.wait_for_status(STATUS_WAIT)
            # wait_for_status hands out the newest status and leaves older ones queued.
            rest = self.driver.pull_states()
            seen = time.monotonic()
            before = [s for s in rest if s.time_stamp < status.time_stamp]
            after = [s for s in rest if s.time_stamp >= status.time_stamp]
            fresh = None
            for s in (*before, status, *after):
                self.guard.status(s, seen)
                if newer(s.seq, self.status.seq) or s.time_stamp > self.status.time_stamp:
                    fresh = s
            if fresh is not None:
                self.status = fresh
                return

    def send(self, j1: float, last: bool = False) -> None:
        cmd = _motion.command(self.start, j1, last=last)
        self.guard.begin()
        self.guard.queued()
        if last:
            # Queued like the others, but with a handle: the stop would drop it if it had not
            # gone out yet.
            self.final = self.driver.command_motion([cmd])
        else:
            self.loop.send_command(cmd)
        self.recent.append(j1)
        self.sent += 1

    def follow(self, setpoints: _motion.Setpoints, ctrl_c: _motion.CountCtrlC, braking: bool,
               report: bool = False) -> str | None:
        """Sends the setpoints, the last flagged.  Returns None when all went out; else what
        ended it: "interrupted" at the first Ctrl-C and "brake" where the guard asks for the
        brake (unless braking already), "again" at a later Ctrl-C that stops the stream,
        "stop" where the guard finds the controller ran out of commands, or the line that
        says what went wrong."""
        i, count, not_ready_since, self.final = 0, len(setpoints), None, None
        while True:
            if self.final is not None and self.final.is_set():
                self.gone_out()
                self.guard.final_sent()
                return None
            note = ctrl_c.note()
            if note:
                print(note, flush=True)
            if ctrl_c.again:
                return "again"
            if ctrl_c.count and not braking and i < count:
                return "interrupted"
            verdict = self.guard.verdict
            if verdict.action == STOP:
                return "stop"
            if verdict.action == BRAKE and not braking:
                return "brake"
            moving = self.sent > 0
            if self.status.status_bits().ready_for_commands():
                not_ready_since = None
                if self.sent:
                    self.gone_out()   # each went out in answer to a status up to this one
                if i < count:
                    j1 = setpoints[i]
                    self.send(j1, last=i == count - 1)
                    i += 1
                    if report and i % 125 == 0:
                        now = _motion.joints(self.status)
                        print(f"seq {self.status.seq}: J1 reported {now[0]:.3f}, commanded {j1:.3f} deg")
                # After the send, so that the driver has handled the status first.
                self.guard.counters(self.driver.stats())
            elif moving:
                # Not ready before the controller began to run the commands: nothing moved on.
                j1 = _motion.joints(self.status)[0]
                return f"the controller stopped following at J1 {j1:.1f} deg (not ready for commands)"
            elif not_ready_since is None:
                not_ready_since = time.monotonic()
            elif time.monotonic() - not_ready_since > NOT_READY_SECS:
                return f"the controller is not ready for commands (for {NOT_READY_SECS:g} s)"
            try:
                self.next_status()
            except TimeoutError:
                if ctrl_c.count and not braking and i < count:
                    return "interrupted"   # Ctrl-C came first, while the wait went on
                return "the controller stopped sending statuses"


def control(driver: stmo.StreamMotionDriver, loop: stmo.StmoControlLoop, start: list[float], plan: _motion.Swing,
            strict: _motion.Limits, ctrl_c: _motion.CountCtrlC) -> tuple[int, str | None]:
    """Runs the motion; returns (exit status, line to end with, or None)."""
    # The first command answers a status that has just come, not one from before the plan.
    driver.pull_states()
    try:
        first = loop.wait_for_status(STATUS_WAIT)
    except TimeoutError:
        return 1, f"the controller stopped sending statuses; J1 not commanded, at {start[0]:.3f} deg"
    guard: Guard[stmo.RobotStatusPacket] = Guard(catch_up=False, j1=lambda status: _motion.joints(status)[0],
                                                 period=_motion.CYCLE)
    guard.status(first)
    follower = Loop(driver, loop, first, start, guard)
    why = follower.follow(plan, ctrl_c, braking=False, report=True)
    braked_for = None
    if why in ("interrupted", "brake"):
        braked_for = "interrupted" if why == "interrupted" else guard.describe()
        ramp = _motion.brake(list(follower.recent), strict[1], strict[2])
        why = follower.follow(ramp, ctrl_c, braking=True)
        if why is None:
            why = "rest"
    status = _cli.INTERRUPTED if ctrl_c.count else 1
    found = braked_for if braked_for != "interrupted" else None
    cause = (f"interrupted: {found}; " if found else "interrupted: ") if ctrl_c.count else \
        (f"{found}; " if found else "")
    if why is None:
        # Every command went out; a Ctrl-C after the last one was sent found the motion at its end.
        status, line = (_cli.INTERRUPTED, f"interrupted: J1 brought to rest at {follower.recent[-1]:.1f} deg") \
            if ctrl_c.count else (0, None)
    elif why == "rest":
        line = f"{cause}J1 brought to rest at {follower.recent[-1]:.1f} deg"
    elif why == "again":
        status, line = _cli.INTERRUPTED, (f"interrupted again: {found + '; ' if found else ''}stream stopped at "
                                          f"once, J1 not brought to rest ({follower.last()})")
    elif why == "stop":
        # What the guard found includes what the brake was for.
        driver.stop()
        line = f"{'interrupted: ' if ctrl_c.count else ''}{guard.describe()}; stream stopped at once, {follower.last()}"
    else:
        line = f"{cause}{why}; {follower.last()}"
    print(f"{follower.out} commands went out;", driver.stats())
    return status, line


def run(address: str, seconds: float) -> None:
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    status, line = 0, None
    ctrl_c = _motion.CountCtrlC()
    at_rest: str | None = None   # where J1 rests once the motion is done
    try:
        # Entered before start, so the driver never sends a command of its own.
        with driver.control_loop() as loop:
            limits = _motion.start_and_fetch_limits(driver, address)
            driver.pull_states()   # those of the fetch are old: the motion starts from a new one
            try:
                first = loop.wait_for_status(1.0)
            except TimeoutError:
                sys.exit(f"no Stream Motion status from {address} after the start")
            start = _motion.start_position(driver, first)
            plan = motion(start[0], seconds)
            strict = _motion.strictest(limits, 0)
            if isinstance(strict, str):
                sys.exit(strict)
            refusal = plan.over_limit(strict)
            if refusal:
                sys.exit(refusal)
            print(f"started at seq {first.seq}, J1 {start[0]:.3f} deg; {len(plan)} cycles at "
                  f"{plan.describe()}")
            with ctrl_c:
                status, line = control(driver, loop, start, plan, strict, ctrl_c)
                at_rest = f"J1 back at {start[0]:.1f} deg"
    except KeyboardInterrupt:
        status, line = _cli.INTERRUPTED, "interrupted before the motion"
    finally:
        driver.stop()
        driver.disconnect()
    _motion.end(status, line, ctrl_c, at_rest=at_rest if status == 0 else None)


def main() -> None:
    doc = __doc__ or ""
    summary, behaviour = doc.splitlines()[0], doc.split("\n\n")[3]
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {summary} {behaviour}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    fastest = motion(0.0, MIN_SECONDS)
    ap.add_argument("--seconds", type=_cli.seconds(MIN_SECONDS, f" (J1 would move faster than {fastest.peaks[0]:.1f} "
                                                                f"deg/s)", high=MAX_SECONDS),
                    default=DEFAULT_SECONDS,
                    help=f"length of the motion at the usual 8 ms cycle, from {MIN_SECONDS:g} to {MAX_SECONDS:g}: "
                         f"at {MIN_SECONDS:g}, {fastest.describe()} (default {DEFAULT_SECONDS:g}: "
                         f"{motion(0.0, DEFAULT_SECONDS).describe()})")
    args = ap.parse_args()
    controller: contextlib.AbstractContextManager[str]
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address, args.seconds)


if __name__ == "__main__":
    _cli.run(main)
