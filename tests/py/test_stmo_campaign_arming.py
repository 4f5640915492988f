"""The fault campaign's draws and its arming (stmo_campaign.py), without an example: what the
seeds draw keeps to the campaign's rules, and each kind of event, armed at the fake as a run
arms it, fires where it was drawn and does what its kind says, at the wire.  A plain UDP client
stands in for the example, answering every ready status once, and a small process that notes
the signals it gets stands in for the example's process."""
import collections
import os
import random
import signal
import socket
import subprocess
import sys
import time

import pytest

import stmo_campaign as sc
from fake_stmo import MOTION_F64_LAYOUT, STMO_PORT

SEED = int(os.environ.get("KESTRUNE_TEST_SEED") or random.randrange(1 << 32))


# ------------------------------------------------------------------ the draws

def test_the_draws_keep_to_the_campaigns_rules():
    print(f"seed {SEED} (KESTRUNE_TEST_SEED={SEED} replays it)")
    seeds = range(SEED, SEED + 3000)
    plans = [sc.draw(seed) for seed in seeds]
    assert [str(sc.draw(seed)) for seed in seeds[:100]] == [str(p) for p in plans[:100]]
    kinds, traits, plain = collections.Counter(), collections.Counter(), 0
    for p in plans:
        n = sc.commands_of(p.example, p.seconds, p.clock.period)   # the motion at the controller's cycle
        places = [e.place(n) for e in p.events]
        assert 1 <= len(p.events) <= 2 and places == sorted(places), p
        assert all(b - a >= sc.SPACING for a, b in zip(places, places[1:])), p
        assert sum(e.kind in sc.SIGNALS for e in p.events) <= 1, p
        for e in p.events:
            at_end = e.after_last or (e.kind in sc.END_KINDS and e.at > max(4, n - 5))
            kinds[(e.kind, "at the end") if at_end else e.kind] += 1
            if e.after_last:
                assert e.kind in sc.END_KINDS and 0 <= e.at <= 3, p
            elif at_end:
                assert n - 2 <= e.at <= n, p
            else:
                assert 3 <= e.at <= max(4, n - 5), p
            if e.kind == "late":
                # Within the controller's cycle, whatever it is.
                assert 0 < e.size < p.clock.period, p
            if e.kind == "command lost":
                assert e.size == 1, p
        c = p.clock
        plain += str(c) == "plain"
        assert c.period in (0.004, 0.008) and 0 <= c.jitter < c.period / 2, p
        assert c.resolution == 0 or 0.002 <= c.resolution <= 0.010, p
        assert c.wrap_after is None or 0.1 <= c.wrap_after <= 0.1 + n * c.period + 1e-9, p
        traits.update(t for t, on in [("4 ms", c.period == 0.004), ("unit", c.unit != 1000), ("jitter", c.jitter),
                                      ("resolution", c.resolution), ("wrap", c.wrap_after is not None),
                                      ("drift", c.ppm)] if on)
    # Most runs keep the plain clock; every kind and every trait comes up.
    assert 0.55 < plain / len(plans) < 0.65, plain
    assert set(traits) == set(sc.CLOCK_TRAITS), traits
    assert {k for k in kinds if isinstance(k, str)} == set(sc.KINDS) - {"at the end"}, kinds
    assert {k for k, _ in (k for k in kinds if isinstance(k, tuple))} == set(sc.END_KINDS), kinds


# ------------------------------------------------------------------ arming

_NOTING = """\
import signal
for s in (signal.SIGINT, signal.SIGTERM, signal.SIGUSR1):
    signal.signal(s, lambda n, f: print(n, flush=True))
print("ready", flush=True)
while True:
    signal.pause()
"""


class Noting:
    """A process in place of the example's: it notes each signal it gets."""

    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, "-c", _NOTING], stdout=subprocess.PIPE, text=True)
        assert self.proc.stdout.readline().strip() == "ready"
        self.pid = self.proc.pid

    def signals(self):
        """The signals it got, in order (it is ended here)."""
        time.sleep(0.1)   # a signal sent last is handled
        self.proc.kill()
        out, _ = self.proc.communicate(timeout=10)
        return [int(line) for line in out.split()]


COMMANDS = 50
AFTER = 10   # statuses the client waits through after its flagged command


def _motion(seq, number, last):
    # J1 carries the command's number since the Start, to know a command by.
    return MOTION_F64_LAYOUT.pack(5, 3, seq, int(last), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                  float(number), *(0.0,) * 8)


def _drive(plan):
    """Arms the plan's events at a fake made as a run makes it and answers its statuses as a
    program would: each ready status once, COMMANDS commands, the last one flagged.  The fake,
    the signals the stand-in got and the time each command went out."""
    fake = sc.make_fake(plan)
    with fake:
        proc = Noting()
        try:
            for e in plan.events:
                sc.arm(fake, proc, e)
            c = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            c.bind(("127.0.0.1", 0))
            c.connect((fake.host, STMO_PORT))
            c.settimeout(1.0)
            try:
                c.send(b"\x00\x00\x00\x00\x00\x00\x00\x03")
                answered, sent, after = set(), 0, 0
                deadline = time.monotonic() + 20
                while after < AFTER:
                    assert time.monotonic() < deadline, "the stream did not go on"
                    b = c.recv(2048)
                    seq = int.from_bytes(b[8:12], "big")
                    if sent == COMMANDS:
                        after += 1
                    elif b[12] & 1 and seq not in answered:
                        answered.add(seq)
                        sent += 1
                        c.send(_motion(seq, sent, sent == COMMANDS))
                c.send(b"\x00\x00\x00\x02\x00\x00\x00\x03")
                fake.wait_for("stop")
            finally:
                c.close()
        finally:
            signals = proc.signals()
    return fake, signals


def _sent_t(fake, k):
    return next(s.t for s in fake.sent if s.cycle == k and not s.copy)


def _next_cycle(cycles, t):
    """The first cycle that ran after time t."""
    return next(c.index for c in cycles if c.t >= t)


def _fired_as_drawn(fake, plan, e, signals):
    """Whether the event fired where it was drawn and did what its kind says."""
    cycles = fake.controller_cycles()
    k, size = e.cycle, e.size
    arrivals = sorted(fake.find("motion") + fake.lost_commands, key=lambda dg: dg.t)
    if e.after_last:
        flagged = next(dg for dg in arrivals if dg.packet.last_command)
        where = _next_cycle(cycles, flagged.t) + e.at
    else:
        where = _next_cycle(cycles, arrivals[e.at - 1].t)
    if k != where:
        return f"acted at cycle {k}, not {where}"
    seqs = [c.seq for c in cycles]
    checks = {
        "lost": lambda: not any(c.status_sent for c in cycles[k:k + size]) and cycles[k - 1].status_sent,
        "bunched": lambda: all(_sent_t(fake, j) >= cycles[k + size - 1].t for j in range(k, k + size)),
        "duplicated": lambda: any(s.copy and s.cycle == k - size for s in fake.sent),
        "late": lambda: fake.late[k] == size and cycles[k].t < _sent_t(fake, k) < _sent_t(fake, k + 1),
        "repeat": lambda: seqs[k] == seqs[k - 1],
        "jump": lambda: seqs[k] == seqs[k - 1] + 1 + size,
        "back": lambda: seqs[k] == seqs[k - 1] - size,
        "restart": lambda: seqs[k] == 1,
        "not ready": lambda: [c.ready for c in cycles[k - 1:k + size + 1]] == [True] + [False] * size + [True],
        "swapped": lambda: [s.cycle for s in fake.sent if s.cycle in (k, k + 1)] == [k + 1, k],
        "command lost": lambda: [round(dg.position[0]) for dg in fake.lost_commands] == [e.at]
        and e.at not in [round(m.position[0]) for m in fake.motions()],
        "stall": lambda: signals == [signal.SIGUSR1],
        "ctrl-c": lambda: signals == [signal.SIGINT],
        "double ctrl-c": lambda: signals == [signal.SIGINT] * 2 and e.fired == 2,
        "sigterm": lambda: signals == [signal.SIGTERM],
    }
    return None if checks[e.kind]() else f"{e.kind} did not show at cycle {k}"


def _clock_shows(fake, clock):
    """Where the stamps and the times of the cycles do not go by the clock, or None."""
    cycles = fake.controller_cycles()
    unit = clock.unit
    nominal = clock.period * unit
    slack = 2 * clock.jitter * unit + clock.resolution * unit + 1
    gaps = [(b.stamp - a.stamp) % 2 ** 32 for a, b in zip(cycles, cycles[1:])]
    if not all(abs(g - nominal) <= slack for g in gaps):
        return f"stamp gaps {sorted(set(gaps))[:5]}..{max(gaps)} against {nominal:g}"
    if clock.resolution and any(c.stamp % round(clock.resolution * unit) for c in cycles):
        return "a stamp off the resolution"
    wraps = [c.index for a, c in zip(cycles, cycles[1:]) if c.stamp < a.stamp]
    if clock.wrap_after is not None:
        if not wraps or abs(wraps[0] * clock.period - clock.wrap_after) > 2 * clock.period:
            return f"wrapped at cycles {wraps}, not after {clock.wrap_after} s"
    elif wraps:
        return f"wrapped at cycles {wraps}"
    # At the host's period of the controller's cycle: the earliest of each third on one line.
    off = [c.t - c.index * clock.host_period for c in cycles]
    third = len(off) // 3
    if abs(min(off[-third:]) - min(off[:third])) > 0.3 * clock.period:
        return f"cycles not {clock.host_period * 1000:.4f} ms apart in host time"
    return None


# One run per kind, at the middle of the motion or at its end; each with a clock of its own, so
# that every trait is armed too.
_C = sc.Clock
CLOCKS = [_C(), _C(period=0.004), _C(unit=1_000_000), _C(unit=1024, jitter=0.002), _C(resolution=0.006),
          _C(wrap_after=0.25), _C(ppm=20_000), _C(ppm=-20_000, unit=32_768), _C(period=0.004, jitter=0.0015,
                                                                               wrap_after=0.1)]
ARMED = [(kind, 20, size, False) for kind, size in [
    ("lost", 2), ("bunched", 3), ("duplicated", 2), ("late", 0.003), ("repeat", 0), ("jump", 7), ("back", 5),
    ("restart", 0), ("not ready", 4), ("stall", 0.05), ("ctrl-c", 0), ("double ctrl-c", 0.1), ("swapped", 0),
    ("command lost", 1), ("sigterm", 0)]]
ARMED += [(kind, at, size, after) for kind, size in [("lost", 2), ("bunched", 2), ("not ready", 3)]
          for at, after in [(COMMANDS - 1, False), (COMMANDS, False), (0, True), (2, True)]]


@pytest.mark.parametrize("i", range(len(ARMED)), ids=[f"{k}@{'last+' if a else ''}{at}" for k, at, _, a in ARMED])
def test_each_kind_is_armed_as_drawn_and_fires(i):
    kind, at, size, after = ARMED[i]
    clock = CLOCKS[i % len(CLOCKS)]
    if kind == "late":
        size = size * clock.period / sc.CYCLE
    plan = sc.Plan(SEED, "stmo_control_loop.py", COMMANDS * sc.CYCLE, [sc.Event(kind, at, size, after)], clock)
    fake, signals = _drive(plan)
    (e,) = plan.events
    assert e.fired >= 1 and e.t is not None, plan
    assert fake.period == clock.period and fake.clock_ppm == clock.ppm and fake.stamp_unit == clock.unit
    assert _fired_as_drawn(fake, plan, e, signals) is None, (plan, _fired_as_drawn(fake, plan, e, signals))
    assert _clock_shows(fake, clock) is None, (plan, _clock_shows(fake, clock))
