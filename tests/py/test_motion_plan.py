"""The Stream Motion examples' plan check and brake, offline, as the controller differentiates
the positions on the wire: as doubles, or rounded to single precision where it speaks
protocol version 1 (the driver does not tell which, so both must hold).

The random cases are seeded; the seed is printed, and KESTRUNE_TEST_SEED=<seed> replays it.
"""
import math
import os
import random
import re
import struct
import sys

import pytest

from example_process import EXAMPLES
from test_stmo_examples import stop_time

sys.path.insert(0, EXAMPLES)
import _motion  # noqa: E402
import stmo_control_loop  # noqa: E402
import stmo_quickstart  # noqa: E402

CYCLE = 0.008
SEED = int(os.environ.get("KESTRUNE_TEST_SEED") or random.randrange(1 << 32))
FAKE_LIMITS = (120.0, 600.0, 6000.0)   # the strictest entries of the examples' own fake


def rng_for(test):
    print(f"seed {SEED} (KESTRUNE_TEST_SEED={SEED} replays it)")
    return random.Random(f"{SEED} {test}")


def as_float32(x):
    return struct.unpack(">f", struct.pack(">f", x))[0]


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


# ------------------------------------------------------------ rounding to single precision

def test_single_precision_moves_a_position_by_at_most_the_half_step_at_its_reach():
    rng = rng_for("half step")
    for case in range(3000):
        reach = rng.choice([1.0, 30.0, 360.0, 1e4, 1e5, 8192.0, 65536.0]) * rng.choice([1.0, rng.uniform(0.5, 2.0)])
        x = math.copysign(reach * rng.random() ** rng.choice([1, 8]), rng.uniform(-1, 1))
        assert _motion.single(x) == as_float32(x), (SEED, case, x)
        assert abs(_motion.single(x) - x) <= _motion.half_step(reach), (SEED, case, x, reach)


@pytest.mark.parametrize("reach, half, worst", [
    (30.0, 2.0 ** -20, 30 - 2.0 ** -20), (1e4, 2.0 ** -11, 1e4 - 2.0 ** -11), (-1e5, 2.0 ** -8, -1e5 + 2.0 ** -8),
    (8191.9, 2.0 ** -12, 8191.5 - 2.0 ** -12), (8192.0, 2.0 ** -11, None), (0.75, 2.0 ** -25, None),
    (1e-45, 2.0 ** -150, None), (0.0, 0.0, None), (math.inf, math.inf, None)])
def test_half_step_is_half_the_float_step_at_the_reach(reach, half, worst):
    assert _motion.half_step(reach) == half
    if worst is not None:   # a position the rounding moves by all of it
        assert abs(_motion.single(worst) - worst) == half
    if math.isfinite(half):
        v, a, j = _motion.rounding(reach)
        assert (v, a, j) == pytest.approx((2 * half / CYCLE, 4 * half / CYCLE ** 2, 8 * half / CYCLE ** 3), rel=1e-12)


def test_single_beyond_the_float_range_is_an_infinity():
    assert _motion.single(1e39) == math.inf and _motion.single(-1e39) == -math.inf
    assert math.isnan(_motion.single(math.nan))


# ------------------------------------------------------------ the plan check

ROUNDING_REFUSAL = (r"single-precision commands round J1 near \d+ deg by up to {step} deg, which alone can add "
                    r"{noise} to its {quantity}, more than the [\d.]+ {unit} the brake leaves free under its limit "
                    r"{limit}; nothing was moved")


@pytest.mark.parametrize("plan, strict, line", [
    (stmo_quickstart.swing(30.0), FAKE_LIMITS, None),
    (stmo_quickstart.swing(30.0), (37.0, 600.0, 6000.0),
     re.escape("the planned motion exceeds the controller's limits: J1 velocity 37.8 deg/s, its limit 37 deg/s; "
               "nothing was moved")),
    # Single precision at 1e4 deg: the swing's jerk on the wire, 4222 as planned.
    (stmo_quickstart.swing(1e4), FAKE_LIMITS,
     re.escape("the planned motion exceeds the controller's limits as single-precision commands carry it: J1 jerk "
               "7629 deg/s^3, its limit 6000 deg/s^3; nothing was moved")),
    (stmo_quickstart.swing(-1e5), (2000.0, 1e4, 1e6), None),
    # Slow enough to keep to the limits on the wire, but the brake would have no room.
    (stmo_control_loop.motion(1e4, 600), FAKE_LIMITS,
     ROUNDING_REFUSAL.format(step="0.000488", noise=r"7629 deg/s\^3", quantity="jerk", unit=r"deg/s\^3",
                             limit=r"6000 deg/s\^3")),
    (stmo_control_loop.motion(1e5, 600), (2000.0, 200.0, 1e6),
     ROUNDING_REFUSAL.format(step="0.00391", noise=r"244 deg/s\^2", quantity="acceleration", unit=r"deg/s\^2",
                             limit=r"200 deg/s\^2")),
], ids=["quickstart", "too fast", "quickstart at 1e4 deg", "quickstart at -1e5 deg", "loop at 1e4 deg",
        "loop at 1e5 deg"])
def test_over_limit_refuses_what_either_form_on_the_wire_breaks(plan, strict, line):
    refusal = plan.over_limit(strict)
    if line is None:
        assert refusal is None
    else:
        assert refusal is not None and re.fullmatch(line, refusal), refusal


def test_over_limit_leaves_the_brake_no_faster_than_rounding_allows_at_the_velocity_limit():
    plan = stmo_control_loop.motion(1e4, 1)
    velocity = max(plan.peaks[0], plan.single_peaks[0])   # both forms just keep to it
    refusal = plan.over_limit((velocity, 1e4, 1e6))
    assert refusal is not None and re.fullmatch(
        ROUNDING_REFUSAL.format(step="0.000488", noise="0.122 deg/s", quantity="velocity", unit="deg/s",
                                limit=f"{velocity:g} deg/s"), refusal), refusal
    assert plan.over_limit((velocity + 0.13, 1e4, 1e6)) is None


# ------------------------------------------------------------ the brake

def random_plan(rng, seconds=None):
    """A plan of either example, from J1 at a place the controller can report (a float): in the
    usual range, near 1e4 or 1e5 deg, or just below where floats get twice as coarse."""
    where = rng.choice([rng.uniform(-360, 360), 1e4 * rng.uniform(0.9, 1.1), 1e5 * rng.uniform(0.9, 1.1),
                        8192 - rng.uniform(0, 200), 65536 - rng.uniform(0, 400)])
    j1 = _motion.single(math.copysign(where, rng.uniform(-1, 1)))
    if seconds is None and rng.random() < 0.4:
        return stmo_quickstart.swing(j1)
    seconds = seconds or rng.choice([1.0, 2.0, 3.0, rng.uniform(1, 30), rng.uniform(30, 60)])
    return stmo_control_loop.motion(j1, seconds)


def passing_limits(plan, rng):
    """Limits the plan passes, and the plan's reach under them: each limit at the least the plan
    needs in both forms, with the room the brake needs for rounding, or a random factor above."""
    factors = [rng.choice([1.0, 1.0, 1.001, 1.2, 3.0, 30.0]) for _ in range(3)]
    strict = tuple(max(p, s) for p, s in zip(plan.peaks, plan.single_peaks))
    for _ in range(20):
        reach = plan.reach(strict)
        noise = _motion.rounding(reach)
        need = (max(plan.peaks[0] + noise[0], plan.single_peaks[0]),
                max(plan.peaks[1], plan.single_peaks[1], 2 * noise[1]),
                max(plan.peaks[2], plan.single_peaks[2], 2 * noise[2]))
        if all(s >= n for s, n in zip(strict, need)) and plan.over_limit(strict) is None:
            return strict, reach
        strict = tuple(max(s, n * f) * (1 + 1e-12) for s, n, f in zip(strict, need, factors))
    pytest.fail(f"seed {SEED}: no limits found that {plan.describe()} passes: {plan.over_limit(strict)}")


def check_brake(history, strict, reach, where):
    """The brake from history: within the limits in both forms, joined to history and to the
    rest after it, at rest at its last command, within the plan's reach and the bound."""
    _, acceleration, jerk = strict
    ramp = _motion.brake(history, acceleration, jerk)
    for form in (float, _motion.single):
        peaks = _motion.difference_peaks([form(x) for x in [*history, *ramp, ramp[-1], ramp[-1], ramp[-1]]], CYCLE)
        assert all(p <= limit for p, limit in zip(peaks, strict)), (where, form.__name__, peaks, strict)
    assert ramp[-1] == (ramp[-2] if len(ramp) > 1 else history[-1]), where
    assert max(map(abs, ramp)) <= reach, where
    assert len(ramp) <= bound(history, acceleration, jerk), where
    return ramp


def test_brake_from_any_point_of_a_plan_over_limit_passes_keeps_to_the_limits_in_both_forms():
    rng = rng_for("brake")
    for case in range(100):
        plan = random_plan(rng, stmo_control_loop.MAX_SECONDS if case == 0 else None)
        if rng.random() < 0.2 and plan.over_limit(FAKE_LIMITS) is None:
            strict, reach = FAKE_LIMITS, plan.reach(FAKE_LIMITS)
        else:
            strict, reach = passing_limits(plan, rng)
        # Random points, and those about the middle of each leg, where J1 is fastest.
        middles = [end - n // 2 + d for (_, _, n), end in zip(plan.legs, plan.ends) for d in (-1, 0, 1, 2)]
        cuts = {0, len(plan), *middles, *(rng.randrange(len(plan) + 1) for _ in range(16))}
        for k in sorted(cuts):
            where = f"seed {SEED} case {case}: J1 from {plan.start!r}, {len(plan)} cycles, limits {strict}, cut at {k}"
            history = [plan[i] for i in range(k - 3, k)]
            ramp = check_brake(history, strict, reach, where)
            # Cut short itself, and braked again from where it was.
            j = rng.randrange(1, len(ramp) + 1)
            check_brake([*history, *ramp[:j]][-3:], strict, reach, f"{where}, again after {j}")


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
