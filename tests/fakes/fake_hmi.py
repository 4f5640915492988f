"""A fake SNPX HMI controller on loopback for the HMI driver tests.

It listens on port 60008 of one loopback address (the driver always dials
60008, so each test takes its own 127.x.y.z), cuts what it receives into
frames of 56 bytes plus the header's text length, answers the handshake
(INIT, the second message, the "CLRASG" command) and answers every read and
write from a per-segment memory, echoing the request's sequence byte.  Every
frame it receives is kept in `frames`.  Behaviour is set per test through the
attributes below; the data-port and ASG tests extend `memory`, `commands`
and `answer`.

ASG side: every "SETASG" text that gets the default answer is parsed into
`asg_commands` and `assignments`; a register read or write that falls inside
an assigned block goes to the bytes of that variable in `variables`.
"""
import itertools
import os
import re
import socket
import struct
import threading
import time

from fake_peer import POLL, FakePeer

HMI_PORT = 60008

_hosts = itertools.count(1)


def next_host():
    """A loopback address no other fake of this process has had: the driver
    always dials 60008, so each fake needs its own; the second byte keeps
    parallel runs of the suite apart."""
    k = next(_hosts)
    return f"127.{100 + os.getpid() % 100}.{k // 250}.{k % 250 + 1}"
MESSAGE_LEN = 56

# Header fields in wire order: name, struct code (little-endian).
HEADER = [("pkt_type", "H"), ("seq1", "H"), ("text_len", "H"), ("unk1", "H"), ("operation1", "I"),
          ("unk2", "I"), ("operation2", "I"), ("unk3", "I"), ("unk4", "H"), ("time", "3s"), ("unk5", "B"),
          ("seq2", "B"), ("msg_type", "B"), ("mbox_src", "I"), ("mbox_dst", "I"), ("pkt_num", "B"),
          ("total_pkt_num", "B")]
_HEADER_FMT = "<" + "".join(code for _, code in HEADER)
assert struct.calcsize(_HEADER_FMT) == 42

INIT, EXT_REQ, EXT_RESP, REQ, ERROR, RESP = 0x00, 0x80, 0x94, 0xC0, 0xD1, 0xD4
READ_SYS_MEMORY, WRITE_SYS_MEMORY = 4, 7
READING, WRITING = 512, 256
GLOBAL_BYTE = 56
BIT_SEGMENTS = {70, 72, 74, 76, 78, 80, 82, 84, 86}
WORD_SEGMENTS = {8, 10, 12}
REGISTERS = 8

# "SETASG <address> <size> <name> <multiplier>", single blanks, nothing more.
_SETASG = re.compile(r"SETASG ([0-9]+) ([0-9]+) ([^\s]+) (-?[0-9]+(?:\.[0-9]+)?)", re.ASCII)


def header_bytes(**fields):
    """42 header bytes; fields not given are zero."""
    values = []
    for name, code in HEADER:
        v = fields.get(name, b"\0\0\0" if code == "3s" else 0)
        values.append(v)
    return struct.pack(_HEADER_FMT, *values)


def parse_header(data):
    return dict(zip([n for n, _ in HEADER], struct.unpack(_HEADER_FMT, bytes(data[:42]))))


class Frame:
    """One received frame: its bytes, header fields and body fields."""

    def __init__(self, raw):
        self.raw = bytes(raw)
        self.header = parse_header(raw)
        self.seq = self.header["seq1"] & 0xFF
        self.msg_type = self.header["msg_type"]
        body = self.raw[42:56]
        self.payload = b""
        if self.msg_type == EXT_REQ:
            (self.pkt_num, self.total_pkt_num, self.service_request, self.segment, self.target_index,
             self.target_size) = struct.unpack("<BBBBHH", body[6:14])
            self.payload = self.raw[56:]
        else:
            (self.service_request, self.segment, self.target_index,
             self.target_size) = struct.unpack("<BBHH", body[:6])
            self.payload = body[6:12]
        self.body = body

    @property
    def data(self):
        """The written data: the inline bytes the size covers, or the extension payload."""
        if self.msg_type == EXT_REQ:
            return self.payload
        return self.payload[:_inline_len(self.segment, self.target_index, self.target_size)]

    def __repr__(self):
        return f"Frame(seq={self.seq}, msg_type=0x{self.msg_type:02X}, service={self.service_request}, " \
               f"segment={self.segment}, index={self.target_index}, size={self.target_size})"


def _inline_len(segment, index, size):
    if segment in BIT_SEGMENTS:
        return min(6, (index % 8 + size + 7) // 8)
    if segment in WORD_SEGMENTS:
        return min(6, 2 * size)
    return min(6, size)


def ack(body=b"\0" * 14, **overrides):
    """The answer to INIT; overrides make it defective."""
    fields = {"pkt_type": 1, "operation1": 1}
    fields.update(overrides)
    return header_bytes(**fields) + body


def resp(seq, payload=b"", status_flags=0, **header):
    """An inline response (Resp) carrying up to six payload bytes."""
    fields = {"pkt_type": 3, "seq1": seq, "seq2": seq, "operation1": READING, "operation2": READING,
              "msg_type": RESP, "mbox_src": 0x0E10, "pkt_num": 1, "total_pkt_num": 1}
    fields.update(header)
    body = struct.pack("<H6sBBHH", 0, bytes(payload).ljust(6, b"\0"), 0, 0, 0, status_flags)
    return header_bytes(**fields) + body


def ext_resp(seq, payload, service=READ_SYS_MEMORY, segment=8, **header):
    """An extended response (ExtResp) with its payload after byte 56."""
    fields = {"pkt_type": 3, "seq1": seq, "seq2": seq, "text_len": len(payload), "operation1": READING,
              "operation2": READING, "msg_type": EXT_RESP, "mbox_src": 0x0E10, "pkt_num": 1, "total_pkt_num": 1}
    fields.update(header)
    body = b"\0" * 6 + struct.pack("<BBBBHH", 1, 1, service, segment, 0, 0)
    return header_bytes(**fields) + body + bytes(payload)


def error_reply(seq):
    """The controller's refusal (msg_type Error) of the request with this byte."""
    return resp(seq, msg_type=ERROR)


class Memory:
    """Per-segment memory: bits, 16-bit words or bytes, sparse, zero by default."""

    def __init__(self):
        self.cells = {}

    def get(self, segment, index):
        return self.cells.get((segment, index), 0)

    def set(self, segment, index, value):
        self.cells[(segment, index)] = value

    def bits(self, segment, index, n):
        return [bool(self.get(segment, index + k)) for k in range(n)]

    def words(self, segment, index, n):
        """Signed 16-bit words."""
        return [struct.unpack("<h", struct.pack("<H", self.get(segment, index + k) & 0xFFFF))[0] for k in range(n)]

    def read(self, segment, index, size):
        if segment in BIT_SEGMENTS:
            # Whole bytes, from the one that holds the first point to the one
            # that holds the last (at least one byte).
            low = index - index % 8
            out = bytearray(max(1, (index % 8 + size + 7) // 8))
            for k in range(8 * len(out)):
                if self.get(segment, low + k):
                    out[k // 8] |= 1 << (k % 8)
            return bytes(out)
        if segment in WORD_SEGMENTS:
            return b"".join(struct.pack("<H", self.get(segment, index + k) & 0xFFFF) for k in range(size))
        return bytes(self.get(segment, index + k) for k in range(size))

    def write(self, segment, index, size, data):
        if segment in BIT_SEGMENTS:
            first = index % 8
            for k in range(size):
                pos = first + k
                bit = (data[pos // 8] >> (pos % 8)) & 1 if pos // 8 < len(data) else 0
                self.set(segment, index + k, bit)
        elif segment in WORD_SEGMENTS:
            for k in range(min(size, len(data) // 2)):
                self.set(segment, index + k, struct.unpack_from("<H", data, 2 * k)[0])
        else:
            for k in range(min(size, len(data))):
                self.set(segment, index + k, data[k])


class FakeHmi(FakePeer):
    """Configure before or during a test:

    - answer_init (False: INIT goes unanswered), init_reply (bytes sent in
      place of the ACK), init_delay (seconds before the ACK), init_gate (an
      event the ACK waits for, so a test decides when), second_reply
      (bytes in place of the answer to the second message, None: silent),
      clrasg_reply (the same for the "CLRASG" command).
    - silent: record everything, answer nothing; close_after: close the
      connection once that many frames have arrived (before answering the last).
    - delay: {seq: seconds, or an event the test sets} before that reply;
      drop: set of sequence bytes whose requests get no reply; reject: set of
      sequence bytes answered with an Error reply.
    - hold: number of replies to collect before sending them in reverse order.
    - split_at: send each reply in two pieces, cut at this byte, 50 ms apart.
    - coalesce: number of replies to collect and send in one send.
    - answer: callable(frame, fake) -> bytes or None overriding the reply
      to a request (after the handshake); None falls back to the default.
    - send_raw(bytes) writes to the connection at any time.

    ASG mirror:
    - asg_commands: (address, size, name, multiplier text) of every SETASG
      answered by default; bad_commands: SETASG texts that did not parse.
    - assignments: name -> (address, size), emptied by CLRASG.
    - variables: name -> value bytes.  Register r (1-based, target index
      r - 1) of a block at address a is bytes 2*(r-a) .. +2 of the value
      (zero beyond its end); writes there update the value.  Registers
      outside every block use `memory`.
    """

    def __init__(self, host):
        super().__init__()
        self.host = host
        self.answer_init = True
        self.init_reply = None
        self.init_delay = 0.0
        self.init_gate = None
        self.second_reply = b""  # b"": the default answer
        self.clrasg_reply = b""
        self.silent = False
        self.close_after = None
        self.delay = {}
        self.drop = set()
        self.reject = set()
        self.hold = 0
        self.split_at = None
        self.coalesce = 0
        self.answer = None
        self.memory = Memory()
        self.frames = []
        self.commands = []
        self.asg_commands = []
        self.bad_commands = []
        self.assignments = {}
        self.variables = {}
        self.connections = 0
        self._held = []
        self._batch = []
        self._lock = threading.Lock()
        self._send_lock = threading.Lock()
        self._conn = None
        self._listener = None

    # ------------------------------------------------------------ life cycle

    def start(self):
        self._listener = self._listen(self.host, HMI_PORT)
        self._spawn(self._accept_loop, self._listener, self._connected)
        return self

    def _connected(self, c):
        c.settimeout(POLL)
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._own(c)
        with self._lock:
            self._conn = c
            self.connections += 1
        self._spawn(self._serve, c)

    # ------------------------------------------------------------ helpers for tests

    def wait_frames(self, n, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self._lock:
                if len(self.frames) >= n:
                    return list(self.frames)
            time.sleep(0.002)
        raise AssertionError(f"expected {n} frames, got {len(self.frames)}")

    def requests(self):
        """The frames after the handshake's INIT and second message."""
        with self._lock:
            return [f for f in self.frames if f.msg_type in (REQ, EXT_REQ) and f.service_request != 79]

    def send_raw(self, data):
        with self._send_lock:
            self._conn.sendall(data)

    def release(self):
        """Sends the held replies, last first."""
        with self._lock:
            held, self._held = self._held, []
        for r in reversed(held):
            self.send_raw(r)

    # ------------------------------------------------------------ serving

    def _serve(self, c):
        try:
            self._serve_frames(c)
        finally:
            c.close()

    def _serve_frames(self, c):
        buf = bytearray()
        count = 0
        for data in self._received(c, 1 << 16):
            buf += data
            while len(buf) >= 42:
                (text_len,) = struct.unpack_from("<H", buf, 4)
                n = MESSAGE_LEN + text_len
                if len(buf) < n:
                    break
                frame = Frame(buf[:n])
                del buf[:n]
                count += 1
                with self._lock:
                    self.frames.append(frame)
                if self.close_after is not None and count >= self.close_after:
                    c.close()
                    return
                if self.silent:
                    continue
                reply = self._reply(frame, count)
                if reply:
                    self._out(c, frame.seq, reply)

    def _reply(self, frame, count):
        if count == 1:
            if not self.answer_init:
                return None
            if self.init_delay:
                time.sleep(self.init_delay)
            if self.init_gate is not None:
                self.init_gate.wait(10)
            return self.init_reply if self.init_reply is not None else ack()
        if count == 2:
            return resp(frame.seq) if self.second_reply == b"" else self.second_reply
        if frame.seq in self.drop:
            return None
        if frame.seq in self.reject:
            return error_reply(frame.seq)
        is_clrasg = frame.service_request == WRITE_SYS_MEMORY and frame.segment == GLOBAL_BYTE and \
            bytes(frame.data) == b"CLRASG"
        if is_clrasg and self.clrasg_reply != b"":
            self._record_command(frame)
            return self.clrasg_reply
        if self.answer is not None:
            out = self.answer(frame, self)
            if out is not None:
                return out
        return self.default_reply(frame)

    def _record_command(self, frame):
        # One entry per text: the controller splits a write at carriage returns.
        texts = bytes(frame.data).decode("utf-8", "replace").split("\r")
        with self._lock:
            self.commands.extend(texts)
            for text in texts:
                if text == "CLRASG":
                    self.assignments.clear()
                elif text.startswith("SETASG"):
                    m = _SETASG.fullmatch(text)
                    if m is None:
                        self.bad_commands.append(text)
                        continue
                    address, size, name, mult = int(m[1]), int(m[2]), m[3], m[4]
                    self.asg_commands.append((address, size, name, mult))
                    self.assignments[name] = (address, size)

    def command_texts(self):
        """Every text written to the command area, answered or not."""
        out = []
        for f in self.requests():
            if f.service_request == WRITE_SYS_MEMORY and f.segment == GLOBAL_BYTE:
                out.extend(bytes(f.data).decode("utf-8", "replace").split("\r"))
        return out

    def _block_of(self, register):
        """(name, address) of the assigned block holding this 1-based register, or None."""
        with self._lock:
            for name, (address, size) in self.assignments.items():
                if address <= register < address + size:
                    return name, address
        return None

    def _read_registers(self, index, size):
        out = bytearray()
        for k in range(size):
            r = index + k + 1
            block = self._block_of(r)
            if block is None:
                out += self.memory.read(REGISTERS, index + k, 1)
            else:
                name, address = block
                value = self.variables.get(name, b"")
                out += bytes(value[2 * (r - address):2 * (r - address) + 2]).ljust(2, b"\0")
        return bytes(out)

    def _write_registers(self, index, size, data):
        for k in range(min(size, len(data) // 2)):
            r = index + k + 1
            word = bytes(data[2 * k:2 * k + 2])
            block = self._block_of(r)
            if block is None:
                self.memory.write(REGISTERS, index + k, 1, word)
                continue
            name, address = block
            with self._lock:
                value = bytearray(self.variables.get(name, b""))
                at = 2 * (r - address)
                if len(value) < at + 2:
                    value += bytes(at + 2 - len(value))
                value[at:at + 2] = word
                self.variables[name] = bytes(value)

    def default_reply(self, frame):
        """Reads answer from memory (inline up to six bytes); writes store and answer empty."""
        if frame.service_request == READ_SYS_MEMORY:
            if frame.segment == REGISTERS:
                data = self._read_registers(frame.target_index, frame.target_size)
            else:
                data = self.memory.read(frame.segment, frame.target_index, frame.target_size)
            if len(data) <= 6:
                return resp(frame.seq, data)
            return ext_resp(frame.seq, data, segment=frame.segment)
        if frame.service_request == WRITE_SYS_MEMORY:
            if frame.segment == GLOBAL_BYTE:
                self._record_command(frame)
            if frame.segment == REGISTERS:
                self._write_registers(frame.target_index, frame.target_size, frame.data)
            else:
                self.memory.write(frame.segment, frame.target_index, frame.target_size, frame.data)
            return resp(frame.seq, operation1=WRITING, operation2=WRITING)
        return resp(frame.seq)

    def _out(self, c, seq, reply):
        if seq in self.delay:
            # Later replies do not wait for a delayed one.
            delay = self.delay[seq]
            if isinstance(delay, threading.Event):
                t = threading.Thread(target=lambda: delay.wait(10) and self._send_quietly(c, reply))
            else:
                t = threading.Timer(delay, self._send_quietly, args=(c, reply))
            t.daemon = True
            t.start()
            self._threads.append(t)
            return
        if self.hold:
            with self._lock:
                self._held.append(reply)
                full = len(self._held) >= self.hold
            if full:
                self.release()
            return
        if self.coalesce:
            self._batch.append(reply)
            if len(self._batch) < self.coalesce:
                return
            reply, self._batch = b"".join(self._batch), []
        self._send_quietly(c, reply)

    def _send_quietly(self, c, reply):
        try:
            with self._send_lock:
                if self.split_at is not None and len(reply) > self.split_at:
                    c.sendall(reply[:self.split_at])
                    time.sleep(0.05)
                    c.sendall(reply[self.split_at:])
                else:
                    c.sendall(reply)
        except OSError:
            pass
