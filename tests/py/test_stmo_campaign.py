"""The Stream Motion examples under a randomized fault campaign (see stmo_campaign.py): each
run draws its faults from its seed, and every run is held to the same invariants at the fake
controller.  A failure names the seed; `--campaign-seed N --campaign-runs 1` (or
`python tests/py/stmo_campaign.py --only N`) replays it.  The runs go one at a time: each
waits through a motion in real time, and two beside each other on a two-core machine would
hold each other's control loops up."""
import os
import random

import pytest

import stmo_campaign

pytestmark = pytest.mark.realtime

RUNS = 24


def test_stream_motion_examples_hold_to_their_invariants_under_random_faults(request):
    runs = request.config.getoption("--campaign-runs") or int(os.environ.get("KESTRUNE_CAMPAIGN_RUNS", RUNS))
    first = request.config.getoption("--campaign-seed")
    if first is None:
        first = int(os.environ.get("KESTRUNE_CAMPAIGN_SEED", random.randrange(10 ** 6)))
    print(f"campaign: {runs} runs from seed {first}")
    outcomes = [stmo_campaign.run(stmo_campaign.draw(seed)) for seed in range(first, first + runs)]
    broken = [o for o in outcomes if o.broken]
    assert not broken, f"{len(broken)} of {runs} runs from seed {first} broke an invariant:\n" + \
        "\n".join(map(str, broken))



# Named runs, one fault or clock trait each: the example's status is what the stream gave
# (0 only where every cycle of the motion got its command, 1 after a brake or a stop for a
# fault, 130 after Ctrl-C, 143 after SIGTERM), and no run breaks an invariant.
E, C = stmo_campaign.Event, stmo_campaign.Clock
Q, L = ("stmo_quickstart.py", 2.0), ("stmo_control_loop.py", 2.0)
NAMED = {
    "clean": (Q, [], C(), 0),
    "clean, control loop": (L, [], C(), 0),
    "a 4 ms cycle": (Q, [], C(period=0.004), 0),
    "a 4 ms cycle, control loop": (L, [], C(period=0.004), 0),
    "stamps in us that wrap mid-motion, with jitter": (Q, [], C(unit=1_000_000, jitter=0.002, wrap_after=1.0), 0),
    "stamps of 10 ms resolution that wrap, control loop": (L, [], C(resolution=0.010, wrap_after=1.0), 0),
    "a clock 3000 ppm slow, control loop of 5 s": (("stmo_control_loop.py", 5.0), [], C(ppm=3000), 0),
    "a clock 3000 ppm fast": (Q, [], C(ppm=-3000), 0),
    "one status lost: its command goes out with the next": (Q, [E("lost", 100, 1)], C(), 0),
    "a status duplicated": (Q, [E("duplicated", 100, 2)], C(), 0),
    "a status late within its cycle": (Q, [E("late", 100, 0.004)], C(), 0),
    "two statuses swapped: the catch-up answers both": (Q, [E("swapped", 100, 0)], C(), 0),
    "two statuses swapped, control loop: braked": (L, [E("swapped", 100, 0)], C(), 1),
    "the seq jumped 12 ahead at the fourth command, the stamps one cycle": (Q, [E("jump", 4, 12)], C(), 0),
    "three statuses lost: braked": (Q, [E("lost", 100, 3)], C(), 1),
    "the seq repeated at the first command: braked": (Q, [E("repeat", 1, 1)], C(), 1),
    "a status lost at the first command, control loop: braked": (L, [E("lost", 1, 1)], C(), 1),
    "the seq gone back: stopped": (Q, [E("back", 100, 5)], C(), 1),
    "not ready mid-motion: stopped": (Q, [E("not ready", 100, 5)], C(), 1),
    "not ready after the flagged command: stopped": (Q, [E("not ready", 1, 5, after_last=True)], C(), 1),
    "two statuses lost at the last commands, control loop": (L, [E("lost", 249, 2)], C(), 1),
    "the program stalled: stopped": (Q, [E("stall", 100, 0.3)], C(), 1),
    # The controller then runs the setpoints either side of the turn, here equal to the bit: no
    # hold of the driver's.
    "the command at the turn lost, control loop of 3.9 s": (("stmo_control_loop.py", 3.9),
                                                            [E("command lost", 244, 1)], C(), 0),
    "Ctrl-C: braked": (Q, [E("ctrl-c", 100, 0)], C(), 130),
    "SIGTERM: braked": (Q, [E("sigterm", 100, 0)], C(), 143),
    "SIGTERM, control loop: braked": (L, [E("sigterm", 100, 0)], C(), 143),
}


@pytest.mark.parametrize("case", NAMED)
def test_stream_motion_examples_end_with_the_status_their_fault_gives(case):
    (example, seconds), events, clock, status = NAMED[case]
    outcome = stmo_campaign.run(stmo_campaign.Plan(0, example, seconds, events, clock))
    # A control loop the machine held up leaves a cycle without its command by itself: it brakes.
    held_up = example == L[0] and status == 0 and bool(set(outcome.executed.unanswered) - set(outcome.executed.lost))
    assert outcome.status == (1 if held_up else status) and not outcome.broken, str(outcome)
    assert all(e.fired for e in events), str(outcome)
