"""The guard of a Stream Motion example: it reads what the driver did with each status and says
whether the motion may go on.

The driver's I/O thread answers every status the controller sends, and says how in one answer
per status (`pull_answers`), in the order it handled them: the seqs of the commands that went
out for it (the next one queued, after catch-up commands for cycles whose statuses were lost),
a filler that held the last command because the queue ran dry, or why nothing went out.

The controller keeps the commands it gets, at most ten, starts to run them once it holds two
and runs one per cycle; a cycle that finds none runs without a command, and J1 stays where it
was.  The guard counts the cycles by the statuses' seqs and the commands from the answers, so
it knows what the controller holds without a clock.  A status with the seq and time stamp of
one seen is a copy and changes nothing; the stamps serve only to tell a seq that jumped ahead
from statuses lost.

From the motion's first command on, every cycle must get a command carrying its seq, from the
queue, while the controller stays ready.  Where one did not: if the driver held J1, the
controller was not ready or ran a cycle without a command, J1 was held and nothing may go on
at speed, so the stream stops at once; otherwise the controller still holds a command, and the
motion is braked to rest.  Once the command flagged last has gone out, the guard watches until
the controller has run it.
"""
from collections.abc import Iterable
from typing import Protocol

CAPACITY = 10   # the most commands the controller holds
GO, BRAKE, STOP, DONE = "go on", "brake", "stop", "done"


class Answer(Protocol):
    @property
    def seq(self) -> int: ...
    @property
    def time_stamp(self) -> int: ...
    @property
    def sent(self) -> list[int]: ...
    @property
    def filler(self) -> bool: ...
    @property
    def reason(self) -> object: ...


def ahead(seq: int, of: int) -> int:
    """How far seq is past of, modulo 2**32 (one behind comes out above 2**31)."""
    return (seq - of) % 2 ** 32


def name(reason: object) -> str:
    """A NoAnswerReason as words: "NoAnswerReason.BufferFull" gives "buffer full"."""
    word = repr(reason).rpartition(".")[2]
    return "".join(" " + c.lower() if c.isupper() else c for c in word).strip()


class Guard:
    """Fed every answer in order (`feed`), and told the number of the command flagged last once
    it is queued (`last`), it keeps what the controller holds and the verdict: GO, BRAKE (the
    controller still holds a command), STOP (J1 was held: stop the stream at once) or DONE (the
    controller has run the command flagged last); `line` says what it found."""

    def __init__(self, prime: int = 2):
        self.prime = prime
        self.action, self.line = GO, ""
        self.sent = 0                 # commands of the motion that went out
        self.held = 0                 # commands the controller holds
        self.running = False          # it has begun to run them
        self.newest: int | None = None    # seq of the newest cycle of the motion
        self.waiting: dict[int, str] = {}  # cycles not yet seen to get a command: seq -> why not
        self.covered: set[int] = set()
        self.flagged: int | None = None   # the number of the command flagged last
        self.left: int | None = None  # cycles until the controller has run it
        self.stamps: dict[int, int] = {}  # seq -> stamp, of recent statuses
        self.prev: tuple[int, int] | None = None   # seq and stamp of the newest status
        # Stamp advance over consecutive seqs: its sum, how many, the most one was off their mean.
        self.unit: list[float] = [0, 0, 0.0]

    def last(self, n: int) -> None:
        self.flagged = n

    def feed(self, answers: Iterable[Answer]) -> None:
        for a in answers:
            if self.action not in (STOP, DONE):
                self._answer(a)

    def _end(self, action: str, line: str) -> None:
        """BRAKE once, keeping its cause; STOP after it says both; DONE keeps the line."""
        if action == BRAKE:
            if self.action == GO:
                self.action, self.line = BRAKE, line
        elif action == DONE:
            self.action = DONE
        elif self.action != STOP:
            self.action, self.line = STOP, line if self.action == GO else f"{self.line}; then {line}"

    def _answer(self, a: Answer) -> None:
        if self.stamps.get(a.seq) == a.time_stamp:
            return   # a copy of a status already seen
        self.stamps[a.seq] = a.time_stamp
        if len(self.stamps) > 64:
            del self.stamps[next(iter(self.stamps))]
        if self.prev and ahead(a.seq, self.prev[0]) >= 2 ** 31 and not 0 < ahead(a.time_stamp, self.prev[1]) < 2 ** 31:
            return   # came late, after a newer one: its cycle is counted
        cycles = self._cycles(a)
        if self.newest is None:
            if not a.sent:
                return   # before the motion
            self.newest = (a.sent[0] - 1) % 2 ** 32
            cycles = ahead(a.seq, self.newest) if cycles else 0
        d = ahead(a.seq, self.newest)
        if d >= 2 ** 31:
            return self._end(STOP, f"the controller's seq went back to {a.seq}, which the driver leaves unanswered")
        if d > 0:
            self.newest = a.seq
        why = name(a.reason) if a.reason is not None else ""
        for k in reversed(range(cycles)):
            self._cycle((a.seq - k) % 2 ** 32, why if k == 0 else "its status was lost")
        if a.filler:
            return self._end(STOP, f"the driver's queue ran dry: it held J1 from seq {a.seq}")
        for seq in a.sent:
            self.held, self.sent = min(CAPACITY, self.held + 1), self.sent + 1
            self.covered.add(seq)
            if self.sent == self.flagged:
                self.left = self.held
        self.running = self.running or self.held >= self.prime
        if why == "not ready":
            return self._end(STOP, f"the controller was not ready for commands at seq {a.seq}: it held J1")
        if why == "superseded":
            return   # the status handled after it may carry its seq in a catch-up
        missed = [(s, w) for s, w in self.waiting.items() if s not in self.covered]
        self.waiting, self.covered = {}, set()
        if missed and self.action != STOP:
            seq, why = missed[0]
            got = f"seq {seq} got no command ({why})" if len(missed) == 1 else \
                f"{len(missed)} cycles got no command (seq {seq} on: {why})"
            if self.held >= 1:
                self._end(BRAKE, got)
            else:
                self._end(STOP, f"{got}, and the controller had none left: it held J1")

    def _cycles(self, a: Answer) -> int:
        """The cycles since the newest status that a status stands for: its seq advance, 1 for
        a seq repeated at a new cycle, or fewer where the stamps say the seq jumped ahead."""
        prev, self.prev = self.prev, (a.seq, a.time_stamp)
        if prev is None:
            return 1
        d, step = ahead(a.seq, prev[0]), ahead(a.time_stamp, prev[1])
        if d == 0 or d >= 2 ** 31:
            return 1 if d == 0 else 0
        total, n, spread = self.unit
        if d == 1 and step < 2 ** 31:
            self.unit = [total + step, n + 1, max(spread, abs(step - total / n)) if n else 0.0]
        elif d > 2 and n >= 8 and total > 0 and step + spread <= (d - 1) * total / n:
            # Fewer cycles than seqs passed, even as far off as a stamp has been seen.
            return max(1, round(step * n / total))
        return d

    def _cycle(self, seq: int, why: str) -> None:
        """One cycle of the controller: it runs a command if it has begun and holds one."""
        if self.left is not None:
            self.left -= 1
            if self.left <= 0:
                self._end(DONE, "")
            return
        self.waiting[seq] = why
        if not self.running:
            return
        if self.held == 0:
            self._end(STOP, f"the controller ran seq {seq} with no command left: it held J1")
        self.held = max(0, self.held - 1)
