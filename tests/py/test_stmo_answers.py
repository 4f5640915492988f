# What the Stream Motion driver says it did with each status (StmoAnswer, pull_answers),
# StmoHandle.seqs and the counters held_cycles and unanswered_statuses, each held against
# the fake controller's own record of what it sent and received; and the refusal of motion
# commands whose positions are no finite number on the wire.
import math
import random
import time

import pytest

import kestrune._kestrune_core as core
from fake_stmo import FakeStmo
from stmo_session import joint_cmd, started, sync, wait_until

stmo = core.stmo
StmoAnswer = stmo.StmoAnswer
NoAnswerReason = stmo.NoAnswerReason
StreamMotionDriver = stmo.StreamMotionDriver

pytestmark = pytest.mark.threaded

MASK32 = 0xFFFFFFFF
# What counts as a status left unanswered during a motion; stale and not-ready ones do not.
UNANSWERED = (NoAnswerReason.BufferFull, NoAnswerReason.NothingQueued, NoAnswerReason.SendFailed)


# ---------------------------------------------------------------- the classes

ANSWER_DOCS = {
    "seq": "The sequence number of the status.",
    "time_stamp": "The controller's time stamp of the status: with `seq` it tells which\n"
                  "status this is (a copy of a status carries the same two).",
    "sent": "The sequence numbers of the commands that went out for the status, in the\n"
            "order sent: the catch-up commands that refilled the cycles just before it,\n"
            "then the queued answer or the filler.",
    "filler": "Whether what went out for the status was a filler, the hold of the last\n"
              "command because nothing was queued.",
    "reason": "`None` when a command carrying the status's own sequence number went out;\n"
              "otherwise why none did.",
    "depth": "The driver's estimate of the commands queued on the controller after the status.",
    "answered_at": "When the I/O thread made the record, right after it answered the status (a\n"
                   "superseded one: when its superseder was answered), in seconds of the clock\n"
                   "time.monotonic() reads.",
}


def test_answer_class():
    assert StmoAnswer.__module__ == "builtins"
    assert StmoAnswer.__doc__.startswith("What the I/O thread did with one status it handled")
    with pytest.raises(TypeError):
        StmoAnswer()
    with pytest.raises(TypeError):
        type("X", (StmoAnswer,), {})
    assert [n for n in StmoAnswer.__dict__ if not n.startswith("__")] == list(ANSWER_DOCS)
    for name, doc in ANSWER_DOCS.items():
        assert StmoAnswer.__dict__[name].__doc__ == doc, name
    assert StmoAnswer.__match_args__ == tuple(ANSWER_DOCS)


def test_reason_enumeration():
    names = ["Stale", "NotReady", "BufferFull", "NothingQueued", "Superseded", "SendFailed"]
    members = [getattr(NoAnswerReason, n) for n in names]
    assert [int(m) for m in members] == list(range(6))
    assert [repr(m) for m in members] == [f"NoAnswerReason.{n}" for n in names]
    assert [str(m) for m in members] == [f"NoAnswerReason.{n}" for n in names]
    assert all(type(m) is NoAnswerReason for m in members)
    assert NoAnswerReason.Stale is NoAnswerReason.Stale
    with pytest.raises(TypeError):
        NoAnswerReason()


def test_answers_are_read_only_values_with_a_string_form_and_match_positionally():
    before = time.monotonic()
    with started() as (f, d):
        f.step()                                  # nothing queued yet
        answers = collect(f, d, 1)
        d.command_motion([joint_cmd(1), joint_cmd(2)])
        sync(d)                                   # queued; the fake's stream starts over
        for n in (2, 3):                          # each handled before the next goes out
            f.step()
            collect(f, d, n, answers)
    first, second, third = answers
    # Made when answered, in order, on the clock the program reads.
    times = [a.answered_at for a in answers]
    assert before <= times[0] <= times[1] <= times[2] <= time.monotonic(), times
    stamp = [c.stamp for c in f.controller_cycles()]
    assert str(first) == (f"StmoAnswer(seq: {first.seq}, time_stamp: {first.time_stamp}, sent: [], filler: false, "
                          "reason: NothingQueued, depth: 0)")
    assert str(third) == (f"StmoAnswer(seq: {third.seq}, time_stamp: {stamp[1]}, sent: [{third.seq}], "
                          f"filler: false, reason: None, depth: {third.depth})")
    assert repr(third).startswith("<builtins.StmoAnswer object at ")
    match second:
        case StmoAnswer(seq, ts, [sent], False, None, depth):
            assert (seq, sent, ts, depth) == (second.seq, second.seq, stamp[0], 1)
        case _:
            pytest.fail(f"no match: {second}")
    for name in ANSWER_DOCS:
        with pytest.raises(AttributeError):
            setattr(third, name, 1)
    with pytest.raises(AttributeError):
        third.x = 1
    third.sent.append(99)
    assert third.sent == [third.seq], "a new list on each access"


# ---------------------------------------------------------------- held against the fake's record

def collect(f, d, n=None, into=None, timeout=5.0):
    """The answer records, pulled until there is one for each status the fake sent (or n)."""
    got = [] if into is None else into
    want = (lambda: len(f.sent)) if n is None else (lambda: n)

    def enough():
        got.extend(d.pull_answers())
        return len(got) >= want()
    if not wait_until(enough, timeout):
        raise AssertionError(f"{len(got)} answer records for {want()} statuses")
    # A record is made once its commands went out: the fake may still be taking them in.
    told = sum(len(r.sent) for r in got)
    if not wait_until(lambda: sum(dg.packet.kind == "motion" for dg in f.received) >= told, timeout):
        raise AssertionError(f"the records tell {told} commands, the fake received fewer")
    return got


def signed(d):
    d &= MASK32
    return d - (1 << 32) if d & 0x80000000 else d


def expected_unanswered(records, ready, last_seqs):
    """unanswered_statuses as the records tell it: the fresh ready statuses of a motion that
    no command carrying their seq answered, a superseded one judged by what its superseder
    sent.  `ready`: (seq, time_stamp) -> the ready bit; `last_seqs`: seqs of commands flagged last."""
    count, motion, answered, group = 0, False, None, []
    for r in records:
        if r.reason is NoAnswerReason.Superseded:
            group.append(r)
            continue
        motion_before, answered_before = motion, answered
        ended = next((s for s in r.sent if s in last_seqs), None)
        motion = motion or bool(r.sent)
        if r.sent:
            answered = r.sent[-1]
        elif r.reason in (NoAnswerReason.NotReady, NoAnswerReason.BufferFull, NoAnswerReason.NothingQueued):
            answered = r.seq
        if ended is not None:
            motion, answered = False, None
        seen = set()
        for q in group:
            fresh = answered_before is None or 1 <= (q.seq - answered_before) & MASK32 <= 1024
            late = ended is not None and signed(q.seq - ended) > 0
            if (motion_before and ready[(q.seq, q.time_stamp)] and fresh and q.seq not in seen
                    and q.seq != r.seq and q.seq not in r.sent and not late):
                count += 1
            seen.add(q.seq)
        group = []
        if motion and r.reason in UNANSWERED:
            count += 1
    return count


def check_against_fake(f, d, records, batches=()):
    """What the records, the handles and the counters say, held against what the fake sent
    and received.  `batches`: (handle, commands) of the command_motion calls."""
    motions = f.motions()
    cycles = f.controller_cycles()
    # One record per status the fake sent, copies included.
    sent = sorted((s.seq, cycles[s.cycle].stamp) for s in f.sent)
    assert sorted((r.seq, r.time_stamp) for r in records) == sent
    # The commands the records tell, in order, are those the fake received.
    assert [s for r in records for s in r.sent] == [m.seq for m in motions]
    for r in records:
        assert (r.reason is None) == (r.seq in r.sent), r
        assert not r.filler or (r.reason is None and r.sent[-1] == r.seq), r
        assert r.reason is not NoAnswerReason.Superseded or r.sent == [], r
        assert 0 <= r.depth <= 10
    # Each batch's handle has the seqs the fake received its commands under.
    for h, j1s in batches:
        first = {}
        for m in motions:
            first.setdefault(m.position[0], m.seq)
        if h.timestamp() is None:
            assert h.seqs == [], "nothing until the handle is done"
        else:
            assert h.seqs == [first[j] for j in j1s if j in first]
            assert (len(h.seqs) == len(j1s)) == h.is_set()
    s = d.stats()
    # Fillers repeat the command before them; every queued command moves J1 on.
    repeats = sum(1 for a, b in zip(motions, motions[1:]) if b.position[0] == a.position[0])
    assert s.held_cycles == sum(r.filler for r in records) == repeats
    ready = {(c.seq, c.stamp): c.ready for c in cycles}
    last_seqs = {m.seq for m in motions if m.last_command}
    assert s.unanswered_statuses == expected_unanswered(records, ready, last_seqs)
    assert s.stale_statuses == sum(r.reason is NoAnswerReason.Stale for r in records)
    assert s.dropped_answers == 0
    return s


def cmd(j1, last=False):
    c = joint_cmd(j1)
    if last:
        c.set_last_command(True)
    return c


def batch(d, j1s, last=False):
    """command_motion of joint commands at these J1s (the last flagged when `last`): (handle, j1s)."""
    return d.command_motion([cmd(j, last and i == len(j1s) - 1) for i, j in enumerate(j1s)]), j1s


def run_queue_fed(knobs, n_commands=30, cycles=45, buffer=2, last=True, second=None):
    """A queue-fed motion stepped one status at a time, each handled before the next goes out.
    `knobs` (cycle k carries seq k + 1) set the fake's faults; `second`: (cycle, J1s) of a
    batch queued when that many statuses went out, its last command flagged."""
    with started(buffer=buffer) as (f, d):
        for k, v in knobs.items():
            setattr(f, k, v)
        batches = [batch(d, [0.01 * (i + 1) for i in range(n_commands)], last and second is None)]
        sync(d)  # the batch is queued; the stream starts over at cycle 0, seq 1
        records = []
        for k in range(cycles):
            if second is not None and k == second[0]:
                batches.append(batch(d, second[1], True))
            f.step()
            collect(f, d, into=records)
        s = check_against_fake(f, d, records, batches)
    return f, records, s, batches


def run_control_loop(answer, cycles=40, period=0.01):
    """A control loop against a streaming fake: `answer(i, status)` says what the program
    does with the i-th status it waits for: a command to send now, or None to send nothing.
    The stream ends after `cycles`; the program's last command is flagged last."""
    with FakeStmo(period=period) as f:
        f.max_cycles = cycles
        d = StreamMotionDriver(f.host, 2)
        d.connect()
        with d.control_loop() as loop:
            d.start()
            i = 0
            while not f.stream_done.is_set():
                try:
                    st = loop.wait_for_status(0.2)
                except TimeoutError:
                    continue
                c = answer(i, st)
                i += 1
                if c is not None:
                    loop.send_command(c)
            records = collect(f, d)
        s = check_against_fake(f, d, records)
        d.disconnect()
    return f, records, s


def reasons(records):
    return [r.reason for r in records]


def answered_all_ready(f):
    """Every ready status of the motion got a command carrying its seq (the fake's own view)."""
    return f.unanswered() == []


# The cases: each a fault of the link, the controller or the program; `check` adds what
# must hold for that fault beyond the invariants of check_against_fake.
QUEUE_CASES = [
    ("statuses lost", dict(skip_cycles={10, 11}),
     lambda f, rs, s: s.unanswered_statuses == 0 and answered_all_ready(f) and s.catchup_commands >= 2),
    ("statuses bunched", dict(bursts_cycles={10: 3, 20: 2}),
     lambda f, rs, s: s.unanswered_statuses == 0 and answered_all_ready(f)),
    ("statuses duplicated", dict(repeats_cycles={10: [10], 15: [14]}),
     lambda f, rs, s: s.unanswered_statuses == 0 and answered_all_ready(f)),
    ("a status late, after the next one", dict(skip_cycles={10}, repeats_cycles={12: [10]}),
     lambda f, rs, s: s.unanswered_statuses == 0 and answered_all_ready(f)),
    ("a seq repeated", dict(seq_at={10: 10}),
     lambda f, rs, s: s.stale_statuses >= 1 and s.unanswered_statuses == 0),
    ("seqs gone back", dict(seq_at={10: 5}),
     lambda f, rs, s: reasons(rs).count(NoAnswerReason.Stale) == 3 and s.unanswered_statuses == 0),
    ("not ready", dict(not_ready_cycles={10, 11, 12}),
     lambda f, rs, s: reasons(rs).count(NoAnswerReason.NotReady) == 3 and s.unanswered_statuses == 0),
    ("statuses bunched beyond the burst's reach", dict(bursts_cycles={10: 6}), lambda f, rs, s: True),
]


@pytest.mark.parametrize("name, knobs, check", QUEUE_CASES, ids=[c[0] for c in QUEUE_CASES])
def test_queue_fed_motion_answers_held_against_the_fake(name, knobs, check):
    f, records, s, _ = run_queue_fed(knobs)
    assert check(f, records, s), (name, s, [str(r) for r in records])
    assert s.held_cycles == 0


def test_program_stall_holds_with_fillers_and_counts_them():
    # The first batch runs dry after 10 commands (cycles 0 to 9); the program queues the rest
    # when 25 statuses went out; two statuses of the stall say no command was received.
    rest = [1.0 + 0.01 * i for i in range(10)]
    f, records, s, batches = run_queue_fed(dict(no_command_received={16, 17}), n_commands=10, cycles=40,
                                           last=False, second=(25, rest))
    fillers = [r for r in records if r.filler]
    # Cycles 10 to 24, and 25 if the status came before the second batch.
    assert 13 <= len(fillers) <= 14 and s.held_cycles == len(fillers)
    end = next(m.seq for m in f.motions() if m.last_command)
    motion = [r for r in records if r.seq <= end]
    assert [r.seq for r in motion if r.reason is NoAnswerReason.NothingQueued] == [16, 17]
    assert all(r.reason is NoAnswerReason.NothingQueued for r in records if r.seq > end), "the motion is over"
    assert s.unanswered_statuses == 2
    assert batches[1][0].is_set()


def test_a_streamed_stall_of_300_ms_moves_held_cycles():
    records = []
    with started(period=0.008) as (f, d):
        b1 = batch(d, [0.01 * i for i in range(1, 11)])
        assert b1[0].wait_timeout(2) is None
        end = time.monotonic() + 0.3
        while time.monotonic() < end:   # the program stalls, taking the answers now and then
            records += d.pull_answers()
            time.sleep(0.02)
        b2 = batch(d, [1.0 + 0.01 * i for i in range(10)], True)
        assert b2[0].wait_timeout(2) is None
        f.stop_stream()
        collect(f, d, into=records)
        s = check_against_fake(f, d, records, [b1, b2])
        assert s.held_cycles >= 0.3 / 0.008 / 2, s
        assert s.underruns == 0


LAST = 29  # the program's command flagged last answers its 30th status


def skip(skipped):
    """A control loop that answers each status at once, but for those it skips."""
    def answer(i, st):
        if i in skipped or i > LAST:
            return None
        return cmd(0.01 * i + 0.005, i == LAST)
    return answer


def late_by_one(late_at):
    """A control loop that answers each status at once, but for status `late_at`, whose
    answer goes with the next status (which gets none of its own)."""
    held = []

    def answer(i, st):
        if i > LAST:
            return None
        if i == late_at:
            held.append(cmd(0.01 * i + 0.005))
            return None
        return held.pop() if held else cmd(0.01 * i + 0.005, i == LAST)
    return answer


@pytest.mark.parametrize("name, answer, unanswered", [
    ("a control loop that skips two statuses", skip({10, 20}), 2),
    ("a control loop that answers one status late", late_by_one(12), 1),
])
def test_control_loop_answers_held_against_the_fake(name, answer, unanswered):
    # 20 ms a cycle: time enough for the program to answer every other status before the next.
    f, records, s = run_control_loop(answer, period=0.02)
    # Each status left without an answer leaves the next one the thread handles without a command.
    assert s.unanswered_statuses == unanswered, (s, [str(r) for r in records])
    assert s.held_cycles == 0, "a control loop gets no fillers"


def random_knobs(rng, cycles):
    """Faults of the link and the controller, a few cycles apart."""
    knobs = dict(skip_cycles=set(), bursts_cycles={}, repeats_cycles={}, seq_at={}, not_ready_cycles=set())
    k = rng.randint(3, 6)
    while k < cycles - 8:
        kind = rng.choice(["skip", "burst", "repeat", "late", "seq_back", "seq_repeat", "not_ready", "none"])
        if kind == "skip":
            knobs["skip_cycles"].update(range(k, k + rng.randint(1, 3)))
        elif kind == "burst":
            knobs["bursts_cycles"][k] = rng.randint(2, 5)
        elif kind == "repeat":
            knobs["repeats_cycles"][k] = [k - rng.randint(0, 2)]
        elif kind == "late":
            knobs["skip_cycles"].add(k)
            knobs["repeats_cycles"][k + 2] = [k]
        elif kind in ("seq_back", "seq_repeat"):
            # Cycle k carries seq k + 1 (run_queue_fed): back by a few, or the seq before again.
            knobs["seq_at"][k] = k + 1 - rng.randint(1, 6) if kind == "seq_back" else k
        elif kind == "not_ready":
            knobs["not_ready_cycles"].update(range(k, k + rng.randint(1, 3)))
        k += rng.randint(5, 9)
    return knobs


def test_random_faults_keep_the_answers_true_to_the_fake():
    seed = random.randrange(1 << 30)
    print(f"seed {seed}")
    rng = random.Random(seed)
    for run in range(6):
        cycles = rng.randint(35, 55)
        knobs = random_knobs(rng, cycles)
        n = rng.randint(10, cycles)
        last = rng.random() < 0.7
        buffer = rng.randint(1, 4)
        try:
            run_queue_fed(knobs, n_commands=n, cycles=cycles, buffer=buffer, last=last)
        except AssertionError as e:
            raise AssertionError(f"seed {seed}, run {run}: {knobs} n={n} last={last} buffer={buffer}") from e


# ---------------------------------------------------------------- keeping and handing out

def test_answers_are_kept_as_statuses_are_and_dropped_ones_counted():
    with started() as (f, d):
        first = f.next_seq
        d.command_motion([cmd(0.01 * i) for i in range(1, 70)])
        sync(d)
        for _ in range(61):
            seq = f.next_seq
            f.step()
            f.wait_for(lambda p, s=seq: p.kind == "motion" and p.seq == s)
        # The 61st command went out: the first 60 statuses have their records.
        got = d.pull_answers()
        dropped = d.stats().dropped_answers
        assert len(got) == 50 and dropped in (10, 11)
        assert [r.seq for r in got] == [first + dropped + i for i in range(50)], "the newest, oldest first"
        rest = collect(f, d, n=61 - 50 - dropped)
        assert [r.seq for r in rest] == list(range(first + dropped + 50, first + 61))
        assert d.stats().dropped_answers == dropped
        d.disconnect()
        assert d.pull_answers() == [], "disconnect empties them"
    unconnected = StreamMotionDriver("127.0.0.1", 1)
    assert unconnected.pull_answers() == []
    assert unconnected.stats().dropped_answers == 0


def test_refresh_and_every_drain_take_them():
    with started() as (f, d):
        d.command_motion([cmd(0.5)])
        sync(d)

        def answered_next():
            """Steps a status and waits for its command: the status before has its record by then."""
            seq = f.next_seq
            f.step()
            f.wait_for(lambda p: p.kind == "motion" and p.seq == seq)
        answered_next()
        answered_next()
        d.refresh()
        answered_next()
        d.pull_states()
        got = d.pull_answers()
        assert [r.filler for r in got[:2]] == [False, True]
        assert len(got) >= 2 and all(r.reason is None for r in got)


def test_handle_seqs_empty_until_done():
    with started() as (f, d):
        records = []

        def turn():
            f.step()
            collect(f, d, into=records)
        h = d.command_motion([cmd(0.1), cmd(0.2), cmd(0.3)])
        sync(d)
        turn()
        turn()
        assert h.is_set() is False and h.seqs == []
        turn()
        assert h.wait_timeout(2) is None
        assert h.seqs == [m.seq for m in f.motions()] == [r.seq for r in records[-3:]]
        assert d.command_motion([]).seqs == []
        # Dropped by a stop after one of two went out: that one.
        h2 = d.command_motion([cmd(0.4), cmd(0.5)])
        sync(d)
        turn()
        d.stop()
        with pytest.raises(Exception):
            h2.wait_timeout(2)
        assert h2.seqs == [f.motions()[-1].seq]


# ---------------------------------------------------------------- positions that are no finite number

def pose_cmd(**bad):
    values = dict(x=1.0, y=2.0, z=3.0, w=0.0, p=0.0, r=0.0)
    values.update(bad)
    return stmo.MotionCommandPacket.from_pose(stmo.PoseData(**values))


def joints_with(j2):
    return stmo.MotionCommandPacket.try_from_joints(core.JointFormat.FanucDeg, core.JointTemplate.SIX,
                                                   [0.5, j2, 0, 0, 0, 0])


NONFINITE_CASES = [
    # value of J2, protocol version, refused, " in single precision" in the message
    (math.nan, 3, True, False),
    (math.inf, 3, True, False),
    (-math.inf, 1, True, False),
    (1e39, 1, True, True),
    (-1e39, 1, True, True),
    (1e39, 3, False, False),
    (3.4e38, 1, False, False),
]


@pytest.mark.parametrize("call", ["command_motion", "command_motion_single", "send_command"])
@pytest.mark.parametrize("value, version, refused, narrowed", NONFINITE_CASES)
def test_nonfinite_positions_are_refused_and_nothing_goes_out(call, value, version, refused, narrowed):
    with started(buffer=1, version=version) as (f, d):
        loop = d.control_loop().__enter__() if call == "send_command" else None
        bad = joints_with(value)
        send = {
            "command_motion": lambda c: d.command_motion([joints_with(0.75), c]),
            "command_motion_single": d.command_motion_single,
            "send_command": lambda c: loop.send_command(c),
        }[call]
        where = "motions[1]" if call == "command_motion" else "motion"
        records = []

        def turn():
            """A status, handled (and taken by the control loop) before anything else happens."""
            f.step()
            if loop is not None:
                loop.wait_for_status(2)
            collect(f, d, into=records)
        turn()
        if refused:
            with pytest.raises(ValueError) as e:
                send(bad)
            assert type(e.value) is ValueError
            assert str(e.value) == (f"{where} field 'J2' is not a finite number"
                                    + (" in single precision" if narrowed else ""))
        else:
            send(bad)
        turn()
        # The driver goes on with the next finite command.
        send(joints_with(0.75))
        turn()
        turn()
        got = f.motions()
        assert any(m.position[1] == 0.75 for m in got), (got, [str(r) for r in records], f.sent)
        assert all(math.isfinite(x) for m in got for x in m.position), got
        j2s = [m.position[1] for m in got]
        if refused:
            assert set(j2s) == {0.75}, "nothing of the refused call went out"
        else:
            assert any(j == pytest.approx(value, rel=1e-6) for j in j2s), j2s
        if loop is not None:
            loop.__exit__(None, None, None)


@pytest.mark.parametrize("field, value, version", [
    ("x", math.nan, 3),
    ("p", -math.inf, 3),
    ("e1", math.inf, 1),
    # PoseData holds single precision: 1e39 is an infinity in it already.
    ("z", 1e39, 3),
])
def test_a_pose_names_its_component(field, value, version):
    with started(buffer=1, version=version) as (f, d):
        if field == "e1":
            c = stmo.MotionCommandPacket.from_pose(stmo.PoseData(1, 2, 3, 0, 0, 0, value))
        else:
            c = pose_cmd(**{field: value})
        with pytest.raises(ValueError) as e:
            d.command_motion_single(c)
        assert str(e.value) == f"motion field '{field}' is not a finite number"
