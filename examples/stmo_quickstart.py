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
0.5 deg from where the controller commands it.  The commands are queued one by
one, each with a handle, at most 12 (96 ms) ahead, and the driver's I/O thread
answers every controller cycle from them: a pause of the program shorter than
80 ms is survived.  After a longer one the queue has run dry and the driver
holds J1; the example ends with J1 held there and says for how long, and never
goes on.  Every status passes through a guard: a cycle that got no command
while the controller still held one brakes J1 to rest; a cycle the controller
ran with nothing left, a seq that went back, or a status not ready for
commands stops the stream at once, since the controller held J1; a duplicated
status, or one lost and refilled in time, changes nothing.  Ctrl-C brakes J1
to rest within the strictest limits, beginning after the at most 12 commands
queued, then stops the stream; a second Ctrl-C within 0.5 s lets the brake go
on, a later one stops the stream at once.

Without an address it starts the test suite's fake Stream Motion controller on
loopback.
"""
import argparse
import contextlib
import sys
import time

import _cli
import _motion
from _guard import BRAKE, STOP, Guard
from kestrune import stmo

SWING_DEG = 10.0
LEG_CYCLES = (62, 126, 62)
# Queued in pieces, each with a handle: a Ctrl-C waits behind at most PIECE * PIECES
# commands, a pause of the program is survived while the queue lasts, and the handles' time
# stamps tell the guard when each command went out.
PIECE = 1
PIECES = 12
FIRST_PIECE = 2
STALL = 1.0            # seconds without a status, or without one ready for commands
SLICE = 0.005          # how often a wait looks at Ctrl-C, the statuses and the counters
BUFFER_CYCLES = 10     # the most commands the controller holds: it runs them before the stop
JUST_DRY = 0.5         # cycles since the queue ran dry within which no status has come
HOLD_AFTER = 1.5       # cycles after a send by which the next status has been answered


def swing(j1: float) -> _motion.Swing:
    return _motion.Swing(j1, [j1 + SWING_DEG, j1 - SWING_DEG, j1], LEG_CYCLES)


class Watch:
    """Every status the controller sends, passed through the guard in order, and what they say
    while the program waits."""

    def __init__(self, driver: stmo.StreamMotionDriver):
        self.driver = driver
        driver.pull_states()   # older ones tell nothing of now
        self.guard: Guard[stmo.RobotStatusPacket] = Guard(catch_up=True, j1=lambda status: _motion.joints(status)[0],
                                                          period=_motion.CYCLE)
        self.seen = self.ready = time.monotonic()
        self.newest: stmo.RobotStatusPacket | None = None

    def look(self) -> str | None:
        """Feeds the statuses since the last look to the guard; the line when the controller has
        gone quiet or stays not ready, else None."""
        now = time.monotonic()
        for status in self.driver.pull_states():
            self.seen, self.newest = now, status
            self.guard.status(status)
            if status.status_bits().ready_for_commands():
                self.ready = now
        self.guard.counters(self.driver.stats())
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
        self.guard = watch.guard
        self.strict = strict
        self.pieces: list[tuple[stmo.StmoHandle, int]] = []   # (handle, commands queued up to its end), oldest first
        self.queued = 0
        self.queued_pieces: list[tuple[stmo.StmoHandle, int]] = []   # every piece queued, the brake's too, in order
        self.told = 0           # of them, those whose send the guard was told
        self.sent_through = 0   # commands of the plan whose handles the guard has been given
        self.braking: str | None = None   # what the brake was asked for: "interrupted", or the guard's line
        self.brake_sent: list[tuple[stmo.StmoHandle, float]] = []   # the brake's commands: handle, J1

    def queue_piece(self) -> float | None:
        """Queues the next piece and returns the time it went in; None, queueing nothing, where
        the queue has run dry."""
        # The first piece fills what the controller holds before it runs any, so that the next
        # pieces go in before it has to answer a status from them.
        end = min(self.queued + (FIRST_PIECE if self.queued == 0 else PIECE), len(self.plan))
        cmds = [_motion.command(self.start, self.plan[k], last=k == len(self.plan) - 1)
                for k in range(self.queued, end)]
        newest = self.pieces[-1][0] if self.pieces else None
        # The look comes right before the call, with nothing between them where Python could
        # run other code (a signal handler, a collection).
        if newest is not None and newest.is_set():
            return None
        self.guard.begin()
        handle = self.driver.command_motion(cmds)
        queued_at = time.time()
        self.pieces.append((handle, end))
        self.queued_pieces.append((handle, end))
        self.queued = end
        return queued_at

    def all_queued(self) -> bool:
        return self.queued == len(self.plan)

    def wait(self, handle: stmo.StmoHandle) -> str | None:
        """None once handle is set, the look before it done; else what ends the wait:
        "interrupted" at the first Ctrl-C,
        "again" at a later one that stops the stream, "brake" or "stop" from the guard, or the
        line that ends the motion."""
        while True:
            self.feed_sent()
            note = self.ctrl_c.note()
            if note:
                print(note, flush=True)
            if self.ctrl_c.again:
                return "again"
            if self.ctrl_c.count and self.braking is None:
                return "interrupted"
            trouble = self.watch.look()
            if trouble:
                return trouble
            verdict = self.guard.verdict
            if verdict.action == STOP:
                return "stop"
            if verdict.action == BRAKE and self.braking is None:
                return "brake"
            if handle.is_set():
                break
            if not self.all_queued() and self.pieces[-1][0].is_set():
                return "behind" if self.just_ran_dry() else self.held()
            with contextlib.suppress(TimeoutError):
                handle.wait_timeout(SLICE)
        if handle is self.pieces[-1][0] and self.all_queued():
            self.guard.final_sent()
        return None

    def feed_sent(self) -> None:
        """Tells the guard, in order, when each command of the plan went out."""
        while self.told < len(self.queued_pieces) and self.queued_pieces[self.told][0].is_set():
            handle, end = self.queued_pieces[self.told]
            self.guard.sent(_motion.sent_at(handle), end - self.sent_through)
            self.sent_through, self.told = end, self.told + 1

    def went_on(self, before: stmo.StmoHandle) -> bool:
        """Whether the piece just queued, after the queue ran dry with `before`, answered the
        first status after it, so that the driver held nothing: by HOLD_AFTER cycles after that
        send the status has come and the driver has answered it, with the piece or a hold."""
        due = self.next_status_answered(before)
        handle = self.pieces[-1][0]
        return handle.is_set() and _motion.sent_at(handle) < due

    @staticmethod
    def next_status_answered(last: stmo.StmoHandle) -> float:
        """Waits until the status after the one `last` answered has come and been answered (the
        driver holds J1 from the first status that finds the queue dry); returns that time."""
        due = _motion.sent_at(last) + HOLD_AFTER * _motion.CYCLE
        if due > time.time():
            time.sleep(due - time.time())
        return due

    def just_ran_dry(self) -> bool:
        """The queue ran dry so lately that no status can have come since: the driver has held
        nothing yet, the controller still runs what it holds, and the brake can follow on."""
        handle = self.pieces[-1][0]
        return handle.is_set() and time.time() - _motion.sent_at(handle) < JUST_DRY * _motion.CYCLE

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
        # The flagged command goes after the driver's hold, so that it is not the example that
        # stops J1 dead where the driver would have held it a moment later.
        self.next_status_answered(handle)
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
                return "behind" if self.just_ran_dry() else self.held()
            # Done well before this piece went in: the program may have been held up between the
            # look and the call, and then the driver goes on with the piece after holding J1,
            # unless the piece answered the next status. (Done so shortly before that no status
            # can have come between, nothing was held.)
            if newest and newest[0].is_set() and _motion.sent_at(newest[0]) <= queued_at - JUST_DRY * _motion.CYCLE \
                    and not self.went_on(newest[0]):
                return self.held(resumed=True)
        return None

    def stopped(self) -> str:
        """The guard found that the controller ran a cycle without a command: it held J1, so
        nothing may go on from there.  The stream stops at once."""
        self.driver.stop()
        gone = max([end for handle, end in self.pieces if handle.is_set()], default=self.sent_through)
        j1 = self.plan[gone - 1] if gone else self.start[0]
        j1 = next((x for handle, x in reversed(self.brake_sent) if handle.is_set()), j1)
        return f"{self.guard.describe()}; stream stopped at once, J1 last commanded at {j1:.1f} deg"

    def run(self) -> tuple[int, str | None]:
        """Streams the swing; returns (exit status, line to end with, or None)."""
        why = self.top_up()
        if why == "behind":
            return self.bring_to_rest(why)
        if why:
            return 1, why
        while True:
            handle, _ = self.pieces[0]
            why = self.wait(handle)
            if why in ("interrupted", "brake", "behind"):
                return self.bring_to_rest(why)
            if why == "stop":
                return 1, self.stopped()
            if why == "again":
                return _cli.INTERRUPTED, "interrupted again: stream stopped at once, J1 not brought to rest"
            if why:
                return 1, f"{why} during the swing"
            self.pieces.pop(0)
            if not self.pieces:
                return self.finish(handle)
            why = self.top_up()
            if why == "behind":
                return self.bring_to_rest(why)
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

    def bring_to_rest(self, why: str) -> tuple[int, str | None]:
        """After Ctrl-C, or where the guard asks for it: from the last command queued, the brake
        to rest, flagged last."""
        self.braking = {"interrupted": "interrupted",
                        "behind": "the program fell behind: the queue ran dry"}.get(why) or self.guard.describe()
        if self.all_queued():
            last, rest = self.pieces[-1][0], self.plan.end    # the swing ends at rest anyway
        else:
            history = [self.plan[k] for k in range(self.queued - 3, self.queued)]
            ramp = _motion.brake(history, self.strict[1], self.strict[2])
            cmds = [_motion.command(self.start, j1, last=i == len(ramp) - 1) for i, j1 in enumerate(ramp)]
            # A brake after the queue ran dry would go on from a J1 the driver holds at rest.
            if self.pieces[-1][0].is_set() and not self.just_ran_dry():
                return self.status(), f"{self.cause()}{self.held()}"
            # Command by command, each with a handle: the guard sees when each goes out, as it
            # does those of the swing.
            handles = [self.driver.command_motion([cmd]) for cmd in cmds]
            for i, (handle, j1) in enumerate(zip(handles, ramp)):
                self.queued_pieces.append((handle, self.queued + i + 1))
                self.brake_sent.append((handle, j1))
            last, rest = handles[-1], ramp[-1]
            self.pieces.append((last, self.queued))
            self.queued = len(self.plan)   # nothing more is queued
        ended = self.wait(last)
        if ended == "again":
            return _cli.INTERRUPTED, (f"interrupted again: {self.cause(':')}stream stopped at once, "
                                      "J1 not brought to rest")
        if ended == "stop":
            # What the guard found includes what the brake was for.
            return self.status(), f"{'interrupted: ' if self.ctrl_c.count else ''}{self.stopped()}"
        if ended:
            return self.status(), f"{self.cause()}{ended} while J1 was brought to rest"
        self.guard.final_sent()
        time.sleep(BUFFER_CYCLES * _motion.CYCLE)
        return self.status(), f"{self.cause()}J1 brought to rest at {rest:.1f} deg"

    def status(self) -> int:
        return _cli.INTERRUPTED if self.ctrl_c.count else 1

    def cause(self, sep: str = ";") -> str:
        """What the brake was for, as the last line begins."""
        found = self.braking if self.braking != "interrupted" else None
        if self.ctrl_c.count:
            return f"interrupted{': ' + found + sep if found else ':'} "
        return f"{found}{sep} " if found else ""


def run(address: str) -> None:
    # Two commands ahead of the controller's consumption before the buffer estimate drains.
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    status, line = 0, None
    ctrl_c = _motion.CountCtrlC()
    at_rest: str | None = None   # where J1 rests once the motion is done
    try:
        limits = _motion.start_and_fetch_limits(driver, address)
        print("connected to", driver.get_remote_addr(), "started:", driver.is_started())

        watch = Watch(driver)
        while watch.newest is None or not watch.newest.status_bits().ready_for_commands():
            trouble = watch.look()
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
        with ctrl_c:
            status, line = Stream(driver, start, plan, strict, watch, ctrl_c).run()
            if status == 1 and ctrl_c.count:
                # Ctrl-C came while the swing ended for another reason: that reason is the line.
                status, line = _cli.INTERRUPTED, f"interrupted: {line}"
            at_rest = f"J1 back at {plan.end:.1f} deg"
    except KeyboardInterrupt:
        status, line = _cli.INTERRUPTED, "interrupted before the swing"
    finally:
        driver.stop()
        driver.disconnect()
    _motion.end(status, line, ctrl_c, at_rest=at_rest if status == 0 else None)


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
