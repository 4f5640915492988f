"""A randomized fault campaign for the Stream Motion examples: each run draws its controller's
clock (most runs the plain 8 ms cycle with stamps in ms; some with another stamp unit, a jitter,
a coarse resolution, the stamp's 32-bit wrap mid-motion, a clock that drifts against the host's,
or a 4 ms cycle) and one or two events (statuses lost, bunched, duplicated, late or swapped; the
seq repeated, jumped, sent back or restarted; the controller not ready for a spell; a command
lost on its way in; statuses lost, bunched or not ready at the last commands or at the cycles
after the flagged one; the program stalled; Ctrl-C once or twice; SIGTERM) at points of the
stream the fake acts at (the n-th motion command, or the n-th cycle after the flagged one, not
a time), runs an example against the fake, and holds what the controller executed to the
invariants:

- status 0 only when every cycle of the motion got its command and J1 went from rest to rest
  within the strictest limits; otherwise 1, or 130 after Ctrl-C, 143 after SIGTERM;
- while the controller was ready and its statuses came, the stream never ended with J1 moving
  (but for a second Ctrl-C at least 0.5 s after the first);
- after a cycle the controller ran without a command (its buffer empty) or held J1 not ready,
  J1 never moved on at speed from where it was held;
- the first Ctrl-C brings J1 to rest and ends 130, SIGTERM brings J1 to rest and ends 143; no
  run ends by a signal or a traceback.

A command lost on its way in is beyond what the program can see: the controller skips its
setpoint (a step past the limits at speed) and its status goes unanswered.  Where one was lost,
status 0 is judged without those, nothing else may be missing, and the stream may end past the
limits; one command lost leaves a primed buffer a command, so the controller does not run dry
by it alone, and it is the only fault of its run.

The controller is modelled as the driver models it: it keeps the commands in arrival order,
at most ten, starts to run them once it holds two, and runs one at the start of each cycle;
a cycle that finds none is one it ran without a command, and J1 stays where it was.

`python tests/py/stmo_campaign.py --runs 500 [--seed N]` runs a longer campaign; `--only N` replays
one seed, `--dry` prints what the seeds draw.
"""
import argparse
import bisect
import collections
import dataclasses
import itertools
import os
import random
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for _path in (os.path.join(HERE, "..", "fakes"), HERE):
    if _path not in sys.path:
        sys.path.insert(0, _path)

from example_process import finish, start  # noqa: E402
from fake_stmo import CommandPosition, FakeStmo, limit_tables  # noqa: E402

CYCLE = 0.008     # the controller's usual cycle, at which the examples plan
J1_AT = 30.0
# The examples' own fake: the strictest J1 entries its tables give.
TABLES = dict(velocity=120.0, acceleration=600.0, jerk=6000.0, payload=1.0)
PRIME, CAPACITY = 2, 10
EXAMPLES = ("stmo_quickstart.py", "stmo_control_loop.py")
KINDS = ("lost", "bunched", "duplicated", "late", "repeat", "jump", "back", "restart", "not ready", "stall",
         "ctrl-c", "double ctrl-c", "swapped", "command lost", "at the end", "sigterm")
# What "at the end" draws: at one of the last commands, or at a cycle after the flagged one.
END_KINDS = ("lost", "bunched", "not ready")
SIGNALS = {"ctrl-c": signal.SIGINT, "double ctrl-c": signal.SIGINT, "sigterm": signal.SIGTERM}
SECOND_PRESS = 0.5
SPACING = 4       # commands between two faults
REACTION = 3      # cycles the example has to stop the stream once the driver sends again after a hold


@dataclasses.dataclass
class Event:
    kind: str
    at: int          # the motion command the fake acts at, or with after_last the cycle after the flagged one
    size: float      # how many statuses, cycles, commands, seconds, or the seq step: by kind
    after_last: bool = False
    fired: int = 0   # how many of its actions the fake took
    t: float | None = None   # when the fake took the first (time.monotonic)
    cycle: int | None = None   # the stream cycle that was next then

    def key(self):
        """The fake's `at` key of its first action."""
        return ("after_last", self.at) if self.after_last else ("motion", self.at)

    def place(self, n):
        """Where it falls among the n commands of the motion (those after the flagged one past n)."""
        return n + self.at if self.after_last else self.at

    def __str__(self):
        return f"{self.kind}@{'last+' if self.after_last else ''}{self.at}:{self.size:g}"


@dataclasses.dataclass
class Clock:
    """The controller's clock: its cycle, and how its time stamps go (see FakeStmo)."""
    period: float = CYCLE
    unit: int = 1000
    jitter: float = 0.0
    resolution: float = 0.0
    wrap_after: float | None = None   # seconds from the first cycle to the stamps' wrap
    ppm: float = 0.0

    @property
    def host_period(self):
        return self.period * (1 + self.ppm * 1e-6)

    def apply(self, fake, seed):
        fake.stamp_unit = self.unit
        fake.stamp_jitter = self.jitter
        fake.stamp_resolution = self.resolution
        fake.rng = random.Random(seed)
        if self.wrap_after is not None:
            fake.stamp_start = 2 ** 32 - round(self.wrap_after * self.unit)
        fake.clock_ppm = self.ppm

    def __str__(self):
        traits = [f"{self.period * 1000:g} ms cycle"] if self.period != CYCLE else []
        traits += [f"{self.unit} ticks/s"] if self.unit != 1000 else []
        traits += [f"jitter {self.jitter * 1000:g} ms"] if self.jitter else []
        traits += [f"resolution {self.resolution * 1000:g} ms"] if self.resolution else []
        traits += [f"wrap after {self.wrap_after:g} s"] if self.wrap_after is not None else []
        traits += [f"{self.ppm:+g} ppm"] if self.ppm else []
        return ", ".join(traits) or "plain"


@dataclasses.dataclass
class Plan:
    seed: int
    example: str
    seconds: float
    events: list
    clock: Clock = dataclasses.field(default_factory=Clock)

    def args(self):
        return [] if self.example == "stmo_quickstart.py" else ["--seconds", f"{self.seconds:g}"]

    def __str__(self):
        clock = [] if str(self.clock) == "plain" else [f"[{self.clock}]"]
        return " ".join([f"seed {self.seed}:", self.example, *self.args(), *clock, ", ".join(map(str, self.events))])


def commands_of(example, seconds, period=CYCLE):
    """The commands of the example's motion, as it plans it at the controller's period."""
    if example == "stmo_quickstart.py":
        return sum(round(leg / period) for leg in (0.496, 1.008, 0.496))
    return round(seconds / period)


PLAIN_CLOCKS = 0.6   # the share of runs at the plain clock
CLOCK_TRAITS = ("unit", "jitter", "resolution", "wrap", "drift", "4 ms")


def draw_clock(rng, seconds):
    """A controller clock: the plain one in most runs, else one or two traits of a real one;
    `seconds` the motion's length."""
    clock = Clock()
    if rng.random() < PLAIN_CLOCKS:
        return clock
    for trait in rng.sample(CLOCK_TRAITS, rng.choice((1, 1, 2))):
        if trait == "4 ms":
            clock.period = 0.004
        elif trait == "unit":
            clock.unit = rng.choice((1_000_000, 100_000, 10_000, 32_768, 1024))
        elif trait == "jitter":
            clock.jitter = round(rng.uniform(0.001, 0.003), 4)
        elif trait == "resolution":
            clock.resolution = rng.randint(2, 10) / 1000
        elif trait == "wrap":
            # Past the start checks, within the motion.
            clock.wrap_after = round(rng.uniform(0.1, 0.1 + seconds), 2)
        else:
            clock.ppm = rng.choice((-1, 1)) * rng.choice((200, 1000, 3000))
    # Stamps that never go back: a jitter below half the cycle.
    clock.jitter = min(clock.jitter, round(0.45 * clock.period, 4))
    return clock


def draw(seed):
    """The run a seed gives: the example, its length, the controller's clock and one or two events."""
    rng = random.Random(seed)
    example = rng.choice(EXAMPLES)
    seconds = round(rng.uniform(1.0, 6.0), 1)
    # Drawn apart from the events, so that a seed's events do not hang on its clock.
    clock = draw_clock(random.Random(f"clock {seed}"), commands_of(example, seconds) * CYCLE)
    n = commands_of(example, seconds, clock.period)
    events = []
    for _ in range(rng.choice((1, 1, 2))):
        kind = rng.choice(KINDS)
        at, after_last = rng.randint(3, max(4, n - 5)), False
        if kind == "at the end":
            kind = rng.choice(END_KINDS)
            if rng.random() < 0.5:
                at = rng.randint(n - 2, n)
            else:
                at, after_last = rng.randint(0, 3), True
        event = Event(kind, at, 0, after_last)
        # The driver's gauge shows a status it passed over one status later: faults closer
        # than that are beyond what the guard can tell apart.  Two signals make no one outcome.
        # A command lost leaves the controller a command short, unseen: a second fault could
        # leave it dry where no program can see it, so that one comes alone.
        if any(abs(event.place(n) - e.place(n)) < SPACING for e in events) or \
                (kind in SIGNALS and any(e.kind in SIGNALS for e in events)) or \
                (events and "command lost" in (kind, events[0].kind)):
            continue
        event.size = {"lost": lambda: rng.randint(1, 3), "bunched": lambda: rng.randint(2, 4),
                      "duplicated": lambda: rng.randint(1, 3),
                      # Within the cycle: the status keeps its place before the next.
                      "late": lambda: round(rng.uniform(0.00005, 0.0079) * clock.period / CYCLE, 6),
                      "repeat": lambda: 0, "jump": lambda: rng.randint(2, 40), "back": lambda: rng.randint(1, 60),
                      "restart": lambda: 0, "not ready": lambda: rng.randint(1, 40),
                      "stall": lambda: round(rng.uniform(0.02, 0.3), 3), "ctrl-c": lambda: 0,
                      "double ctrl-c": lambda: round(rng.uniform(0.005, 0.8), 3), "swapped": lambda: 0,
                      "command lost": lambda: 1, "sigterm": lambda: 0}[kind]()
        events.append(event)
    return Plan(seed, example, seconds, sorted(events, key=lambda e: e.place(n)), clock)


# ------------------------------------------------------------ acting at the fake

def arm(fake, proc, event):
    """Sets the fake to act at the event's motion command (or cycle after the flagged one)."""
    def act(f, e=event):
        e.fired += 1
        e.t = time.monotonic()
        e.cycle = k = f.cycle
        size = e.size
        if e.kind == "lost":
            f.skip_cycles.update(range(k, k + int(size)))
        elif e.kind == "bunched":
            f.bursts_cycles[k] = int(size)
        elif e.kind == "duplicated":
            f.repeats_cycles[k] = [k - int(size)]
        elif e.kind == "late":
            f.late[k] = size
        elif e.kind in ("repeat", "jump", "back", "restart"):
            seq = f.next_seq
            f.seq_at[k] = {"repeat": seq - 1, "jump": seq + int(size), "back": seq - 1 - int(size),
                           "restart": 1}[e.kind]
        elif e.kind == "not ready":
            f.not_ready_cycles.update(range(k, k + int(size)))
        elif e.kind == "swapped":
            f.swap_cycles.add(k)
        elif e.kind == "stall":
            os.kill(proc.pid, signal.SIGUSR1)
        elif e.kind in SIGNALS:
            os.kill(proc.pid, SIGNALS[e.kind])
        # "command lost": the fake loses it on arrival, armed below; this only notes it came.
    fake.at[event.key()] = act
    if event.kind == "command lost":
        fake.lose_commands.update(range(event.at, event.at + int(event.size)))
    if event.kind == "double ctrl-c":
        # The second press, as many commands later as the gap lasts.
        def again(f, e=event):
            e.fired += 1
            os.kill(proc.pid, signal.SIGINT)
        fake.at[("motion", event.at + max(1, round(event.size / fake.period)))] = again


# ------------------------------------------------------------ the controller's view

@dataclasses.dataclass
class Executed:
    j1: list          # J1 after each cycle of the motion, from its first to where it ended
    dry: list         # indexes into j1 of cycles run with the buffer empty
    held: list        # cycles J1 was held not ready
    unanswered: list  # seqs of ready cycles of the motion no command carried
    flagged: bool     # the motion ended with the command flagged last
    recv: dict        # index into j1: when the fake got the command run there
    times: list       # the time of each cycle of j1 (time.monotonic)
    period: float = CYCLE   # the controller's cycle, by its own clock
    lost: list = dataclasses.field(default_factory=list)   # seqs of the commands lost on their way in


def run_one(dg, out, held, holds):
    """Runs one command after those of out: (J1, whether it is flagged last); one of `holds`
    counts as a hold where it runs."""
    if id(dg) in holds:
        held.append(len(out))
    return float(dg.packet.position[0]), bool(dg.packet.last_command)


def driver_holds(sent):
    """The commands of `sent` (all the driver sent, in order, lost ones too) that stop J1 dead,
    not flagged last: the driver holding it with the queue run dry (no plan or brake of the
    examples stands still while it moves but at its flagged end).  Judged against what was
    sent, not what ran: with a command lost, the two either side of it may run alike."""
    j1 = [J1_AT] + [float(dg.packet.position[0]) for dg in sent]
    return {id(dg) for k, dg in enumerate(sent)
            if k and j1[k + 1] == j1[k] != j1[k - 1] and not dg.packet.last_command}


def execute(fake):
    """What the controller ran, by its buffer, from the fake's cycles and the commands it got
    (those lost on their way in it never had)."""
    cycles = fake.controller_cycles()
    host_period = fake.period * (1 + fake.clock_ppm * 1e-6)
    # The kernel stamps in wall-clock time, which a machine may slew against the monotonic
    # clock by milliseconds a second: each stamp is mapped by the nearest status the fake
    # sent, whose send it timed on both clocks.
    pairs = sorted((s.rt, s.t - s.rt / 1e9) for s in fake.sent)
    walls = [rt for rt, _ in pairs]
    got = list(itertools.takewhile(lambda dg: dg.packet.kind != "stop", fake.received[fake._mark:]))
    got = [dg for dg in got if dg.packet.kind == "motion"]
    # Both records are in the order the fake's thread took the datagrams in.
    sent_holds = driver_holds(sorted(got + fake.lost_commands, key=lambda dg: dg.t))
    commands, holds = [], set()
    for dg in got:
        t = dg.t
        if dg.kt is not None and pairs:
            i = min(bisect.bisect_left(walls, dg.kt), len(pairs) - 1)
            t = dg.kt / 1e9 + pairs[i][1]
        commands.append(dataclasses.replace(dg, t=t))
        if id(dg) in sent_holds:
            holds.add(id(commands[-1]))
    buffer, i = collections.deque(), 0
    j1, out, dry, held, times = J1_AT, [], [], [], []
    recv = {}   # index into out: when the fake got the command run there
    running = flagged = False
    first_cycle = None
    for c in cycles:
        while i < len(commands) and commands[i].t <= c.t:
            if len(buffer) < CAPACITY:
                buffer.append(commands[i])
            i += 1
        if flagged:
            break
        if not running and len(buffer) >= PRIME:
            running, first_cycle = True, c.index
        if not running:
            continue
        if not c.ready:
            # Not ready, the controller stops following: it holds J1 and drops what it held.
            held.append(len(out))
            buffer.clear()
        elif buffer:
            dg = buffer.popleft()
            j1, flagged = run_one(dg, out, held, holds)
            recv[len(out)] = dg.t
        else:
            dry.append(len(out))
        out.append(j1)
        times.append(c.t)
    # After the stream stopped, the controller runs out what it holds of the motion.
    buffer.extend(commands[i:])
    while running and buffer and not flagged:
        dg = buffer.popleft()
        j1, flagged = run_one(dg, out, held, holds)
        recv[len(out)] = dg.t
        out.append(j1)
        times.append(times[-1] + host_period)
    # Every ready cycle of the motion needs a command carrying its seq, up to the flagged one.
    have = collections.Counter(dg.packet.seq for dg in commands)
    last_seq = next((dg.packet.seq for dg in commands if dg.packet.last_command), None)
    unanswered = []
    if first_cycle is not None and commands:
        # From the cycle the first command answered.
        first_seq = commands[0].packet.seq
        start = next((c.index for c in cycles if c.seq == first_seq), first_cycle)
        window = [c for c in cycles if c.index >= start]
        need = collections.Counter()
        for c in window:
            if c.ready:
                need[c.seq] += 1
                if need[c.seq] > have[c.seq]:
                    unanswered.append(c.seq)
            if c.seq == last_seq:
                break
    lost = [dg.packet.seq for dg in fake.lost_commands]
    return Executed(out, dry, held, unanswered, flagged, recv, times, fake.period, lost)


def faults(executed, limits, start=0):
    """Where J1 from cycle `start` of the motion breaks the limits, with rest before the motion
    and J1 held after its end."""
    p = [J1_AT] * 3 + executed.j1 + [executed.j1[-1] if executed.j1 else J1_AT] * 3
    out, d = [], p
    for order, limit in enumerate(limits):
        d = [(b - a) / executed.period for a, b in zip(d, d[1:])]
        for k, value in enumerate(d):
            if k + order + 1 - 3 >= start and abs(value) > limit * (1 + 1e-6) + 1e-9:
                out.append((k + order + 1 - 3, ("velocity", "acceleration", "jerk")[order], value))
                break
    return out


def at_rest(executed, limits):
    """The motion ended with its flagged command, and held there J1 comes to rest within the limits."""
    return executed.flagged and not faults(executed, limits, start=max(0, len(executed.j1) - 3))


# ------------------------------------------------------------ one run

@dataclasses.dataclass
class Outcome:
    plan: Plan
    status: int
    line: str
    executed: Executed
    broken: list
    tries: int = 1

    def __str__(self):
        ex = self.executed
        v = (ex.j1[-1] - ex.j1[-2]) / ex.period if len(ex.j1) > 1 else 0.0
        return (f"{self.plan}\n  status {self.status}: {self.line}\n  {len(ex.j1)} cycles, dry {len(ex.dry)}, "
                f"held {len(ex.held)}, unanswered {len(ex.unanswered)}, lost {len(ex.lost)}, flagged {ex.flagged}, "
                f"end velocity {v:.2f} deg/s" + (f", try {self.tries}" if self.tries > 1 else "")
                + "".join(f", {e} not fired" for e in self.plan.events if not e.fired)
                + "".join(f"\n  BROKEN: {b}" for b in self.broken))


def run(plan, timeout=60, tries=3):
    """One run of the plan, made again (up to `tries` in all, the last one judged) where it did
    not run as drawn: the machine held the fake up past a cycle, so that it sent what was due
    back to back, a fault of its own making and timing."""
    for n in range(1, tries + 1):
        outcome, held_up = run_once(plan, timeout)
        outcome.tries = n
        if not held_up:
            break
        for e in plan.events:
            e.fired, e.t, e.cycle = 0, None, None
    return outcome


def make_fake(plan):
    """The fake controller of a run, with the plan's clock, before it is started and armed."""
    # The controller's cycles keep their times however busy the machine, and the commands
    # count from when they reached the socket: the fake's own delays are then the network's.
    fake = FakeStmo(period=plan.clock.period, kernel_timestamps=True)
    fake.keep_schedule = True
    fake.thresholds = limit_tables(**TABLES)
    fake.joints = (J1_AT,) + (0.0,) * 8
    fake.command_position = CommandPosition(joints=fake.joints)
    plan.clock.apply(fake, plan.seed)
    return fake


def run_once(plan, timeout):
    fake = make_fake(plan)
    stall = next((e.size for e in plan.events if e.kind == "stall"), 0.0)
    with fake:
        proc = start(plan.example, fake.host, *plan.args(), stall=stall, merged=True)
        for event in plan.events:
            arm(fake, proc, event)
        status, out, _ = finish(proc, timeout=timeout)
        try:
            fake.wait_for("stop", timeout=2.0)
        except TimeoutError:
            pass
        time.sleep(0.05)
        fake.caught_up()
        executed = execute(fake)
    lines = out.strip().splitlines()
    line = lines[-1] if lines else ""
    return Outcome(plan, status, line, executed, check(plan, status, out, line, executed)), fake.late_cycles > 0


def check(plan, status, out, line, ex):
    """The invariants a run broke, each as a line."""
    broken = []
    limits = tuple(TABLES[k] for k in ("velocity", "acceleration", "jerk"))
    presses = [e for e in plan.events if e.kind in ("ctrl-c", "double ctrl-c") and e.fired]
    terms = [e for e in plan.events if e.kind == "sigterm" and e.fired]
    if status < 0 or status not in (0, 1, 130, 143):
        broken.append(f"ended with status {status}")
    if "Traceback" in out:
        broken.append("a traceback")
    moved = bool(ex.j1)
    hold = sorted(ex.dry + ex.held)
    # A command lost on its way in skips its setpoint unseen: its status is the only one that
    # may go unanswered, and the limits and the end are not the program's to keep.
    unseen = bool(ex.lost)
    if status == 0:
        unanswered = [seq for seq in ex.unanswered if seq not in ex.lost]
        if unanswered or ex.dry or ex.held or (not unseen and (faults(ex, limits) or not at_rest(ex, limits))):
            broken.append("status 0, but the motion was not commanded every cycle from rest to rest within the "
                          f"limits (unanswered {ex.unanswered[:3]}, dry {len(ex.dry)}, held {len(ex.held)}, "
                          f"flagged {ex.flagged}, faults {faults(ex, limits)[:2]})")
        if presses:
            broken.append("status 0 after Ctrl-C")
        if terms:
            broken.append("status 0 after SIGTERM")
    elif not line.endswith("stream stopped, disconnected") and moved:
        broken.append("the last line does not end the run")
    if presses and status != 130:
        broken.append(f"Ctrl-C, but status {status}")
    if terms and status != 143:
        broken.append(f"SIGTERM, but status {status}")
    # A second press at least 0.5 s after the first may stop the stream at speed.
    late_second = any(e.kind == "double ctrl-c" and e.size >= SECOND_PRESS and e.fired > 1 for e in plan.events)
    # A seq that went back leaves statuses the driver does not answer, more than the buffer
    # holds: the controller runs dry whatever the example does, and it stops the stream.
    unanswerable = any(e.kind in ("back", "restart") and e.fired for e in plan.events)
    # PRIME cycles without a command left the controller nothing: the example may stop there
    # (a machine that holds the program up two cycles is a stall of its own).
    emptied = len(ex.unanswered) >= PRIME
    if moved and not hold and not late_second and not unanswerable and not emptied and not unseen:
        broke = faults(ex, limits)
        if broke or not at_rest(ex, limits):
            broken.append(f"the controller followed, yet the stream ended with J1 moving or past the limits "
                          f"({broke[:2]}, flagged {ex.flagged})")
    if hold:
        h = hold[0]
        # From where the controller held J1, nothing goes on at speed.
        base = ex.j1[h]
        # What reaches the controller with the first commands after the hold was on its way
        # before the example could see it; the example has REACTION cycles from there to stop.
        after_hold = [ex.recv[k] for k in range(h + 1, len(ex.j1)) if k in ex.recv]
        if after_hold:
            seen = min(after_hold) + REACTION * ex.period
            # A program stalled at the hold sees it only once it runs again: until then the
            # driver sends what the program had queued.
            for e in plan.events:
                if e.kind == "stall" and e.t is not None and e.t <= ex.times[h] < e.t + e.size:
                    seen = max(seen, e.t + e.size + REACTION * ex.period)
            after = [k for k in range(h + 1, len(ex.j1))
                     if k in ex.recv and ex.recv[k] > seen and abs(ex.j1[k] - base) > 1e-6]
            if after:
                broken.append(f"J1 moved on from where the controller held it (cycle {h}, at cycle {after[0]})")
    return broken


def main(argv=None):
    ap = argparse.ArgumentParser(description="a campaign of random faults against the Stream Motion examples")
    ap.add_argument("--runs", type=int, default=24)
    ap.add_argument("--seed", type=int, default=None, help="the first seed (default: random); runs take the next ones")
    ap.add_argument("--only", type=int, default=None, help="replay one seed")
    ap.add_argument("--dry", action="store_true", help="print the runs the seeds draw, without running them")
    args = ap.parse_args(argv)
    seeds = [args.only] if args.only is not None else \
        range(s := (args.seed if args.seed is not None else random.randrange(10 ** 6)), s + args.runs)
    if args.dry:
        for seed in seeds:
            print(draw(seed))
        return 0
    bad = again = 0
    for seed in seeds:
        outcome = run(draw(seed))
        if outcome.broken or args.only is not None:
            print(outcome, flush=True)
        bad += bool(outcome.broken)
        again += outcome.tries > 1
    print(f"{len(seeds)} runs, {bad} broke an invariant (first seed {seeds[0]}); {again} made again")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
