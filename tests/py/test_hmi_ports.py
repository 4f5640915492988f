"""The data ports of HmiDriver against the fake controller: the request
frames of reads and writes, the decoding of every port kind, the value
conversion, and every refusal with nothing sent and the sequence byte kept."""
import collections.abc
import struct

import pytest

from fake_hmi import EXT_REQ, REQ
from hmi_session import drv, fake  # noqa: F401 (fixtures)
from hmi_session import raises_exactly
from kestrune._kestrune_core import hmi

pytestmark = pytest.mark.threaded

HmiDriver = hmi.HmiDriver
V = hmi._DataPortVariants

NAMES = ["DigitalInput", "DigitalOutput", "RobotInput", "RobotOutput", "UopInput", "UopOutput", "SopInput",
         "SopOutput", "WeldInput", "WeldOutput", "WireStickInput", "WireStickOutput", "GroupInput", "GroupOutput",
         "AnalogInput", "AnalogOutput", "Register", "Command"]

# name: (segment, base, index base, unit)
TABLE = {
    "DigitalInput": (72, 0, 0, "bit"), "DigitalOutput": (70, 0, 1, "bit"),
    "RobotInput": (72, 5000, 0, "bit"), "RobotOutput": (70, 5000, 1, "bit"),
    "UopInput": (72, 6000, 0, "bit"), "UopOutput": (70, 6000, 1, "bit"),
    "SopInput": (72, 7000, 1, "bit"), "SopOutput": (70, 7000, 1, "bit"),
    "WeldInput": (72, 8000, 0, "bit"), "WeldOutput": (70, 8000, 1, "bit"),
    "WireStickInput": (72, 8400, 0, "bit"), "WireStickOutput": (70, 8400, 1, "bit"),
    "GroupInput": (12, 0, 0, "word"), "GroupOutput": (10, 0, 1, "word"),
    "AnalogInput": (12, 1000, 0, "word"), "AnalogOutput": (10, 1000, 1, "word"),
    "Register": (8, 0, 1, "word"), "Command": (56, 0, 0, "text"),
}
INPUTS = ["DigitalInput", "RobotInput", "UopInput", "SopInput", "WeldInput", "WireStickInput", "GroupInput",
          "AnalogInput"]
READABLE = [n for n in NAMES if n != "Command"]


def port(name):
    return getattr(hmi, name)


def last(fake, n=1):
    return fake.requests()[-n:] if n > 1 else fake.requests()[-1]


def one_write(drv, fake, fn):
    before = len(fake.requests())
    assert fn().wait_timeout(5) is None
    reqs = fake.requests()
    assert len(reqs) == before + 1
    return reqs[-1]


def test_variants_enumeration():
    for i, n in enumerate(NAMES):
        m = getattr(V, n)
        assert int(m) == i
        assert m is getattr(V, n)
        assert type(m) is V
    assert repr(V.RobotInput) == str(V.RobotInput) == "_DataPortVariants.RobotInput"
    assert (V.RobotInput == 2) is False
    assert V.RobotInput != V.RobotOutput
    with pytest.raises(TypeError):
        V.RobotInput < V.RobotOutput
    hash(V.RobotInput)
    for cls in (V, hmi.DataPort):
        with pytest.raises(TypeError):
            cls()
        assert not cls.__doc__
        with pytest.raises(TypeError):
            type("X", (cls,), {})


def test_constants_and_registration_order():
    assert hmi.__all__[:4] == ["HmiDriver", "_DataPortVariants", "DataPort", "HmiHandle"]
    assert hmi.__all__[-18:] == NAMES
    for n in NAMES:
        p = port(n)
        assert type(p) is hmi.DataPort
        assert p == p and p != hmi.Register or n == "Register"
        assert repr(p).startswith("<builtins.DataPort object at ")
    assert [m for m in dir(hmi.DataPort) if not m.startswith("__")] == []


def test_method_signatures():
    assert HmiDriver.read.__text_signature__ == "($self, port, index, count=1)"
    assert HmiDriver.write.__text_signature__ == "($self, port, index, value)"
    assert HmiDriver.write_unsafe.__text_signature__ == "($self, port, index, value)"
    names = [n for n in HmiDriver.__dict__ if not n.startswith("__")]
    i = names.index("write")
    assert names[i:i + 3] == ["write", "write_unsafe", "read"]


# ---------------------------------------------------------------- write frames

WRITE_FRAMES = [
    # (port, index, value, segment, target_index, target_size, msg_type, data)
    ("DigitalOutput", 3, True, 70, 2, 1, REQ, "040000000000"),
    ("DigitalOutput", 8, [True, True], 70, 7, 2, REQ, "800100000000"),
    ("DigitalOutput", 7, [True, True, True], 70, 6, 3, REQ, "c00100000000"),
    ("RobotOutput", 1, [True, False, True, True, False, False, False, False, True], 70, 5000, 9, REQ, "0d0100000000"),
    ("Register", 5, [1, -2, 300], 8, 4, 3, REQ, "0100feff2c01"),
    ("Register", 5, [1, -2, 300, 4], 8, 4, 4, EXT_REQ, "0100feff2c010400"),
    ("Register", 1, [-1], 8, 0, 1, REQ, "ffff00000000"),
    ("Register", 2, [True, False], 8, 1, 2, REQ, "010000000000"),
    ("GroupOutput", 1, 7, 10, 0, 1, REQ, "070000000000"),
    ("AnalogOutput", 2, (32767, -32768), 10, 1001, 2, REQ, "ff7f00800000"),
    ("Command", 0, "CLRALM", 56, 0, 6, REQ, "434c52414c4d"),
    ("Command", 0, "CLRALMX", 56, 0, 7, EXT_REQ, "434c52414c4d58"),
    ("Command", 0, ["AB", "CD"], 56, 0, 5, REQ, "41420d434400"),
    ("Command", 0, ["", "X"], 56, 0, 2, REQ, "0d5800000000"),
    ("Command", 3, ["A", "", "B"], 56, 3, 4, REQ, "410d0d420000"),
    ("Command", 0, ["a\rb"], 56, 0, 3, REQ, "610d62000000"),
]


@pytest.mark.parametrize("name, index, value, seg, tidx, tsize, mtype, data", WRITE_FRAMES)
def test_write_frames(name, index, value, seg, tidx, tsize, mtype, data, drv, fake):
    f = one_write(drv, fake, lambda: drv.write(port(name), index, value))
    assert (f.service_request, f.segment, f.target_index, f.target_size, f.msg_type) == (7, seg, tidx, tsize, mtype)
    if mtype == REQ:
        assert f.payload == bytes.fromhex(data)
        assert f.header["text_len"] == 0 and len(f.raw) == 56
    else:
        assert f.payload == bytes.fromhex(data)
        assert f.header["text_len"] == len(data) // 2
        assert (f.pkt_num, f.total_pkt_num) == (1, 1)
        assert f.body[:6] == bytes(6)
    h = f.header
    assert (h["pkt_type"], h["operation1"], h["operation2"], h["mbox_dst"], h["pkt_num"], h["total_pkt_num"]) == \
        (2, 256, 256, 0x0E10, 1, 1)
    assert h["seq1"] == h["seq2"] == f.seq


def test_whole_messages_of_the_worked_examples(drv, fake):
    # connect used 0, 1, 2: two writes bring the counter to 5.
    drv.write(hmi.Register, 1, 0).wait_timeout(5)
    drv.write(hmi.Register, 1, 0).wait_timeout(5)
    f = one_write(drv, fake, lambda: drv.write(hmi.DigitalOutput, 3, True))
    assert f.raw == bytes.fromhex(
        "0200" "0500" "0000" "0000" "00010000" "00000000" "00010000" "00000000" "0000" "000000" "00" "05" "c0"
        "00000000" "100e0000" "01" "01" "07" "46" "0200" "0100" "040000000000" "0000")
    f = one_write(drv, fake, lambda: drv.write(hmi.Register, 5, [1, -2, 300, 4]))
    assert f.raw[4:6] == b"\x08\x00" and f.raw[31] == 0x80
    assert f.raw[42:56] == bytes.fromhex("000000000000010107080400" "0400")
    assert f.raw[56:] == bytes.fromhex("0100feff2c010400")


@pytest.mark.parametrize("index, inline_max", [(1, 48), (2, 47), (8, 41), (9, 48)])
def test_bit_inline_extended_switch(index, inline_max, drv, fake):
    f = one_write(drv, fake, lambda: drv.write(hmi.DigitalOutput, index, [True] * inline_max))
    assert f.msg_type == REQ and f.target_size == inline_max
    f = one_write(drv, fake, lambda: drv.write(hmi.DigitalOutput, index, [True] * (inline_max + 1)))
    s = (index - 1) % 8
    assert f.msg_type == EXT_REQ and f.header["text_len"] == (s + inline_max + 1 + 7) // 8 == 7
    assert f.target_index == index - 1 and f.target_size == inline_max + 1
    assert fake.memory.bits(70, index - 1, inline_max + 2) == [True] * (inline_max + 1) + [False]


def test_unaligned_bit_packing_keeps_neighbours_zero(drv, fake):
    vals = [True, False, True, True, False, True, True, True, False, True, True]
    f = one_write(drv, fake, lambda: drv.write(hmi.WeldOutput, 6, vals))
    # index 6 -> address 8005, s = 5: five zero bits first.
    assert f.target_index == 8005 and f.target_size == 11
    bits = "".join("1" if v else "0" for v in [False] * 5 + vals)
    bits += "0" * (-len(bits) % 8)
    expect = bytes(int(bits[i:i + 8][::-1], 2) for i in range(0, len(bits), 8))
    assert f.payload[:len(expect)] == expect and f.payload[len(expect):] == bytes(6 - len(expect))
    assert fake.memory.bits(70, 8005, 11) == vals


@pytest.mark.parametrize("name", NAMES)
def test_empty_list_goes_inline_with_nothing(name, drv, fake):
    f = one_write(drv, fake, lambda: drv.write_unsafe(port(name), 1, []))
    assert (f.msg_type, f.target_size, f.payload) == (REQ, 0, bytes(6))
    seg, base, ib, _ = TABLE[name]
    assert (f.segment, f.target_index) == (seg, base + 1 - ib)


@pytest.mark.parametrize("name", INPUTS)
def test_write_unsafe_reaches_the_inputs(name, drv, fake):
    seg, base, ib, unit = TABLE[name]
    value = True if unit == "bit" else 9
    raises_exactly(PermissionError, "Port is not writable", lambda: drv.write(port(name), 1, value))
    f = one_write(drv, fake, lambda: drv.write_unsafe(port(name), 1, value))
    assert (f.segment, f.target_index, f.target_size) == (seg, base + 1 - ib, 1)


def test_zero_based_ports_take_index_zero(drv, fake):
    assert one_write(drv, fake, lambda: drv.write_unsafe(hmi.DigitalInput, 0, True)).target_index == 0
    f = one_write(drv, fake, lambda: drv.write_unsafe(hmi.RobotInput, 0, True))
    assert (f.segment, f.target_index) == (72, 5000)
    assert one_write(drv, fake, lambda: drv.write_unsafe(hmi.WeldInput, 0, True)).target_index == 8000
    assert one_write(drv, fake, lambda: drv.write(hmi.Command, 0, "X")).target_index == 0


def test_commands_are_logged_split_at_carriage_returns(drv, fake):
    drv.write(hmi.Command, 0, ["SETASG 1 2 R[1] 1", "CLRALM"]).wait_timeout(5)
    drv.write(hmi.Command, 0, "").wait_timeout(5)
    drv.write(hmi.Command, 0, []).wait_timeout(5)
    assert fake.commands == ["CLRASG", "SETASG 1 2 R[1] 1", "CLRALM", "", ""]
    f = fake.requests()[-3]
    assert f.msg_type == EXT_REQ and f.payload == b"SETASG 1 2 R[1] 1\rCLRALM"


def test_sequence_like_values(drv, fake):
    class Seq(collections.abc.Sequence):
        def __getitem__(self, i):
            return [3, 4][i]

        def __len__(self):
            return 2

    f = one_write(drv, fake, lambda: drv.write(hmi.Register, 1, Seq()))
    assert f.payload[:4] == bytes.fromhex("03000400")
    f = one_write(drv, fake, lambda: drv.write(hmi.Register, 1, True))
    assert f.payload[:2] == b"\x01\x00"

    class MyInt(int):
        pass

    f = one_write(drv, fake, lambda: drv.write(hmi.Register, 1, MyInt(-3)))
    assert f.payload[:2] == b"\xfd\xff"


# ---------------------------------------------------------------- read frames and decoding

READ_FRAMES = [
    # (port, index, count, segment, target_index, target_size)
    ("DigitalInput", 3, 1, 72, 0, 1),
    ("DigitalOutput", 12, 3, 70, 8, 8),
    ("RobotOutput", 1, 10, 70, 5000, 16),
    ("AnalogInput", 2, 1, 12, 1002, 1),
    ("AnalogOutput", 1, 1, 10, 1000, 1),
    ("Register", 5, 3, 8, 4, 3),
    ("Register", 5, 1, 8, 4, 1),
    ("DigitalInput", 0, 9, 72, 0, 16),
    ("SopInput", 9, 1, 72, 7008, 1),
    ("WireStickInput", 15, 2, 72, 8408, 16),
]


@pytest.mark.parametrize("name, index, count, seg, tidx, tsize", READ_FRAMES)
def test_read_frames(name, index, count, seg, tidx, tsize, drv, fake):
    drv.read(port(name), index, count).wait_timeout(5)
    f = last(fake)
    assert (f.service_request, f.segment, f.target_index, f.target_size, f.msg_type) == (4, seg, tidx, tsize, REQ)
    h = f.header
    assert (h["pkt_type"], h["operation1"], h["operation2"], h["text_len"]) == (2, 512, 512, 0)
    assert f.payload == bytes(6)


def test_bit_reads_decode_from_the_first_point(drv, fake):
    for k in (3, 4, 5, 11, 12, 13):
        fake.memory.set(70, k, 1)
    assert drv.read(hmi.DigitalOutput, 12, 3).wait_timeout(5) == [True, True, True]
    assert drv.read(hmi.DigitalOutput, 12, 4).wait_timeout(5) == [True, True, True, False]
    assert drv.read(hmi.DigitalOutput, 4).wait_timeout(5) is True
    assert drv.read(hmi.DigitalOutput, 3).wait_timeout(5) is False
    assert drv.read(hmi.DigitalOutput, 1, 14).wait_timeout(5) == [k in (3, 4, 5, 11, 12, 13) for k in range(14)]


def test_word_reads_decode_signed(drv, fake):
    fake.memory.set(8, 4, 0xFFFF)
    fake.memory.set(8, 5, 2)
    fake.memory.set(8, 6, 0x8000)
    assert drv.read(hmi.Register, 5, 3).wait_timeout(5) == [-1, 2, -32768]
    assert drv.read(hmi.Register, 5).wait_timeout(5) == -1
    words = list(range(-10, 10))
    drv.write(hmi.Register, 100, words).wait_timeout(5)
    assert drv.read(hmi.Register, 100, 20).wait_timeout(5) == words


@pytest.mark.parametrize("name", READABLE)
def test_every_port_reads_back_what_was_written(name, drv, fake):
    seg, base, ib, unit = TABLE[name]
    index = 13
    if unit == "bit":
        vals = [bool(k % 3) for k in range(19)]
        drv.write_unsafe(port(name), index, vals).wait_timeout(5)
        assert fake.memory.bits(seg, base + index - ib, 19) == vals
        assert drv.read(port(name), index, 19).wait_timeout(5) == vals
        assert drv.read(port(name), index + 1, 5).wait_timeout(5) == vals[1:6]
        assert drv.read(port(name), index + 1).wait_timeout(5) is True
        assert drv.read(port(name), index).wait_timeout(5) is False
    else:
        vals = [7, -7, 32767, -32768, 0]
        drv.write_unsafe(port(name), index, vals).wait_timeout(5)
        assert fake.memory.words(seg, base + index - ib, 5) == vals
        assert drv.read(port(name), index, 5).wait_timeout(5) == vals
        assert drv.read(port(name), index + 1).wait_timeout(5) == -7


def test_short_answers_are_malformed(drv, fake):
    fake.answer = lambda frame, f: __import__("fake_hmi").ext_resp(frame.seq, b"\x01", segment=frame.segment)
    h = drv.read(hmi.Register, 1, 2)
    raises_exactly(Exception, "Malformed Response", lambda: h.wait_timeout(5))
    h = drv.read(hmi.DigitalInput, 0, 9)
    raises_exactly(Exception, "Malformed Response", lambda: h.wait_timeout(5))
    assert drv.read(hmi.DigitalInput, 0, 8).wait_timeout(5) == [True] + [False] * 7


# ---------------------------------------------------------------- refusals

RANGE = "out of range integral type conversion attempted"


def gen():
    yield True


REFUSALS = [
    ("read", ("Command", 0), PermissionError, "Port is not readable"),
    ("read", ("Command", 0, 0), PermissionError, "Port is not readable"),
    ("read", ("Command", 70000), PermissionError, "Port is not readable"),
    ("read", ("DigitalOutput", 65536), ValueError, RANGE),
    ("read", ("DigitalOutput", 65536, 0), ValueError, "Count must be positive"),
    ("read", ("RobotOutput", 0, 0), ValueError, "Count must be positive"),
    ("read", ("RobotOutput", 0), Exception, "Zero Index"),
    ("read", ("Register", 0), Exception, "Zero Index"),
    ("read", ("Register", 0, 2), Exception, "Zero Index"),
    ("read", ("SopInput", 0), Exception, "Zero Index"),
    ("read", ("Register", 1, 65536), ValueError, RANGE),
    ("read", ("Register", 65536, 2), ValueError, RANGE),
    ("read", ("DigitalInput", 0, 65536), ValueError, RANGE),
    ("read", ("RobotInput", 65536 - 5000), ValueError, RANGE),
    ("read", ("RobotOutput", 65537 - 5000, 2), ValueError, RANGE),
    ("read", ("AnalogInput", 65535), ValueError, RANGE),
    ("read", ("DigitalInput", 7, 65535), ValueError, RANGE),
    ("write", ("DigitalInput", 0, True), PermissionError, "Port is not writable"),
    ("write", ("DigitalInput", 0, "x"), PermissionError, "Port is not writable"),
    ("write_unsafe", ("SopInput", 0, True), Exception, "Zero Index"),
    ("write", ("Register", 0, 5), Exception, "Zero Index"),
    ("write", ("Register", 0, "x"), TypeError, "Expected type int"),
    ("write", ("Register", 65536, 5), ValueError, RANGE),
    ("write", ("Command", 65536, "x"), ValueError, RANGE),
    ("write", ("WireStickOutput", 65537 - 8400, True), ValueError, RANGE),
    ("write_unsafe", ("RobotInput", 65536 - 5000, True), ValueError, RANGE),
    ("write", ("AnalogOutput", 65537 - 1000, 1), ValueError, RANGE),
    ("write", ("DigitalOutput", 1, [True] * 65536), ValueError, RANGE),
    ("write", ("Register", 1, [0] * 32768), ValueError, RANGE),
    ("write", ("Command", 0, "x" * 65536), ValueError, RANGE),
    ("write", ("Command", 0, ["x" * 32768, "y" * 32767]), ValueError, RANGE),
    ("write", ("DigitalOutput", 1, 1), TypeError, "Expected type bool"),
    ("write", ("DigitalOutput", 1, [1, 0]), TypeError, "Expected sequence of type bool"),
    ("write", ("DigitalOutput", 1, "True"), TypeError, "Expected type bool"),
    ("write", ("DigitalOutput", 1, {True: 1}), TypeError, "Expected type bool"),
    ("write", ("DigitalOutput", 1, {True}), TypeError, "Expected type bool"),
    ("write", ("DigitalOutput", 1, gen()), TypeError, "Expected type bool"),
    ("write", ("Register", 1, "12"), TypeError, "Expected type int"),
    ("write", ("Register", 1, [5, 2.5]), TypeError, "Expected sequence of type int"),
    ("write", ("Register", 1, 40000), OverflowError, RANGE),
    ("write", ("Register", 1, 32768), OverflowError, RANGE),
    ("write", ("Register", 1, -32769), OverflowError, RANGE),
    ("write", ("GroupOutput", 1, [1, 1 << 70]), OverflowError, "Python int too large to convert to C long"),
    ("write", ("Command", 0, 5), TypeError, "Expected type str"),
    ("write", ("Command", 0, ["a", b"b"]), TypeError, "Expected sequence of type str"),
]


@pytest.mark.parametrize("method, args, cls, text", REFUSALS, ids=lambda x: str(x)[:40])
def test_refusals_send_nothing_and_keep_the_sequence(method, args, cls, text, drv, fake):
    before = len(fake.frames)
    fn = getattr(drv, method)
    raises_exactly(cls, text, lambda: fn(port(args[0]), *args[1:]))
    # The next request takes the byte the refused one would have had: 3.
    assert drv.write(hmi.Register, 1, 0).wait_timeout(5) is None
    frames = fake.frames[before:]
    assert len(frames) == 1 and frames[0].seq == 3


def test_argument_errors(drv, fake):
    e = raises_exactly(TypeError, "'int' object is not an instance of 'DataPort'", lambda: drv.read(5, 0))
    assert e.__notes__ == ["while processing 'port'"]
    raises_exactly(TypeError, "'None' is not an instance of 'DataPort'", lambda: drv.write(None, 0, True))
    with pytest.raises(OverflowError):
        drv.read(hmi.DigitalInput, -1)
    with pytest.raises(OverflowError):
        drv.read(hmi.DigitalInput, 0, -1)
    with pytest.raises(TypeError) as ei:
        drv.read(hmi.DigitalInput, 1.5)
    assert ei.value.__notes__ == ["while processing 'index'"]
    raises_exactly(TypeError, "HmiDriver.write() missing 1 required positional argument: 'value'",
                   lambda: drv.write(hmi.Register, 1))
    assert drv.read(port=hmi.DigitalInput, index=0, count=2).wait_timeout(5) == [False, False]
    assert fake.requests()[-1].seq == 3


@pytest.mark.parametrize("name, index, address", [
    ("DigitalInput", 65535, 65535), ("GroupInput", 65535, 65535), ("Command", 65535, 65535),
    ("DigitalOutput", 65535, 65534), ("GroupOutput", 65535, 65534), ("Register", 65535, 65534),
    ("RobotInput", 65535 - 5000, 65535), ("RobotOutput", 65536 - 5000, 65535),
    ("WireStickOutput", 65536 - 8400, 65535), ("AnalogInput", 65535 - 1000, 65535),
])
def test_last_addressable_index(name, index, address, drv, fake):
    unit = TABLE[name][3]
    value = {"bit": True, "word": 1, "text": "x"}[unit]
    f = one_write(drv, fake, lambda: drv.write_unsafe(port(name), index, value))
    assert f.target_index == address
    if unit != "text":
        drv.read(port(name), index).wait_timeout(5)
        f = last(fake)
        assert f.target_index == (address // 8 * 8 if unit == "bit" else address)


def test_sequence_byte_wraps(drv, fake):
    for _ in range(252):  # 3 to 254
        drv.write(hmi.Register, 1, 0)
    assert drv.write(hmi.Register, 1, 0).wait_timeout(5) is None  # 255
    assert drv.read(hmi.Register, 1).wait_timeout(5) == 0  # 0
    assert [f.seq for f in fake.requests()[-3:]] == [254, 255, 0]


def test_not_connected(fake):
    d = HmiDriver(fake.host)
    raises_exactly(Exception, "Not connected", lambda: d.write(hmi.Register, 1, 5))
    raises_exactly(Exception, "Not connected", lambda: d.read(hmi.Register, 1, 2))
    raises_exactly(Exception, "Zero Index", lambda: d.read(hmi.Register, 0, 2))


def test_text_without_utf8_form_is_refused(drv, fake):
    before = len(fake.frames)
    with pytest.raises(UnicodeEncodeError):
        drv.write(hmi.Command, 0, "a\ud800")
    with pytest.raises(UnicodeEncodeError):
        drv.write(hmi.Command, 0, ["ok", "\udfff"])
    assert len(fake.frames) == before
    f = one_write(drv, fake, lambda: drv.write(hmi.Command, 0, "Zürich"))
    assert f.seq == 3 and f.payload == "Zürich".encode()


def test_threads_share_one_driver_with_distinct_sequence_bytes(drv, fake):
    import threading

    def work(k):
        hs = [drv.write(hmi.Register, 1 + k, [k, j]) for j in range(25)]
        hs += [drv.read(hmi.DigitalInput, k) for _ in range(25)]
        for h in hs:
            h.wait_timeout(5)

    ts = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    seqs = [f.seq for f in fake.requests()[1:]]
    assert len(seqs) == 400
    # 400 requests from 3 on: every byte 3..255 once, then 0..146 again.
    assert sorted(seqs) == sorted(list(range(3, 256)) + list(range(0, 147)))


@pytest.mark.parametrize("name", [n for n in NAMES if n not in INPUTS])
def test_write_accepts_every_output_and_register_and_command(name, drv, fake):
    seg, base, ib, unit = TABLE[name]
    value = {"bit": [True, True], "word": [5, 6], "text": "AB"}[unit]
    f = one_write(drv, fake, lambda: drv.write(port(name), 2, value))
    assert (f.segment, f.target_index, f.target_size) == (seg, base + 2 - ib, 2)


def test_port_calls_meet_a_connect_in_progress(fake):
    import threading
    import time

    fake.init_gate = threading.Event()  # the handshake waits until the checks are done
    d = HmiDriver(fake.host)
    t = threading.Thread(target=d.connect)
    t.start()
    end = time.monotonic() + 5
    while fake.connections < 1 and time.monotonic() < end:
        time.sleep(0.005)
    for fn in (lambda: d.read(hmi.Register, 1), lambda: d.write(hmi.Register, 1, 1),
               lambda: d.write_unsafe(hmi.DigitalInput, 0, True)):
        raises_exactly(RuntimeError, "Already mutably borrowed", fn)
    fake.init_gate.set()
    t.join()
    assert d.read(hmi.Register, 1).wait_timeout(5) == 0
    assert fake.requests()[-1].seq == 3
    d.disconnect()


def test_long_bit_reads_come_back_extended(drv, fake):
    vals = [k % 5 == 0 or k % 7 == 0 for k in range(100)]
    drv.write(hmi.UopOutput, 4, vals).wait_timeout(5)
    assert fake.requests()[-1].msg_type == EXT_REQ
    assert drv.read(hmi.UopOutput, 4, 100).wait_timeout(5) == vals
    f = last(fake)
    # start 3: bytes 6000..6103 -> 104 points.
    assert (f.target_index, f.target_size) == (6000, 104)
    assert drv.read(hmi.UopOutput, 50, 40).wait_timeout(5) == vals[46:86]
