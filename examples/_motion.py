"""What the Stream Motion examples share: a motion of J1 from rest to rest checked against
the limits the controller publishes, the start checks, the brake for a motion cut short,
the watch over the stream, Ctrl-C and SIGTERM counted rather than raised, and the end.

Velocity, acceleration and jerk are taken as the controller sees the stream: by differences
at the cycle, with J1 at rest before the first setpoint and after the last.
"""
import bisect
import itertools
import math
import signal
import statistics
import struct
import sys
import time
from collections.abc import Iterable, Iterator, Sequence
from types import FrameType
from typing import NoReturn

import _cli
from _guard import BRAKE, DONE, STOP, Guard
from kestrune import JointFormat, JointTemplate, stmo

CYCLE = 0.008          # the controller's usual interpolation period
CYCLE_LOOKS = 16       # looks at the driver's measure of the cycle before a motion
CYCLE_TOLERANCE = 0.02  # how far that may be off the half millisecond: the brake keeps 10% of the jerk
# How far a joint may be from its command position for a motion to start: the first command would jump.
START_TOLERANCE_DEG = 0.5
# The brake's share of the strictest limits, so that rounding cannot take a cycle over one;
# less where single-precision rounding needs more room (never less than half).
BRAKE_SHARE = 0.9

QUANTITIES = (("velocity", "deg/s"), ("acceleration", "deg/s^2"), ("jerk", "deg/s^3"))

type Limits = tuple[float, float, float]   # velocity, acceleration, jerk


def figure(x: float) -> str:
    """x with three significant digits and no exponent (4222, 234, 37.8, 0.0313)."""
    if x == 0 or not math.isfinite(x):
        return f"{x:g}"
    return f"{x:.{max(0, 2 - math.floor(math.log10(abs(x))))}f}"


def single(x: float) -> float:
    """x as a single-precision command carries it: rounded to the nearest float, an infinity
    beyond their range."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def half_step(reach: float) -> float:
    """The most by which rounding to single precision moves a position up to |reach|: half the
    step between floats at reach."""
    if not math.isfinite(reach):
        return math.inf
    if reach == 0:
        return 0.0
    return math.ldexp(1.0, max(math.frexp(reach)[1] - 25, -150))


def rounding(reach: float, cycle: float = CYCLE) -> Limits:
    """The most that rounding positions up to |reach| to single precision can add to velocity,
    acceleration and jerk by differences at the cycle: each difference of two, three or four
    positions moves by at most 2, 4 or 8 half steps."""
    half = half_step(reach)
    return 2 * half / cycle, 4 * half / cycle ** 2, 8 * half / cycle ** 3


def quintic(start: float, end: float, s: float) -> float:
    """The minimum-jerk profile from start to end at s in [0, 1]: velocity and acceleration are
    zero at both ends."""
    return start + (end - start) * s ** 3 * (10 - 15 * s + 6 * s * s)


class Swing:
    """J1's setpoints, one per cycle, along minimum-jerk legs from start through each target,
    computed when asked for, so that a long motion takes no memory; and their peaks, as doubles
    and as single-precision commands carry them."""

    def __init__(self, start: float, targets: Sequence[float], leg_cycles: Sequence[int], cycle: float = CYCLE):
        self.start, self.cycle = start, cycle
        self.legs: list[tuple[float, float, int]] = []
        self.ends: list[int] = []
        here, total = start, 0
        for target, n in zip(targets, leg_cycles):
            self.legs.append((here, target, n))
            total += n
            self.ends.append(total)
            here = target
        self.end = here
        self.peaks = difference_peaks(itertools.chain([start] * 3, self, [here] * 3), cycle)
        self.single_peaks = difference_peaks(map(single, itertools.chain([start] * 3, self, [here] * 3)), cycle)

    def __len__(self) -> int:
        return self.ends[-1] if self.ends else 0

    def __getitem__(self, k: int) -> float:
        """Setpoint k (0 is the first command); before the first, J1 rests at the start."""
        if k < 0:
            return self.start
        leg = bisect.bisect_right(self.ends, k)
        if leg == len(self.legs):
            return self.end
        begin, target, n = self.legs[leg]
        done = self.ends[leg] - n
        return quintic(begin, target, (k - done + 1) / n)

    def __iter__(self) -> Iterator[float]:
        for begin, target, n in self.legs:
            for i in range(1, n + 1):
                yield quintic(begin, target, i / n)

    def reach(self, strict: Limits) -> float:
        """An upper bound of |J1| wherever the motion, or a brake from any point of it, takes J1."""
        _, acceleration, jerk = strict
        cycle = self.cycle
        farthest = abs(self.start) + brake_travel(0.0, 0.0, acceleration, jerk, cycle)
        p2 = p1 = self.start
        for p0 in itertools.chain(self, [self.end] * 2):
            v, a = (p0 - p1) / cycle, (p0 - 2 * p1 + p2) / cycle ** 2
            farthest = max(farthest, abs(p0) + brake_travel(v, a, acceleration, jerk, cycle))
            p2, p1 = p1, p0
        return farthest

    def describe(self) -> str:
        v, a, j = self.peaks
        return f"{figure(v)} deg/s, {figure(a)} deg/s^2 and {figure(j)} deg/s^3 at the most"

    def over_limit(self, strict: Limits) -> str | None:
        """The line that refuses this motion under J1's strictest limits, or None: the setpoints
        must keep to them as doubles and rounded to single precision, and the rounding must leave
        the brake room from any point of the motion."""
        for form, peaks in (("", self.peaks), (" as single-precision commands carry it", self.single_peaks)):
            for (quantity, unit), value, limit in zip(QUANTITIES, peaks, strict):
                if not value <= limit:
                    return (f"the planned motion exceeds the controller's limits{form}: J1 {quantity} "
                            f"{figure(value)} {unit}, its limit {limit:g} {unit}; nothing was moved")
        reach = self.reach(strict)
        # The brake keeps at least half of acceleration and jerk free, and goes no faster than the motion.
        room = (strict[0] - self.peaks[0], strict[1] / 2, strict[2] / 2)
        for (quantity, unit), noise, free, limit in zip(QUANTITIES, rounding(reach, self.cycle), room, strict):
            if not noise <= free:
                return (f"single-precision commands round J1 near {reach:.0f} deg by up to "
                        f"{figure(half_step(reach))} deg, which alone can add {figure(noise)} {unit} to its "
                        f"{quantity}, more than the {figure(free)} {unit} the brake leaves free under its limit "
                        f"{limit:g} {unit}; nothing was moved")
        return None


def difference_peaks(values: Iterable[float], cycle: float) -> Limits:
    """(velocity, acceleration, jerk) peaks of a run of setpoints by differences at the cycle,
    in one pass."""
    peaks = [0.0, 0.0, 0.0]
    newest: list[float | None] = [None, None, None]   # position, velocity, acceleration
    for x in values:
        for order in range(3):
            before, newest[order] = newest[order], x
            if before is None:
                break
            x = (x - before) / cycle
            peaks[order] = max(peaks[order], abs(x))
    return peaks[0], peaks[1], peaks[2]


def strictest(limits: stmo.JointMovementLimits, axis: int) -> Limits:
    """(velocity, acceleration, jerk) limits of an axis (0 is J1): the smallest entry of each
    table, with and without payload, since neither the TCP speed nor the payload is known
    here.  Ends the program with one line when a table has no usable entry."""
    if len(limits.joints) <= axis:
        sys.exit(f"the controller published no movement limits for J{axis + 1}; nothing was moved")
    joint = limits.joints[axis]
    out: list[float] = []
    for (quantity, unit), table in zip(QUANTITIES, (joint.velocity, joint.acceleration, joint.jerk)):
        entries = [*table.no_payload, *table.max_payload]
        wrong = next((x for x in entries if not math.isfinite(x)), None)
        if wrong is not None:
            # min() of a list holding a nan depends on where the nan stands.
            sys.exit(f"the controller's J{axis + 1} {quantity} table has an entry that is not a number "
                     f"({wrong}); nothing was moved")
        out.append(min(entries))
    return out[0], out[1], out[2]


def brake(history: Sequence[float], acceleration: float, jerk: float, cycle: float = CYCLE) -> list[float]:
    """The setpoints that bring J1 to rest as soon as the limits allow, from the state the last
    three commands give (history, oldest first); the last one stands where the one before it does.

    Planned as the controller differentiates: accelerations, each within `acceleration` and
    within `jerk` times the cycle of the one before, from the current one to near zero, whose
    sum cancels the velocity.  The sums that n such cycles reach form an interval, between the
    lowest sequence and the highest, so the brake takes the least n whose interval holds the
    sum and a blend of the two: its cost grows with the stop, never with the motion.  Its share
    of each limit leaves room for what single-precision rounding can add."""
    p2, p1, p0 = history[-3:]
    v = (p0 - p1) / cycle
    a = (p0 - 2 * p1 + p2) / cycle ** 2
    reach = max(abs(p2), abs(p1), abs(p0))
    while True:
        _, noise_a, noise_j = rounding(reach, cycle)
        top, step = _share(noise_a, acceleration) * acceleration, _share(noise_j, jerk) * jerk * cycle
        out: list[float] = []
        speed, p = v, p0
        for x in _stop(a, -v / cycle, top, step):
            speed += x * cycle
            p += speed * cycle
            out.append(p)
        out[-1] = out[-2] if len(out) > 1 else p0   # at rest, not a rounding error away
        farthest = max(map(abs, out))
        # A stop that reaches larger positions, where floats are coarser, is planned again for them.
        if half_step(farthest) <= half_step(reach):
            return out
        reach = farthest


def brake_travel(v: float, a: float, acceleration: float, jerk: float, cycle: float = CYCLE) -> float:
    """An upper bound of how far the brake, and a second one from any point of it, takes J1 from
    velocity v and acceleration a: at half the limits or more it goes no faster than |v| plus
    what a and the blend add, for no longer than the stop at half the limits and two cycles."""
    if not (acceleration > 0 and jerk > 0):
        return 0.0 if v == a == 0 else math.inf
    fastest = abs(v) + a * a / jerk + cycle * (acceleration + 3 * jerk * cycle)
    longest = 2 * (abs(a) + acceleration) / jerk + 2 * (abs(v) + a * a / jerk) / acceleration + 2 * cycle
    return 2 * fastest * longest


def _share(noise: float, limit: float) -> float:
    """The share of a limit the brake plans with, where rounding can add noise on top."""
    if noise <= (1 - BRAKE_SHARE) * limit:
        return BRAKE_SHARE
    return max(0.5, 1 - noise / limit) if limit > 0 else 0.5


def _stop(a: float, want: float, top: float, step: float) -> list[float]:
    """The accelerations of the least number of cycles that start within step of a, stay within
    top (one beyond it comes down by step a cycle, and may not grow), change by at most step a
    cycle, end within step of zero, and sum to want."""
    def bounds(n: int) -> tuple[list[float], list[float]]:
        low: list[float] = []
        high: list[float] = []
        for k in range(1, n + 1):
            floor, ceiling = min(-top, a + k * step), max(top, a - k * step)
            low.append(max(floor, a - k * step, -(n + 1 - k) * step))
            high.append(min(ceiling, a + k * step, (n + 1 - k) * step))
        return low, high

    def fits(n: int) -> bool:
        low, high = bounds(n)
        slack = 1e-9 * (1 + abs(want))
        return sum(low) - slack <= want <= sum(high) + slack

    # A sequence of n cycles followed by a zero is one of n + 1, so the least n is found by
    # doubling, then halving.
    n = low_n = max(1, math.ceil(abs(a) / step - 1 - 1e-9))
    while not fits(n):
        low_n, n = n + 1, 2 * n
    while low_n < n:
        mid = (low_n + n) // 2
        if fits(mid):
            n = mid
        else:
            low_n = mid + 1
    low, high = bounds(n)
    span = sum(high) - sum(low)
    share = min(1.0, max(0.0, (want - sum(low)) / span)) if span > 0 else 0.0
    return [lo + share * (hi - lo) for lo, hi in zip(low, high)]


def command(start: Sequence[float], j1: float, last: bool = False) -> stmo.MotionCommandPacket:
    """The motion command that puts J1 at j1 and keeps the other joints of start where they are;
    last flags it, so that the controller ends the motion there."""
    cmd = stmo.MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, [j1, *start[1:]])
    if last:
        cmd.set_last_command(True)
    return cmd


def joints(packet: stmo.RobotStatusPacket | stmo.CommandPositionResponsePacket) -> list[float]:
    return packet.joints(JointFormat.AbsDeg, JointTemplate.SIX)


def start_and_fetch_limits(driver: stmo.StreamMotionDriver, address: str) -> stmo.JointMovementLimits:
    """Starts the stream and fetches the movement limits; ends the program with one line if
    the controller does not answer either."""
    try:
        driver.start(timeout_secs=2.0)
    except TimeoutError:
        sys.exit(f"no Stream Motion answer from {address}")
    try:
        return driver.fetch_movement_limits()
    except TimeoutError:
        sys.exit("the controller did not answer the request for its movement limits")


def start_position(driver: stmo.StreamMotionDriver, status: stmo.RobotStatusPacket) -> list[float]:
    """The six joints to start from: the newest command position, held against the status
    (the robot's feedback).  Ends the program with one line if the robot is moving or not
    where the controller commands it, since the first command would then jump."""
    newest = driver.pull_command_positions()
    here = newest[-1] if newest else driver.wait_for_command_position(timeout_secs=1.0)
    if here is None:
        sys.exit("the controller sent no command position")
    commanded, actual = joints(here), joints(status)
    for axis, value in enumerate(commanded):
        if not math.isfinite(value):
            sys.exit(f"the controller's command position of J{axis + 1} is not a number ({value}); "
                     "nothing was moved")
    if status.status_bits().in_motion():
        sys.exit(f"the robot is moving (the controller's status says in motion; J1 at {actual[0]:.3f} deg, "
                 f"commanded {commanded[0]:.3f} deg); nothing was moved")
    for axis, (want, got) in enumerate(zip(commanded, actual)):
        if not abs(want - got) <= START_TOLERANCE_DEG:
            sys.exit(f"J{axis + 1} is at {got:.3f} deg but the controller commands {want:.3f} deg, more than "
                     f"{START_TOLERANCE_DEG:g} deg apart; nothing was moved")
    return commanded


def controller_cycle(driver: stmo.StreamMotionDriver) -> tuple[float, float]:
    """The controller's interpolation period in seconds to plan by, to the half millisecond, and
    as the driver measures it in the host's seconds: the median of CYCLE_LOOKS looks a cycle
    apart, so that statuses the host delayed do not pass for another cycle.  Ends the program
    with one line when the median is more than CYCLE_TOLERANCE off the half millisecond: a
    motion run at a shorter cycle than planned grows in jerk with the cube of the ratio."""
    looks = []
    for _ in range(CYCLE_LOOKS):
        looks.append(driver.stats().cycle_us / 1e6)
        time.sleep(CYCLE)
    measured = statistics.median(looks)
    cycle = round(measured * 2000) / 2000
    if not (cycle > 0 and abs(measured - cycle) <= CYCLE_TOLERANCE * cycle):
        sys.exit(f"the controller's cycle measures {measured * 1000:.2f} ms, too unsteady to plan by; nothing was moved")
    return cycle, measured


def end(status: int, line: str | None, stops: "Stops | None" = None, at_rest: str | None = None) -> NoReturn:
    """Ends the program with line and status once the stream is stopped and the driver gone.
    A Ctrl-C or SIGTERM while a motion done as planned wound down (J1 `at_rest`) ends it 130 or
    143; one while a failed run wound down leaves the failure its line."""
    if status == 0 and stops is not None and stops.count and at_rest is not None:
        status, line = stops.status, f"{stops.word} once the motion was done: {at_rest}"
    _cli.final(status, None if line is None else f"{line}; stream stopped, disconnected")


class Stops:
    """Counts Ctrl-C and SIGTERM instead of raising, so that a stream is never cut where the
    program does not know; it looks where it can act.  The first asks for the brake and the
    end 130 (143 after SIGTERM, as kill, timeout, systemd and containers send it).  A second
    within SECOND_PRESS seconds is the same reflex (`note` says so once), a later one stops the
    stream at once.  Counting goes on to the end, so no signal replaces the last line."""

    SECOND_PRESS = 0.5

    def __init__(self) -> None:
        self.count = 0
        self.status, self.word = _cli.INTERRUPTED, "interrupted"
        self.first: float | None = None
        self.again = False        # one at least SECOND_PRESS after the first
        self.reflex: bool | None = False   # one sooner than that: True until said, then None

    def _hit(self, signum: int, frame: FrameType | None) -> None:
        now = time.monotonic()
        self.count += 1
        if self.first is None:
            self.first = now
            if signum == signal.SIGTERM:
                self.status, self.word = _cli.TERMINATED, "terminated"
        elif now - self.first >= self.SECOND_PRESS:
            self.again = True
        elif self.reflex is False:
            self.reflex = True

    def note(self) -> None:
        """Says once, after a second press that came too soon to stop the stream, what it did."""
        if self.reflex:
            self.reflex = None
            print(f"Ctrl-C again within {self.SECOND_PRESS:g} s: the brake goes on "
                  "(press once more to stop the stream at once)", flush=True)

    def arm(self) -> None:
        """From here on to the end of the program, the signals are counted."""
        signal.signal(signal.SIGINT, self._hit)
        signal.signal(signal.SIGTERM, self._hit)


class Watch:
    """A motion streamed under the guard: its commands, their setpoints (the plan, or once the
    motion is cut short, the brake from where it was cut) and the end of the example, read from
    the guard's verdict and the signals where the program can act on them."""

    def __init__(self, driver: stmo.StreamMotionDriver, start: list[float], plan: Swing, strict: Limits,
                 stops: Stops, prime: int, before: list[stmo.StmoAnswer], measured: float):
        self.driver, self.start, self.plan, self.strict, self.stops = driver, start, plan, strict, stops
        self.guard = Guard(measured, prime)   # the cycle in the host's seconds
        self.guard.feed(before)   # answers from before the motion: how the stamps go
        self.cut, self.after = len(plan), list[float]()   # the plan up to cut, then the brake
        self.cause: str | None = None   # what the brake is for
        self.queued = 0                 # commands handed to the driver

    def __len__(self) -> int:
        return self.cut + len(self.after)

    def setpoint(self, k: int) -> float:
        return self.plan[k] if k < self.cut else self.after[k - self.cut]

    def command(self) -> stmo.MotionCommandPacket:
        """The motion's next command, counted as queued; the last one is flagged, and the guard told."""
        self.queued += 1
        if self.queued == len(self):
            self.guard.flagged = self.queued
        return command(self.start, self.setpoint(self.queued - 1), last=self.queued == len(self))

    def look(self, answers: list[stmo.StmoAnswer]) -> tuple[int, str | None] | None:
        """Feeds the guard the driver's new answers: the end of the example (its status, and the line to end with or None after a motion done
        as planned), or None while it goes on.  A brake's cause turns the rest to the brake."""
        guard, stops, queued = self.guard, self.stops, self.queued
        guard.feed(answers)
        stops.note()
        if guard.action == STOP:
            self.driver.stop()
            return self.failed(guard.line, stopped=True)
        if stops.again:
            self.driver.stop()
            return stops.status, f"{stops.word} again: stream stopped at once, J1 not brought to rest ({self._last()})"
        if guard.action == DONE:
            if self.cause is None:
                return 0, None
            found = f"{self.cause}; " if self.cause != stops.word else ""
            return self._ended(f"{found}J1 brought to rest at {self.setpoint(len(self) - 1):.1f} deg")
        if self.cause is None and (stops.count or guard.action == BRAKE):
            self.cause = guard.line if guard.action == BRAKE else stops.word
            if queued < len(self.plan):   # once it is all queued, it ends at rest anyway
                history = [self.plan[k] for k in range(queued - 3, queued)]
                self.cut, self.after = queued, brake(history, self.strict[1], self.strict[2], self.plan.cycle)
        return None

    def failed(self, line: str, stopped: bool = False) -> tuple[int, str]:
        """The end of the example on line, with where J1 was last commanded (after "stream
        stopped at once" if stopped)."""
        return self._ended(f"{line}; {'stream stopped at once, ' if stopped else ''}{self._last()}")

    def _ended(self, line: str) -> tuple[int, str]:
        """Status 1 and line, or those of a Ctrl-C or SIGTERM that came first."""
        stops = self.stops
        return (stops.status, f"{stops.word}: {line}") if stops.count else (1, line)

    def _last(self) -> str:
        sent = self.guard.sent
        if sent:
            return f"J1 last commanded at {self.setpoint(sent - 1):.3f} deg"
        return f"J1 not commanded, at {self.start[0]:.3f} deg"
