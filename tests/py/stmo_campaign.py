"""A randomized fault campaign for the Stream Motion examples: each run draws one or two events
(statuses lost, bunched, duplicated or late; the seq repeated, jumped, sent back or restarted;
the controller not ready for a spell; the program stalled; Ctrl-C once or twice) at points of
the stream the fake acts at (the n-th motion command, not a time), runs an example against the
fake, and holds what the controller executed to the invariants:

- status 0 only when every cycle of the motion got its command and J1 went from rest to rest
  within the strictest limits; otherwise 1, or 130 after Ctrl-C;
- while the controller was ready and its statuses came, the stream never ended with J1 moving
  (but for a second Ctrl-C at least 0.5 s after the first);
- after a cycle the controller ran without a command (its buffer empty) or held J1 not ready,
  J1 never moved on at speed from where it was held;
- the first Ctrl-C brings J1 to rest and ends 130; no run ends by a signal or a traceback.

The controller is modelled as the driver models it: it keeps the commands in arrival order,
at most ten, starts to run them once it holds two, and runs one at the start of each cycle;
a cycle that finds none is one it ran without a command, and J1 stays where it was.

`python tests/py/stmo_campaign.py --runs 500 [--seed N]` runs a longer campaign.
"""
import argparse
import bisect
import collections
import dataclasses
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

CYCLE = 0.008
J1_AT = 30.0
# The examples' own fake: the strictest J1 entries its tables give.
TABLES = dict(velocity=120.0, acceleration=600.0, jerk=6000.0, payload=1.0)
PRIME, CAPACITY = 2, 10
EXAMPLES = ("stmo_quickstart.py", "stmo_control_loop.py")
KINDS = ("lost", "bunched", "duplicated", "late", "repeat", "jump", "back", "restart", "not ready", "stall",
         "ctrl-c", "double ctrl-c")
SECOND_PRESS = 0.5
SPACING = 4       # commands between two faults
REACTION = 3      # cycles the example has to stop the stream once the driver sends again after a hold


@dataclasses.dataclass
class Event:
    kind: str
    at: int          # the motion command the fake acts at
    size: float      # how many statuses, cycles, seconds, or the seq step: by kind
    fired: int = 0   # how many of its actions the fake took
    t: float | None = None   # when the fake took the first (time.monotonic)

    def __str__(self):
        return f"{self.kind}@{self.at}:{self.size:g}"


@dataclasses.dataclass
class Plan:
    seed: int
    example: str
    seconds: float
    events: list

    def args(self):
        return [] if self.example == "stmo_quickstart.py" else ["--seconds", f"{self.seconds:g}"]

    def __str__(self):
        return f"seed {self.seed}: {self.example} {' '.join(self.args())} {', '.join(map(str, self.events))}"


def commands_of(example, seconds):
    return 250 if example == "stmo_quickstart.py" else round(seconds / CYCLE)


def draw(seed):
    """The run a seed gives: the example, its length and one or two events."""
    rng = random.Random(seed)
    example = rng.choice(EXAMPLES)
    seconds = round(rng.uniform(1.0, 6.0), 1)
    n = commands_of(example, seconds)
    events = []
    for _ in range(rng.choice((1, 1, 2))):
        kind = rng.choice(KINDS)
        at = rng.randint(3, max(4, n - 5))
        # The driver's gauge shows a status it passed over one status later: faults closer
        # than that are beyond what the guard can tell apart.
        if any(abs(at - e.at) < SPACING for e in events):
            continue
        size = {"lost": lambda: rng.randint(1, 3), "bunched": lambda: rng.randint(2, 4),
                "duplicated": lambda: rng.randint(1, 3), "late": lambda: round(rng.uniform(0.00005, 0.0079), 5),
                "repeat": lambda: 0, "jump": lambda: rng.randint(2, 40), "back": lambda: rng.randint(1, 60),
                "restart": lambda: 0, "not ready": lambda: rng.randint(1, 40),
                "stall": lambda: round(rng.uniform(0.02, 0.3), 3), "ctrl-c": lambda: 0,
                "double ctrl-c": lambda: round(rng.uniform(0.005, 0.8), 3)}[kind]()
        events.append(Event(kind, at, size))
    return Plan(seed, example, seconds, sorted(events, key=lambda e: e.at))


# ------------------------------------------------------------ acting at the fake

def arm(fake, proc, event):
    """Sets the fake to act at the event's motion command."""
    def act(f, e=event):
        e.fired += 1
        e.t = time.monotonic()
        k, size = f.cycle, e.size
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
        elif e.kind == "stall":
            os.kill(proc.pid, signal.SIGUSR1)
        else:
            os.kill(proc.pid, signal.SIGINT)
    fake.at[("motion", event.at)] = act
    if event.kind == "double ctrl-c":
        # The second press, as many commands later as the gap lasts.
        def again(f, e=event):
            e.fired += 1
            os.kill(proc.pid, signal.SIGINT)
        fake.at[("motion", event.at + max(1, round(event.size / CYCLE)))] = again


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


def run_one(cmd, out, held):
    """Runs one command after those of out: (J1, whether it is flagged last).  A command that
    stops J1 dead, not flagged last, is the driver holding it with the queue run dry (no plan
    or brake of the examples stands still while it moves but at its flagged end), and counts
    as a hold."""
    before, j1 = (out[-2] if len(out) > 1 else J1_AT), float(cmd.position[0])
    if out and j1 == out[-1] != before and not cmd.last_command:
        held.append(len(out))
    return j1, bool(cmd.last_command)


def execute(fake):
    """What the controller ran, by its buffer, from the fake's cycles and the commands it got."""
    cycles = fake.controller_cycles()
    # The kernel stamps in wall-clock time, which a machine may slew against the monotonic
    # clock by milliseconds a second: each stamp is mapped by the nearest status the fake
    # sent, whose send it timed on both clocks.
    pairs = sorted((s.rt, s.t - s.rt / 1e9) for s in fake.sent)
    walls = [rt for rt, _ in pairs]
    commands = []
    for dg in fake.received[fake._mark:]:
        if dg.packet.kind == "stop":
            break
        if dg.packet.kind == "motion":
            t = dg.t
            if dg.kt is not None and pairs:
                i = min(bisect.bisect_left(walls, dg.kt), len(pairs) - 1)
                t = dg.kt / 1e9 + pairs[i][1]
            commands.append(dataclasses.replace(dg, t=t))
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
            j1, flagged = run_one(dg.packet, out, held)
            recv[len(out)] = dg.t
        else:
            dry.append(len(out))
        out.append(j1)
        times.append(c.t)
    # After the stream stopped, the controller runs out what it holds of the motion.
    buffer.extend(commands[i:])
    while running and buffer and not flagged:
        dg = buffer.popleft()
        j1, flagged = run_one(dg.packet, out, held)
        recv[len(out)] = dg.t
        out.append(j1)
        times.append(times[-1] + CYCLE)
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
    return Executed(out, dry, held, unanswered, flagged, recv, times)


def faults(executed, limits, start=0):
    """Where J1 from cycle `start` of the motion breaks the limits, with rest before the motion
    and J1 held after its end."""
    p = [J1_AT] * 3 + executed.j1 + [executed.j1[-1] if executed.j1 else J1_AT] * 3
    out, d = [], p
    for order, limit in enumerate(limits):
        d = [(b - a) / CYCLE for a, b in zip(d, d[1:])]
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
        v = (ex.j1[-1] - ex.j1[-2]) / CYCLE if len(ex.j1) > 1 else 0.0
        return (f"{self.plan}\n  status {self.status}: {self.line}\n  {len(ex.j1)} cycles, dry {len(ex.dry)}, "
                f"held {len(ex.held)}, unanswered {len(ex.unanswered)}, flagged {ex.flagged}, "
                f"end velocity {v:.2f} deg/s" + (f", try {self.tries}" if self.tries > 1 else "") + "".join(f"\n  BROKEN: {b}" for b in self.broken))


def run(plan, timeout=60, tries=3):
    """One run of the plan, made again (up to `tries` in all, the last one judged) where it did
    not run as drawn: the driver could not bind its local port, taken by another process between
    its probe and its bind; or the machine held the fake up past a cycle, so that it sent what
    was due back to back, a fault of its own making and timing."""
    for n in range(1, tries + 1):
        outcome, held_up = run_once(plan, timeout)
        outcome.tries = n
        refused = outcome.status == 1 and "Address already in use" in outcome.line and not outcome.executed.j1
        if not (refused or held_up):
            break
        for e in plan.events:
            e.fired, e.t = 0, None
    return outcome


def run_once(plan, timeout):
    # The controller's cycles keep their times however busy the machine, and the commands
    # count from when they reached the socket: the fake's own delays are then the network's.
    fake = FakeStmo(period=CYCLE, kernel_timestamps=True)
    fake.keep_schedule = True
    fake.thresholds = limit_tables(**TABLES)
    fake.joints = (J1_AT,) + (0.0,) * 8
    fake.command_position = CommandPosition(joints=fake.joints)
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
        executed = execute(fake)
    lines = out.strip().splitlines()
    line = lines[-1] if lines else ""
    return Outcome(plan, status, line, executed, check(plan, status, out, line, executed)), fake.late_cycles > 0


def check(plan, status, out, line, ex):
    """The invariants a run broke, each as a line."""
    broken = []
    limits = tuple(TABLES[k] for k in ("velocity", "acceleration", "jerk"))
    presses = [e for e in plan.events if e.kind in ("ctrl-c", "double ctrl-c") and e.fired]
    if status < 0 or status not in (0, 1, 130):
        broken.append(f"ended with status {status}")
    if "Traceback" in out:
        broken.append("a traceback")
    moved = bool(ex.j1)
    hold = sorted(ex.dry + ex.held)
    if status == 0:
        if ex.unanswered or ex.dry or ex.held or faults(ex, limits) or not at_rest(ex, limits):
            broken.append("status 0, but the motion was not commanded every cycle from rest to rest within the "
                          f"limits (unanswered {ex.unanswered[:3]}, dry {len(ex.dry)}, held {len(ex.held)}, "
                          f"flagged {ex.flagged}, faults {faults(ex, limits)[:2]})")
        if presses:
            broken.append("status 0 after Ctrl-C")
    elif not line.endswith("stream stopped, disconnected") and moved:
        broken.append("the last line does not end the run")
    if presses and status != 130:
        broken.append(f"Ctrl-C, but status {status}")
    # A second press at least 0.5 s after the first may stop the stream at speed.
    late_second = any(e.kind == "double ctrl-c" and e.size >= SECOND_PRESS and e.fired > 1 for e in plan.events)
    # A seq that went back leaves statuses the driver does not answer, more than the buffer
    # holds: the controller runs dry whatever the example does, and it stops the stream.
    unanswerable = any(e.kind in ("back", "restart") and e.fired for e in plan.events)
    # PRIME cycles without a command left the controller nothing: the example may stop there
    # (a machine that holds the program up two cycles is a stall of its own).
    emptied = len(ex.unanswered) >= PRIME
    if moved and not hold and not late_second and not unanswerable and not emptied:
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
            seen = min(after_hold) + REACTION * CYCLE
            # A program stalled at the hold sees it only once it runs again: until then the
            # driver sends what the program had queued.
            for e in plan.events:
                if e.kind == "stall" and e.t is not None and e.t <= ex.times[h] < e.t + e.size:
                    seen = max(seen, e.t + e.size + REACTION * CYCLE)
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
    args = ap.parse_args(argv)
    seeds = [args.only] if args.only is not None else \
        range(s := (args.seed if args.seed is not None else random.randrange(10 ** 6)), s + args.runs)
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
