# Ctrl-C during the blocking parts of connect and disconnect, and time-outs
# that cannot be set.  Signal handlers run only on the main thread, so each
# case runs in a fresh interpreter whose main thread does the blocking call.
import os
import textwrap

import pytest

from fake_rmi import FakeRmi
from kestrune._kestrune_core import rmi
from support import FAKES, TESTS

pytestmark = pytest.mark.threaded

_next = [0]
# The pid keeps parallel runs of the suite apart.
_NET = f"127.{150 + os.getpid() % 100}.7"


def host():
    # The handshake port is fixed, so each case takes its own loopback address.
    _next[0] += 1
    return f"{_NET}.{_next[0]}"


# Shared by every child: a controller that takes the handshake's connection
# and never answers, a port whose accept queue is full (a connect to it stays
# pending), the runner threads and the open descriptors of the process.
_PRELUDE = textwrap.dedent("""
    import json, signal, socket, sys, threading, time
    sys.path[:0] = [{fakes!r}, {tests!r}]
    from fake_rmi import FakeRmi
    from kestrune._kestrune_core import rmi
    import support
    from support import interrupt_after, threads_named
    from support import open_fds as fds

    # A shell that starts jobs in the background leaves SIGINT ignored, and
    # Python then installs no handler of its own.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    HOST = {host!r}

    def runner_threads():
        return threads_named("fanuc-rmi-runner")

    def no_runner_left():
        # A joined thread may take a moment to leave /proc.
        end = time.monotonic() + 1
        while runner_threads() and time.monotonic() < end:
            time.sleep(0.01)
        return runner_threads() == []

    def silent_listener(port):
        # The kernel completes the connection; nobody ever reads or answers.
        s = socket.create_server((HOST, port))
        return s

    def full_listener(port=0):
        # Backlog 0 takes one connection; later SYNs are dropped, so a
        # connect stays pending until its time-out.
        s = socket.socket()
        s.bind((HOST, port))
        s.listen(0)
        fillers = []
        for _ in range(3):
            c = socket.socket()
            c.setblocking(False)
            c.connect_ex(s.getsockname())
            fillers.append(c)
        time.sleep(0.1)
        return s, fillers

    def handshake_naming(port):
        # Answers one handshake with a session on `port`.
        srv = socket.create_server((HOST, 16001))
        def serve():
            c, _ = srv.accept()
            c.recv(4096)
            c.sendall(json.dumps({{"Communication": "FRC_Connect", "ErrorID": 0, "PortNumber": port,
                                   "MajorVersion": 7, "MinorVersion": 0}}).encode() + b"\\r\\n")
            c.close()
        threading.Thread(target=serve, daemon=True).start()
        return srv

    def interrupted(call, how):
        return support.interrupted(call, how, within=1.5)
""")


def run(python_subprocess, body):
    code = _PRELUDE.format(fakes=FAKES, tests=TESTS, host=host()) + textwrap.dedent(body) + "\nprint('OK')\n"
    r = python_subprocess(code, timeout=60)
    assert r.returncode == 0 and r.stdout.strip().endswith("OK"), r.stdout + r.stderr


HOW = ["kill", "interrupt_main"]


@pytest.mark.parametrize("how", HOW)
def test_ctrl_c_ends_the_wait_for_the_handshake_reply(python_subprocess, how):
    run(python_subprocess, f"""
        srv = silent_listener(16001)
        base = fds()
        d = rmi.RmiDriver(rmi.RmiDriverConfig(HOST, timeout_secs=30.0))
        interrupted(d.connect, {how!r})
        assert not d.is_connected() and d.version() is None
        assert no_runner_left() and fds() == base
        srv.close()
    """)


@pytest.mark.parametrize("how", HOW)
def test_ctrl_c_ends_a_pending_handshake_connect(python_subprocess, how):
    run(python_subprocess, f"""
        srv, fillers = full_listener(16001)
        base = fds()
        d = rmi.RmiDriver(rmi.RmiDriverConfig(HOST, timeout_secs=30.0))
        interrupted(d.connect, {how!r})
        assert not d.is_connected() and d.version() is None
        assert no_runner_left() and fds() == base
    """)


@pytest.mark.parametrize("how", HOW)
def test_ctrl_c_ends_a_pending_session_connect(python_subprocess, how):
    run(python_subprocess, f"""
        sess, fillers = full_listener()
        srv = handshake_naming(sess.getsockname()[1])
        base = fds()
        d = rmi.RmiDriver(rmi.RmiDriverConfig(HOST, timeout_secs=30.0))
        interrupted(d.connect, {how!r})
        assert not d.is_connected() and d.version() is None
        assert no_runner_left() and fds() == base
    """)


def test_connect_after_an_interrupted_one_succeeds(python_subprocess):
    run(python_subprocess, """
        srv = silent_listener(16001)
        d = rmi.RmiDriver(rmi.RmiDriverConfig(HOST, timeout_secs=30.0))
        interrupted(d.connect, "kill")
        srv.close()
        with FakeRmi(HOST) as f:
            d.connect()
            assert d.is_connected()
            assert isinstance(d.send(rmi.FrcGetStatus()).wait_timeout(5), rmi.FrcGetStatusResponse)
            d.disconnect()
        assert no_runner_left()
    """)


def test_a_handler_that_does_not_raise_lets_connect_wait_on(python_subprocess):
    run(python_subprocess, """
        seen = []
        signal.signal(signal.SIGINT, lambda *a: seen.append(1))
        srv = silent_listener(16001)
        d = rmi.RmiDriver(rmi.RmiDriverConfig(HOST, timeout_secs=1.0))
        t = interrupt_after(0.2, "kill")
        t0 = time.monotonic()
        try:
            d.connect()
        except OSError as e:
            assert "os error 11" in str(e), str(e)
        else:
            raise AssertionError("connect succeeded")
        took = time.monotonic() - t0
        t.join()
        assert seen == [1] and 0.9 <= took < 3, (seen, took)
        assert not d.is_connected()
    """)


@pytest.mark.parametrize("how", HOW)
def test_ctrl_c_ends_an_unanswered_disconnect(python_subprocess, how):
    run(python_subprocess, f"""
        with FakeRmi(HOST) as f:
            f.hold.add("FRC_GetStatus")
            f.hold.add("FRC_Disconnect")
            d = rmi.RmiDriver(rmi.RmiDriverConfig(HOST, timeout_secs=30.0))
            d.connect()
            h = d.send(rmi.FrcGetStatus())
            f.wait_lines(1)
            assert len(runner_threads()) == 1
            interrupted(d.disconnect, {how!r})
            assert not d.is_connected() and not d.has_connection_errored() and d.version() is None
            assert no_runner_left()
            # Nothing is left waiting for an answer that will not come.
            try:
                h.wait_timeout(2)
            except (OSError, ConnectionError):
                pass
            else:
                raise AssertionError("request still answered")
            try:
                d.disconnect()
            except ConnectionError:
                pass
            else:
                raise AssertionError("still connected")
            # The driver can connect again.
            f.hold.clear()
            d.connect()
            assert isinstance(d.disconnect().wait_timeout(5), rmi.FrcDisconnectResponse)
            assert no_runner_left()
    """)


def test_unanswered_disconnect_still_ends_by_itself(python_subprocess):
    run(python_subprocess, """
        with FakeRmi(HOST) as f:
            f.hold.add("FRC_Disconnect")
            d = rmi.RmiDriver(rmi.RmiDriverConfig(HOST, timeout_secs=0.5))
            d.connect()
            t0 = time.monotonic()
            d.disconnect()
            took = time.monotonic() - t0
            assert 0.4 <= took < 3, took
            assert not d.is_connected() and no_runner_left()
    """)


# ---------------------------------------------------------------- zero time-out

def test_zero_duration_timeout_fails_before_any_connect():
    with FakeRmi(host()) as f:
        d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, timeout_secs=1e-10))
        with pytest.raises(OSError, match="^cannot set a 0 duration timeout$"):
            d.connect()
        assert not d.is_connected() and d.version() is None
        assert f.handshakes == 0 and f.received == []


def test_zero_duration_timeout_needs_no_controller():
    # Nobody listens here: the time-out is refused before the refused connect.
    d = rmi.RmiDriver(rmi.RmiDriverConfig(host(), timeout_secs=1e-10))
    with pytest.raises(OSError, match="^cannot set a 0 duration timeout$"):
        d.connect()
    assert not d.is_connected()


def test_smallest_nonzero_timeout_still_connects():
    # One nanosecond rounds up to a millisecond for the sockets; loopback
    # connects within it or the connect times out, never the 0-duration text.
    with FakeRmi(host()) as f:
        d = rmi.RmiDriver(rmi.RmiDriverConfig(f.host, timeout_secs=1e-9))
        try:
            d.connect()
        except OSError as e:
            assert "0 duration" not in str(e)
        else:
            d.disconnect()
