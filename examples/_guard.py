"""The guard of a Stream Motion example: it reads what the driver did with each status and says
whether the motion may go on.

The driver says how it answered each status, in the order it handled them (`pull_answers`):
the seqs of the commands that went out (catch-up commands for cycles whose statuses were lost
first), a filler that held J1 because the queue ran dry, or why nothing went out; and when.
The controller keeps at most ten commands, starts to run them once it holds two and runs one
each cycle; a cycle that finds none leaves J1 where it was.  The guard counts cycles by seq and
commands from the answers, so it knows what the controller holds.  A status with the seq and
stamp of one seen is a copy, while every new seq has come with a new stamp (coarser stamps
cannot tell it from a seq repeated at a new cycle, and then it counts as one); the stamps
otherwise only tell a seq that jumped ahead from statuses lost.
An answer given late (statuses that reached the driver together, answered one by one) reaches
the controller as many cycles late as its time, against those of answers given on time, says.

From the first command on, every cycle must get a command carrying its seq, from the queue,
while the controller stays ready.  Where one did not: if J1 was held (by the driver's filler,
the controller not ready or out of commands) the stream stops at once, since nothing may go on
at speed from a hold; otherwise the controller still holds a command, and J1 is braked to rest.
The motion is done once the controller has run the command flagged last.
"""
from collections import deque
from collections.abc import Iterable
from typing import TYPE_CHECKING

if TYPE_CHECKING:
    from kestrune import stmo

CAPACITY = 10   # the most commands the controller holds
LATE = 0.05     # an answer this near a cycle late counts as that cycle late: less would still
                # reach the controller before its next cycle
GO, BRAKE, STOP, DONE = "go on", "brake", "stop", "done"


def ahead(seq: int, of: int) -> int:
    """How far seq is past of, modulo 2**32 (one behind comes out above 2**31)."""
    return (seq - of) % 2 ** 32


def name(reason: object) -> str:
    """A NoAnswerReason as words: "NoAnswerReason.BufferFull" gives "buffer full"."""
    word = repr(reason).rpartition(".")[2]
    return "".join(" " + c.lower() if c.isupper() else c for c in word).strip()


class Guard:
    """Fed every answer in order (`feed`), and told the number of the command flagged last once
    it is queued (`flagged`), it keeps what the controller holds and the verdict: GO, BRAKE (the
    controller still holds a command), STOP (J1 was held: stop the stream at once) or DONE (the
    controller has run the command flagged last); `line` says what it found."""

    def __init__(self, cycle: float, prime: int = 2):
        self.cycle, self.prime = cycle, prime
        self.action, self.line = GO, ""
        self.sent = self.runs = 0     # commands of the motion that went out, that the controller ran
        self.held = 0                 # commands the controller holds
        self.coming: list[list[int]] = []   # commands on their way: the cycle they arrive for, how many
        self.running = False          # it has begun to run them
        self.flagged: int | None = None     # the number of the command flagged last
        self.k = 0                    # the newest cycle, counted from the first status fed
        self.waiting: dict[int, str] = {}   # cycles not yet seen to get a command: seq -> why not
        self.covered: set[int] = set()
        self.stamps: dict[int, int] = {}    # seq -> stamp, of recent statuses
        self.prev: tuple[int, int] | None = None   # seq and stamp of the newest status
        # Stamp advance over consecutive seqs: its sum, how many, the most one was off their mean.
        self.unit: list[float] = [0, 0, 0.0]
        # Whether every new seq came with a new stamp: where one did not, the stamps are too
        # coarse to tell a copy from a seq repeated at a new cycle, and a seq seen again counts.
        self.stamps_tell = True
        self.on_time: deque[float] = deque(maxlen=32)   # answer times less cycle times, of recent answers

    def feed(self, answers: Iterable["stmo.StmoAnswer"]) -> None:
        for a in answers:
            if self.action not in (STOP, DONE):
                self._answer(a)

    def _end(self, action: str, line: str) -> None:
        """BRAKE once, keeping its cause; STOP after it says both."""
        if action == BRAKE:
            if self.action == GO:
                self.action, self.line = BRAKE, line
        elif self.action != STOP:
            self.action, self.line = STOP, line if self.action == GO or not line else f"{self.line}; then {line}"

    def _answer(self, a: "stmo.StmoAnswer") -> None:
        if self.stamps.get(a.seq) == a.time_stamp and self.stamps_tell:
            return   # a copy of a status already seen
        self.stamps[a.seq] = a.time_stamp
        if len(self.stamps) > 64:
            del self.stamps[next(iter(self.stamps))]
        if self.prev and ahead(a.seq, self.prev[0]) >= 2 ** 31 and not 0 < ahead(a.time_stamp, self.prev[1]) < 2 ** 31:
            return   # came late, after a newer one: its cycle is counted
        cycles = self._cycles(a)
        if not self.sent:
            if not a.sent:
                self.k += cycles
                self._timed(a)
                return   # before the motion
            self.k, cycles = self.k + max(cycles, 1) - 1, 1   # the motion begins at this cycle
        if cycles == 0:
            return self._end(STOP, f"the controller's seq went back to {a.seq}, which the driver leaves unanswered")
        why = name(a.reason) if a.reason is not None else ""
        for n in reversed(range(cycles)):
            self._cycle((a.seq - n) % 2 ** 32, why if n == 0 else "its status was lost")
        if a.filler:
            return self._end(STOP, f"the driver's queue ran dry: it held J1 from seq {a.seq}")
        late = self._timed(a)
        if a.sent:
            self.coming.append([self.k + 1 + late, len(a.sent)])
            self.sent += len(a.sent)
            self.covered.update(a.sent)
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
            if self.held + sum(n for k, n in self.coming if k <= self.k + 1) >= 1:
                self._end(BRAKE, got)
            else:
                self._end(STOP, f"{got}, and the controller had none left: it held J1")

    def _timed(self, a: "stmo.StmoAnswer") -> int:
        """How many cycles late the answer went out, against the answers given on time."""
        if name(a.reason) == "superseded":
            return 0   # made when the newer status was answered
        offset = a.answered_at - self.k * self.cycle
        self.on_time.append(offset)
        return max(0, int((offset - min(self.on_time)) / self.cycle + LATE))

    def _cycles(self, a: "stmo.StmoAnswer") -> int:
        """The cycles since the newest status that a status stands for: its seq advance, 1 for
        a seq repeated at a new cycle, or fewer where the stamps say the seq jumped ahead."""
        prev, self.prev = self.prev, (a.seq, a.time_stamp)
        if prev is None:
            return 1
        d, step = ahead(a.seq, prev[0]), ahead(a.time_stamp, prev[1])
        if d == 0 or d >= 2 ** 31:
            return 1 if d == 0 else 0
        total, n, spread = self.unit
        if d == 1 and step == 0:
            self.stamps_tell = False
        if d == 1 and step < 2 ** 31:
            self.unit = [total + step, n + 1, max(spread, abs(step - total / n)) if n else 0.0]
        elif d > 2 and n >= 8 and total > 0 and step + spread <= (d - 1) * total / n:
            # Fewer cycles than seqs passed, even as far off as a stamp has been seen; how many,
            # the fewest the stamps allow: a stamp alone is no reason to stop at speed.
            return max(1, round((step - 2 * spread) * n / total))
        return d

    def _cycle(self, seq: int, why: str) -> None:
        """One cycle of the controller: the commands that reached it join those it holds, and
        it runs one if it has begun and holds one."""
        self.k += 1
        self.held = min(CAPACITY, self.held + sum(n for k, n in self.coming if k <= self.k))
        self.coming = [c for c in self.coming if c[0] > self.k]
        if self.flagged is None or self.sent < self.flagged:
            self.waiting[seq] = why
        self.running = self.running or self.held >= self.prime
        if not self.running:
            return
        if self.held == 0:
            return self._end(STOP, f"the controller ran seq {seq} with no command left: it held J1")
        self.held -= 1
        self.runs += 1
        if self.runs == self.flagged and self.action != STOP:
            self.action = DONE   # the line keeps what a brake was for
