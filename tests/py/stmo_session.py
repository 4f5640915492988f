"""What the Stream Motion driver suites share: the error texts they expect,
a driver started against a fake controller, and the small steps and checks
they take with it."""
import time
from contextlib import contextmanager

import pytest

import kestrune._kestrune_core as core
import support
from fake_stmo import CommandPosition, FakeStmo
from kestrune._kestrune_core import JointFormat, JointTemplate

stmo = core.stmo

# The time stamp of the command position `caught_up` sends: the fake's own
# answers count milliseconds since it started, far below it.
MARK = 0xC0FFEE

NOT_CONNECTED = "StreamMotionError: Not connected"
NOT_STARTED = "StreamMotionError: Not started"
NEGATIVE = "cannot convert float seconds to Duration: value is negative"
TOO_BIG = "cannot convert float seconds to Duration: value is either too big or NaN"


def joint_cmd(j1):
    return stmo.MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, JointTemplate.SIX, [j1, 0, 0, 0, 0, 0])


def notes(e):
    return getattr(e, "__notes__", [])


def raises_text(call, exc, text):
    """`call` raises exactly `exc` (not a subclass) with the text `text`."""
    with pytest.raises(exc) as e:
        call()
    assert type(e.value) is exc
    assert str(e.value) == text


def wait_until(pred, timeout=2.0):
    return support.wait_until(pred, timeout)


@contextmanager
def started(buffer=2, send_last_command=False, **fake_kw):
    """(fake, driver): a driver connected and started against a fake made with
    `fake_kw`; the driver disconnects on the way out."""
    with FakeStmo(**fake_kw) as f:
        d = stmo.StreamMotionDriver(f.host, buffer, send_last_command)
        d.connect()
        d.start()
        f.wait_peer()
        try:
            yield f, d
        finally:
            d.disconnect()


def sync(d):
    """Returns once the I/O thread has taken every request posted before:
    it carries them out in order, and a Start's answer comes after its packets."""
    d.start()


def step_answered(f, n=1):
    """Steps n cycles, each waiting until its status was answered."""
    for _ in range(n):
        seq = f.next_seq
        f.step()
        f.wait_for(lambda p, s=seq: p.kind == "motion" and p.seq == s, timeout=2.0)


def caught_up(f, d, timeout=5.0):
    """Returns once the driver has taken in every datagram the fake sent
    before: the fake's thread sends a marked command position after them (and
    after a reply it was sending), and the I/O thread passes datagrams on in
    order.  It drains the driver's queues as its other calls do, and takes
    the command positions up to the mark."""
    f.send_in_turn(CommandPosition(timestamp=MARK).encode(MARK))
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        p = d.wait_for_command_position(0.05)
        if p is not None and p.timestamp == MARK:
            return
    raise AssertionError("the driver did not take the marked command position")
