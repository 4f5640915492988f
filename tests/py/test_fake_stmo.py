# The fake Stream Motion controller, driven by a plain UDP client as a driver
# would drive it.  Byte layouts are checked at their offsets, independently of
# the fake's own struct formats.
import os
import random
import socket
import statistics
import struct
import threading
import time

import pytest

from fake_stmo import (COMMAND_POSITION, MALFORMED_SIZES, STMO_PORT, THRESHOLD, VERSION, CommandPosition,
                       FakeStmo, MotionCommand, Packet, Status, ThresholdRequest, ThresholdTable, Unknown,
                       default_threshold, limit_tables, next_host)

START = bytes.fromhex("00 00 00 00 00 00 00 03")
VERSION_REQ = bytes.fromhex("00 00 00 06 00 00 00 03")
STOP = bytes.fromhex("00 00 00 02 00 00 00 03")
CMD_POS_REQ = bytes.fromhex("00 00 00 04 00 00 00 03")


def u32(b, off):
    return int.from_bytes(b[off:off + 4], "big")


def u16(b, off):
    return int.from_bytes(b[off:off + 2], "big")


def f32(b, off):
    return struct.unpack(">f", b[off:off + 4])[0]


def f32_hex(x):
    return struct.pack(">f", x).hex()


def motion_bytes(ptype, seq, version=3, position=(1.0,) + (0.0,) * 8, last=0, joint_format=1,
                 read_io=(0, 0, 0), write_io=(0, 0, 0, 0), reserved=(0xFFFF, 0x3333, 0x3333)):
    """A motion command laid out field by field at its offsets."""
    size = 104 if ptype == 5 else 64
    b = bytearray(size)
    b[0:4] = ptype.to_bytes(4, "big")
    b[4:8] = version.to_bytes(4, "big")
    b[8:12] = seq.to_bytes(4, "big")
    b[12] = last
    b[13] = read_io[0]
    b[14:16] = read_io[1].to_bytes(2, "big")
    b[16:18] = read_io[2].to_bytes(2, "big")
    b[18] = joint_format
    b[19] = write_io[0]
    for i, v in enumerate(write_io[1:]):
        b[20 + 2 * i:22 + 2 * i] = v.to_bytes(2, "big")
    if ptype == 5:
        for i, w in enumerate(reserved):
            b[26 + 2 * i:28 + 2 * i] = w.to_bytes(2, "big")
        for i, x in enumerate(position):
            b[32 + 8 * i:40 + 8 * i] = struct.pack(">d", x)
    else:
        b[26:28] = b"\xff\xff"
        for i, x in enumerate(position):
            b[28 + 4 * i:32 + 4 * i] = struct.pack(">f", x)
    return bytes(b)


class Client:
    """What the driver looks like to the fake: a socket connected to port 60015."""

    def __init__(self, fake):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.connect((fake.host, STMO_PORT))

    def send(self, data):
        self.sock.send(data)

    def recv(self, timeout=1.0):
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(65536)
        except TimeoutError:
            return None

    def recv_quiet(self, quiet=0.05, first=1.0):
        """Every datagram until none came for `quiet` seconds."""
        out, wait = [], first
        while (d := self.recv(wait)) is not None:
            out.append(d)
            wait = quiet
        return out

    def close(self):
        self.sock.close()


@pytest.fixture
def fake():
    with FakeStmo() as f:
        yield f


@pytest.fixture
def client(fake):
    c = Client(fake)
    yield c
    c.close()


def hello(fake, client):
    """Makes the fake learn the client's address without starting a stream."""
    client.send(CMD_POS_REQ)
    assert client.recv() is not None
    fake.wait_peer()


# ------------------------------------------------------------------ handshake

@pytest.mark.parametrize("version", [1, 2, 3])
def test_version_handshake(fake, client, version):
    fake.version = version
    before = time.monotonic()
    client.send(START)
    client.send(VERSION_REQ)
    assert client.recv() == bytes([0, 0, 0, 6, 0, 0, 0, version])
    assert [dg.packet for dg in fake.wait_count(None, 2)] == [
        Packet("start", 0, 3, 8), Packet("version_request", 6, 3, 8)]
    first, second = fake.received
    assert before <= first.t <= second.t <= time.monotonic()
    assert first.data == START and second.data == VERSION_REQ
    # The driver's address is learned from its first datagram.
    assert fake.peer == fake.peers[0] == client.sock.getsockname() and fake.starts == 1


@pytest.mark.parametrize("knobs, answered, min_delay, reply_len", [
    ({"version": None}, [False, False], 0, None),
    ({"drop_replies": {VERSION: 1}}, [False, True], 0, 8),
    ({"drop_replies": {VERSION: True}}, [False, False], 0, None),
    ({"reply_delay": {VERSION: 0.15}}, [True, True], 0.15, 8),
    ({"version_trailer": b"\x00" * 4}, [True, True], 0, 12),
])
def test_version_silence_drops_delays(fake, client, knobs, answered, min_delay, reply_len):
    for k, v in knobs.items():
        setattr(fake, k, v)
    got = []
    for want in answered:
        t0 = time.monotonic()
        client.send(VERSION_REQ)
        # Silence is looked for a while; an answer is waited for as long as it takes.
        reply = client.recv((5.0 if want else 0.4) + min_delay)
        got.append(reply is not None)
        if reply is not None:
            assert time.monotonic() - t0 >= min_delay
            assert reply[:8] == bytes.fromhex("00 00 00 06 00 00 00 03") and len(reply) == reply_len
    assert got == answered
    assert len(fake.find("version_request")) == 2
    assert fake.dropped == sum(1 for a in answered if not a) * ("drop_replies" in knobs)


def test_peer_follows_the_newest_sender(fake, client):
    other = Client(fake)
    try:
        client.send(CMD_POS_REQ)
        assert len(client.recv()) == 84
        other.send(START)
        fake.wait_for("start")
        assert fake.peers == [client.sock.getsockname(), other.sock.getsockname()]
        fake.step()
        assert other.recv() is not None and client.recv(0.1) is None
    finally:
        other.close()


# ------------------------------------------------------------------ decoding what the driver sends

DECODE_CASES = [
    (START, Packet("start", 0, 3, 8)),
    (bytes.fromhex("00 00 00 02 00 00 00 02"), Packet("stop", 2, 2, 8)),
    (VERSION_REQ, Packet("version_request", 6, 3, 8)),
    (CMD_POS_REQ, Packet("command_position_request", 4, 3, 8)),
    (bytes.fromhex("00 00 00 03 00 00 00 01 00 00 00 07 00 00 00 02"),
     ThresholdRequest("threshold_request", 3, 1, 16, 7, 2)),
    (motion_bytes(5, 0x01020304, position=(1.0, -2.5, 3.25, 0, 0, 0, 0, 0, 0.1), last=1,
                  read_io=(1, 5, 0xFF), write_io=(2, 9, 0xF0F0, 0x1234)),
     MotionCommand("motion", 5, 3, 104, 0x01020304, 1, 1, 5, 0xFF, 1, 2, 9, 0xF0F0, 0x1234,
                   (0xFFFF, 0x3333, 0x3333), (1.0, -2.5, 3.25, 0.0, 0.0, 0.0, 0.0, 0.0, 0.1))),
    (motion_bytes(1, 7, version=1, position=(1.0,) * 9, joint_format=0),
     MotionCommand("motion", 1, 1, 64, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, (0xFFFF,), (1.0,) * 9)),
    (b"\x00\x00\x00", Unknown("unknown", None, None, 3, "shorter than the header")),
    (VERSION_REQ + b"\x00" * 4, Unknown("unknown", 6, 3, 12, "type 6 is 8 bytes, got 12")),
    (motion_bytes(1, 7)[:63], Unknown("unknown", 1, 3, 63, "type 1 is 64 bytes, got 63")),
    (motion_bytes(5, 7) + b"\x00", Unknown("unknown", 5, 3, 105, "type 5 is 104 bytes, got 105")),
    (bytes.fromhex("00 00 00 07 00 00 00 03"),
     Unknown("unknown", 7, 3, 8, "type 7 is never sent to the controller")),
]


def test_decodes_every_packet_the_driver_sends(fake, client):
    t0 = time.monotonic()
    for data, _ in DECODE_CASES:
        client.send(data)
    got = fake.wait_count(None, len(DECODE_CASES))
    assert [dg.packet for dg in got] == [want for _, want in DECODE_CASES]
    assert [dg.data for dg in got] == [data for data, _ in DECODE_CASES]
    times = [dg.t for dg in got]
    assert t0 <= times[0] and times == sorted(times) and times[-1] <= time.monotonic()
    # The f32 layout narrows the position; the f64 layout keeps it.
    assert got[5].position[8] == 0.1 and got[5].double and not got[6].double
    assert got[6].reserved == (0xFFFF,) and got[6].seq == 7
    # Motion commands are indexed by the seq they carry.
    assert fake.answers[0x01020304] is got[5] and fake.answers[7] is got[6]


# ------------------------------------------------------------------ statuses

@pytest.mark.parametrize("fields, byte12", [
    ({"ready": True, "command_received": False, "sysrdy": False}, 0x01),
    ({"ready": False, "command_received": True, "sysrdy": False}, 0x02),
    ({"ready": False, "command_received": False, "sysrdy": True}, 0x04),
    ({"ready": False, "command_received": False, "sysrdy": False, "in_motion": True}, 0x08),
    ({"ready": False, "command_received": False, "sysrdy": False, "packet_rate": 15}, 0xF0),
    ({"in_motion": True, "packet_rate": 2}, 0x2F),
    ({"raw_status": 0xA5}, 0xA5),
])
def test_status_layout(fake, client, fields, byte12):
    hello(fake, client)
    st = fake.send_status(seq=0xDEADBEEF, read_io_type=1, read_io_index=0x0102, read_io_mask=0x0304,
                          read_io_value=0x0506, time_stamp=0x0A0B0C0D, pose=[1.5] + [0.0] * 8,
                          joints=[0.0] * 8 + [-2.0], motor_current=[0.0, 0.25] + [0.0] * 7, **fields)
    b = client.recv()
    assert len(b) == 132 and b[:8] == bytes.fromhex("00 00 00 00 00 00 00 03")
    assert u32(b, 8) == 0xDEADBEEF and b[12] == byte12 == st.status
    assert (b[13], u16(b, 14), u16(b, 16), u16(b, 18), u32(b, 20)) == (1, 0x0102, 0x0304, 0x0506, 0x0A0B0C0D)
    assert b[24:28].hex() == f32_hex(1.5) and b[60 + 32:60 + 36].hex() == f32_hex(-2.0)
    assert f32(b, 96 + 4) == 0.25 and b[28:60] == bytes(32)
    assert fake.sent[-1].seq == 0xDEADBEEF and fake.sent[-1].ready == bool(byte12 & 1)


def test_status_bits_from_knobs_and_command_received_follows_commands(fake, client):
    fake.not_ready = {2}
    fake.in_motion, fake.packet_rate = True, 3
    hello(fake, client)
    fake.step(3)
    assert [(u32(b, 8), b[12]) for b in client.recv_quiet()] == [(1, 0x3D), (2, 0x3C), (3, 0x3D)]
    # command_received (bit 1) is set once a motion command came, and clear again after a Start.
    client.send(motion_bytes(5, 3))
    fake.wait_for("motion")
    fake.step()
    client.send(START)
    fake.wait_for("start")
    fake.no_command_received = {6}
    fake.step()
    fake.command_received = True
    fake.step(2)
    assert [(u32(b, 8), b[12] & 3) for b in client.recv_quiet()] == [(4, 3), (5, 1), (6, 1), (7, 3)]


def test_status_for_replaces_the_status(fake, client):
    fake.status_for = lambda seq: Status(seq=seq * 2, ready=False, joints=[float(seq)] * 9)
    hello(fake, client)
    fake.step(2)
    got = client.recv_quiet()
    assert [(u32(b, 8), b[12] & 1, f32(b, 60)) for b in got] == [(2, 0, 1.0), (4, 0, 2.0)]


# Per step, what reaches the client: a seq is a 132-byte status; ("len", n) a raw datagram.
KNOB_CASES = {
    "skipped seqs": ({"skip": {2, 3}}, 4, [[1], [], [], [4]]),
    "burst": ({"bursts": {2: 3}}, 5, [[1], [], [], [2, 3, 4], [5]]),
    "repeated old seq": ({"repeats": {2: [1, 1]}}, 3, [[1], [2, 1, 1], [3]]),
    "wrap from 0xFFFFFFFF": ({"next_seq": 0xFFFFFFFF}, 3, [[0xFFFFFFFF], [0], [1]]),
    # Cycle 1 (seq 2) goes out after cycle 2, at its time.
    "swapped": ({"swap_cycles": {1}}, 4, [[1], [], [3, 2], [4]]),
    "swapped twice running": ({"swap_cycles": {1, 2}}, 5, [[1], [], [2], [4, 3], [5]]),
    "malformed datagrams": ({"malformed": {1: list(MALFORMED_SIZES)}}, 2,
                            [[1] + [("len", n) for n in MALFORMED_SIZES], [2]]),
}


@pytest.mark.parametrize("knobs, steps, per_step", KNOB_CASES.values(), ids=KNOB_CASES.keys())
def test_fault_knobs_step_by_step(fake, client, knobs, steps, per_step):
    for k, v in knobs.items():
        setattr(fake, k, v)
    hello(fake, client)
    for want in per_step:
        fake.step()
        got = client.recv_quiet(first=0.05)
        assert [u32(b, 8) if len(b) == 132 else ("len", len(b)) for b in got] == want
        for b in got:
            if len(b) >= 132:
                assert b[:4] == bytes(4)
    assert fake.skipped == sorted(knobs.get("skip", ()))


def test_malformed_datagram_contents(fake, client):
    fake.malformed = {5: list(MALFORMED_SIZES)}
    fake.next_seq = 5
    hello(fake, client)
    fake.step()
    status, *raw = client.recv_quiet()
    assert [len(r) for r in raw] == list(MALFORMED_SIZES)
    by_len = {len(r): r for r in raw}
    # Cut from the status itself, or the whole status followed by zeros.
    assert by_len[3] == status[:3] and by_len[4] == status[:4] and by_len[131] == status[:131]
    assert by_len[140] == status + bytes(8) and by_len[3000] == status + bytes(3000 - 132)
    # Only the status counts as sent.
    assert [s.seq for s in fake.sent] == [5]


def test_stream_period_start_stop_and_max_cycles(fake, client):
    fake.period = 0.004
    fake.next_seq = 0xFFFFFFFE
    client.send(START)
    got = [client.recv() for _ in range(30)]
    assert all(b is not None and len(b) == 132 for b in got)
    seqs = [u32(b, 8) for b in got]
    assert seqs[:3] == [0xFFFFFFFE, 0xFFFFFFFF, 0] and seqs == [(0xFFFFFFFE + i) & 0xFFFFFFFF for i in range(30)]
    client.send(STOP)
    fake.wait_for("stop")
    client.recv_quiet(quiet=0.05, first=0.05)
    assert client.recv(0.1) is None and not fake.streaming
    sent = fake.sent[:30]
    gaps = [b.t - a.t for a, b in zip(sent, sent[1:])]
    assert 0.002 < statistics.median(gaps) < 0.008
    # A second Start resumes the numbering; max_cycles ends the stream by itself.
    fake.max_cycles = fake.stream_cycles + 5
    n = len(fake.sent)
    client.send(START)
    assert fake.stream_done.wait(2)
    assert [s.seq for s in fake.sent[n:]] == [(seqs[-1] + 1 + i) & 0xFFFFFFFF for i in range(len(fake.sent) - n)]
    assert len(fake.sent) - n == 5 and fake.starts == 2 and fake.stops == 1


@pytest.mark.parametrize("stall, ended_by, late", [
    (0.0, "stop", 0), (0.06, "stop", 1), (0.06, "stop_stream", 1), (0.06, None, 1),
])
def test_a_stall_counts_as_late_however_the_stream_ends(fake, client, stall, ended_by, late):
    # A fake held up until the driver's Stop (or a test's stop_stream()) arrives sent no late
    # cycle, yet the driver saw it fall silent: the test must hear that the machine did it.
    fake.period = 0.004
    def held(f):
        time.sleep(stall)
        if ended_by == "stop_stream":
            f.stop_stream()
    fake.at = {("motion", 1): held}
    client.send(START)
    assert client.recv() is not None
    client.send(motion_bytes(5, 1))
    if ended_by == "stop":
        client.send(STOP)
    fake.wait_count("motion", 1)
    fake.caught_up()
    if ended_by is None:   # streams on: the next cycle goes out late
        time.sleep(0.02)
        fake.caught_up()
    assert fake.late_cycles == late


def test_stream_injections_land_between_cycles(fake, client):
    fake.period = 0.02
    fake.skip = {3}
    fake.repeats = {2: [1]}
    fake.malformed = {4: [4]}
    fake.max_cycles = 5
    client.send(START)
    assert fake.stream_done.wait(3)
    got = client.recv_quiet(quiet=0.1)
    assert [u32(b, 8) if len(b) == 132 else ("len", len(b)) for b in got] == [1, 2, 1, 4, ("len", 4), 5]
    # The repeat goes out about half a period after the status it follows, before the next
    # (however late a loaded machine makes both).
    t = {s.seq: s.t for s in reversed(fake.sent)}
    repeat = [s for s in fake.sent if s.seq == 1][1]
    assert t[2] + 0.005 < repeat.t < t[4]


def test_stream_without_autostream(fake, client):
    fake.autostream = False
    fake.period = 0.004
    client.send(START)
    assert client.recv(0.1) is None
    fake.start_stream()
    assert client.recv() is not None
    client.send(STOP)
    fake.wait_for("stop")
    assert fake.streaming
    fake.stop_stream()
    client.recv_quiet(first=0.05)
    assert client.recv(0.1) is None


# ------------------------------------------------------------------ requests and replies

def test_command_position_replies(fake, client):
    fake.command_position = CommandPosition(timestamp=0x11223344, position=[10.5] + [0.0] * 8,
                                            joints=[0.0] * 8 + [-7.25])
    client.send(CMD_POS_REQ)
    b = client.recv()
    assert len(b) == 84 and u32(b, 0) == 4 and u32(b, 4) == 3 and u32(b, 8) == 0x11223344
    assert f32(b, 12) == 10.5 and f32(b, 48 + 32) == -7.25 and b[16:48] == bytes(32)
    fake.command_position = CommandPosition()
    fake.drop_replies = {COMMAND_POSITION: 1}
    client.send(CMD_POS_REQ)
    assert client.recv(0.2) is None
    t0 = time.monotonic()
    client.send(CMD_POS_REQ)
    b = client.recv()
    # Without a set time stamp: milliseconds since the fake started.
    assert 0 <= u32(b, 8) <= (time.monotonic() - fake._t0) * 1000 + 1 and time.monotonic() - t0 < 0.5


def threshold_request(axis, limit, version=3):
    return b"".join(x.to_bytes(4, "big") for x in (3, version, axis, limit))


def test_threshold_table_replies(fake, client):
    row = [0.1 * i for i in range(20)]
    fake.thresholds[(2, 1)] = ThresholdTable(vmax=1234, inter_check_time=16, no_payload=row,
                                             max_payload=[-x for x in row])
    fake.version = 2
    for axis, limit in [(2, 1), (9, 2)]:
        client.send(threshold_request(axis, limit))
        b = client.recv()
        assert len(b) == 184 and (u32(b, 0), u32(b, 4), u32(b, 8), u32(b, 12)) == (3, 2, axis, limit)
        table = fake.thresholds.get((axis, limit)) or default_threshold(axis, limit)
        assert (u32(b, 16), u32(b, 20)) == (table.vmax, table.inter_check_time)
        # The 40 limit words are single-precision bit patterns.
        words = [b[24 + 4 * i:28 + 4 * i].hex() for i in range(40)]
        assert words == [f32_hex(x) for x in list(table.no_payload) + list(table.max_payload)]
    assert (u32(b, 16), f32(b, 24), f32(b, 24 + 4 * 19), f32(b, 104)) == (2000, 9200.0, 9219.0, 4600.0)
    fake.reply_delay = {THRESHOLD: 0.1}
    t0 = time.monotonic()
    client.send(threshold_request(1, 0))
    assert client.recv() is not None and time.monotonic() - t0 >= 0.1
    assert [dg.packet.axis_number for dg in fake.find("threshold_request")] == [2, 9, 1]


def _stream(fake, client, j1s, flag=-1):
    """Sends one motion command per J1 value, seqs 1.. in order; flag: the index flagged as last."""
    hello(fake, client)
    flagged = range(len(j1s))[flag] if flag is not None else None
    for i, j1 in enumerate(j1s):
        client.send(motion_bytes(5, i + 1, position=(j1,) + (0.0,) * 8, last=int(i == flagged)))
    fake.wait_count("motion", len(j1s))


def _smooth(cycles=100, swing=5.0):
    return [swing * (s ** 3 * (10 - 15 * s + 6 * s * s)) for s in (i / cycles for i in range(1, cycles + 1))]


# J1 5 degrees in 0.8 s from rest to rest: 11.7 deg/s, 72 deg/s^2 and 1.1e3 deg/s^3 at the most.
STREAM_CASES = {
    "smooth, within": (_smooth(), -1, []),
    "a jump at the start": ([1.0] + _smooth()[1:], -1, ["seq 1: J1 velocity 125.0 deg/s, its limit 100",
                                                         "seq 1: J1 acceleration", "seq 1: J1 jerk"]),
    "in motion at the end": (_smooth()[:50], -1, ["rest: J1 acceleration", "rest: J1 jerk"]),
    "no last command": (_smooth(), None, ["seq 100: the stream has no command flagged as last"]),
    "moving after the last": (_smooth() + [4.0], -2, ["seq 101: J1 moves after the last command"]),
}


@pytest.mark.parametrize("j1s, flag, faults", STREAM_CASES.values(), ids=STREAM_CASES.keys())
def test_stream_faults_against_the_fakes_own_tables(fake, client, j1s, flag, faults):
    fake.thresholds = limit_tables(velocity=200.0, acceleration=1e3, jerk=2e4, payload=0.5)
    assert fake.strictest_limits(1) == (100.0, 500.0, 1e4)
    _stream(fake, client, j1s, flag)
    found = fake.stream_faults()
    assert len(found) == len(faults) and all(f.startswith(want) for f, want in zip(found, faults)), found


@pytest.mark.parametrize("bad", [float("nan"), float("inf"), float("-inf")])
@pytest.mark.parametrize("at", [0, 19, 20, 39])
def test_a_table_entry_that_is_no_number_lets_nothing_move_that_axis(fake, client, bad, at):
    fake.thresholds = limit_tables(velocity=200.0, acceleration=1e3, jerk=2e4, payload=0.5)
    entries = [4000.0] * 40
    entries[at] = bad   # first or last of either row: min() would keep or lose it by its place
    fake.thresholds[(1, 2)] = ThresholdTable(2000, 8, tuple(entries[:20]), tuple(entries[20:]))
    assert fake.strictest_limits(1)[:2] == (100.0, 500.0) and fake.strictest_limits(1)[2] != fake.strictest_limits(1)[2]
    assert fake.strictest_limits(2) == (100.0, 500.0, 1e4)
    _stream(fake, client, _smooth())
    found = fake.stream_faults()
    assert len(found) == 1 and found[0].startswith("seq ") and "J1 jerk" in found[0] and "its limit nan" in found[0], \
        found


def test_unanswered_lists_the_ready_cycles_no_motion_command_answered(fake, client):
    fake.not_ready = {4}
    hello(fake, client)
    fake.step(8)            # statuses 1..8 (4 not ready)
    for seq in (2, 3, 6):
        client.send(motion_bytes(5, seq))
    client.send(motion_bytes(5, 7, last=1))
    fake.wait_count("motion", 4)
    assert fake.unanswered() == [5]   # 1 is before the first command, 4 was not ready, 8 after the last


@pytest.mark.parametrize("hook_at, flag_last, before", [
    (None, False, []),            # nothing planted: nothing to be before
    (4, False, [4, 6]),           # fired at the 4th command (seq 7)
    (9, False, [4, 6, 8, 10]),    # not reached: the tail after the last command counts
    (9, True, [4, 6, 8]),         # not reached, but the stream ended with a flagged command
])
def test_unanswered_before_hooks_are_the_cycles_missed_before_the_test_acted(fake, client, hook_at, flag_last, before):
    if hook_at:
        fake.at[("motion", hook_at)] = lambda f: None
    hello(fake, client)
    fake.step(10)
    seqs = (2, 3, 5, 7, 9)
    for seq in seqs:
        client.send(motion_bytes(5, seq, last=int(flag_last and seq == seqs[-1])))
    fake.wait_count("motion", len(seqs))
    assert fake.unanswered_before_hooks() == before


def test_at_acts_at_the_nth_packet_of_a_kind_since_the_start(fake, client):
    seen = []
    fake.at = {("motion", 2): lambda f: seen.append(len(f.motions())),
               ("motion", 5): lambda f: f.skip.add(f.next_seq),
               ("threshold_request", 1): lambda f: seen.append("limits")}
    hello(fake, client)
    for seq in range(1, 6):
        client.send(motion_bytes(5, seq))
    client.send(threshold_request(1, 0))
    fake.wait_count("motion", 5)
    fake.wait_for("threshold_request")
    assert seen == [2, "limits"] and fake.at == {} and fake.skip == {fake.next_seq}
    client.send(START)   # counts again from here
    fake.at = {("motion", 1): lambda f: seen.append("again")}
    client.send(motion_bytes(5, 6))
    fake.wait_count("motion", 6)
    assert seen == [2, "limits", "again"]


# ------------------------------------------------------------------ the controller's view of the stream

def test_statuses_follow_the_seq_schedule_with_nominal_time_stamps_and_true_copies(fake, client):
    fake.seq_at = {2: 2, 4: 10, 6: 1, 8: 5}     # a repeat, a jump, a restart, a step back
    fake.skip_cycles = {3}
    fake.not_ready_cycles = {5}
    fake.repeats_cycles = {7: [1]}
    fake.repeats = {6: [1]}                      # after cycle 9; seq 1 twice: the newest is the restart's
    client.send(START)
    fake.wait_for("start")
    got = []
    for _ in range(10):
        n = len(fake.sent)
        fake.step()
        got.append([client.recv() for _ in range(len(fake.sent) - n)])
    cycles = fake.controller_cycles()
    seqs = [1, 2, 2, 3, 10, 11, 1, 2, 5, 6]
    assert [c.index for c in cycles] == list(range(10)) and fake.cycle == 10
    assert [c.seq for c in cycles] == seqs
    assert [c.status_sent for c in cycles] == [k != 3 for k in range(10)]
    assert [c.ready for c in cycles] == [k != 5 for k in range(10)]
    # Time stamps count every cycle from the Start, the lost one too.
    stamp0 = cycles[0].stamp
    assert 0 <= stamp0 <= (time.monotonic() - fake._t0) * 1000
    assert [c.stamp for c in cycles] == [stamp0 + 8 * k for k in range(10)]
    originals = {k: got[k][0] for k in range(10) if k != 3}
    assert {k: (u32(b, 8), u32(b, 20), b[12] & 1) for k, b in originals.items()} == \
        {k: (seqs[k], stamp0 + 8 * k, int(k != 5)) for k in originals}
    assert [c.t for c in cycles] == sorted(c.t for c in cycles)
    # A duplicate is the old status byte for byte, not the current one renumbered.
    assert [len(g) for g in got] == [1, 1, 1, 0, 1, 1, 1, 2, 1, 2]
    assert got[7][1] == got[1][0] and got[9][1] == got[6][0] != got[0][0]
    assert [(s.seq, s.cycle, s.copy) for s in fake.sent] == [
        (1, 0, False), (2, 1, False), (2, 2, False), (10, 4, False), (11, 5, False), (1, 6, False),
        (2, 7, False), (2, 1, True), (5, 8, False), (6, 9, False), (1, 6, True)]
    # No command came: there is no motion.
    assert not any(c.motion or c.command or c.held for c in cycles) and {c.j1 for c in cycles} == {0.0}
    assert fake.executed_faults() == fake.dry_cycles() == fake.moved_on_after_hold() == [] and not fake.ended_at_rest()


def test_a_late_status_keeps_its_stamp_and_its_place_before_the_next():
    with FakeStmo(period=0.02) as fake:
        fake.late = {3: 0.018}
        fake.late_seq = {7: 0.012}      # cycle 6
        fake.max_cycles = 8
        c = Client(fake)
        try:
            c.send(START)
            assert fake.stream_done.wait(3)
            got = c.recv_quiet(quiet=0.1)
        finally:
            c.close()
        cycles = fake.controller_cycles()
    assert [u32(b, 8) for b in got] == list(range(1, 9))
    assert [u32(b, 20) for b in got] == [cycles[0].stamp + 20 * k for k in range(8)]
    sent = {s.cycle: s for s in fake.sent}
    # Late from the cycle's nominal time, which is never after the time it ran.
    assert sent[3].t - cycles[3].t > 0.009 and sent[6].t - cycles[6].t > 0.005
    assert sent[3].t < sent[4].t and cycles[4].t < sent[4].t
    assert all(c.status_sent for c in cycles)


# ------------------------------------------------------------------ the controller's clock

def _started(fake, knobs):
    """A client that has sent the fake a Start, the knobs set before."""
    for name, value in knobs.items():
        setattr(fake, name, value)
    c = Client(fake)
    c.send(START)
    fake.wait_for("start")
    return c


def _stamps(knobs, n=40, period=0.008, seed=7):
    """The time stamps of n stepped cycles after a Start, as a client reads them."""
    with FakeStmo(period=period, autostream=False) as fake:
        fake.rng = random.Random(seed)
        c = _started(fake, knobs)
        try:
            fake.step(n)
            got = [c.recv() for _ in range(n)]
        finally:
            c.close()
        cycles = fake.controller_cycles()
    stamps = [u32(b, 20) for b in got]
    assert stamps == [c.stamp for c in cycles] and [u32(b, 8) for b in got] == list(range(1, n + 1))
    return stamps


def _gaps(stamps):
    return {(b - a) % 2 ** 32 for a, b in zip(stamps, stamps[1:])}


# Knobs, period, and what must hold of the stamps of cycles 0, 1, ...
CLOCK_CASES = {
    "ms by default": ({}, 0.008, lambda s: s == [s[0] + 8 * k for k in range(len(s))]),
    "us at 4 ms": ({"stamp_unit": 1_000_000, "stamp_start": 5}, 0.004,
                   lambda s: s == [5 + 4000 * k for k in range(len(s))]),
    "1024 ticks a second": ({"stamp_unit": 1024, "stamp_start": 0}, 0.008,
                            lambda s: all(abs(x - 8.192 * k) <= 0.5 for k, x in enumerate(s)) and _gaps(s) == {8, 9}),
    "12 ms cycle": ({"stamp_start": 0}, 0.012, lambda s: s == [12 * k for k in range(len(s))]),
    "10 ms resolution": ({"stamp_resolution": 0.010, "stamp_start": 1003}, 0.008,
                         lambda s: all(x % 10 == 0 and 0 <= 1003 + 8 * k - x < 10 for k, x in enumerate(s))
                         and _gaps(s) == {0, 10}),
    "3 ms resolution in us": ({"stamp_unit": 1_000_000, "stamp_resolution": 0.003, "stamp_start": 0}, 0.008,
                              lambda s: all(x % 3000 == 0 and 0 <= 8000 * k - x < 3000 for k, x in enumerate(s))
                              and _gaps(s) == {6000, 9000}),
    "3 ms jitter": ({"stamp_jitter": 0.003, "stamp_start": 100}, 0.008,
                    lambda s: all(abs(x - 100 - 8 * k) <= 3 for k, x in enumerate(s))
                    and len(_gaps(s)) > 3 and min(_gaps(s)) > 0),
    "32-bit wrap": ({"stamp_start": 2 ** 32 - 20}, 0.008,
                    lambda s: s == [(2 ** 32 - 20 + 8 * k) % 2 ** 32 for k in range(len(s))] and s[3] == 4),
    "wrap in us with jitter": ({"stamp_unit": 1_000_000, "stamp_start": 2 ** 32 - 100_000, "stamp_jitter": 0.001},
                               0.008, lambda s: all(abs((x - 2 ** 32 + 100_000 - 8000 * k + 2 ** 31) % 2 ** 32
                                                        - 2 ** 31) <= 1000 for k, x in enumerate(s))
                               and s[-1] < s[0]),
}


@pytest.mark.parametrize("knobs, period, holds", CLOCK_CASES.values(), ids=CLOCK_CASES.keys())
def test_time_stamps_by_the_controllers_clock(knobs, period, holds):
    stamps = _stamps(knobs, period=period)
    assert holds(stamps), stamps
    if "stamp_start" in knobs:
        # Seeded: the same seed gives the same stamps, and another seed others only with jitter.
        assert _stamps(knobs, period=period) == stamps
        assert (_stamps(knobs, period=period, seed=8) != stamps) == ("stamp_jitter" in knobs)
    else:
        assert 0 <= stamps[0] <= 1000 * 60


@pytest.mark.parametrize("period, ppm", [(0.004, 0), (0.008, 0), (0.012, 0), (0.008, 100_000), (0.008, -100_000),
                                         (0.004, 100_000)])
def test_streams_at_its_period_by_a_clock_apart_from_the_hosts(period, ppm):
    n = 60
    with FakeStmo(period=period) as fake:
        fake.clock_ppm = ppm
        fake.keep_schedule = True
        fake.max_cycles = n
        fake.stamp_start = 0
        c = Client(fake)
        try:
            c.send(START)
            got = []
            while len(got) < n:
                b = c.recv()
                assert b is not None, len(got)
                got.append((time.monotonic(), b))
        finally:
            c.close()
        cycles = fake.controller_cycles()
    # The stamps go by the controller's own period, whatever its clock against the host's ...
    assert [u32(b, 8) for _, b in got] == list(range(1, n + 1))
    assert [u32(b, 20) for _, b in got] == [round(1000 * period * k) for k in range(n)]
    # ... and the statuses come at its period in host time: against the earliest of each
    # third (a loaded machine only delays a status), the schedule neither gains nor loses.
    host = period * (1 + ppm * 1e-6)
    for times in ([t for t, _ in got], [c.t for c in cycles]):
        off = [t - k * host for k, t in enumerate(times)]
        assert abs(min(off[-n // 3:]) - min(off[:n // 3])) < 0.3 * period, (host, off)


def test_commands_lost_on_their_way_in_reach_nothing_but_their_record(fake, client):
    fake.lose_commands = {1, 4}
    fake.lose_seqs = {6}
    fired = []
    fake.at = {("motion", n): (lambda f, n=n: fired.append(n)) for n in (1, 2, 4)}
    client.send(START)
    fake.wait_for("start")
    statuses = []
    for seq in range(1, 9):
        fake.step()
        statuses.append(client.recv())
        client.send(motion_bytes(5, seq, position=(float(seq),) + (0.0,) * 8))
        _wait_arrived(fake, seq)
    client.send(motion_bytes(5, 6, position=(6.5,) + (0.0,) * 8))   # every command with the seq
    _wait_arrived(fake, 9)
    fake.step()
    statuses.append(client.recv())
    assert [dg.seq for dg in fake.lost_commands] == [1, 4, 6, 6]
    assert [m.seq for m in fake.motions()] == sorted(fake.answers) == [2, 3, 5, 7, 8]
    assert not any(dg in fake.received for dg in fake.lost_commands)
    # `at` counts the lost ones and fires at them.
    assert fired == [1, 2, 4]
    # The controller did not hear the first: command_received is still clear after it.
    assert [b[12] & 2 for b in statuses[:3]] == [0, 0, 2]
    cycles = fake.controller_cycles()
    assert {c.seq: c.command.position[0] for c in cycles if c.command} == {2: 2.0, 3: 3.0, 5: 5.0, 7: 7.0, 8: 8.0}
    assert fake.dry_cycles() == [3, 5, 8]


def test_after_last_acts_at_the_cycles_after_the_flagged_command(fake, client):
    seen = {}

    def note(key, knob=None):
        def hook(f):
            seen[key] = f.cycle
            if knob:
                getattr(f, knob).add(f.cycle)
        return hook
    fake.at = {("motion", 3): note("flagged"), ("after_last", 0): note(0, "not_ready_cycles"),
               ("after_last", 2): note(2, "skip_cycles"), ("after_last", 4): note(4)}
    client.send(START)
    fake.wait_for("start")
    got = []
    for seq in range(1, 9):
        fake.step()
        got += client.recv_quiet(first=0.2, quiet=0.01)
        if seq <= 3 or seq == 5:
            # 3 is flagged; so is 5, which does not count again.
            client.send(motion_bytes(5, seq, last=int(seq in (3, 5))))
            fake.wait_count("motion", min(seq, 3) + (seq == 5))
    # The flagged command came before cycle 3: cycle 3 is the first after it.
    assert seen == {"flagged": 3, 0: 3, 2: 5, 4: 7}
    assert [(u32(b, 8), b[12] & 1) for b in got] == [(1, 1), (2, 1), (3, 1), (4, 0), (5, 1), (7, 1), (8, 1)]
    # A Start counts again from the next flagged command.
    mark = fake.mark()
    client.send(START)
    fake.wait_for("start", start=mark)
    fake.at = {("after_last", 0): note("again")}
    fake.step(2)
    client.send(motion_bytes(5, 10, last=1))
    fake.wait_count("motion", 5)
    assert "again" not in seen
    fake.step()
    assert seen["again"] == 2


def _answered_stream(knob=None, flag=-1, setpoints=None, cycles=85, period=0.004):
    """A stream of `cycles` at `period` whose client answers each ready status whose seq it
    has not answered yet with the next setpoint (the one at `flag` flagged as last), until
    none is left; knob(fake) runs at the 25th command.  The limits scale with the period, so
    that the same setpoints come as near them at any period.  Returns the fake and the cycle
    index that was next when the knob ran."""
    setpoints = setpoints or _smooth(60) + [5.0, 5.0]
    flagged = range(len(setpoints))[flag] if flag is not None else None
    event = []
    fake = FakeStmo(period=period)
    r = 0.004 / period
    fake.thresholds = limit_tables(velocity=200.0 * r, acceleration=2e3 * r ** 2, jerk=2e5 * r ** 3, payload=0.5)
    fake.max_cycles = cycles

    def at(f):
        event.append(f.cycle)
        if knob:
            knob(f)
    fake.at[("motion", 25)] = at
    with fake:
        c = Client(fake)
        try:
            c.send(START)
            answered, i = set(), 0
            deadline = time.monotonic() + 20
            while (b := c.recv(0.3)) is not None or not fake.stream_done.is_set():
                assert time.monotonic() < deadline, "the stream did not end"
                if b is None or not b[12] & 1 or u32(b, 8) in answered or i == len(setpoints):
                    continue
                answered.add(u32(b, 8))
                c.send(motion_bytes(5, u32(b, 8), position=(setpoints[i],) + (0.0,) * 8, last=int(i == flagged)))
                i += 1
            _wait_arrived(fake, i)
        finally:
            c.close()
    return fake, event[0]


def _wait_arrived(fake, n, timeout=2.0):
    """Waits until n motion commands have reached the fake, lost ones included."""
    with fake._cond:
        assert fake._cond.wait_for(lambda: len(fake.motions()) + len(fake.lost_commands) >= n, timeout), \
            (len(fake.motions()), len(fake.lost_commands), n)


# knob(fake) at the 25th command, E the cycle it applies to; what shows it happened, given
# the cycles, the statuses sent by cycle and the fake; then what the controller ran: dry cycles, held
# cycles, how the first fault begins, ended at rest, where J1 moved on after a hold.
def _sent_t(sent, k):
    return next(x.t for x in sent if x.cycle == k and not x.copy)


_CLEAN = lambda e: ([], [], None, True, [])  # noqa: E731
_SEEN = lambda c, s, e, f: True  # noqa: E731
_IN_TURN = lambda c, s, e, f: c[e].t < _sent_t(s, e) < _sent_t(s, e + 1)  # noqa: E731
_HELD_ONCE = lambda e: ([e], [e], f"cycle {e} ", True, list(range(e + 1, 63)))  # noqa: E731
# Held once, and the setpoint of the held cycle went nowhere: the motion ends a cycle sooner.
_SPENT_ONCE = lambda e: ([e], [e], f"cycle {e} ", True, list(range(e + 1, 62)))  # noqa: E731
MODEL_CASES = {
    "clean": (None, _SEEN, -1, _CLEAN),
    "a lost status": (lambda f: f.skip_cycles.add(f.cycle), lambda c, s, e, f: not c[e].status_sent, -1, _HELD_ONCE),
    "a seq repeated": (lambda f: f.seq_at.__setitem__(f.cycle, f.next_seq - 1),
                       lambda c, s, e, f: c[e].seq == c[e - 1].seq == c[e + 1].seq - 1, -1, _HELD_ONCE),
    # The answer to the later status comes first and takes its cycle: the earlier is past.
    "statuses swapped": (lambda f: f.swap_cycles.add(f.cycle),
                         lambda c, s, e, f: [x.cycle for x in s if x.cycle in (e, e + 1)] == [e + 1, e]
                         and _sent_t(s, e) > c[e + 1].t, -1, _SPENT_ONCE),
    "a command lost": (lambda f: f.lose_seqs.add(f.next_seq),
                       lambda c, s, e, f: [dg.seq for dg in f.lost_commands] == [c[e].seq] and c[e].status_sent
                       and c[e].seq not in f.answers, -1, _SPENT_ONCE),
    "a duplicated status": (lambda f: f.repeats_cycles.__setitem__(f.cycle, [f.cycle - 1]),
                            lambda c, s, e, f: [x.cycle for x in s if x.copy] == [e - 1], -1, _CLEAN),
    "a late status": (lambda f: f.late.__setitem__(f.cycle, f.period - 0.0002), _IN_TURN, -1, _CLEAN),
    "a late status by seq": (lambda f: f.late_seq.__setitem__(f.next_seq, f.period - 0.0002), _IN_TURN, -1, _CLEAN),
    "bunched statuses": (lambda f: f.bursts_cycles.__setitem__(f.cycle, 3),
                         lambda c, s, e, f: _sent_t(s, e + 1) > _sent_t(s, e) > c[e + 2].t, -1, _CLEAN),
    "a seq jump": (lambda f: f.seq_at.__setitem__(f.cycle, f.next_seq + 7),
                   lambda c, s, e, f: c[e].seq == c[e - 1].seq + 8, -1, _CLEAN),
    "a not-ready spell": (lambda f: f.not_ready_cycles.update(range(f.cycle, f.cycle + 10)),
                          lambda c, s, e, f: [x.ready for x in c[e - 1:e + 11]] == [True] + [False] * 10 + [True], -1,
                          lambda e: ([], list(range(e, e + 10)), f"cycle {e} ", True, list(range(e + 10, 72)))),
    "flagged while moving": (None, _SEEN, 40, lambda e: ([], [], "after cycle 40 ", False, [])),
    "no flagged end": (None, _SEEN, None, lambda e: (list(range(62, 85)), list(range(62, 85)), None, False, [])),
}


@pytest.mark.parametrize("period", [0.004, 0.012])
@pytest.mark.parametrize("knob, seen, flag, expect", MODEL_CASES.values(), ids=MODEL_CASES.keys())
def test_controller_cycles_say_what_each_cycle_executed(knob, seen, flag, expect, period):
    fake, e = _answered_stream(knob, flag, period=period)
    dry, held, fault, ended, moved = expect(e)
    cycles = fake.controller_cycles()
    faults = fake.executed_faults()
    assert seen(cycles, fake.sent, e, fake), e
    assert (fake.dry_cycles(), fake.held_cycles(), fake.ended_at_rest(), fake.moved_on_after_hold()) == \
        (dry, held, ended, moved), (e, faults)
    assert faults[0].startswith(fault) if fault else faults == [], (e, faults)
    assert len(cycles) == 85
    last = max(c.index for c in cycles if c.command)
    assert cycles[last].command.last_command == (flag is not None)
    assert [c.index for c in cycles if c.motion] == list(range(0, last + 1 if flag is not None else 85))
    j1 = 0.0
    for c in cycles:
        if c.command:
            assert c.command.seq == c.seq and c.ready
            j1 = c.command.position[0]
        assert c.j1 == j1
    # A hold breaks the limits only as executed: the commands in the order of their seqs keep to
    # them, unless one of them went nowhere.
    if fault and fault.startswith("cycle ") and expect is not _SPENT_ONCE:
        assert fake.stream_faults() == []


# ------------------------------------------------------------------ the controller's model, any schedule

SEED = int(os.environ.get("KESTRUNE_TEST_SEED") or random.randrange(1 << 32))


def _random_schedule(rng, n):
    """Seqs per cycle and the knobs that give them, with losses, not-ready spells,
    copies, bunches, swaps and lost commands at random cycles."""
    knobs = {"seq_at": {}, "skip_cycles": set(), "not_ready_cycles": set(), "repeats_cycles": {},
             "bursts_cycles": {}, "swap_cycles": set(), "lose_commands": set()}
    events = {rng.randrange(1, n): rng.choice(["repeat", "jump", "restart", "back", "lost", "not ready",
                                                "copy", "bunch", "swap", "lost command"])
              for _ in range(rng.randint(0, 6))}
    for k, kind in events.items():
        if kind == "lost":
            knobs["skip_cycles"].update(range(k, k + rng.randint(1, 3)))
        elif kind == "not ready":
            knobs["not_ready_cycles"].update(range(k, k + rng.randint(1, 10)))
        elif kind == "bunch":
            knobs["bursts_cycles"][k] = rng.randint(2, 4)
        elif kind == "swap":
            knobs["swap_cycles"].add(k)
        elif kind == "lost command":
            knobs["lose_commands"].update(range(k, k + rng.randint(1, 2)))
    seqs = [1]
    for k in range(1, n):
        kind, prev = events.get(k), seqs[-1]
        seq = {"repeat": prev, "jump": prev + 1 + rng.randint(1, 20), "restart": 1,
               "back": max(0, prev - rng.randint(1, 30))}.get(kind, prev + 1)
        if kind in ("repeat", "jump", "restart", "back"):
            knobs["seq_at"][k] = seq
        seqs.append(seq)
    for k, kind in events.items():
        if kind == "copy":
            # Of a status that went out, so that what the client sees tells which did.
            sources = [j for j in range(max(0, k - 5), k + 1) if j not in knobs["skip_cycles"]]
            if sources and k not in knobs["skip_cycles"]:
                knobs["repeats_cycles"][k] = [rng.choice(sources)]
    return seqs, knobs


def _check_model(fake, cycles, seqs, knobs, seen, order, where):
    n = len(seqs)
    assert [c.index for c in cycles] == list(range(n)), where
    assert [c.seq for c in cycles] == seqs, where
    assert [c.stamp for c in cycles] == [cycles[0].stamp + 8 * k for k in range(n)], where
    assert [c.ready for c in cycles] == [k not in knobs["not_ready_cycles"] for k in range(n)], where
    assert [c.status_sent for c in cycles] == [k in seen for k in range(n)], where
    start = max(i for i, dg in enumerate(fake.received) if dg.packet.kind == "start")
    commands = [dg for dg in fake.received[start:] if dg.packet.kind == "motion"]
    at = {id(c.command): c.index for c in cycles if c.command is not None}
    assert len(at) == sum(c.command is not None for c in cycles), where   # each command once at most
    # In the order they came, each command went to the earliest ready cycle that had its seq,
    # was due when it came and came after the last cycle that had executed one; or, with no
    # such cycle, to none.  After the one flagged as last nothing executed.
    waiting, end = 0, None
    for dg in commands:
        can = [c.index for c in cycles[waiting:] if c.ready and c.seq == dg.packet.seq and c.t <= dg.t]
        k = at.pop(id(dg.packet), None)
        assert k == (can[0] if can else None), (where, dg.packet.seq, can, k)
        if k is not None:
            waiting = k + 1
            if dg.packet.last_command:
                end = k
                break
    assert at == {}, where
    ran = [c.index for c in cycles if c.command is not None]
    first = ran[0] if ran else None
    end = end if end is not None else n - 1
    j1 = 0.0
    for c in cycles:
        j1 = c.command.position[0] if c.command is not None else j1
        motion = first is not None and first <= c.index <= end
        assert (c.j1, c.motion, c.held, c.dry) == (j1, motion, motion and c.command is None,
                                                    motion and c.command is None and c.ready), (where, c)
    # The commands lost on the way in are the ones numbered so, and nothing else knows them.
    lost = [n for n, _, _ in order if n in knobs["lose_commands"]]
    assert [round(dg.position[0] / 0.25) for dg in fake.lost_commands] == lost, where
    assert not {round(dg.position[0] / 0.25) for dg in commands} & set(lost), where
    if order and order[0][1] is not None and len(set(seqs)) == len(seqs):
        # A client that answers each ready status as it comes: every answer that arrived
        # executed, but one to a status older than one answered before it (swapped on the way).
        # (Where a seq comes twice, the answer to the later status goes to an earlier one that
        # was lost.)
        waiting, ran = 0, set()
        for n_, k, last in order:
            if n_ not in lost and k >= waiting:
                ran.add(k)
                waiting = k + 1
                if last:
                    break
        assert fake.dry_cycles() == [c.index for c in cycles if c.motion and c.ready and c.index not in ran], where
    hold = next((c for c in cycles if c.held), None)
    assert fake.moved_on_after_hold() == ([] if hold is None else [
        c.index for c in cycles[hold.index + 1:] if c.command is not None and c.j1 != hold.j1]), where


def test_the_controller_model_holds_for_any_seq_schedule_and_client():
    print(f"seed {SEED} (KESTRUNE_TEST_SEED={SEED} replays it)")
    for case in range(60):
        seed = SEED + case
        rng = random.Random(seed)
        n = rng.randint(10, 60)
        seqs, knobs = _random_schedule(rng, n)
        honest = rng.random() < 0.5
        flag_at = rng.randrange(n + 10) if honest else None
        where = f"seed {seed} ({'honest' if honest else 'random'} client, {n} cycles, knobs {knobs})"
        with FakeStmo() as fake:
            c = _started(fake, knobs)
            try:
                stamp0, seen, answers, pending, sent, order = None, set(), 0, [], 0, []
                for step in range(n):
                    before = len(fake.sent)
                    fake.step()
                    for b in [c.recv() for _ in range(len(fake.sent) - before)]:
                        stamp0 = u32(b, 20) if stamp0 is None else stamp0
                        k = (u32(b, 20) - stamp0) // 8
                        copy = k in seen
                        seen.add(k)
                        if honest:
                            if not copy and b[12] & 1 and answers <= flag_at:
                                pending.append((step, u32(b, 8), answers == flag_at, k))
                                answers += 1
                        elif rng.random() < 0.8:
                            pending.append((step + rng.choice([0, 0, 1, 2]), u32(b, 8), rng.random() < 0.05, None))
                    for due, seq, last, k in [p for p in pending if p[0] <= step]:
                        sent += 1
                        order.append((sent, k, last))
                        c.send(motion_bytes(5, seq, position=(0.25 * sent,) + (0.0,) * 8, last=int(last)))
                    pending = [p for p in pending if p[0] > step]
                    _wait_arrived(fake, sent)
            finally:
                c.close()
            _check_model(fake, fake.controller_cycles(), seqs, knobs, seen, order, where)


# ------------------------------------------------------------------ answer check

@pytest.mark.parametrize("kernel", [False, True])
def test_answer_latencies(kernel):
    with FakeStmo(period=0.004, kernel_timestamps=kernel) as fake:
        fake.max_cycles = 40
        fake.not_ready = {7}
        c = Client(fake)
        try:
            c.send(START)
            answered = []
            # Until the stream has ended and nothing more comes.
            deadline = time.monotonic() + 10
            while (b := c.recv(0.3)) is not None or not fake.stream_done.is_set():
                if b is None:
                    assert time.monotonic() < deadline, "the stream did not end"
                    continue
                seq = u32(b, 8)
                if b[12] & 1 and seq % 5:
                    c.send(motion_bytes(5, seq))
                    answered.append(seq)
            assert fake.stream_done.is_set()
        finally:
            c.close()
        fake.wait_count("motion", len(answered))
        lat = dict(fake.answer_latencies())
        assert fake.kernel_timestamps == kernel and all(dg.kt is not None for dg in fake.received) == kernel
    assert sorted(lat) == [s for s in range(1, 41) if s != 7]
    assert [s for s, v in lat.items() if v is None] == [5, 10, 15, 20, 25, 30, 35, 40]
    assert sorted(s for s, v in lat.items() if v is not None) == answered
    assert all(0 < v < 0.1 for v in lat.values() if v is not None)
    # `start` counts from an index of `sent`.
    later = fake.answer_latencies(start=20)
    assert [s for s, _ in later] == list(range(21, 41))


# ------------------------------------------------------------------ life cycle

def test_shutdown_leaves_nothing_behind():
    before = set(threading.enumerate())
    with FakeStmo(period=0.002) as fake:
        c = Client(fake)
        c.send(START)
        assert c.recv() is not None
        thread, sock = fake._thread, fake._sock
        assert thread in threading.enumerate()
    c.close()
    assert not thread.is_alive() and set(threading.enumerate()) <= before
    assert sock.fileno() == -1
    # The address is free again at once.
    with FakeStmo(fake.host) as again:
        assert again.host == fake.host


def test_hosts_are_distinct_and_a_taken_address_is_skipped():
    hosts = [next_host() for _ in range(5)]
    assert len(set(hosts)) == 5 and all(h.startswith("127.0.0.") for h in hosts)
    with FakeStmo() as a:
        with pytest.raises(OSError):
            FakeStmo(a.host).start()
        with FakeStmo() as b:
            assert b.host != a.host


def test_a_failure_in_the_fake_thread_is_raised_at_stop():
    fake = FakeStmo(period=0.002)
    fake.status_for = lambda seq: 1 / 0
    fake.start()
    c = Client(fake)
    c.send(START)
    deadline = time.monotonic() + 5
    while fake.error is None and time.monotonic() < deadline:
        time.sleep(0.002)
    c.close()
    with pytest.raises(RuntimeError, match="failed") as e:
        fake.stop()
    assert isinstance(e.value.__cause__, ZeroDivisionError)
