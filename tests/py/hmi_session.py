"""What the HMI driver suites share: a fake controller on a loopback address
of its own, a driver connected to it, and the checks they make with them."""

import pytest

from fake_hmi import FakeHmi, next_host
from kestrune._kestrune_core import hmi


@pytest.fixture
def fake():
    with FakeHmi(next_host()) as f:
        yield f


@pytest.fixture
def drv(fake):
    d = hmi.HmiDriver(fake.host)
    d.connect()
    yield d
    if d.is_connected():   # a test may have ended the connection itself
        d.disconnect()


def raises_exactly(cls, text, fn):
    """`fn` raises exactly `cls` (not a subclass) with the message `text`."""
    with pytest.raises(BaseException) as e:
        fn()
    assert type(e.value) is cls, repr(e.value)
    # str() of a KeyError quotes its key; the message is the first argument.
    got = e.value.args[0] if isinstance(e.value, KeyError) else str(e.value)
    assert got == text
    return e.value


def one_asg_write(fake, iface, drv, value):
    """The one request that writing `value` through `iface` sends; the write's handle completes with None."""
    before = len(fake.requests())
    h = iface.write(drv, value)
    assert type(h) is hmi.HmiHandle
    assert h.wait_timeout(5) is None
    reqs = fake.requests()[before:]
    assert len(reqs) == 1
    return reqs[0]
