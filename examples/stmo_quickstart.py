"""Stream Motion: stream a prepared joint motion, a two-second swing of J1, 10 degrees each way.

    python examples/stmo_quickstart.py [CONTROLLER_IP]

This example moves the robot: run it on a controller only with the cell clear.
J1 swings from where the controller commands it, from rest to rest: 10 degrees
out in 0.5 s, 20 back across in 1 s and 10 to where it began in 0.5 s, each leg
a minimum-jerk profile, at 37.8 deg/s, 234 deg/s^2 and 4222 deg/s^3 at the
most.

Before anything moves it fetches the controller's movement limits and refuses a
swing that exceeds the smallest entry of any of J1's tables (the TCP speed and
the payload are not known here), or a table with an entry that is no number;
it refuses to start while the robot is moving or while a joint is more than
0.5 deg from where the controller commands it.  The commands are queued in
pieces of 2, at most 12 (96 ms) ahead, and the driver's I/O thread answers
every controller cycle from them: a pause of the program shorter than 80 ms is
survived.  After a longer one the queue has run dry and the driver holds J1;
the example ends with J1 held there and says for how long, and never goes on.
A status not ready for commands, or cycles the controller went without a
command, end the swing at once.  Ctrl-C brakes J1 to rest within the strictest
limits, beginning after the at most 12 commands queued, then stops the stream;
a second Ctrl-C stops it at once.

Without an address it starts the test suite's fake Stream Motion controller on
loopback.
"""
import argparse
import contextlib
import sys
import time

import _cli
import _motion
from kestrune import stmo

SWING_DEG = 10.0
LEG_CYCLES = (62, 126, 62)
# Queued in pieces, each with a handle: a Ctrl-C waits behind at most PIECE * PIECES
# commands, and a pause of the program is survived while the queue lasts.
PIECE = 2
PIECES = 6
STALL = 1.0            # seconds without a status, or without one ready for commands
SLICE = 0.005          # how often a wait looks at Ctrl-C, the statuses and the counters
BUFFER_CYCLES = 10     # the most commands the controller holds: it runs them before the stop


def swing(j1: float) -> _motion.Swing:
    return _motion.Swing(j1, [j1 + SWING_DEG, j1 - SWING_DEG, j1], LEG_CYCLES)


class Watch:
    """What the controller's statuses say while the program waits."""

    def __init__(self, driver: stmo.StreamMotionDriver):
        self.driver = driver
        driver.pull_states()   # older ones tell nothing of now
        self.seen = self.ready = time.monotonic()
        self.newest: stmo.RobotStatusPacket | None = None

    def trouble(self, moving: bool) -> str | None:
        """What the statuses since the last look say is wrong, or None; while moving, the
        first status not ready for commands ends the motion."""
        now = time.monotonic()
        for status in self.driver.pull_states():
            self.seen, self.newest = now, status
            if status.status_bits().ready_for_commands():
                self.ready = now
            elif moving:
                j1 = _motion.joints(status)[0]
                return f"the controller stopped following at J1 {j1:.1f} deg (not ready for commands)"
        if now - self.seen > STALL:
            return "the controller stopped sending statuses"
        if now - self.ready > STALL:
            return "the controller is not ready for commands"
        return None


class Stream:
    """The swing queued piece by piece, and what ends it."""

    def __init__(self, driver: stmo.StreamMotionDriver, start: list[float], plan: _motion.Swing,
                 strict: _motion.Limits, watch: Watch, ctrl_c: _motion.CountCtrlC):
        self.driver, self.start, self.plan, self.watch, self.ctrl_c = driver, start, plan, watch, ctrl_c
        self.strict = strict
        self.pieces: list[tuple[stmo.StmoHandle, int]] = []   # (handle, commands queued up to its end), oldest first
        self.queued = 0
        self.health = _motion.Health(driver)

    def queue_piece(self) -> float | None:
        """Queues the next piece and returns the time it went in; None, queueing nothing, where
        the queue has run dry."""
        end = min(self.queued + PIECE, len(self.plan))
        cmds = [_motion.command(self.start, self.plan[k], last=k == len(self.plan) - 1)
                for k in range(self.queued, end)]
        newest = self.pieces[-1][0] if self.pieces else None
        # The look comes right before the call, with nothing between them where Python could
        # run other code (a signal handler, a collection).
        if newest is not None and newest.is_set():
            return None
        handle = self.driver.command_motion(cmds)
        queued_at = time.time()
        self.pieces.append((handle, end))
        self.queued = end
        return queued_at

    def all_queued(self) -> bool:
        return self.queued == len(self.plan)

    def wait(self, handle: stmo.StmoHandle, interrupts: int, during: str) -> str | None:
        """None once handle is set; "interrupted" at the interrupts-th Ctrl-C; else the line
        that ends the motion."""
        while not handle.is_set():
            if self.ctrl_c.count >= interrupts:
                return "interrupted"
            trouble = self.watch.trouble(moving=True) or self.health.trouble()
            if trouble:
                return f"{trouble} {during}"
            if not self.all_queued() and self.pieces[-1][0].is_set():
                return self.held()
            with contextlib.suppress(TimeoutError):
                handle.wait_timeout(SLICE)
        return None

    def held(self, resumed: bool = False) -> str:
        """The queue ran dry mid-motion: the driver holds J1 at the last command queued.  The
        example holds it there too, flagged last, rather than go on at speed; where it ran dry
        while a piece was being queued, which the driver would now send at speed, the stream
        is stopped at once instead."""
        # The newest piece gone out: the driver holds its last command.
        handle, end = next(p for p in reversed(self.pieces) if p[0].is_set())
        j1 = self.plan[end - 1]
        since = time.time() - _motion.sent_at(handle)
        if resumed:
            self.driver.stop()
            return (f"the program fell behind: the queue ran dry and the driver held J1 at {j1:.1f} deg "
                    f"for {since:.2f} s; stream stopped at once, the swing was not resumed")
        with contextlib.suppress(TimeoutError):
            self.driver.command_motion([_motion.command(self.start, j1, last=True)]).wait_timeout(1.0)
        return (f"the program fell behind: the queue ran dry and the driver held J1 at {j1:.1f} deg "
                f"for {since:.2f} s; the swing was not resumed")

    def top_up(self) -> str | None:
        """Queues pieces until PIECES are; the line that ends the swing if the queue ran dry."""
        while len(self.pieces) < PIECES and not self.all_queued():
            newest = self.pieces[-1] if self.pieces else None
            queued_at = self.queue_piece()
            if queued_at is None:
                return self.held()
            # Done before this piece had gone in: the program may have been held up between the
            # look and the call, and then the driver goes on with the piece after holding J1.
            if newest and newest[0].is_set() and _motion.sent_at(newest[0]) <= queued_at:
                return self.held(resumed=True)
        return None

    def run(self) -> tuple[int, str | None]:
        """Streams the swing; returns (exit status, line to end with, or None)."""
        why = self.top_up()
        if why:
            return 1, why
        while True:
            handle, _ = self.pieces[0]
            why = self.wait(handle, 1, "during the swing")
            if why == "interrupted":
                return self.bring_to_rest()
            if why:
                return 1, why
            self.pieces.pop(0)
            if not self.pieces:
                return self.finish(handle)
            why = self.top_up()
            if why:
                return 1, why

    def finish(self, last: stmo.StmoHandle) -> tuple[int, str | None]:
        """After the last command went out: the controller runs what it holds, then the
        swing is done, unless Ctrl-C came meanwhile."""
        time.sleep(BUFFER_CYCLES * _motion.CYCLE)
        if self.ctrl_c.count:
            return _cli.INTERRUPTED, (f"interrupted: the whole swing had been queued; J1 came to rest "
                                      f"at {self.plan.end:.1f} deg")
        print(f"swing done: J1 back at {self.plan.end:.3f} deg, last command at {_motion.clock(_motion.sent_at(last))}")
        print(self.driver.stats())
        return 0, None

    def bring_to_rest(self) -> tuple[int, str | None]:
        """After Ctrl-C: from the last command queued, the brake to rest, flagged last."""
        if self.all_queued():
            last, rest = self.pieces[-1][0], self.plan.end    # the swing ends at rest anyway
        else:
            history = [self.plan[k] for k in range(self.queued - 3, self.queued)]
            ramp = _motion.brake(history, self.strict[1], self.strict[2])
            cmds = [_motion.command(self.start, j1, last=i == len(ramp) - 1) for i, j1 in enumerate(ramp)]
            # A brake after the queue ran dry would go on from a J1 the driver holds at rest.
            if self.pieces[-1][0].is_set():
                return _cli.INTERRUPTED, f"interrupted: {self.held()}"
            last, rest = self.driver.command_motion(cmds), ramp[-1]
            self.pieces.append((last, self.queued))
            self.queued = len(self.plan)   # nothing more is queued
        why = self.wait(last, 2, "while J1 was brought to rest")
        if why == "interrupted":
            return _cli.INTERRUPTED, "interrupted again: stream stopped at once, J1 not brought to rest"
        if why:
            return _cli.INTERRUPTED, f"interrupted: {why}"
        time.sleep(BUFFER_CYCLES * _motion.CYCLE)
        return _cli.INTERRUPTED, f"interrupted: J1 brought to rest at {rest:.1f} deg"


def run(address: str) -> None:
    # Two commands ahead of the controller's consumption before the buffer estimate drains.
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    status, line = 0, None
    try:
        limits = _motion.start_and_fetch_limits(driver, address)
        print("connected to", driver.get_remote_addr(), "started:", driver.is_started())

        watch = Watch(driver)
        while watch.newest is None or not watch.newest.status_bits().ready_for_commands():
            trouble = watch.trouble(moving=False)
            if trouble:
                sys.exit(f"{trouble} after the start; nothing was moved")
            time.sleep(SLICE)
        # From the position the controller commands now, then one command per 8 ms cycle.
        start = _motion.start_position(driver, watch.newest)
        plan = swing(start[0])
        strict = _motion.strictest(limits, 0)
        if isinstance(strict, str):
            sys.exit(strict)
        print(f"J1 limits, the strictest of its tables: {_motion.describe_limits(strict)}; "
              f"the swing: {plan.describe()}")
        refusal = plan.over_limit(strict)
        if refusal:
            sys.exit(refusal)
        with _motion.CountCtrlC() as ctrl_c:
            status, line = Stream(driver, start, plan, strict, watch, ctrl_c).run()
    except KeyboardInterrupt:
        status, line = _cli.INTERRUPTED, "interrupted before the swing"
    finally:
        driver.stop()
        driver.disconnect()
    _motion.end(status, line)


def main() -> None:
    doc = __doc__ or ""
    summary, behaviour = doc.splitlines()[0][:-1], doc.split("\n\n")[3]
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {summary}, at {swing(0.0).describe()}. "
                                             f"{behaviour}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    args = ap.parse_args()
    controller: contextlib.AbstractContextManager[str]
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address)


if __name__ == "__main__":
    _cli.run(main)
