"""What the Stream Motion examples share: a motion of J1 from rest to rest, its check
against the movement limits the controller publishes, the setpoints that bring J1 to
rest when the motion is cut short, Ctrl-C counted rather than raised, and the start and
end of a session.

Velocity, acceleration and jerk are taken as the controller sees the stream: by
differences at the cycle, with the robot at rest where it stands before the first
setpoint and at rest at the last one after it.
"""
import signal
import sys

import _cli
from kestrune import JointFormat, JointTemplate, stmo


def quintic(start, end, cycles):
    """cycles setpoints from start to end, the last at end: the minimum-jerk profile,
    whose velocity and acceleration are zero at both ends."""
    out = []
    for i in range(1, cycles + 1):
        s = i / cycles
        out.append(start + (end - start) * s ** 3 * (10 - 15 * s + 6 * s * s))
    return out


def difference_peaks(values, cycle):
    """(velocity, acceleration, jerk) peaks of a run of setpoints by differences at the cycle."""
    v = [(b - a) / cycle for a, b in zip(values, values[1:])]
    a = [(y - x) / cycle for x, y in zip(v, v[1:])]
    j = [(y - x) / cycle for x, y in zip(a, a[1:])]
    return tuple(max(map(abs, d), default=0.0) for d in (v, a, j))


def at_rest(before, values, after):
    """The setpoints with three cycles at rest on either side, which bring every difference to zero."""
    return [before] * 3 + list(values) + [after] * 3


QUANTITIES = (("velocity", "deg/s"), ("acceleration", "deg/s^2"), ("jerk", "deg/s^3"))


def strictest(limits, axis):
    """(velocity, acceleration, jerk) limits of an axis (0 is J1): the smallest entry of each
    table, with and without payload, since neither the TCP speed nor the payload is known here."""
    joint = limits.joints[axis]
    return tuple(min(min(t.no_payload), min(t.max_payload))
                 for t in (joint.velocity, joint.acceleration, joint.jerk))


class Swing:
    """J1's setpoints, one per cycle, along minimum-jerk legs from start through each target."""

    def __init__(self, start, targets, leg_cycles, cycle):
        self.start, self.cycle = start, cycle
        self.j1, self.leg_ends = [], []
        here = start
        for target, n in zip(targets, leg_cycles):
            self.j1 += quintic(here, target, n)
            self.leg_ends.append(len(self.j1))
            here = target
        self.peaks = difference_peaks(at_rest(start, self.j1, self.j1[-1]), cycle)
        self.reach = (min(start, *self.j1), max(start, *self.j1))

    def describe(self):
        v, a, j = self.peaks
        return f"{v:.1f} deg/s, {a:.0f} deg/s^2 and {j:.0f} deg/s^3 at the most"

    def over_limit(self, limits):
        """The line that refuses this motion under the controller's limits, or None."""
        if not limits.joints:
            return "the controller published no movement limits for J1; nothing was moved"
        for (quantity, unit), value, limit in zip(QUANTITIES, self.peaks, strictest(limits, 0)):
            if not value <= limit:
                return (f"the planned motion exceeds the controller's limits: J1 {quantity} "
                        f"{value:.1f} {unit}, its limit {limit:g} {unit}; nothing was moved")
        return None

    def stop_after(self, n):
        """The setpoints that bring J1 to rest once the first n have gone, within this motion's
        own peaks and reach: a ramp on which the velocity falls along a cubic to zero, or the
        rest of the leg under way (which ends at rest) where no shorter ramp fits."""
        if n >= len(self.j1):
            return []
        history = ([self.start] * 3 + self.j1[:n])[-3:]
        rest = self.j1[n:next(end for end in self.leg_ends if end > n)]
        dt = self.cycle
        v0 = (history[2] - history[1]) / dt
        a0 = (history[2] - 2 * history[1] + history[0]) / dt ** 2
        low, high = self.reach
        for cycles in range(2, len(rest)):
            t, p, ramp = cycles * dt, history[2], []
            for k in range(1, cycles + 1):
                s = k / cycles
                p += (v0 * (1 - 3 * s * s + 2 * s ** 3) + a0 * t * (s - 2 * s * s + s ** 3)) * dt
                ramp.append(p)
            if not all(low <= x <= high for x in ramp):
                continue
            # From the setpoints already sent, so that the step into the ramp counts too.
            got = difference_peaks(history + ramp + [ramp[-1]] * 3, dt)
            if all(value <= cap for value, cap in zip(got, self.peaks)):
                return ramp
        return rest


def command(start, j1, last=False):
    """The motion command that puts J1 at j1 and keeps the other joints of start where they are;
    last flags it, so that the controller ends the motion there."""
    cmd = stmo.MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, [j1, *start[1:]])
    if last:
        cmd.set_last_command(True)
    return cmd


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


def end(status, line):
    """Ends the program, after the stream is stopped and the driver disconnected, with line and
    status (130 after Ctrl-C); status 0 ends nothing."""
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
