"""The guard every status of a Stream Motion example passes through, in order: it classifies
the status, keeps what the controller's buffer holds, and says whether the motion may go on.

The controller keeps the commands it receives in a small buffer and runs one per cycle, once
the driver has put two in it.  Each status asks for one command: a cycle whose status gets
none leaves the buffer one short, and the motion can still be braked to rest from there; a
cycle that finds the buffer empty is one the controller ran without a command: it held J1
where the last command left it, and nothing may go on at speed from there.

The driver's counters cannot tell every case apart (a duplicated datagram and a status that
repeats the seq of the cycle before both count as one stale status), so the guard reads the
controller's time stamps too: a status whose stamp is no newer than the newest seen is no new
cycle, and the stamps say how many cycles passed between two statuses, whatever their seqs say.
It keeps a copy of the driver's own accounting (the same rules, fed the same statuses and
told of the same commands), so that it knows which statuses the driver answered; where the
driver's buffer gauge stays below the copy's, statuses went unanswered that the copy took for
answered (the program's command reached the driver just after the status).

A plain object: it is fed statuses and counter snapshots and has no socket of its own.
"""
import collections
import math
from collections.abc import Callable
from dataclasses import dataclass
from typing import Protocol

PRIME = 2            # commands the controller holds before it starts running them
CAPACITY = 10        # the most it holds
SEQ_WINDOW = 1024    # the driver answers a seq at most this far ahead of the last answered
STALE_LIMIT = 4      # the fourth stale status in a row makes the driver start over
DRAIN_SPAN = 16      # the driver drains its estimate by a seq advance up to this, else by one
LATE_MARGIN = 0.001  # seconds: a status this close to too late counts as too late
SLOT_SLACK = 0.1     # cycles a send may come before the grid's time for it, by clock jitter
GRID_SENDS = 16      # sends the cycle grid follows the clock by

GO, BRAKE, STOP = "go on", "brake", "stop"


class Bits(Protocol):
    def ready_for_commands(self) -> bool: ...


class Status(Protocol):
    @property
    def seq(self) -> int: ...

    @property
    def time_stamp(self) -> int: ...

    def status_bits(self) -> Bits: ...


class Counters(Protocol):
    @property
    def buffer_depth(self) -> int: ...

    @property
    def underruns(self) -> int: ...


def ahead(seq: int, of: int) -> int:
    """How far seq is past of, modulo 2**32 (a seq behind comes out above 2**31)."""
    return (seq - of) % 2 ** 32


def plural(n: int, word: str, many: str | None = None) -> str:
    return f"{n} {word if n == 1 else many or word + 's'}"


@dataclass
class _DriverCopy:
    """The driver's accounting of one stream as its I/O thread keeps it: its estimate of the
    controller's buffer, the last seq it answered, and (in a control loop, where it answers
    only with what the program queued) the commands queued and not yet sent."""
    catch_up: bool
    depth: int = 0
    primed: bool = False
    answered: int | None = None
    stale: int = 0
    received: int | None = None
    underruns: int = 0
    queued: int = 0

    def receive(self, seq: int) -> None:
        if self.primed and self.received is not None:
            step = ahead(seq, self.received)
            self.depth -= step if 1 <= step <= DRAIN_SPAN else 1
            if self.depth < 0:
                self.depth, self.underruns = 0, self.underruns + 1
        self.received = seq

    def handle(self, seq: int, ready: bool, begun: bool) -> tuple[bool, int]:
        """(whether the status asked for a command, commands sent) for one status."""
        missed = 0
        if self.answered is not None:
            d = ahead(seq, self.answered)
            if 1 <= d <= SEQ_WINDOW:
                self.stale, missed = 0, d - 1
            else:
                self.stale += 1
                if self.stale < STALE_LIMIT:
                    return False, 0
                self.stale, self.answered = 0, None
        self.answered = seq
        if not ready:
            return False, 0
        if not begun:
            return True, 0
        sent = 0
        if self.catch_up and 1 <= missed <= PRIME:
            sent = min(missed, max(0, CAPACITY - self.depth - 1))
            for _ in range(sent):
                self._send()
        if self.depth == CAPACITY:
            return True, sent
        if self.catch_up or self.queued:
            self.queued = max(0, self.queued - 1)
            self._send()
            sent += 1
        return True, sent

    def _send(self) -> None:
        self.depth = min(self.depth + 1, CAPACITY)
        if not self.primed and self.depth >= PRIME:
            self.primed = True


@dataclass
class Verdict:
    action: str          # GO, BRAKE or STOP
    line: str | None     # what happened, for the last line; None with GO


class Guard[S: Status]:
    """Fed every status the example sees, in order (`status`), the commands it queues in a
    control loop (`queued`) and the driver's counters (`counters`); `verdict` is what the
    example must do now: go on, brake to rest, or stop the stream at once (the controller held
    J1, or will before a brake could reach it).

    `catch_up`: outside a control loop, where the driver answers every status from its queue
    and refills cycles it missed.  `j1`: J1 of a status, for the line; `period`: the
    controller's cycle in seconds.  Counting starts at
    `begin()`, when the first command is queued, and ends at `final_sent()`, once the command
    flagged last went out."""

    def __init__(self, catch_up: bool, j1: Callable[[S], float], period: float):
        self.catch_up, self.j1, self.period = catch_up, j1, period
        self.last_sent: float | None = None
        self.grid: float | None = None     # a time at which a cycle began, by the sends
        self.phases: collections.deque[float] = collections.deque(maxlen=GRID_SENDS)   # recent sends' lateness
        self.last_slot: int | None = None  # the cycle of the last send on that grid
        self.offset: float | None = None   # the least of (seen - the status's stamp), seconds
        self.sent_level = 0              # what the controller holds, by the times of the sends
        self.sent_running = False
        self.copy = _DriverCopy(catch_up)
        self.begun = False
        self.synced = False       # the copy follows the driver's gauge
        self.over = False
        self.newest: S | None = None
        self.step: int | None = None    # stamp units per cycle, once seen
        self.level = 0            # commands the controller holds after the newest cycle
        self.running = False      # the controller has started running them
        self.dry = 0              # cycles the controller ran with its buffer empty
        self.fed = 0
        self.underruns = 0        # the driver's underruns when the copy began to follow it
        self.short: tuple[int, int] | None = None   # (statuses fed, commands) short at the last look
        self.low = 0              # how far the driver's estimate stood below the level at the last look
        self.findings: list[str] = []   # kinds, in the order found
        self.counts: dict[str, int] = {}
        self.action = GO

    # ------------------------------------------------------------ what comes in

    def begin(self) -> None:
        """The first command is being queued: from here each status needs a command."""
        self.begun = True

    def queued(self, n: int = 1) -> None:
        """In a control loop: n commands were queued for the driver to send."""
        self.copy.queued += n

    def final_sent(self) -> None:
        self.over = True

    def sent(self, when: float, n: int = 1) -> None:
        """Outside a control loop: the last of n commands went out at `when` (their handle's
        time stamp, in seconds), in the order they went.  The driver sends each as a status
        comes, so the times say what the controller held: it runs one command at each cycle,
        and a cycle that comes with none left is one it ran without a command."""
        if self.over or self.action == STOP:
            return
        # The cycle a send comes in, on a grid set by the earliest sends: a send comes at its
        # cycle or later, never sooner.
        if self.grid is None:
            self.grid = when
        x = (when - self.grid) / self.period
        slot = math.floor(x + SLOT_SLACK)
        if x < slot:
            self.grid -= (slot - x) * self.period
            self.phases = collections.deque((p + slot - x for p in self.phases), maxlen=GRID_SENDS)
            x = slot
        # The wall clock the time stamps come from may run apart from the controller's: where
        # every recent send came late, the grid moves after them.
        self.phases.append(x - slot)
        least = min(self.phases)
        if len(self.phases) == GRID_SENDS and least > SLOT_SLACK / 2:
            self.grid += least * self.period
            self.phases = collections.deque((p - least for p in self.phases), maxlen=GRID_SENDS)
        self.sent_running = self.sent_running or self.sent_level >= PRIME
        if self.sent_running and self.last_slot is not None and self.last_sent is not None:
            ran = slot - self.last_slot
            if ran > self.sent_level:
                self.dry += ran - self.sent_level
                self._find(STOP, f"no status came for {(when - self.last_sent) * 1000:.0f} ms")
                self._find(STOP, "dry")
            self.sent_level = max(0, self.sent_level - ran)
        self.sent_level = min(CAPACITY, self.sent_level + n)
        self.last_sent, self.last_slot = when, slot

    def status(self, status: S, seen: float | None = None) -> None:
        """One status, in the order the driver forwarded them; `seen`, in a control loop, the
        time (time.monotonic) the program got it."""
        self.fed += 1
        if self.action == STOP:
            return   # what comes after the finding changes nothing
        newest, self.newest = self.newest, status
        ready = status.status_bits().ready_for_commands()
        cycles = None if newest is None else self._cycles(newest, status)
        if cycles == 0:
            # No new cycle: a copy of a status already sent, or one a newer one overtook.
            self.newest = newest
            self._driver(status, ready)
            return
        watching = self.begun and self.running and not self.over
        if newest is not None and watching:
            self._classify(newest, status, cycles, ready)
        d = 1 if newest is None else ahead(status.seq, newest.seq)
        elapsed = cycles if cycles is not None else max(1, min(d, DRAIN_SPAN))
        if seen is not None and ready:
            self._lateness(status, seen, elapsed)
        asked, sent = self._driver(status, ready)
        # The controller ran a command at each cycle since the status before, from what it held.
        dry = max(0, elapsed - self.level) if ready and self.running and not self.over else 0
        lost = elapsed - 1 if d == elapsed else 0
        if watching and ready and (elapsed > sent or dry):
            short = max(0, elapsed - sent)
            if lost:
                # Refilled by the driver's catch-up, but too late where the buffer ran dry.
                self._find(BRAKE, "lost", lost)
            if short > lost and asked:
                # A status the driver took for stale is said by its seq, above.
                self._find(BRAKE, "late", short - lost)
        if ready and self.running and not self.over:
            self.level = max(0, self.level - elapsed)
            if dry:
                self.dry += dry
                self._find(STOP, "dry")
        self.level = min(CAPACITY, self.level + sent)
        if not self.running and self.level >= PRIME and self.begun:
            self.running = True

    def counters(self, now: Counters) -> None:
        """The driver's counters, read once the driver has had time to handle the statuses fed:
        a gauge below the copy's, at two looks in a row, is commands that did not go out."""
        if not self.begun or self.over or self.action == STOP:
            return
        if not self.synced:
            if now.buffer_depth >= PRIME:
                # The driver's estimate is primed: from here the copy follows it.
                self.synced = True
                self.copy.depth, self.copy.primed = now.buffer_depth, True
                self.underruns = now.underruns - self.copy.underruns
                self.level, self.running = max(self.level, now.buffer_depth), True
            return
        below = now.underruns - self.underruns - self.copy.underruns
        missing = self.copy.depth - now.buffer_depth
        # How far the driver's estimate stood below what the controller held at the look
        # before: a duplicate or a seq jump drains the estimate, not the buffer.
        low, self.low = self.low, max(0, self.level - self.copy.depth)
        if below > 0:
            # The driver's estimate ran below zero where the copy's did not: it sent fewer
            # commands than the copy took it to, or bunched statuses it read at once. A gauge
            # above the copy's is the estimate kept at zero: the copy has the commands that did
            # not go out already, and the underrun itself counts only as far as the estimate
            # did not stand low.
            self.underruns += below
            short = below + missing if missing < 0 else max(missing, below)
            if short <= 0:
                short = below - min(below, low)
            if short > 0:
                # In a control loop the driver sends only what the program queued: it was late.
                self._short(short, "underrun" if self.catch_up else "late")
            # From here the copy follows the driver's estimate as it kept it at zero.
            self.copy.depth = now.buffer_depth
            self.low = max(0, self.level - self.copy.depth)
            return
        if missing <= 0:
            self.short = None
            return
        # A status received but not yet handled shows in the gauge for a moment: only a
        # shortfall that outlasts a status counts.
        if self.short is None or self.short[0] == self.fed:
            self.short = (self.fed, missing) if self.short is None else self.short
            return
        self._short(min(missing, self.short[1]))
        self.short = None

    # ------------------------------------------------------------ the verdict

    @property
    def verdict(self) -> Verdict:
        if self.action == GO:
            return Verdict(GO, None)
        return Verdict(self.action, self.describe())

    def describe(self) -> str:
        """What the guard found, in the order it found it, for the last line."""
        said = []
        for kind in self.findings:
            n = self.counts.get(kind, 0)
            if kind == "lost":
                said.append(f"{plural(n, 'status', 'statuses')} lost")
            elif kind == "late":
                said.append(f"{plural(n, 'status', 'statuses')} went unanswered" if self.catch_up else
                            f"the program fell behind: {plural(n, 'status', 'statuses')} went unanswered")
            elif kind == "underrun":
                said.append(f"the driver counted {plural(n, 'underrun')} of the controller's buffer that the "
                            "statuses do not explain")
            elif kind == "dry":
                said.append(f"the controller ran out of commands ({plural(self.dry, 'cycle')} with its buffer empty)")
            else:
                said.append(kind)
        return "; ".join(said) or "the stream went wrong"

    # ------------------------------------------------------------ inside

    def _find(self, action: str, kind: str, n: int = 0) -> None:
        """A finding: a kind counted ("lost", "late", "dry") or a line of its own."""
        if kind not in self.counts:
            self.findings.append(kind)
            self.counts[kind] = 0
        self.counts[kind] += n
        if action == STOP or self.action == GO:
            self.action = action

    def _short(self, n: int, kind: str = "late") -> None:
        self.copy.depth -= n
        # In a control loop, the command the copy took as sent is still queued: it answers
        # the next status.
        if not self.catch_up:
            self.copy.queued += n
        self.level -= n
        self._find(BRAKE, kind, n)
        if self.level < 0:
            self.dry -= self.level
            self.level = 0
            self._find(STOP, "dry")

    def _classify(self, newest: S, status: S, cycles: int | None, ready: bool) -> None:
        d = ahead(status.seq, newest.seq)
        if not ready:
            self._find(STOP, f"the controller stopped following at J1 {self.j1(status):.1f} deg "
                             "(not ready for commands)")
        if cycles is None:
            if d != 1:
                self._find(BRAKE, f"the controller's seq went from {newest.seq} to {status.seq}")
        elif d == 0:
            self._find(BRAKE, f"the controller sent seq {status.seq} again at a new cycle")
        elif d > SEQ_WINDOW:
            # The driver answers none until the fourth such status in a row: more cycles than
            # the buffer holds.
            self._find(STOP, f"the controller's seq went back from {newest.seq} to {status.seq}, "
                             "which the driver does not answer")
        elif d != cycles:
            self._find(BRAKE, f"the controller's seq jumped from {newest.seq} to {status.seq} "
                              f"in {plural(cycles, 'cycle')}")

    def _lateness(self, status: Status, seen: float, elapsed: int) -> None:
        """A status the program got so much later than statuses come that the controller had
        run what it held before the answer could reach it."""
        if self.step is None:
            return
        offset = seen - status.time_stamp * self.period / self.step
        if self.offset is None or offset < self.offset:
            self.offset = offset
            return
        late = offset - self.offset
        # The cycles since the status before, and those that passed before this one's answer
        # could come, each ran a command of those the controller held.
        ran = elapsed + int((late + LATE_MARGIN) / self.period)
        if self.running and not self.over and late > LATE_MARGIN and ran > self.level >= elapsed:
            self.dry += ran - self.level
            self._find(STOP, f"the program got seq {status.seq} {late * 1000:.0f} ms late")
            self._find(STOP, "dry")

    def _cycles(self, newest: Status, status: Status) -> int | None:
        """Controller cycles from newest to status by their stamps: 0 for one no newer; None
        while the stamps tell nothing (not yet two in a row, or a stamp that stands still)."""
        span = status.time_stamp - newest.time_stamp
        if self.step is None:
            if ahead(status.seq, newest.seq) == 1 and span > 0:
                self.step = span
                return 1
            return 0 if span < 0 else None
        if span <= 0:
            return 0
        return max(1, round(span / self.step))

    def _driver(self, status: Status, ready: bool) -> tuple[bool, int]:
        """What the driver did with the status, by the copy: whether it asked for a command,
        and the commands sent."""
        self.copy.receive(status.seq)
        return self.copy.handle(status.seq, ready, self.begun and not self.over)
