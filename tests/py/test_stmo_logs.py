# The driver's log events, seen in a fresh interpreter whose level is set at
# import.
import textwrap

import pytest

from support import FAKES, log_sections

pytestmark = pytest.mark.threaded

_SCRIPT = textwrap.dedent("""
    import sys, time
    sys.path.insert(0, {fakes!r})
    from fake_stmo import FakeStmo, ThresholdTable
    from kestrune._kestrune_core import stmo

    def section(name):
        time.sleep(0.05)
        print("-- " + name, file=sys.stderr, flush=True)

    d = stmo.StreamMotionDriver("127.0.0.1", 1)
    section("unconnected")
    d.disconnect(); d.stop(); d.refresh()
    with FakeStmo(version=None) as f:
        d = stmo.StreamMotionDriver(f.host, 1)
        section("connect")
        d.connect()
        section("again")
        d.connect()
        section("timeout")
        try:
            d.start(0.05)
        except TimeoutError:
            pass
        f.version = 3
        section("start")
        d.start()
        section("limits")
        table = ThresholdTable(5, 8, (1.0,) * 20, (2.0,) * 20)
        f.send_raw(table.encode(0, 1))
        f.send_raw(table.encode(7, 2))
        f.send_raw(table.encode(3, 3))
        time.sleep(0.1)
        d.fetch_movement_limits()
        section("disconnect")
        d.disconnect()
    section("end")
    print(f.host)
""")


@pytest.fixture(scope="module")
def run():
    from conftest import run_python
    r = run_python(_SCRIPT.format(fakes=FAKES), env={"KESTRUNE_LOG": "debug", "NO_COLOR": "1"})
    assert r.returncode == 0, r.stderr
    return r.stdout.strip(), log_sections(r.stderr)


T = "kestrune::stmo::driver"


def driver_events(events):
    return [(lvl, msg) for lvl, tgt, msg in events if tgt == T]


def test_unconnected_calls_log_nothing(run):
    _, s = run
    assert s["unconnected"] == []


def test_connect_events(run):
    host, s = run
    # The thread's own start-up event may come before or after "connected",
    # or even after the next section began.
    def without_thread_start(section):
        return [e for e in driver_events(s[section])
                if e != ("DEBUG", "Stream motion thread started, entering context loop")]
    assert without_thread_start("connect") == [("INFO", f"Attempting to connect StreamMotionDriver addr={host}"),
                                               ("INFO", f"StreamMotionDriver connected addr={host}")]
    # A second connect on a live connection logs its attempt and nothing else.
    assert without_thread_start("again") == [("INFO", f"Attempting to connect StreamMotionDriver addr={host}")]


def test_start_timeout_and_start_events(run):
    host, s = run
    assert ("ERROR", "STMO start timed out waiting for version response timeout_secs=0.05000000074505806") \
        in driver_events(s["timeout"])
    assert ("INFO", f"StreamMotionDriver started addr={host}") in driver_events(s["start"])


def test_each_received_table_is_logged_also_when_ignored(run):
    _, s = run
    got = [msg for lvl, msg in driver_events(s["limits"]) if msg.startswith("Received movement limit")]
    assert got[:3] == ["Received movement limit axis=0 limit_type=1 vmax=5",
                       "Received movement limit axis=7 limit_type=2 vmax=5",
                       "Received movement limit axis=3 limit_type=3 vmax=5"]
    assert "Received movement limit axis=1 limit_type=0 vmax=2000" in got
    assert len(got) == 3 + 18
    assert all(lvl == "DEBUG" for lvl, msg in driver_events(s["limits"]) if msg.startswith("Received movement"))


def test_disconnect_events(run):
    host, s = run
    ev = driver_events(s["disconnect"])
    assert ev[0] == ("INFO", f"StreamMotionDriver disconnecting addr={host}")
    assert ev[-1] == ("INFO", f"StreamMotionDriver disconnected addr={host}")
    assert s["end"] == []
