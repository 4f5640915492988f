"""The Stream Motion examples under what a robot cell gives them, against a fake controller
that enforces its published limits: every command it receives is differentiated at the
8 ms cycle, from rest where J1 stands to rest after the command flagged last.

Where a test acts mid-motion (Ctrl-C, a spell not ready, a stall of the program, a lost
status) the fake does it from its own thread at a known command (`at`), so the point
of the stream does not depend on how busy the machine is.
"""
import functools
import math
import os
import re
import signal
import sys
import time

import pytest

from example_process import EXAMPLES, finish, run, start
from fake_stmo import THRESHOLD, CommandPosition, FakeStmo, ThresholdTable, limit_tables

sys.path.insert(0, EXAMPLES)
import _motion  # noqa: E402
import stmo_control_loop  # noqa: E402
import stmo_quickstart  # noqa: E402

# Whole motions at the controller's cycle: the ASan gate leaves these out.
pytestmark = pytest.mark.realtime

CYCLE = 0.008
J1_AT = 30.0
# Tables just above the largest peaks the examples state, the same with and without payload.
TABLES = dict(velocity=40.0, acceleration=240.0, jerk=4300.0, payload=1.0)
QUICKSTART = ("stmo_quickstart.py", [])


def loop(seconds):
    return "stmo_control_loop.py", ["--seconds", str(seconds)]


STMO_RUNS = {"quickstart": QUICKSTART + (10.0,), "loop 1 s": loop(1) + (5.0,), "loop 3 s": loop(3) + (5.0,)}
PEAKS = re.compile(r"([\d.]+) deg/s, ([\d.]+) deg/s\^2 and ([\d.]+) deg/s\^3 at the most")
ENDED = "; stream stopped, disconnected"


def stmo_fake(**tables):
    fake = FakeStmo(period=CYCLE)
    fake.thresholds = limit_tables(**{**TABLES, **tables})
    fake.joints = (J1_AT,) + (0.0,) * 8
    fake.command_position = CommandPosition(joints=fake.joints)
    return fake


def plan_of(example, args):
    if example == "stmo_quickstart.py":
        return stmo_quickstart.swing(J1_AT)
    return stmo_control_loop.motion(J1_AT, float(args[1]))


def motion_j1(fake):
    """J1 of the motion commands in the order of their seqs, the commands, and their peaks by
    differences at the cycle from rest to rest."""
    commands = [dg.packet for _, dg in sorted(fake.answers.items())]
    j1 = [c.position[0] for c in commands]
    p = [J1_AT] * 3 + j1 + [j1[-1]] * 3
    peaks = []
    for _ in range(3):
        p = [(b - a) / CYCLE for a, b in zip(p, p[1:])]
        peaks.append(max(map(abs, p)))
    return j1, commands, peaks


def flagged(commands):
    return next(i for i, c in enumerate(commands) if c.last_command)


def stop_time(v, a, acceleration, jerk):
    """The time-optimal stop from velocity v and acceleration a to rest with both bounded, in
    continuous time: an acceleration beyond its bound first comes back to it at full jerk;
    then the acceleration goes to its peak against the velocity and back to zero."""
    t = 0.0
    if abs(a) > acceleration:
        back = (abs(a) - acceleration) / jerk
        v += a * back - math.copysign(jerk, a) * back * back / 2
        a, t = math.copysign(acceleration, a), back
    if v + a * abs(a) / (2 * jerk) < 0:   # the velocity left when a is brought to zero at once
        v, a = -v, -a
    peak = math.sqrt(a * a / 2 + jerk * v)
    if peak <= acceleration:
        return t + (a + 2 * peak) / jerk
    return t + (a + 2 * acceleration) / jerk + (v + (a * a - 2 * acceleration ** 2) / (2 * jerk)) / acceleration


def stop_bound(history, fake):
    """How many commands a stop from the state the last three commands give may take: the first
    cycle at or after the time-optimal stop under half the fake's strictest limits; a moving
    axis needs at least two."""
    _, acceleration, jerk = fake.strictest_limits(1)
    p2, p1, p0 = history
    v, a = (p0 - p1) / CYCLE, (p0 - 2 * p1 + p2) / CYCLE ** 2
    return max(2, math.ceil(stop_time(v, a, acceleration / 2, jerk / 2) / CYCLE - 1e-9))


def check_stop(fake, example, args):
    """The brake the stream ends with: where it leaves the planned motion, and that it comes to
    rest within the bound; returns the index of its first command."""
    j1, commands, _ = motion_j1(fake)
    plan = plan_of(example, args)
    end = flagged(commands)
    k = next((i for i in range(end + 1) if abs(j1[i] - plan[i]) > 1e-9), end + 1)
    history = ([J1_AT] * 3 + j1)[k:k + 3]
    assert end + 1 - k <= stop_bound(history, fake), (k, end)
    return k


def ended(fake, proc):
    """The example's status and output once it has ended and the fake has all it sent: the
    stream's stop comes after every motion command."""
    status, out, err = finish(proc)
    try:
        fake.wait_for("stop")
    except TimeoutError:
        pytest.fail(f"the example sent no stop; status {status}\n{out}\n{err}")
    return status, out, err


def clean_or_said(fake, status, out, err):
    """A run that nothing was done to ends 0, unless a loaded machine held the program up past
    a cycle: then the fake went a cycle without a command, and the example says so and ends 1."""
    if status == 0:
        assert fake.unanswered() == [], out
        return
    assert status == 1 and fake.unanswered(), f"status {status}, cycles without a command {fake.unanswered()}\n{out}\n{err}"
    assert "got no command" in err.splitlines()[-1], err


# A run in which the machine held the fake up past a cycle, so that it sent what was due back
# to back, or held the program up so that a cycle went without a command before the fault,
# tests a fault of its own making: it is made again.
TRIES = 3


class HeldUp(Exception):
    pass


def held_up(fake, status, out, err):
    """Raises HeldUp where the fake fell behind its own schedule, or where a cycle went
    without a command before the test did anything to the stream (the program held up)."""
    fake.caught_up()
    line = (err or out or "\n").splitlines()[-1]
    if fake.late_cycles:
        raise HeldUp(f"status {status}, the fake {fake.late_cycles} cycles late: {line}")
    early = fake.unanswered_before_hooks()
    if early:
        raise HeldUp(f"status {status}, seqs {early} without a command before the fault: {line}")


def on_time(test):
    """The test again, up to TRIES times, where held_up found the fake held up."""
    @functools.wraps(test)
    def again(*args, **kwargs):
        for n in range(1, TRIES + 1):
            try:
                return test(*args, **kwargs)
            except HeldUp as e:
                if n == TRIES:
                    pytest.fail(f"a loaded machine held the fake up in each of {TRIES} runs; the last: {e}")
                print(f"run {n} held up by the machine ({e}); made again")
    return again


def act_at(fake, n, action):
    fake.at[("motion", n)] = lambda _: action()


def signal_at(fake, proc, n, sig=signal.SIGINT):
    act_at(fake, n, lambda: os.kill(proc.pid, sig))


def not_ready_at(fake, n, cycles):
    def spell(f):
        f.not_ready = set(range(f.next_seq, f.next_seq + cycles))
    fake.at[("motion", n)] = spell


# ------------------------------------------------------------ the nominal motion and its limits

def stated_peaks(example, args):
    """The peaks --help gives for the motion of args (the quickstart's one motion, or --seconds)."""
    _, out, _ = run(example, "--help")
    found = [tuple(map(float, m)) for m in PEAKS.findall(" ".join(out.split()))]
    if example == "stmo_control_loop.py":
        return found[0] if args == ["--seconds", "1"] else found[1]
    return found[0]


@pytest.mark.parametrize("case", STMO_RUNS)
@on_time
def test_stream_motion_keeps_to_the_tables_from_rest_to_rest_as_its_text_says(case):
    example, args, reach = STMO_RUNS[case]
    with stmo_fake() as fake:
        status, out, err = ended(fake, start(example, fake.host, *args))
        held_up(fake, status, out, err)
        faults = fake.stream_faults()
        unanswered = fake.unanswered()
        j1, commands, peaks = motion_j1(fake)
    assert faults == []
    if example != "stmo_quickstart.py":
        clean_or_said(fake, status, out, err)
        if status:
            return   # a loaded machine held the loop up: what it said is checked, the rest is not
    assert status == 0, err
    assert unanswered == []
    # The motion ends where it began with a flagged command (after it, the fake found nothing that moves).
    assert j1[flagged(commands)] == pytest.approx(J1_AT, abs=1e-6)
    assert max(abs(p - J1_AT) for p in j1) <= reach + 1e-6
    # The peaks --help and the docstring give are those of the stream.
    stated = stated_peaks(example, args)
    assert peaks == pytest.approx(stated, rel=0.01, abs=0.06)
    doc = " ".join(open(f"{EXAMPLES}/{example}").read().split('"""')[1].split())
    assert "{} deg/s, {} deg/s^2 and {} deg/s^3".format(*map(_motion.figure, stated)) in doc
    if example == "stmo_quickstart.py":
        assert "swing done: J1 back at 30.000 deg, every cycle commanded\n" in out, out


@pytest.mark.parametrize("case", STMO_RUNS)
@pytest.mark.parametrize("quantity", ["velocity", "acceleration", "jerk"])
def test_stream_motion_beyond_the_tables_is_refused_before_anything_moves(case, quantity):
    example, args, _ = STMO_RUNS[case]
    limit = {"velocity": 5.0, "acceleration": 10.0, "jerk": 80.0}[quantity]
    # Only that quantity too tight, and that only with payload, where the row is half.
    tables = {"velocity": 1e3, "acceleration": 1e4, "jerk": 1e5, quantity: 2 * limit, "payload": 0.5}
    with stmo_fake(**tables) as fake:
        status, out, err = run(example, fake.host, *args)
        motions = fake.motions()
    assert status == 1
    assert re.fullmatch(rf"the planned motion exceeds the controller's limits: J1 {quantity} [\d.]+ deg/s(\^\d)?, "
                        rf"its limit {limit:g} deg/s(\^\d)?; nothing was moved", err.splitlines()[-1]), err
    assert motions == []


@pytest.mark.parametrize("example, args", [QUICKSTART, loop(3)])
@pytest.mark.parametrize("limit_type, quantity, row, at, value", [
    (2, "jerk", "max_payload", 0, math.nan),      # where min() would pass over it
    (2, "jerk", "max_payload", 19, math.nan),
    (0, "velocity", "no_payload", 5, math.inf),
    (1, "acceleration", "no_payload", 0, -math.inf),
])
def test_stream_motion_refuses_a_limit_table_entry_that_is_not_a_number(example, args, limit_type, quantity, row,
                                                                        at, value):
    with stmo_fake() as fake:
        table = fake.thresholds[(1, limit_type)]
        entries = list(getattr(table, row))
        entries[at] = value
        # The rest loose enough to pass the motion, if the entry were passed over.
        loose = [8000.0] * 20
        fake.thresholds[(1, limit_type)] = ThresholdTable(table.vmax, table.inter_check_time,
                                                          *((entries, loose) if row == "no_payload" else (loose, entries)))
        assert math.isnan(fake.strictest_limits(1)[limit_type])
        status, out, err = run(example, fake.host, *args)
        motions = fake.motions()
    assert status == 1
    assert err.splitlines()[-1] == (f"the controller's J1 {quantity} table has an entry that is not a number "
                                    f"({value}); nothing was moved")
    assert motions == []


# ------------------------------------------------------------ the start

def _moving(fake):
    fake.in_motion = True


def _off(joint, feedback, commanded):
    def arrange(fake):
        fb, cp = list(fake.joints), list(fake.joints)
        fb[joint], cp[joint] = feedback, commanded
        fake.joints = tuple(fb)
        fake.command_position = CommandPosition(joints=tuple(cp))
    return arrange


@pytest.mark.parametrize("example, args", [QUICKSTART, loop(3)])
@pytest.mark.parametrize("arrange, said", [
    (_moving, "the robot is moving (the controller's status says in motion; J1 at 30.000 deg, commanded 30.000 deg)"),
    (_off(0, 30.0, 33.0), "J1 is at 30.000 deg but the controller commands 33.000 deg, more than 0.5 deg apart"),
    (_off(0, 30.0, 30.6), "J1 is at 30.000 deg but the controller commands 30.600 deg, more than 0.5 deg apart"),
    (_off(1, 0.0, 10.0), "J2 is at 0.000 deg but the controller commands 10.000 deg, more than 0.5 deg apart"),
    (_off(4, 0.0, -90.0), "J5 is at 0.000 deg but the controller commands -90.000 deg, more than 0.5 deg apart"),
    (_off(5, -179.5, 180.5), "J6 is at -179.500 deg but the controller commands 180.500 deg, more than 0.5 deg apart"),
    (_off(0, 30.0, math.nan), "the controller's command position of J1 is not a number (nan)"),
])
def test_stream_motion_refuses_to_start_off_the_command_position_or_moving(example, args, arrange, said):
    with stmo_fake() as fake:
        arrange(fake)
        status, out, err = run(example, fake.host, *args)
        motions = fake.motions()
    assert status == 1
    assert err.splitlines()[-1] == f"{said}; nothing was moved"
    assert motions == []


# 2.2 ms is 10% off the 2 ms it rounds to; 8.3 ms is 2.4% off 8.5 ms, where a motion planned at
# 8.5 ms would run 1.2 times its jerk.
@pytest.mark.parametrize("period", [0.0022, 0.0083])
@pytest.mark.parametrize("example, args", [QUICKSTART, loop(3)])
def test_stream_motion_refuses_a_cycle_more_than_2_percent_off_the_half_millisecond(example, args, period):
    fake = stmo_fake()
    fake.period = period
    with fake:
        status, out, err = run(example, fake.host, *args)
        motions = fake.motions()
    assert status == 1
    assert re.fullmatch(r"the controller's cycle measures \d\.\d\d ms, too unsteady to plan by; nothing was moved",
                        err.splitlines()[-1]), err
    assert motions == []


@pytest.mark.parametrize("example, args", [QUICKSTART, loop(1)])
def test_stream_motion_starts_from_the_command_position_with_every_joint_kept(example, args):
    with stmo_fake() as fake:
        commanded = (30.4, 10.2, -20.1, 0.3, -89.6, 45.0, 0.0, 0.0, 0.0)
        fake.joints = (30.0, 10.0, -20.0, 0.0, -90.0, 45.2, 0.0, 0.0, 0.0)
        fake.command_position = CommandPosition(joints=commanded)
        status, out, err = ended(fake, start(example, fake.host, *args))
        faults = fake.stream_faults(rest=commanded)
        commands = fake.motions()
        clean_or_said(fake, status, out, err)
    assert faults == []
    assert all(c.position[1:6] == pytest.approx(commanded[1:6], abs=1e-4) for c in commands)


# ------------------------------------------------------------ Ctrl-C

# SIGTERM (kill, timeout, systemd, containers) does what the first Ctrl-C does.
STOPPED_BY = {"ctrl-c": (signal.SIGINT, 130, "interrupted"), "sigterm": (signal.SIGTERM, 143, "terminated")}


@pytest.mark.parametrize("example, args, at, how", [
    QUICKSTART + (1, "ctrl-c"), QUICKSTART + (40, "ctrl-c"), QUICKSTART + (120, "ctrl-c"), QUICKSTART + (200, "ctrl-c"),
    loop(2) + (60, "ctrl-c"), loop(30) + (375, "ctrl-c"), loop(600) + (250, "ctrl-c"),
    QUICKSTART + (60, "sigterm"), loop(2) + (60, "sigterm"),
])
@on_time
def test_stream_motion_interrupted_brakes_to_rest_at_once_within_the_tables(example, args, at, how):
    signum, code, word = STOPPED_BY[how]
    with stmo_fake() as fake:
        proc = start(example, fake.host, *args)
        signal_at(fake, proc, at, signum)
        status, out, err = ended(fake, proc)
        held_up(fake, status, out, err)
        faults, unanswered = fake.stream_faults(), fake.unanswered()
        j1, commands, _ = motion_j1(fake)
        braking = check_stop(fake, example, args)
    assert status == code, err
    said = re.fullmatch(word + r": J1 brought to rest at (-?[\d.]+) deg" + ENDED, out.splitlines()[-1])
    assert said, out
    assert float(said[1]) == pytest.approx(j1[flagged(commands)], abs=0.05)
    assert faults == [] and unanswered == []
    if example == "stmo_quickstart.py":
        # Behind at most the 12 commands queued, as its text says, and the cycle or two until the program looks.
        assert braking - at <= 12 + 2
    else:
        assert braking - at <= 2
    assert "Traceback" not in err


@pytest.mark.parametrize("example, args", [QUICKSTART, loop(3)])
@pytest.mark.parametrize("how", STOPPED_BY)
def test_stream_motion_stopped_before_the_motion_ends_with_the_signals_status(example, args, how):
    signum, code, word = STOPPED_BY[how]
    with stmo_fake() as fake:
        fake.drop_replies[THRESHOLD] = True   # the example waits for the limits
        proc = start(example, fake.host, *args)
        fake.wait_for("threshold_request", timeout=10)
        proc.send_signal(signum)
        status, out, err = finish(proc)
        motions = fake.motions()
    what = "swing" if example == "stmo_quickstart.py" else "motion"
    assert (status, out.splitlines()[-1]) == (code, f"{word} before the {what}" + ENDED), out + err
    assert motions == [] and "Traceback" not in err


@pytest.mark.parametrize("example, args", [QUICKSTART, loop(1)])
@on_time
def test_stream_motion_interrupted_once_its_last_commands_are_queued_ends_130(example, args):
    with stmo_fake() as fake:
        proc = start(example, fake.host, *args)
        signal_at(fake, proc, len(plan_of(example, args)) - 2)
        status, out, err = ended(fake, proc)
        held_up(fake, status, out, err)
        faults = fake.stream_faults()
    assert status == 130, out
    # A press the program sees only once the motion is done (a loaded machine) says so.
    assert re.fullmatch(r"interrupted(?:: J1 brought to rest| once the motion was done: J1 back) at "
                        rf"{J1_AT:.1f} deg" + ENDED, out.splitlines()[-1]), out
    assert faults == []


@pytest.mark.parametrize("example", ["stmo_quickstart.py", "stmo_control_loop.py"])
@pytest.mark.parametrize("module", ["_cli", "kestrune._kestrune_core"])
def test_stream_motion_ctrl_c_while_the_modules_load_ends_130_quietly(example, module):
    status, out, err = finish(start(example, "127.0.0.1", interrupt_at_import=module))
    assert (status, out, err) == (130, "", "")


def test_stream_motion_sigterm_once_the_last_line_is_out_neither_replaces_it_nor_ends_the_example():
    # Refused before the motion, where SIGTERM raises; its shutdown is held a second more, and
    # SIGTERM is sent every 2 ms from its last line until the process is gone.
    last = "the controller is not ready for commands after the start; nothing was moved"
    with stmo_fake() as fake:
        fake.ready = False
        proc = start("stmo_quickstart.py", fake.host, merged=True, exit_stall=1.0)
        seen = []
        for line in proc.stdout:
            seen.append(line)
            if line.startswith(last):
                break
        while proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            time.sleep(0.002)
        seen.append(proc.stdout.read())
    out = "".join(seen)
    assert proc.returncode == 1, out
    assert out.splitlines()[-1] == last and "Traceback" not in out, out


# Tables the motion keeps to, strict enough that its brake is long enough to cut.
LONG_BRAKE = dict(acceleration=14.0, jerk=90.0)


# From the middle of the first leg the brake takes over 0.32 s: the second press finds it under way.
@pytest.mark.parametrize("example, args, at, tables", [QUICKSTART + (100, {}), loop(3) + (150, LONG_BRAKE),
                                                       loop(3) + (94, LONG_BRAKE)])
@pytest.mark.parametrize("gap", [1, 40])   # commands between the presses: 8 ms and 0.32 s
@on_time
def test_stream_motion_second_ctrl_c_soon_after_the_first_lets_the_brake_go_on(example, args, at, tables, gap):
    with stmo_fake(**tables) as fake:
        proc = start(example, fake.host, *args)
        signal_at(fake, proc, at)
        signal_at(fake, proc, at + gap)
        status, out, err = ended(fake, proc)
        held_up(fake, status, out, err)
        faults = fake.stream_faults()
        _, commands, _ = motion_j1(fake)
    assert status == 130, out
    assert out.splitlines()[-1].startswith("interrupted: J1 brought to rest at"), out
    assert commands[-1].last_command and faults == []
    if gap * CYCLE < _motion.Stops.SECOND_PRESS and any(dg.packet.seq for dg in fake.find("motion")[at + gap:]):
        assert out.count("Ctrl-C again within 0.5 s: the brake goes on") == 1, out
    assert "Traceback" not in err


@on_time
def test_stream_motion_second_ctrl_c_half_a_second_after_the_first_stops_the_stream_at_once():
    # A slow motion under tight tables: its brake takes over a second.
    with stmo_fake(acceleration=2.0, jerk=60.0) as fake:
        proc = start(*loop(10)[:1], fake.host, *loop(10)[1])
        signal_at(fake, proc, 300)
        signal_at(fake, proc, 300 + 70)   # 0.56 s later, still braking
        status, out, err = finish(proc)
        held_up(fake, status, out, err)
        j1, commands, _ = motion_j1(fake)
    assert status == 130
    assert out.splitlines()[-1].startswith("interrupted again: stream stopped at once, J1 not brought to rest")
    assert not any(c.last_command for c in commands)
    assert "Traceback" not in err


# ------------------------------------------------------------ a controller that stops following

def _silent(fake):
    fake.stop_stream()


@pytest.mark.parametrize("example, args", [QUICKSTART, loop(3)])
@pytest.mark.parametrize("then, said", [
    (_silent, r"interrupted: the controller stopped sending statuses"),
    (lambda fake: setattr(fake, "ready", False),
     r"interrupted: the controller was not ready for commands at seq \d+: it held J1; stream stopped at once"),
])
@on_time
def test_stream_motion_trouble_while_braking_is_said(example, args, then, said):
    with stmo_fake() as fake:
        proc = start(example, fake.host, *args)
        signal_at(fake, proc, 40)
        fake.at[("motion", 41)] = then
        status, out, err = finish(proc)
        held_up(fake, status, out, err)
    assert status == 130, out + err
    assert re.match(said, out.splitlines()[-1]) and out.splitlines()[-1].endswith(ENDED), out
    assert "Traceback" not in err


def _stream_ends(fake):
    fake.at[("threshold_request", 1)] = _silent   # while the example fetches the limits


def _never_ready(fake):
    fake.ready = False


@pytest.mark.parametrize("example, arrange, said", [
    ("stmo_quickstart.py", _never_ready,
     "the controller is not ready for commands after the start; nothing was moved"),
    ("stmo_control_loop.py", _never_ready,
     f"the controller is not ready for commands (for 1 s); J1 not commanded, at {J1_AT:.3f} deg" + ENDED),
    ("stmo_quickstart.py", _stream_ends,
     "the controller stopped sending statuses after the start; nothing was moved"),
    ("stmo_control_loop.py", _stream_ends, "no Stream Motion status from {} after the start"),
])
def test_stream_motion_against_a_controller_not_ready_or_silent_moves_nothing(example, arrange, said):
    with stmo_fake() as fake:
        arrange(fake)
        status, out, err = run(example, fake.host)
        said = said.format(fake.host)
        motions = fake.motions()
    assert status == 1
    assert err.splitlines()[-1] == said
    assert motions == []


@pytest.mark.parametrize("example, args", [QUICKSTART, loop(3)])
@on_time
def test_stream_motion_not_ready_mid_motion_ends_it_where_the_controller_held_j1(example, args):
    with stmo_fake() as fake:
        proc = start(example, fake.host, *args, merged=True)
        not_ready_at(fake, 40, 40)   # 0.32 s, then ready again
        status, out, err = finish(proc)
        held_up(fake, status, out, err)
        after = [dg.packet for dg in fake.find("motion") if dg.packet.seq >= min(fake.not_ready)]
    assert status == 1, out
    # The last line, after the counters a control loop prints.
    assert re.match(r"the controller was not ready for commands at seq \d+: it held J1; stream stopped at once, J1 "
                    r"last commanded at", out.splitlines()[-1]) and out.endswith(ENDED + "\n"), out
    assert after == []   # nothing went on from where the controller held J1


@pytest.mark.parametrize("example", ["stmo_quickstart.py", "stmo_control_loop.py"])
@on_time
def test_stream_motion_lost_mid_motion_ends_with_one_line(example):
    with stmo_fake() as fake:
        proc = start(example, fake.host)
        fake.at[("motion", 30)] = _silent
        status, out, err = finish(proc)
        held_up(fake, status, out, err)
    assert status == 1
    line = err.splitlines()[-1]
    assert re.fullmatch(r"the controller stopped sending statuses; J1 last commanded at (-?[\d.]+) deg" + ENDED,
                        line), line
    assert "Traceback" not in err


@pytest.mark.parametrize("example", ["stmo_quickstart.py", "stmo_control_loop.py"])
def test_stream_motion_without_an_answer_for_the_limits_moves_nothing(example):
    with stmo_fake() as fake:
        fake.drop_replies[THRESHOLD] = True
        status, out, err = run(example, fake.host)
        motions = fake.motions()
    assert status == 1
    assert err.splitlines()[-1] == "the controller did not answer the request for its movement limits"
    assert motions == []


# ------------------------------------------------------------ a program that stalls, statuses lost

@pytest.mark.parametrize("example, args", [QUICKSTART, loop(3)])
@on_time
def test_stream_motion_program_that_stalls_stops_where_j1_was_held_and_never_goes_on(example, args):
    with stmo_fake() as fake:
        proc = start(example, fake.host, *args, stall=0.3)
        signal_at(fake, proc, 40, signal.SIGUSR1)
        status, out, err = ended(fake, proc)
        held_up(fake, status, out, err)
        j1, commands, _ = motion_j1(fake)
        moved_on = fake.moved_on_after_hold()
    plan = plan_of(example, args)
    # The motion went as planned up to where J1 was held, and nothing moved after it.
    held_from = max(i for i, x in enumerate(j1) if i == 0 or x != j1[i - 1])
    assert status == 1, out
    line = err.splitlines()[-1]
    if example == "stmo_quickstart.py":
        said = r"the driver's queue ran dry: it held J1 from seq \d+"
    else:
        said = r"seq \d+ got no command \(nothing queued\); then .*(?:with no command left|had none left): it held J1"
    said = re.fullmatch(said + r"; stream stopped at once, J1 last commanded at (-?[\d.]+) deg" + ENDED, line)
    assert said, line
    assert float(said[1]) == pytest.approx(j1[held_from], abs=0.05)
    assert j1[:held_from + 1] == pytest.approx([plan[k] for k in range(held_from + 1)], abs=1e-9)
    assert held_from < len(plan) - 1 and moved_on == []
    assert not any(c.last_command for c in commands)


@on_time
def test_stmo_quickstart_survives_a_pause_shorter_than_its_queue():
    with stmo_fake() as fake:
        proc = start(*QUICKSTART[0:1], fake.host, stall=0.03)
        signal_at(fake, proc, 40, signal.SIGUSR1)
        status, out, err = ended(fake, proc)
        held_up(fake, status, out, err)
        faults = fake.stream_faults()
    assert status == 0, err
    assert "swing done" in out and faults == []


@pytest.mark.parametrize("lost", [1, 2, 3])
@on_time
def test_stmo_quickstart_rides_out_a_lost_status_but_not_two(lost):
    """One lost status is refilled before the controller needs it; with two lost, it has run a
    cycle with nothing left before the refill comes."""
    with stmo_fake() as fake:
        fake.at[("motion", 40)] = lambda f: f.skip_cycles.update(range(f.cycle, f.cycle + lost))
        status, out, err = ended(fake, start("stmo_quickstart.py", fake.host))
        held_up(fake, status, out, err)
        faults = fake.stream_faults()
    if lost == 1:
        assert status == 0, err
        assert faults == [] and "catchup_commands: 1" in out
        return
    assert status == 1
    assert re.fullmatch(r"the controller ran seq \d+ with no command left: it held J1; stream stopped at once, J1 last "
                        r"commanded at (-?[\d.]+) deg" + ENDED, err.splitlines()[-1]), err


@on_time
def test_stmo_control_loop_missing_a_cycle_brakes_to_rest_and_says_so():
    with stmo_fake() as fake:
        fake.at[("motion", 60)] = lambda f: f.skip.add(f.next_seq)
        status, out, err = ended(fake, start(*loop(2)[:1], fake.host, *loop(2)[1]))
        held_up(fake, status, out, err)
        faults = fake.stream_faults()
    assert status == 1, out
    assert re.fullmatch(r"seq \d+ got no command \(its status was lost\); J1 brought to rest at (-?[\d.]+) deg" + ENDED,
                        err.splitlines()[-1]), err
    assert faults == []


# ------------------------------------------------------------ the brake offline

@pytest.mark.parametrize("plan", [stmo_quickstart.swing(J1_AT), stmo_control_loop.motion(J1_AT, 1),
                                  stmo_control_loop.motion(J1_AT, 2), stmo_control_loop.motion(J1_AT, 30)],
                         ids=["quickstart", "loop 1 s", "loop 2 s", "loop 30 s"])
@pytest.mark.parametrize("limits", [(40.0, 240.0, 4300.0), (120.0, 600.0, 6000.0), (2000.0, 1e4, 1e6)])
def test_brake_from_every_cut_point_comes_to_rest_within_the_limits_and_the_bound(plan, limits):
    velocity, acceleration, jerk = limits

    class Tables:   # what stop_bound reads of a fake
        @staticmethod
        def strictest_limits(axis):
            return limits
    step = max(1, len(plan) // 400)
    for n in range(0, len(plan), step):
        history = [plan[k] for k in range(n - 3, n)]
        ramp = _motion.brake(history, acceleration, jerk)
        v, a, j = _motion.difference_peaks([plan[n - 4]] + history + ramp + [ramp[-1]] * 3, CYCLE)
        assert v <= velocity and a <= acceleration and j <= max(jerk, plan.peaks[2]), n
        assert len(ramp) <= stop_bound(history, Tables), n


@pytest.mark.parametrize("v, a", [(0.0, 0.0), (1e-6, 0.0), (-5.0, 0.0), (30.0, 200.0), (30.0, -200.0),
                                  (-30.0, 200.0), (0.5, -230.0), (120.0, 0.0)])
def test_brake_from_states_at_the_edges(v, a):
    acceleration, jerk = 240.0, 4300.0
    p0 = 30.0
    p1 = p0 - v * CYCLE
    history = [p1 - (v - a * CYCLE) * CYCLE, p1, p0]
    ramp = _motion.brake(history, acceleration, jerk)
    _, peak_a, _ = _motion.difference_peaks(history + ramp + [ramp[-1]] * 3, CYCLE)
    p = history + ramp + [ramp[-1]] * 3
    jerks = [(p[i + 3] - 3 * p[i + 2] + 3 * p[i + 1] - p[i]) / CYCLE ** 3 for i in range(len(p) - 3)]
    assert peak_a <= acceleration and max(map(abs, jerks)) <= jerk
    assert len(ramp) == 1 or ramp[-1] == pytest.approx(ramp[-2], abs=1e-12)
    assert 1 <= len(ramp) <= max(2, math.ceil(stop_time(v, a, acceleration / 2, jerk / 2) / CYCLE - 1e-9))
