"""The Stream Motion examples' brake, offline, as the controller differentiates the positions
on the wire.

The random cases are seeded; the seed is printed, and KESTRUNE_TEST_SEED=<seed> replays it.
"""
import math
import os
import random
import sys

from example_process import EXAMPLES
from test_stmo_examples import stop_time

sys.path.insert(0, EXAMPLES)
import _motion  # noqa: E402

CYCLE = 0.008
SEED = int(os.environ.get("KESTRUNE_TEST_SEED") or random.randrange(1 << 32))


def rng_for(test):
    print(f"seed {SEED} (KESTRUNE_TEST_SEED={SEED} replays it)")
    return random.Random(f"{SEED} {test}")


def bound(history, acceleration, jerk):
    """The commands a stop may take by the README: the first cycle at or after the time-optimal
    stop under half the limits, and two cycles at the least."""
    p2, p1, p0 = history
    v, a = (p0 - p1) / CYCLE, (p0 - 2 * p1 + p2) / CYCLE ** 2
    return max(2, math.ceil(stop_time(v, a, acceleration / 2, jerk / 2) / CYCLE - 1e-9))


def state(p0, v, a):
    """The last three commands of J1 at p0 with velocity v and acceleration a by differences."""
    p1 = p0 - v * CYCLE
    return [p1 - (v - a * CYCLE) * CYCLE, p1, p0]


# ------------------------------------------------------------ the brake

def test_brake_stops_within_the_bound_from_random_states():
    rng = rng_for("bound")
    cases = [(30.0, 1.72, 101.0, 236.8, 1e6)]   # acceleration alone binds: two cycles
    for _ in range(20000):
        acceleration = 10 ** rng.uniform(2, 4)
        jerk = acceleration * 10 ** rng.uniform(0.5, 3)
        a = rng.choice([rng.uniform(-acceleration, acceleration), 0.0,
                        math.copysign(rng.uniform(0.85, 1) * acceleration, rng.uniform(-1, 1))])
        v = math.copysign(rng.random() ** 2 * 0.1 * acceleration, rng.uniform(-1, 1))
        cases.append((rng.uniform(-360, 360), v, a, acceleration, jerk))
    for case, (p0, v, a, acceleration, jerk) in enumerate(cases):
        history = state(p0, v, a)
        ramp = _motion.brake(history, acceleration, jerk)
        where = f"seed {SEED} case {case}: v {v!r}, a {a!r} under {acceleration!r} deg/s^2, {jerk!r} deg/s^3"
        assert len(ramp) <= bound(history, acceleration, jerk), (where, len(ramp))
        _, peak_a, peak_j = _motion.difference_peaks([*history, *ramp, ramp[-1], ramp[-1], ramp[-1]], CYCLE)
        assert peak_a <= max(acceleration, abs(a) * (1 + 1e-9)) and peak_j <= jerk, where
        assert ramp[-1] == (ramp[-2] if len(ramp) > 1 else p0), where
    assert len(_motion.brake(state(*cases[0][:3]), *cases[0][3:])) == 2
