"""The Stream Motion examples' guard on its own, against generated status streams.

A small simulation stands in for the controller and the driver: the controller sends one
status per cycle (some lost, late, bunched or duplicated on the way, its seq repeated, jumped
or sent back, a spell not ready), keeps the commands it gets in a buffer of ten and runs one
per cycle once it holds two; the driver answers statuses by its rules (outside a control loop
from a queue that never runs dry, with catch-up bursts; in a control loop only with the
command the program queued after the status before).  The guard is fed what a program sees:
the statuses in the order they came, and the driver's counters after them.  What the
simulation knows (which cycles got no command, when the buffer was empty) is held against
what the guard says.
"""
import dataclasses
import os
import random
import sys

import pytest

from support import TESTS

sys.path.insert(0, os.path.normpath(os.path.join(TESTS, "..", "..", "examples")))
from _guard import BRAKE, GO, STOP, Guard  # noqa: E402

PERIOD = 0.008
SPACING = 4   # cycles between faults
PRIME, CAPACITY = 2, 10


@dataclasses.dataclass(frozen=True)
class Bits:
    ready: bool

    def ready_for_commands(self):
        return self.ready


@dataclasses.dataclass(frozen=True)
class Status:
    seq: int
    time_stamp: int
    ready: bool = True

    def status_bits(self):
        return Bits(self.ready)


@dataclasses.dataclass
class Counters:
    buffer_depth: int
    underruns: int


class Driver:
    """The driver's handling of statuses, written out from its rules."""

    def __init__(self, catch_up):
        self.catch_up = catch_up
        self.depth, self.primed, self.last, self.received, self.stale, self.underruns = 0, False, None, None, 0, 0
        self.queue = 0           # commands the program queued (control loop)

    def receive(self, seq):
        if self.received is not None and self.primed:
            adv = (seq - self.received) % 2 ** 32
            self.depth -= adv if 1 <= adv <= 16 else 1
            if self.depth < 0:
                self.depth, self.underruns = 0, self.underruns + 1
        self.received = seq

    def handle(self, status):
        """The commands sent for the status."""
        s, missed = status.seq, 0
        if self.last is not None:
            d = (s - self.last) % 2 ** 32
            if 1 <= d <= 1024:
                self.stale, missed = 0, d - 1
            else:
                self.stale += 1
                if self.stale < 4:
                    return 0
                self.stale, self.last = 0, None
        if not status.ready:
            self.last = s
            return 0
        sent = 0
        if self.catch_up and 1 <= missed <= 2:
            for _ in range(min(missed, max(0, 9 - self.depth))):
                self.send()
                sent += 1
        self.last = s
        if self.depth == CAPACITY:
            return sent
        if self.catch_up or self.queue:
            self.queue = max(0, self.queue - 1)
            self.send()
            sent += 1
        return sent

    def send(self):
        self.depth = min(self.depth + 1, CAPACITY)
        self.primed = self.primed or self.depth >= PRIME


@dataclasses.dataclass
class Truth:
    unanswered: list       # cycles whose own status got no command, while the motion ran
    dry: list              # cycles the controller ran with its buffer empty
    not_ready: list
    seq_back: bool         # a seq went back: the driver answers none for a while


def simulate(rng, catch_up, cycles=120):
    """A random stream: the guard's verdict after each look, and what truly happened."""
    seq0 = rng.choice((1, 1000, 2 ** 32 - 30))
    seqs, stamps, ready = [], [], []
    seq = seq0
    events = {}
    for _ in range(rng.choice((0, 1, 1, 2, 3))):
        k = rng.randint(10, cycles - 10)
        # A status the driver passed over shows in its gauge one status later: faults closer
        # than that are beyond what the guard can tell apart.
        if any(abs(k - j) < SPACING for j in events):
            continue
        events[k] = rng.choice(
            ("lost", "lost2", "lost3", "dup", "bunch2", "bunch3", "repeat", "jump", "back", "not ready", "late"))
    for k in range(cycles):
        if events.get(k) == "repeat":
            seq = (seq - 1) % 2 ** 32
        elif events.get(k) == "jump":
            seq = (seq + rng.randint(2, 30)) % 2 ** 32
        elif events.get(k) == "back":
            seq = (seq - rng.randint(2, 60)) % 2 ** 32
        seqs.append(seq)
        stamps.append(5000 + 8 * k)
        ready.append(not (events.get(k) == "not ready" or events.get(k - 1) == "not ready"))
        seq = (seq + 1) % 2 ** 32
    # Deliveries: (time, status), in the order they come.
    deliveries = []
    skip = set()
    for k, e in events.items():
        if e.startswith("lost"):
            skip.update(range(k, k + int(e[4:] or 1)))
    for k in range(cycles):
        if k in skip:
            continue
        t = k * PERIOD + 0.0001
        if events.get(k, "").startswith("bunch"):
            t = (k + int(events[k][5:]) - 1) * PERIOD + 0.0001
        elif any(events.get(j, "").startswith("bunch") and j < k < j + int(events[j][5:]) for j in events):
            j = next(j for j in events if events.get(j, "").startswith("bunch") and j < k < j + int(events[j][5:]))
            t = (j + int(events[j][5:]) - 1) * PERIOD + 0.0001 + 1e-6 * (k - j)
        deliveries.append((t, Status(seqs[k], stamps[k], ready[k]), k))
        if events.get(k) == "dup" and k > 2:
            old = k - rng.randint(0, 3)
            deliveries.append((t + PERIOD / 2, Status(seqs[old], stamps[old], ready[old]), None))
    deliveries.sort(key=lambda d: d[0])
    late_program = {k for k, e in events.items() if e == "late"}
    driver = Driver(catch_up)
    guard = Guard(catch_up=catch_up, j1=lambda s: 0.0, period=PERIOD)
    buffer, running = 0, False
    arrivals = []          # (time, commands) on their way to the controller
    truth = Truth([], [], [k for k in range(cycles) if not ready[k]], "back" in events.values())
    answered, ran = set(), set()
    verdicts = []
    begun_at, deferred, di = 3, 0, 0
    for k in range(cycles):
        t0 = k * PERIOD
        # The controller runs one command at the start of each cycle.
        buffer += sum(n for t, n in arrivals if t <= t0)
        arrivals = [(t, n) for t, n in arrivals if t > t0]
        running = running or buffer >= PRIME
        if running and ready[k]:
            ran.add(k)
            if buffer:
                buffer -= 1
            else:
                truth.dry.append(k)
        while di < len(deliveries) and deliveries[di][0] < t0 + PERIOD:
            # Statuses that come together are read at once: the driver answers only the newest,
            # and a control loop answers once.
            batch = [deliveries[di]]
            di += 1
            while di < len(deliveries) and deliveries[di][0] - batch[0][0] < 1e-5:
                batch.append(deliveries[di])
                di += 1
            newest = batch[0]
            for d in batch:
                driver.receive(d[1].seq)
                if (d[1].seq - newest[1].seq) % 2 ** 32 < 2 ** 31:
                    newest = d
            t, status, kk = newest
            if kk is not None and kk >= begun_at and not guard.begun:
                guard.begin()
            if guard.begun:
                sent = driver.handle(status)
            else:
                sent, driver.last = 0, status.seq
            if deferred:
                # The program's late command comes just after this status was handled.
                driver.queue, deferred = driver.queue + deferred, 0
            cycles_read = [d[2] for d in batch if d[2] is not None]
            if sent:
                arrivals.append((t + 0.00005, sent))
                if catch_up:
                    for _ in range(sent):
                        guard.sent(t)   # the time stamp of each command's handle
                if kk is not None:
                    answered.add(kk)
                if catch_up and sent >= len(cycles_read):
                    answered.update(cycles_read)   # the older ones refilled by the catch-up
            for d in batch:
                guard.status(d[1], seen=None if catch_up else t)
            if not catch_up and guard.begun and cycles_read:
                guard.queued()
                if any(c in late_program for c in cycles_read):
                    late_program.difference_update(cycles_read)
                    deferred += 1
                else:
                    driver.queue += 1
            guard.counters(Counters(driver.depth, driver.underruns))
            verdicts.append((k, guard.verdict.action))
    lost = {k for k in skip if not catch_up or sum(1 for j in range(k - 2, k + 3) if j in skip) > 2}
    truth.unanswered = sorted(k for k in ran if k > begun_at + 1 and ready[k] and
                              (k not in answered and k not in skip or k in lost))
    return guard, truth, verdicts, events


SEED = int(os.environ.get("KESTRUNE_TEST_SEED", random.randrange(10 ** 6)))


@pytest.mark.parametrize("catch_up", [True, False], ids=["queue", "control loop"])
def test_guard_verdicts_hold_to_what_the_controller_ran(catch_up):
    print(f"seed {SEED} (KESTRUNE_TEST_SEED={SEED} replays it)")
    for case in range(2000):
        rng = random.Random(SEED * 7919 + case)
        guard, truth, verdicts, events = simulate(rng, catch_up)
        final = verdicts[-1][1] if verdicts else GO
        where = f"seed {SEED} case {case}: events {events}, truth {truth}, said {guard.describe()!r}"
        if truth.dry:
            # The controller ran a cycle without a command: the guard stops.
            assert final == STOP, where
        if not (truth.dry or truth.unanswered or truth.not_ready or truth.seq_back) and \
                not any(e in ("repeat", "jump") for e in events.values()):
            # Nothing went unanswered and the seqs ran on: nothing to stop or brake for.
            assert final == GO, where
        if final == STOP:
            assert truth.dry or truth.not_ready or truth.seq_back, where
        if truth.unanswered:
            assert final in (BRAKE, STOP), where


@pytest.mark.parametrize("drift", [-0.005, 0.0, 0.005])   # the wall clock against the controller's, s/s
@pytest.mark.parametrize("gap, dry", [(1, False), (2, False), (3, True)])   # cycles between two sends
def test_guard_reads_the_send_times_on_a_clock_that_drifts(drift, gap, dry):
    guard = Guard(catch_up=True, j1=lambda s: 0.0, period=PERIOD)
    guard.begin()
    rng = random.Random(SEED)
    t = 1000.0
    for k in range(400):
        step = gap if k == 300 else 1
        t += step * PERIOD * (1 + drift)
        guard.sent(t + rng.uniform(0, 0.0004))   # the I/O thread answers a little after the status
    assert (guard.verdict.action == STOP) == dry, (SEED, guard.describe())
