"""What the Stream Motion driver suites share: the error texts they expect,
a driver started against a fake controller, and the small steps and checks
they take with it."""
import time
from contextlib import contextmanager

import pytest

import kestrune._kestrune_core as core
from fake_stmo import FakeStmo
from kestrune._kestrune_core import JointFormat, JointTemplate

stmo = core.stmo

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
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.002)
    return pred()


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
