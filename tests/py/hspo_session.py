"""What the HSPO suites share: no broker left over from another test, and a
wait until the broker has taken every receiver made so far."""
import pytest

import kestrune._kestrune_core as core
from fake_hspo import FakeController, tcp

hspo = core.hspo


@pytest.fixture(autouse=True)
def no_broker_left():
    hspo.destroy_broker()
    yield
    hspo.destroy_broker()


def ready(port):
    """Returns once the broker has taken every receiver made so far and
    routed every datagram sent so far: both are taken in order, so a
    receiver made after them getting a packet sent after them shows it."""
    probe = hspo.HspoReceiver("127.0.0.9", connection_timeout_secs=5.0).tcp
    with FakeController(port, "127.0.0.9") as c:
        for _ in range(500):
            c.send(tcp(0, 0))
            if probe.wait_for(0.01) is not None:
                return
    raise AssertionError("the broker took no registration")
