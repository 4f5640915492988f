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
cycle must get its command: a status not ready for commands ends the motion
where the controller held J1, and a cycle the program missed (it fell behind,
or a status was lost or came bunched) ends it too, with J1 brought to rest or,
where the controller ran out of commands, held where it is; it never goes on.
Ctrl-C brakes J1 to rest within the strictest limits at the next cycle, then
stops the stream; a second Ctrl-C stops it at once.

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


# What follow() ends with: None when every command went out, "interrupted", the line of what went
# wrong, or a cycle without a command: ("behind", what happened, how J1 was left or None).
type Behind = tuple[str, str, str | None]
type Ended = str | Behind | None


def newer(seq: int, than: int) -> bool:
    return 0 < (seq - than) % 2 ** 32 < 2 ** 31


class Loop:
    """Sends setpoints, one per status that is ready for commands, and keeps what became of them."""

    def __init__(self, driver: stmo.StreamMotionDriver, loop: stmo.StmoControlLoop, status: stmo.RobotStatusPacket,
                 start: list[float]):
        self.driver, self.loop, self.status, self.start = driver, loop, status, start
        self.recent = collections.deque([start[0]] * 3, maxlen=3)   # J1 of the last three sent
        self.sent = 0          # commands queued
        self.out = 0           # how many of them a later ready status shows gone out
        self.last_out = start[0]   # J1 of the newest of those
        self.final: stmo.StmoHandle | None = None   # the handle of the flagged last command
        self.health = _motion.Health(driver)

    def last(self) -> str:
        return f"J1 last commanded at {self.last_out:.3f} deg" if self.out else \
            f"J1 not commanded, at {self.start[0]:.3f} deg"

    def gone_out(self) -> None:
        self.out, self.last_out = self.sent, self.recent[-1]

    def next_status(self) -> int:
        """Waits for a status newer than the one answered; returns how many cycles came between."""
        # wait_for_status hands out the newest status and leaves older ones queued: those
        # (from the fetch of the limits, or a late pass) are passed over.
        seq = self.status.seq
        while True:
            status = self.loop.wait_for_status(STATUS_WAIT)
            if newer(status.seq, seq):
                self.status = status
                return (status.seq - seq - 1) % 2 ** 32

    def later(self) -> int:
        """How many statuses newer than the one being answered have come (0: none)."""
        seqs = [(s.seq - self.status.seq) % 2 ** 32 for s in self.driver.pull_states() if newer(s.seq, self.status.seq)]
        return max(seqs, default=0)

    def behind(self, missed: int, hold: bool = True) -> tuple[str, str | None]:
        """A cycle went without a command: the motion ends here.  Where the controller ran out of
        commands it held J1 at the last one, so J1 is held there; otherwise it is still following,
        and J1 is brought to rest."""
        cause = "a status was lost" if self.health.lost() else "the program fell behind"
        what = f"{cause}: {missed} cycle{'s' if missed != 1 else ''} without a command"
        self.gone_out()
        if not hold:
            return what, None
        if self.health.ran_dry():
            j1 = self.recent[-1]
            final = self.driver.command_motion([_motion.command(self.start, j1, last=True)])
            with contextlib.suppress(TimeoutError):
                final.wait_timeout(STATUS_WAIT)
            if final.is_set():
                self.gone_out()
            return what, f"J1 held at {j1:.3f} deg for {missed * _motion.CYCLE:.2f} s; the motion was not resumed"
        return what, None

    def send(self, j1: float, last: bool = False) -> None:
        cmd = _motion.command(self.start, j1, last=last)
        if last:
            # Queued like the others, but with a handle: the stop would drop it if it had not
            # gone out yet.
            self.final = self.driver.command_motion([cmd])
        else:
            self.loop.send_command(cmd)
        self.recent.append(j1)
        self.sent += 1

    def follow(self, setpoints: _motion.Setpoints, ctrl_c: _motion.CountCtrlC, interrupts: int,
               report: bool = False) -> Ended:
        """Sends the setpoints, the last flagged.  Returns None when all went out,
        "interrupted" at the interrupts-th Ctrl-C, ("behind", line, end) when a cycle went
        without a command, else the line that says what went wrong."""
        i, count, not_ready_since, self.final = 0, len(setpoints), None, None
        while True:
            if self.final is not None and self.final.is_set():
                self.gone_out()
                return None
            moving = self.sent > 0
            if self.status.status_bits().ready_for_commands():
                not_ready_since = None
                if self.sent:
                    self.gone_out()   # each went out in answer to a status up to this one
                if i < count:
                    if ctrl_c.count >= interrupts:
                        return "interrupted"
                    j1 = setpoints[i]
                    # A status newer than the one being answered means this command comes too
                    # late for the cycle it was meant for.
                    late = self.later()
                    if moving and late:
                        return ("behind",) + self.behind(late)
                    self.send(j1, last=i == count - 1)
                    i += 1
                    late = self.later()
                    if moving and late:
                        # Held up between the look and the send: the command would go out after
                        # the controller went without one, so the stream stops before it does.
                        self.driver.stop()
                        self.recent.pop()
                        self.sent -= 1
                        what, _ = self.behind(late, hold=False)
                        return "behind", what, (f"stream stopped at once, J1 held at {self.recent[-1]:.3f} deg for "
                                                f"{late * _motion.CYCLE:.2f} s; the motion was not resumed")
                    if report and i % 125 == 0:
                        now = _motion.joints(self.status)
                        print(f"seq {self.status.seq}: J1 reported {now[0]:.3f}, commanded {j1:.3f} deg")
            elif moving:
                j1 = _motion.joints(self.status)[0]
                return f"the controller stopped following at J1 {j1:.1f} deg (not ready for commands)"
            elif not_ready_since is None:
                not_ready_since = time.monotonic()
            elif time.monotonic() - not_ready_since > NOT_READY_SECS:
                return f"the controller is not ready for commands (for {NOT_READY_SECS:g} s)"
            try:
                missed = self.next_status()
            except TimeoutError:
                if ctrl_c.count >= interrupts and i < count:
                    return "interrupted"   # Ctrl-C came first, while the wait went on
                return "the controller stopped sending statuses"
            if self.sent and missed and not (self.final is not None and self.final.is_set()):
                return ("behind",) + self.behind(missed)


def ended(follower: Loop, why: str | Behind, strict: _motion.Limits, ctrl_c: _motion.CountCtrlC, interrupts: int) -> str:
    """The line for a motion that follow() ended with why; a cycle without a command while the
    controller still follows brings J1 to rest first."""
    if not isinstance(why, tuple):
        return f"{why}; {follower.last()}"
    _, what, held = why
    if held is None:
        ramp = _motion.brake(list(follower.recent), strict[1], strict[2])
        again = follower.follow(ramp, ctrl_c, interrupts)
        held = f"J1 brought to rest at {follower.recent[-1]:.3f} deg" if again is None else \
            f"J1 not brought to rest ({follower.last()})"
    return f"{what}; {held}"


def control(driver: stmo.StreamMotionDriver, loop: stmo.StmoControlLoop, start: list[float], plan: _motion.Swing,
            strict: _motion.Limits) -> tuple[int, str | None]:
    """Runs the motion; returns (exit status, line to end with, or None)."""
    # The first command answers a status that has just come, not one from before the plan.
    driver.pull_states()
    try:
        first = loop.wait_for_status(STATUS_WAIT)
    except TimeoutError:
        return 1, f"the controller stopped sending statuses; J1 not commanded, at {start[0]:.3f} deg"
    follower = Loop(driver, loop, first, start)
    with _motion.CountCtrlC() as ctrl_c:
        why = follower.follow(plan, ctrl_c, 1, report=True)
        if why == "interrupted":
            ramp = _motion.brake(list(follower.recent), strict[1], strict[2])
            why = follower.follow(ramp, ctrl_c, 2)
            status = _cli.INTERRUPTED
            if why == "interrupted":
                line = f"interrupted again: stream stopped at once, J1 not brought to rest ({follower.last()})"
            elif why:
                line = f"interrupted: {ended(follower, why, strict, ctrl_c, 3)}"
            else:
                line = f"interrupted: J1 brought to rest at {follower.recent[-1]:.1f} deg"
        elif why:
            status, line = 1, ended(follower, why, strict, ctrl_c, 1)
        elif ctrl_c.count:
            # Ctrl-C came once the last command was sent: the motion ended at rest anyway.
            status, line = _cli.INTERRUPTED, f"interrupted: J1 brought to rest at {follower.recent[-1]:.1f} deg"
        else:
            status, line = 0, None
    print(f"{follower.out} commands went out;", driver.stats())
    return status, line


def run(address: str, seconds: float) -> None:
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    status, line = 0, None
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
            status, line = control(driver, loop, start, plan, strict)
    except KeyboardInterrupt:
        status, line = _cli.INTERRUPTED, "interrupted before the motion"
    finally:
        driver.stop()
        driver.disconnect()
    _motion.end(status, line)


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
