# The HMI driver's log events, seen in a fresh interpreter whose level is
# set at import.
import os
import re
import textwrap

import pytest

from support import FAKES, log_sections

pytestmark = pytest.mark.threaded

_SCRIPT = textwrap.dedent("""
    import sys
    sys.path.insert(0, {fakes!r})
    from fake_hmi import FakeHmi
    from kestrune._kestrune_core import hmi

    HOST = {host!r}
    print("-- timeouts", file=sys.stderr, flush=True)
    d = hmi.HmiDriver(HOST)
    for secs in (0, -1.5, 1e-12):
        try:
            d.connect(secs)
        except Exception as e:
            print(e)
    with FakeHmi(HOST) as f:
        print("-- connect", file=sys.stderr, flush=True)
        d.connect()
        print("-- clear", file=sys.stderr, flush=True)
        d.clear_alarms().wait_timeout(5)
        print("-- command texts", file=sys.stderr, flush=True)
        d.write(hmi.Command, 0, ["a\\tb", "\\x1b[2J\\0\\x07\\x9b"]).wait_timeout(5)
        print("-- again", file=sys.stderr, flush=True)
        d.connect()
        print("-- disconnect", file=sys.stderr, flush=True)
        d.disconnect()
    print("done")
""")


@pytest.fixture(scope="module")
def trace_run():
    from conftest import run_python
    host = f"127.{100 + os.getpid() % 100}.250.{os.getpid() % 200 + 1}"
    r = run_python(_SCRIPT.format(fakes=FAKES, host=host), env={"KESTRUNE_LOG": "trace", "NO_COLOR": "1"})
    assert r.returncode == 0 and r.stdout.endswith("done\n"), r.stderr
    return host, r


def test_timeout_checks_log_only_when_the_value_passed(trace_run):
    host, r = trace_run
    assert r.stdout.splitlines()[:3] == ["Other Error: timeout_secs must be positive"] * 2 + [
        "Other Error: Timeout must be positive"]
    events = log_sections(r.stderr)["timeouts"]
    assert events == [("INFO", "kestrune::hmi", f"Attempting to connect HmiDriver addr={host}")]


def test_connect_events(trace_run):
    host, r = trace_run
    events = log_sections(r.stderr)["connect"]
    assert events[0] == ("INFO", "kestrune::hmi", f"Attempting to connect HmiDriver addr={host}")
    assert ("TRACE", "kestrune::hmi::runner", f"HMI runner connected addr={host}:60008") in events
    assert ("TRACE", "kestrune::hmi::runner", "HMI runner started") in events
    assert events[-1] == ("INFO", "kestrune::hmi", f"HmiDriver connected addr={host}")
    sending = [m for lvl, t, m in events if m.startswith("Sending message")]
    assert len(sending) == 3
    assert sending[0] == (
        "Sending message message=Message { header: Header { pkt_type: InitTx, seq1: 0, text_len: 0, unk1: 0, "
        "operation1: Init, unk2: 0, operation2: Init, unk3: 0, unk4: 0, time: [0, 0, 0], unk5: 0, seq2: 0, "
        "msg_type: Init, mbox_src: 0, mbox_dst: 0, pkt_num: 0, total_pkt_num: 0 }, body: Req { service_request: "
        "PLCStatus, segment: Init, target_index: 0, target_size: 0, payload: [0, 0, 0, 0, 0, 0], unk: 0 } }")
    assert "service_request: Magic, segment: Magic" in sending[1]
    assert ("TRACE", "kestrune::hmi", 'Writing to port port=Command index=0 values=["CLRASG"]') in events
    names = [m for _, _, m in events]
    assert names.count("Sent message") == 3 and names.count("Woke waker") == 3
    assert "Writing to HMI tcp stream" in names


def test_command_texts_are_quoted_in_log_lines(trace_run):
    # A control character in a command text can neither cut the line nor steer the terminal.
    host, r = trace_run
    values = r'values=["a\tb", "\u{1b}[2J\0\u{7}\u{9b}"]'
    events = log_sections(r.stderr)["command texts"]
    assert ("TRACE", "kestrune::hmi", "Writing to port port=Command index=0 " + values) in events
    packing = [m for _, _, m in events if m.startswith("Packing write request")]
    assert packing == ["Packing write request into extended payload port=Command index=0 count=12 "
                       r'data=["a\tb", "\u{1b}[2J\0\u{7}\u{9b}"]']


def test_clear_and_reconnect_events(trace_run):
    host, r = trace_run
    s = log_sections(r.stderr)
    assert ("TRACE", "kestrune::hmi", 'Writing to port port=Command index=0 values=["CLRALM"]') in s["clear"]
    # A connect on a healthy connection logs its first line only.
    assert s["again"] == [("INFO", "kestrune::hmi", f"Attempting to connect HmiDriver addr={host}")]
    assert s["disconnect"] == [("INFO", "kestrune::hmi", f"HmiDriver disconnecting addr={host}"),
                               ("INFO", "kestrune::hmi", f"HmiDriver disconnected addr={host}")]


# The runner's set-up fails when the process runs out of descriptors after
# the socket was made: with one free, the poller cannot be created; with two,
# the waker cannot.
_SETUP_SCRIPT = textwrap.dedent("""
    import errno, os, socket, sys
    from kestrune._kestrune_core import hmi

    listener = socket.create_server(({host!r}, 60008))
    # One runner started and stopped first: a sanitizer runtime needs a free
    # descriptor for its first look at each type, and later there is none.
    w = hmi.HmiDriver({host!r})
    try:
        w.connect(0.05)
    except TimeoutError:
        pass
    w.disconnect()
    d = hmi.HmiDriver({host!r})
    held = []
    try:
        while True:
            held.append(os.dup(0))
    except OSError as e:
        assert e.errno == errno.EMFILE
    for fd in held[-{free}:]:
        os.close(fd)
    try:
        d.connect(1)
    except BaseException as e:
        err = e
    for fd in held[:-{free}]:
        os.close(fd)
    print(type(err).__name__, err)
    print(d.is_connected(), d.has_connection_errored())
""")


@pytest.mark.parametrize("free, kind", [(1, "FailedToCreatePoll"), (2, "ChannelSend")])
def test_runner_setup_failure(free, kind):
    from conftest import run_python
    host = f"127.{100 + os.getpid() % 100}.251.{free}"
    r = run_python(_SETUP_SCRIPT.format(host=host, free=free), env={"NO_COLOR": "1"})
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == ["OSError I/O Error: receiving on a closed channel", "False False"]
    assert re.search(rf"ERROR kestrune::hmi::runner: HMI runner thread setup failed error={kind}$", r.stderr, re.M), \
        r.stderr
