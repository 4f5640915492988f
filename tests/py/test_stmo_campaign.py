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
