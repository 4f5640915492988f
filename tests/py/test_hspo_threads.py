"""The HSPO broker and channels shared between Python threads while fake controllers flood."""
import threading
import time

import pytest

import kestrune._kestrune_core as core
from fake_hspo import FakeController, free_udp_port, tcp
from hspo_session import no_broker_left, ready  # noqa: F401 (an autouse fixture)

pytestmark = pytest.mark.threaded

hspo = core.hspo
SOURCES = ["127.0.0.2", "127.0.0.3", "127.0.0.4"]


@pytest.fixture
def port():
    p = free_udp_port()
    hspo.initialize_broker(f"127.0.0.1:{p}")
    return p


def run_threads(targets):
    errors = []

    def wrap(fn):
        def body():
            try:
                fn()
            except BaseException as e:  # noqa: BLE001 - reported below
                errors.append(e)
        return body

    threads = [threading.Thread(target=wrap(t)) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
        assert not t.is_alive()
    if errors:
        raise errors[0]


def test_draining_threads_while_senders_flood(port):
    receivers = {s: hspo.HspoReceiver(s, packet_buffer_size=64, connection_timeout_secs=1.0) for s in SOURCES}
    ready(port)
    stop = threading.Event()
    seen = {}  # (source, kind, reader) -> indices in the order taken
    lock = threading.Lock()

    def reader(source, kind, how):
        ch = getattr(receivers[source], kind)
        got = []

        def body():
            while not stop.is_set():
                if how == "all":
                    got.extend(p.index for p in ch.recv_all())
                elif how == "try":
                    p = ch.try_recv()
                    if p is not None:
                        got.append(p.index)
                        ch.received_at(p)
                else:
                    p = ch.wait_for(0.01)
                    if p is not None:
                        got.append(p.index)
            with lock:
                seen[(source, kind, how)] = got
        return body

    # Two competing channel objects on each tcp stream, one reader on the others.
    targets = []
    for s in SOURCES:
        targets += [reader(s, "tcp", "all"), reader(s, "tcp", "try"), reader(s, "joint", "wait"),
                    reader(s, "var", "all")]

    def flood():
        controllers = [FakeController(port, s) for s in SOURCES]
        for c in controllers:
            c.start(rate_hz=None, count=3000)
        for c in controllers:
            c.wait()
        sent = sum(c.sent for c in controllers)
        for c in controllers:
            c.close()
        time.sleep(0.1)
        stop.set()
        assert sent == 3 * 3 * 3000

    run_threads(targets + [flood])
    for s in SOURCES:
        tcp_all = seen[(s, "tcp", "all")] + seen[(s, "tcp", "try")]
        # Each packet went to exactly one of the competing objects, each in order.
        assert len(tcp_all) == len(set(tcp_all))
        for key in [(s, "tcp", "all"), (s, "tcp", "try"), (s, "joint", "wait"), (s, "var", "all")]:
            got = seen[key]
            assert got == sorted(got), key
            assert all(0 <= i < 3000 for i in got)
        assert seen[(s, "var", "all")], s
        assert receivers[s].is_connected() in (True, False)


def test_receivers_made_and_dropped_while_flooding(port):
    ready(port)
    stop = threading.Event()
    counts = []

    def churn():
        n = 0
        while not stop.is_set():
            r = hspo.HspoReceiver(SOURCES[n % 3], packet_buffer_size=n % 4)
            chans = [r.tcp, r.joint, r.var, r.tcp]
            for ch in chans:
                ch.try_recv()
                ch.recv_all()
            del r
            n += 1
        counts.append(n)

    def shared_reader():
        r = hspo.HspoReceiver(SOURCES[0])
        ch = r.joint
        while not stop.is_set():
            p = ch.wait_for(0.01)
            if p is not None:
                assert ch.received_at(p) is not None

    def flood():
        with FakeController(port, SOURCES[0]) as a, FakeController(port, SOURCES[1]) as b:
            a.start(rate_hz=2000)
            b.start(rate_hz=2000)
            time.sleep(1.0)
        stop.set()

    run_threads([churn, churn, churn, shared_reader, flood])
    assert all(n > 0 for n in counts)


def test_destroy_releases_blocked_waiters(port):
    r = hspo.HspoReceiver(SOURCES[0])
    ready(port)
    channels = [r.tcp, r.joint, r.var, r.tcp]
    results = []
    started = threading.Barrier(len(channels) + 1)

    def waiter(ch):
        def body():
            started.wait()
            t = time.monotonic()
            results.append((ch.wait_for(30.0), time.monotonic() - t))
        return body

    def destroyer():
        started.wait()
        time.sleep(0.2)
        hspo.destroy_broker(False)

    run_threads([waiter(ch) for ch in channels] + [destroyer])
    assert len(results) == len(channels)
    for packet, took in results:
        assert packet is None
        assert took < 5.0


def test_broker_calls_from_many_threads(port):
    def cycle():
        for _ in range(20):
            hspo.initialize_broker(f"127.0.0.1:{port}")
            assert hspo.has_broker_errored() is False
            try:
                hspo.HspoReceiver(SOURCES[1]).var.try_recv()
            except RuntimeError:
                pass  # another thread destroyed the broker in between
            hspo.destroy_broker(wait_for_thread=bool(threading.get_ident() % 2))

    run_threads([cycle] * 6)
    hspo.initialize_broker(f"127.0.0.1:{port}")
    r = hspo.HspoReceiver(SOURCES[2])
    ready(port)
    with FakeController(port, SOURCES[2]) as c:
        c.send(tcp(1, 8))
        assert r.tcp.wait_for(2.0).index == 1
