"""The Stream Motion examples' guard on its own, fed answers as the driver gives them.

A small stream stands in for the controller and the driver: one status per cycle, each
answered with the command carrying its seq (and catch-up commands for seqs the driver saw
lost), time-stamped as a controller clock may stamp it.  The named cases each hold one
fault; the seeded ones hold the verdicts to what the seqs say, whatever the stamps do.
"""
import dataclasses
import os
import random
import sys

import pytest

from support import TESTS

sys.path.insert(0, os.path.normpath(os.path.join(TESTS, "..", "..", "examples")))
from _guard import BRAKE, DONE, GO, STOP, Guard  # noqa: E402

PERIOD = 0.008


class Reason:
    """Stands in for the driver's NoAnswerReason members, by their repr."""

    def __init__(self, member):
        self.member = member

    def __repr__(self):
        return f"NoAnswerReason.{self.member}"


@dataclasses.dataclass(frozen=True)
class Answer:
    seq: int
    time_stamp: int
    sent: list
    filler: bool = False
    reason: object = None
    answered_at: float = 0.0


class Stream:
    """Cycles from seq `first` at `unit` stamp ticks a cycle, stamped by `stamp(k)` (cycle k)."""

    def __init__(self, first=1000, unit=8, stamp=None):
        self.seq, self.k, self.unit = first, 0, unit
        self.stamp = stamp or (lambda k: 5000 + k * unit)
        self.answers = []

    def cycle(self, sent=None, at=None, **kw):
        """One cycle; its status answered with `sent` (default: a command of its own seq), at
        its own cycle's time unless `at` (a cycle) says later."""
        a = Answer(self.seq % 2 ** 32, self.stamp(self.k) % 2 ** 32, [self.seq % 2 ** 32] if sent is None else sent,
                   answered_at=1e9 + PERIOD * (self.k if at is None else at) + 0.0001, **kw)
        self.seq, self.k = self.seq + 1, self.k + 1
        self.answers.append(a)
        return a

    def lost(self, n=1):
        """n cycles whose statuses never came."""
        self.seq, self.k = self.seq + n, self.k + n

    def idle(self, n):
        """n cycles before the motion, answered with nothing."""
        for _ in range(n):
            self.cycle([], reason=Reason("NothingQueued"))


def run(build, total=40, stamp=None):
    """The guard after a stream (stamped by `stamp`, if given): 20 idle cycles, `build(stream)`,
    then commands up to `total`, the last flagged, and cycles until it has run."""
    s = Stream(stamp=stamp)
    s.idle(20)
    guard = Guard(PERIOD)
    build(s)
    commands = sum(len(a.sent) for a in s.answers if not a.filler)
    while commands < total:
        s.cycle()
        commands += 1
    guard.flagged = total
    for _ in range(4):
        s.cycle([], reason=Reason("NothingQueued"))
    guard.feed(s.answers)
    return guard


def steps(*kinds):
    def build(s):
        for k in kinds:
            k(s)
    return build


def go(n):
    return lambda s: [s.cycle() for _ in range(n)]


def lost_refilled(n):
    """n statuses lost, the next answered with catch-up commands for them."""
    def build(s):
        s.lost(n)
        s.cycle(sent=[(s.seq - k) % 2 ** 32 for k in range(n, -1, -1)])
    return build


def unanswered(member):
    return lambda s: s.cycle([], reason=Reason(member))


def superseded(n, refill):
    """n statuses superseded by the next, which carries catch-up commands for them if refill."""
    def build(s):
        for _ in range(n):
            s.cycle([], reason=Reason("Superseded"))
        s.cycle(sent=[(s.seq - k) % 2 ** 32 for k in range(n if refill else 0, -1, -1)])
    return build


def copy_of(back):
    """A byte copy of the status `back` cycles ago, answered stale."""
    def build(s):
        old = s.answers[-back]
        s.answers.append(Answer(old.seq, old.time_stamp, [], reason=Reason("Stale"),
                                answered_at=s.answers[-1].answered_at + PERIOD / 2))
    return build


def repeat(s):
    """The seq of the cycle before again, at a new cycle: stale to the driver."""
    s.seq -= 1
    s.cycle([], reason=Reason("Stale"))


def back(n):
    def build(s):
        s.seq -= n + 1
        s.cycle([], reason=Reason("Stale"))
    return build


def swapped(s):
    """The next two statuses arrive the wrong way round: the later one first, answered with a
    catch-up for the earlier, then the earlier one, stale."""
    k, seq = s.k, s.seq
    s.seq, s.k = seq + 1, k + 1
    s.cycle(sent=[seq, seq + 1])
    s.answers.append(Answer(seq, s.stamp(k), [], reason=Reason("Stale"), answered_at=1e9 + PERIOD * (k + 1) + 0.0002))


def bunched(n):
    """n statuses held on the way and delivered with the next, each answered at its cycle."""
    def build(s):
        at = s.k + n
        for _ in range(n + 1):
            s.cycle(at=at)
    return build


def late(cycles):
    """A status answered this many cycles after its own cycle's time."""
    return lambda s: s.cycle(at=s.k + cycles)


def jump(n):
    """The seq jumps n ahead within one cycle; the driver refills at most two."""
    def build(s):
        s.seq += n
        s.cycle(sent=[(s.seq - k) % 2 ** 32 for k in range(min(n, 2), -1, -1)])
    return build


def set_back(ticks):
    """The controller's clock set back mid-motion: the stamps go back, the seqs go on."""
    def build(s):
        stamp = s.stamp
        s.stamp = lambda k: stamp(k) - ticks
    return build


CASES = {
    "nothing happens": (go(5), DONE, ""),
    "one status lost, refilled": (steps(go(5), lost_refilled(1)), DONE, ""),
    "two statuses lost": (steps(go(5), lost_refilled(2)), STOP, "with no command left"),
    "one superseded, refilled": (steps(go(5), superseded(1, True)), DONE, ""),
    "one superseded, not refilled": (steps(go(5), superseded(1, False)), BRAKE, "got no command (superseded)"),
    "two superseded, not refilled": (steps(go(5), superseded(2, False)), STOP, "no command left"),
    "buffer full": (steps(go(5), unanswered("BufferFull")), BRAKE, "got no command (buffer full)"),
    "nothing queued": (steps(go(5), unanswered("NothingQueued")), BRAKE, "got no command (nothing queued)"),
    "send failed": (steps(go(5), unanswered("SendFailed")), BRAKE, "got no command (send failed)"),
    "not ready": (steps(go(5), unanswered("NotReady")), STOP, "not ready for commands"),
    "the driver held J1": (steps(go(5), lambda s: s.cycle(filler=True)), STOP, "queue ran dry"),
    "a copy of the newest": (steps(go(5), copy_of(1)), DONE, ""),
    "a copy of an older one": (steps(go(5), copy_of(3)), DONE, ""),
    "the seq repeated at a new cycle": (steps(go(5), repeat), BRAKE, "got no command (stale)"),
    "the seq went back": (steps(go(5), back(20)), STOP, "seq went back"),
    "statuses swapped": (steps(go(5), swapped), DONE, ""),
    "the seq jumped": (steps(go(10), jump(20)), DONE, ""),
    "lost at the first command": (steps(go(1), lost_refilled(1)), DONE, ""),
    "two statuses bunched, each answered": (steps(go(5), bunched(1)), DONE, ""),
    "three statuses bunched, each answered": (steps(go(5), bunched(2)), STOP, "with no command left"),
    "the clock set back": (steps(go(5), set_back(1000)), DONE, ""),
    # After a cycle without a command the controller holds one: an answer that went out most of a
    # cycle late still reaches it in time, one a whole cycle late does not.
    "the seq repeated, then an answer 0.9 cycles late": (steps(go(5), repeat, go(2), late(0.9)), BRAKE,
                                                         "got no command (stale)"),
    "the seq repeated, then an answer a cycle late": (steps(go(5), repeat, go(2), late(1.0)), STOP,
                                                      "got no command (stale); then the controller ran"),
}


# Stamps of 10 ticks' resolution at 8 a cycle: cycles 5k + 1 and 5k + 2 share one.
COARSE = {
    "a seq repeated with the stamp of the status before": (steps(go(6), repeat), BRAKE, "got no command (stale)"),
    "nothing happens": (go(5), DONE, ""),
    "a copy of an older one": (steps(go(5), copy_of(3)), DONE, ""),
}
CASES.update({f"coarse stamps, {k}": v for k, v in COARSE.items()})


def coarse(k):
    return 5000 + k * 8 // 10 * 10


@pytest.mark.parametrize("case", CASES)
def test_guard_verdicts(case):
    build, action, said = CASES[case]
    guard = run(build, stamp=coarse if case.startswith("coarse stamps") else None)
    # A brake is followed through to the end of the stream: the guard keeps what it was for.
    assert guard.action == (DONE if action == BRAKE else action), guard.line
    assert said in guard.line and bool(guard.line) == (action != DONE)


def test_guard_watches_until_the_controller_has_run_the_last_command():
    s = Stream()
    guard = Guard(PERIOD)
    for _ in range(10):
        s.cycle()
    guard.flagged = 10
    guard.feed(s.answers)
    assert guard.action == GO   # the controller holds two: the flagged one runs two cycles on
    guard.feed([s.cycle([], reason=Reason("NothingQueued"))])
    assert guard.action == GO
    guard.feed([s.cycle([], reason=Reason("NotReady"))])
    assert guard.action == STOP and "not ready" in guard.line


# The status lost after the wrap, or the last one before it, refilled with the next.
@pytest.mark.parametrize("before", [6, 2])
def test_guard_counts_cycles_by_seq_across_the_wrap(before):
    guard = run(lambda s: [setattr(s, "seq", 2 ** 32 - 3), go(before)(s), lost_refilled(1)(s)], total=40)
    assert guard.action == DONE and guard.line == "", guard.line


# A controller clock as it may be: ticks of a unit, jitter, a coarse resolution, the 32-bit
# wrap, a drift against the host's.
def clock(rng):
    unit = rng.choice([1, 8, 1000]) * rng.choice([1, 1.0005, 0.9975])
    jitter = rng.choice([0, 1, 3]) * unit / 8
    resolution = rng.choice([1, 2, 10]) * unit / 8
    zero = rng.choice([0, 2 ** 32 - rng.randrange(1, 3000) * unit])
    return lambda k: int(((zero + k * unit + rng.uniform(-jitter, jitter)) // resolution) * resolution)


@pytest.mark.parametrize("case", ["nothing happens", "one status lost, refilled", "two statuses lost",
                                  "one superseded, not refilled", "a copy of an older one", "statuses swapped",
                                  "the seq went back", "the seq jumped"])
def test_guard_verdicts_hold_whatever_the_stamps_do(case):
    seed = random.randrange(2 ** 32)
    print("seed", seed)
    rng = random.Random(seed)
    build, action, said = CASES[case]
    for _ in range(50):
        s = Stream(first=rng.randrange(2 ** 32), stamp=clock(rng))
        s.idle(20)
        guard = Guard(PERIOD)
        build(s)
        n = sum(len(a.sent) for a in s.answers if not a.filler)
        while n < 40:
            s.cycle()
            n += 1
        guard.flagged = 40
        for _ in range(4):
            s.cycle([], reason=Reason("NothingQueued"))
        guard.feed(s.answers)
        assert guard.action == (DONE if action == BRAKE else action), (seed, guard.line)
        assert said in guard.line and bool(guard.line) == (action != DONE), (seed, guard.line)
