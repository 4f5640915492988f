"""What the Stream Motion examples share: a motion of J1 from rest to rest, its check
against the movement limits the controller publishes, the start from where the
controller commands, the brake that brings J1 to rest when the motion is cut short,
the health of the stream while it runs, Ctrl-C counted rather than raised, and the
end of a session.

Velocity, acceleration and jerk are taken as the controller sees the stream: by
differences at the cycle, with the robot at rest where it stands before the first
setpoint and at rest at the last one after it.
"""
import bisect
import itertools
import math
import signal
import sys
import time

import _cli
from kestrune import JointFormat, JointTemplate, stmo

CYCLE = 0.008          # the controller's usual interpolation period
# How far the feedback of a joint may be from its command position for a motion to start:
# further, the robot is not where the controller commands it, and the first command would jump.
START_TOLERANCE_DEG = 0.5
# The brake plans with this share of the strictest limits, so that rounding in the positions
# the controller differentiates cannot take a cycle over one.
BRAKE_SHARE = 0.9

QUANTITIES = (("velocity", "deg/s"), ("acceleration", "deg/s^2"), ("jerk", "deg/s^3"))


def figure(x):
    """x with three significant digits and no exponent (4222, 234, 37.8, 0.0313)."""
    if x == 0 or not math.isfinite(x):
        return f"{x:g}"
    return f"{x:.{max(0, 2 - math.floor(math.log10(abs(x))))}f}"


def quintic(start, end, s):
    """The minimum-jerk profile from start to end at s in [0, 1]: velocity and acceleration are
    zero at both ends."""
    return start + (end - start) * s ** 3 * (10 - 15 * s + 6 * s * s)


class Swing:
    """J1's setpoints, one per cycle, along minimum-jerk legs from start through each target.

    A setpoint is computed when it is asked for, so a long motion takes no memory; the
    peaks are found in one pass over it."""

    def __init__(self, start, targets, leg_cycles, cycle=CYCLE):
        self.start, self.cycle = start, cycle
        self.legs, self.ends = [], []
        here, total = start, 0
        for target, n in zip(targets, leg_cycles):
            self.legs.append((here, target, n))
            total += n
            self.ends.append(total)
            here = target
        self.end = here
        self._peaks = None

    def __len__(self):
        return self.ends[-1] if self.ends else 0

    def __getitem__(self, k):
        """Setpoint k (0 is the first command); before the first, J1 rests at the start."""
        if k < 0:
            return self.start
        leg = bisect.bisect_right(self.ends, k)
        if leg == len(self.legs):
            return self.end
        begin, target, n = self.legs[leg]
        done = self.ends[leg] - n
        return quintic(begin, target, (k - done + 1) / n)

    def __iter__(self):
        for begin, target, n in self.legs:
            for i in range(1, n + 1):
                yield quintic(begin, target, i / n)

    @property
    def peaks(self):
        """(velocity, acceleration, jerk) peaks by differences at the cycle, from rest to rest."""
        if self._peaks is None:
            rest = [self.start] * 3, iter(self), [self.end] * 3
            self._peaks = difference_peaks(itertools.chain(*rest), self.cycle)
        return self._peaks

    def describe(self):
        v, a, j = self.peaks
        return f"{figure(v)} deg/s, {figure(a)} deg/s^2 and {figure(j)} deg/s^3 at the most"

    def over_limit(self, limits):
        """The line that refuses this motion under the controller's limits, or None."""
        strict = strictest(limits, 0)
        if isinstance(strict, str):
            return strict
        for (quantity, unit), value, limit in zip(QUANTITIES, self.peaks, strict):
            if not value <= limit:
                return (f"the planned motion exceeds the controller's limits: J1 {quantity} "
                        f"{figure(value)} {unit}, its limit {limit:g} {unit}; nothing was moved")
        return None


def difference_peaks(values, cycle):
    """(velocity, acceleration, jerk) peaks of a run of setpoints by differences at the cycle,
    in one pass."""
    peaks = [0.0, 0.0, 0.0]
    newest = [None, None, None]   # position, velocity, acceleration
    for x in values:
        for order in range(3):
            before, newest[order] = newest[order], x
            if before is None:
                break
            x = (x - before) / cycle
            peaks[order] = max(peaks[order], abs(x))
    return tuple(peaks)


def strictest(limits, axis):
    """(velocity, acceleration, jerk) limits of an axis (0 is J1): the smallest entry of each
    table, with and without payload, since neither the TCP speed nor the payload is known
    here; or the line that refuses a motion when a table has no usable entry."""
    if len(limits.joints) <= axis:
        return f"the controller published no movement limits for J{axis + 1}; nothing was moved"
    joint = limits.joints[axis]
    out = []
    for (quantity, unit), table in zip(QUANTITIES, (joint.velocity, joint.acceleration, joint.jerk)):
        entries = [*table.no_payload, *table.max_payload]
        wrong = next((x for x in entries if not math.isfinite(x)), None)
        if wrong is not None:
            # min() of a list holding a nan depends on where the nan stands.
            return (f"the controller's J{axis + 1} {quantity} table has an entry that is not a number "
                    f"({wrong}); nothing was moved")
        out.append(min(entries))
    return tuple(out)


def describe_limits(strict):
    v, a, j = strict
    return f"{v:g} deg/s, {a:g} deg/s^2, {j:g} deg/s^3"


def brake(history, acceleration, jerk, cycle=CYCLE):
    """The setpoints that bring J1 to rest as soon as the limits allow, from the state the last
    three commands give (history, oldest first): the last one ends at rest.

    The controller sees velocity, acceleration and jerk as differences at the cycle, so the
    brake is planned in those terms: a sequence of accelerations, each within `acceleration`
    and within `jerk` times the cycle of the one before, from the current one down to zero,
    whose sum cancels the current velocity.  For n cycles the sums such sequences reach form
    an interval, between the sequence that is lowest at every cycle and the one that is
    highest, so the brake takes the least n whose interval holds the sum and a blend of the
    two.  Its cost grows with the length of the stop, never with that of the motion."""
    p2, p1, p0 = history[-3:]
    v = (p0 - p1) / cycle
    a = (p0 - 2 * p1 + p2) / cycle ** 2
    top, step = BRAKE_SHARE * acceleration, BRAKE_SHARE * jerk * cycle
    want = -v / cycle   # the sum of the accelerations that brings the velocity to zero

    def bounds(n):
        low, high = [], []
        for k in range(1, n + 1):
            # An acceleration beyond the bound (from the motion's own share of the limits)
            # comes down at the jerk limit; it may not grow.
            floor, ceiling = min(-top, a + k * step), max(top, a - k * step)
            low.append(max(floor, a - k * step, -(n - k) * step))
            high.append(min(ceiling, a + k * step, (n - k) * step))
        return low, high

    def fits(n):
        low, high = bounds(n)
        slack = 1e-9 * (1 + abs(want))
        return sum(low) - slack <= want <= sum(high) + slack

    # Sequences of n cycles also make every sum of shorter ones (ended by zeros), so the
    # least n is found by doubling, then halving.
    n = low_n = max(1, math.ceil(abs(a) / step - 1e-9))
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
    out, p = [], p0
    for lo, hi in zip(low, high):
        v += (lo + share * (hi - lo)) * cycle
        p += v * cycle
        out.append(p)
    return out


def command(start, j1, last=False):
    """The motion command that puts J1 at j1 and keeps the other joints of start where they are;
    last flags it, so that the controller ends the motion there."""
    cmd = stmo.MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, [j1, *start[1:]])
    if last:
        cmd.set_last_command(True)
    return cmd


def joints(packet):
    return packet.joints(JointFormat.AbsDeg, JointTemplate.SIX)


def start_and_fetch_limits(driver, address):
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


def start_position(driver, status):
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


class Health:
    """What the driver's counters say of the stream since it was made: cycles that went without
    a command (missed and not refilled) and times the controller's buffer ran dry."""

    def __init__(self, driver):
        self.driver = driver
        self.base = driver.stats()
        self.unfilled_since = None

    def trouble(self):
        now = self.driver.stats()
        dry = now.underruns - self.base.underruns
        unfilled = (now.missed_status_cycles - self.base.missed_status_cycles) \
            - (now.catchup_commands - self.base.catchup_commands)
        # The I/O thread counts a missed cycle before the burst that refills it, and the
        # counters are read one by one: only a gap still open a moment later is one.
        if unfilled > 0 and not dry:
            if self.unfilled_since is None:
                self.unfilled_since = time.monotonic()
            if time.monotonic() - self.unfilled_since < 0.002:
                return None
        else:
            self.unfilled_since = None
        if dry or unfilled > 0:
            return (f"the controller went without commands ({max(unfilled, 0)} cycles not answered, "
                    f"its buffer ran dry {dry} times)")
        return None

    def ran_dry(self):
        return self.driver.stats().underruns > self.base.underruns

    def lost(self):
        return self.driver.stats().lost_statuses > self.base.lost_statuses


def clock(stamp):
    """A completion time stamp (seconds since the epoch) as the local time of day."""
    return time.strftime("%H:%M:%S", time.localtime(stamp)) + f".{int(stamp * 1000) % 1000:03d}"


def end(status, line):
    """Ends the program, after the stream is stopped and the driver disconnected, with line and
    status (130 after Ctrl-C); status 0 ends nothing.  What was printed goes out first, so the
    line is the last one also where both streams go to one file."""
    sys.stdout.flush()
    if status == _cli.INTERRUPTED:
        _cli.interrupted(f"{line}; stream stopped, disconnected")
    if status:
        sys.exit(f"{line}; stream stopped, disconnected")


class CountCtrlC:
    """Counts Ctrl-C instead of raising KeyboardInterrupt, so that a stream is never cut at a
    point the program does not know: the program looks at `count` where it can act on it."""

    def __init__(self):
        self.count = 0
        self._old = None

    def _hit(self, signum, frame):
        self.count += 1

    def __enter__(self):
        self._old = signal.signal(signal.SIGINT, self._hit)
        return self

    def __exit__(self, *exc):
        signal.signal(signal.SIGINT, self._old)
        return False
