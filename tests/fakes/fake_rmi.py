"""A fake RMI controller on loopback for the driver tests and the examples.

It listens on port 16001 of one loopback address, answers the handshake with
its session port and versions, and answers every line received on the session
port with a well-formed response.  Behaviour is set per test through the
attributes below; every received line is kept in `received`.
"""
import fcntl
import itertools
import json
import os
import socket
import struct
import termios
import threading
import time

from fake_peer import POLL, FakePeer

RMI_PORT = 16001

_hosts = itertools.count(1)


def next_host():
    """A loopback address no other fake of this process has had from here: the driver always
    dials 16001, so each fake needs its own; the second byte keeps parallel runs of the suite
    apart, and the third stays clear of the networks the RMI suites number themselves."""
    k = next(_hosts)
    return f"127.{150 + os.getpid() % 100}.{100 + k // 250}.{k % 250 + 1}"

_JOINTS = {f"J{i}": float(i) for i in range(1, 10)}
_CONFIG = {"UToolNumber": 1, "UFrameNumber": 1, "Front": 1, "Up": 1, "Left": 0, "Flip": 0,
           "Turn4": 0, "Turn5": 0, "Turn6": 0}
_POSITION = {"X": 1.0, "Y": 2.0, "Z": 3.0, "W": 0.0, "P": 0.0, "R": 0.0, "Ext1": 0.0, "Ext2": 0.0, "Ext3": 0.0}

_COMMAND_FIELDS = {
    "FRC_GetStatus": {"ServoReady": 1, "TPMode": 0, "RMIMotionStatus": 0, "ProgramStatus": 0,
                      "SingleStepMode": 0, "NumberUTool": 10, "NumberUFrame": 10},
    "FRC_ReadJointAngles": {"TimeTag": 7, "JointAngle": _JOINTS, "Group": 1},
    "FRC_ReadCartesianPosition": {"TimeTag": 7, "Configuration": _CONFIG, "Position": _POSITION, "Group": 1},
    "FRC_ReadDIN": {"PortNumber": 1, "PortValue": 0},
    "FRC_ReadError": {"Count": 1, "ErrorData": "none"},
    "FRC_ReadTCPSpeed": {"TimeTag": 7, "Speed": 0.0},
}


def default_reply(msg, error_id=0):
    """The well-formed answer to one request object."""
    if "Communication" in msg:
        return {"Communication": msg["Communication"], "ErrorID": error_id}
    if "Command" in msg:
        name = msg["Command"]
        out = {"Command": name, "ErrorID": error_id}
        out.update(_COMMAND_FIELDS.get(name, {}))
        if name == "FRC_ReadDIN":
            out["PortNumber"] = msg.get("PortNumber", 1)
        return out
    return {"Instruction": msg.get("Instruction"), "ErrorID": error_id, "SequenceID": msg.get("SequenceID") or 0}


def line(obj):
    return (json.dumps(obj, separators=(",", ":")) + "\r\n").encode()


class FakeRmi(FakePeer):
    """Configure before or during a test:

    - major, minor, connect_error, connect_reply (raw
      bytes instead of the handshake answer; b"" closes the handshake
      unanswered), refuse_session (the session port refuses).
    - errors: {packet name: ErrorID} for replies; delays: {name: seconds}.
    - hold: names whose replies are kept until release(); defer_instructions:
      instruction replies wait until the next command has been answered.
    - script: {packet name: callable(msg, fake) -> list of bytes, "close",
      "reset" or a number (send what came before, then sleep that many
      seconds: a reply in pieces)} overriding the reply to that packet.
    - silent: the session port reads and records but never answers.
    - stall_reading: while true the session stops reading, so its receive
      buffer fills up; session_rcvbuf (bytes, set before start) keeps that
      buffer small.
    - partial: after a session ends, the bytes it left without a line end.
    """

    def __init__(self, host="127.0.0.2", major=7, minor=0):
        super().__init__()
        self.host = host
        self.major = major
        self.minor = minor
        self.connect_error = 0
        self.connect_reply = None
        self.refuse_session = False
        self.errors = {}
        self.delays = {}
        self.hold = set()
        self.defer_instructions = False
        self.script = {}
        self.silent = False
        self.stall_reading = False
        self.session_rcvbuf = None
        self.partial = None
        self.received = []
        self.handshakes = 0
        self._held = []
        self._decided = 0  # lines whose hold-or-answer decision is made
        self._deferred = []
        self._lock = threading.Lock()
        self._session = None

    # ------------------------------------------------------------ life cycle

    def start(self):
        self._rmi = self._listen(self.host, RMI_PORT, reuse_port=False)
        self._sess_listener = self._listen(self.host, 0)
        if self.session_rcvbuf:
            # Set on the listener, so the window is small from the first segment.
            self._sess_listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, self.session_rcvbuf)
        self.session_port = self._sess_listener.getsockname()[1]
        if self.refuse_session:
            # A port with nobody listening refuses.
            self._sess_listener.close()
        self._spawn(self._accept_loop, self._rmi, self._handshake)
        if not self.refuse_session:
            self._spawn(self._accept_loop, self._sess_listener, self._session_opened)
        return self

    # ------------------------------------------------------------ handshake

    def _handshake(self, c):
        with c:
            c.settimeout(2)
            try:
                data = c.recv(4096)
            except OSError:
                return
            self.handshakes += 1
            with self._lock:
                self.received.append(("handshake", data))
            if self.connect_reply is not None:
                reply = self.connect_reply
            else:
                reply = line({"Communication": "FRC_Connect", "ErrorID": self.connect_error,
                              "PortNumber": self.session_port, "MajorVersion": self.major,
                              "MinorVersion": self.minor})
            if reply:
                c.sendall(reply)

    # ------------------------------------------------------------ session

    def _session_opened(self, c):
        c.settimeout(POLL)
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._own(c)
        self._session = c
        self._spawn(self._serve, c)

    def _serve(self, c):
        buf = bytearray()
        try:
            for data in self._received(c, 1 << 20, paused=lambda: self.stall_reading):
                scan = max(len(buf) - 1, 0)
                buf += data
                lines, start = [], 0
                while (at := buf.find(b"\r\n", scan)) >= 0:
                    lines.append(bytes(buf[start:at]))
                    start = scan = at + 2
                del buf[:start]
                out = []
                for raw in lines:
                    if not raw:
                        continue
                    with self._lock:
                        self.received.append(raw.decode())
                    if self.silent:
                        self._decide()
                        continue
                    if self._answer(c, json.loads(raw), out) is False:
                        return
                if out:
                    self._send(c, b"".join(out))
        finally:
            with self._lock:
                self.partial = bytes(buf)

    def _answer(self, c, msg, out):
        name = msg.get("Communication") or msg.get("Command") or msg.get("Instruction")
        if name in self.script or name in self.delays or name not in self.hold:
            self._decide()
        if name in self.script:
            for act in self.script[name](msg, self):
                if act == "close":
                    self._send(c, b"".join(out))
                    out.clear()
                    c.close()
                    return False
                if act == "reset":
                    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    c.close()
                    return False
                if isinstance(act, (int, float)):
                    self._send(c, b"".join(out))
                    out.clear()
                    time.sleep(act)
                    continue
                out.append(act)
            return True
        data = line(default_reply(msg, self.errors.get(name, 0)))
        if name in self.delays:
            self._send(c, b"".join(out))
            out.clear()
            time.sleep(self.delays[name])
        if name in self.hold:
            with self._lock:
                self._held.append(data)
                if name not in self.delays:
                    self._decided += 1
            return True
        if "Instruction" in msg and self.defer_instructions:
            self._deferred.append(data)
            return True
        out.append(data)
        if "Command" in msg and self._deferred:
            out.extend(self._deferred)
            self._deferred.clear()
        return True

    def _decide(self):
        with self._lock:
            self._decided += 1

    def _send(self, c, data):
        if data:
            try:
                c.sendall(data)
            except OSError:
                pass

    # ------------------------------------------------------------ test controls

    def release(self):
        """Sends the held-back replies."""
        with self._lock:
            held, self._held = self._held, []
        self.send_raw(b"".join(held))

    def send_raw(self, data):
        """Writes bytes on the session connection as they are."""
        self.wait_session()
        self._send(self._session, data)

    def unread_bytes(self):
        """Bytes waiting in the session socket's receive buffer."""
        n = fcntl.ioctl(self.wait_session().fileno(), termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", n)[0]

    def driver_unread(self):
        """Bytes the driver has not read yet from its end of the session, as
        the kernel counts them (/proc/net/tcp); None without that end."""
        c = self.wait_session()

        def proc(addr):
            host, port = addr[:2]
            return "%08X:%04X" % (struct.unpack("=I", socket.inet_aton(host))[0], port)
        want = (proc(c.getpeername()), proc(c.getsockname()))
        with open("/proc/net/tcp") as f:
            for row in f.readlines()[1:]:
                cols = row.split()
                if (cols[1], cols[2]) == want:
                    return int(cols[4].split(":")[1], 16)
        return None

    def wait_session(self, timeout=5):
        end = time.monotonic() + timeout
        while self._session is None and time.monotonic() < end:
            time.sleep(0.005)
        return self._session

    def lines(self):
        with self._lock:
            return [x for x in self.received if isinstance(x, str)]

    def wait_lines(self, n, timeout=5):
        """Waits for n lines, each of them answered or held (so release() finds it)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self._lock:
                got = len([x for x in self.received if isinstance(x, str)])
                if got >= n and self._decided >= got:
                    break
            time.sleep(0.002)
        return self.lines()
