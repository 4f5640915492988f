# Ctrl-C during every blocking wait of the Stream Motion driver.  Signal
# handlers run only on the main thread, so each case runs in a fresh
# interpreter whose main thread does the blocking call.
import textwrap

import pytest

from support import FAKES, TESTS

pytestmark = pytest.mark.threaded


_PRELUDE = textwrap.dedent("""
    import signal, sys, time
    sys.path[:0] = [{fakes!r}, {tests!r}]
    from fake_stmo import COMMAND_POSITION, THRESHOLD, FakeStmo
    from kestrune._kestrune_core import JointFormat, JointTemplate, stmo
    import support
    from support import threads_named

    # A shell that starts jobs in the background leaves SIGINT ignored.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    def runners():
        return threads_named("fanuc-stmo-runner")

    def interrupted(call, how):
        return support.interrupted(call, how, within=0.3 + 0.5)

    def cmd():
        return stmo.MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, JointTemplate.SIX, [0] * 6)

    fake = FakeStmo().start()
    d = stmo.StreamMotionDriver(fake.host, 1)
    d.connect()
""")

_EPILOGUE = textwrap.dedent("""
    # The driver is still usable, and its thread goes with the disconnect.
    fake.version = 3
    fake.drop_replies.clear()
    d.start()
    assert d.is_started()
    d.disconnect()
    end = time.monotonic() + 2
    while runners() and time.monotonic() < end:
        time.sleep(0.01)
    assert runners() == []
    fake.stop()
""")

CASES = {
    "start": """
        fake.version = None
        interrupted(lambda: d.start(30), HOW)
    """,
    "handle_wait": """
        d.start()
        h = d.command_motion([cmd(), cmd()])
        interrupted(h.wait, HOW)
        interrupted(lambda: h.wait_timeout(30), HOW)
        assert not h.is_set()
    """,
    "wait_for_status": """
        d.start()
        with d.control_loop() as loop:
            interrupted(lambda: loop.wait_for_status(30), HOW)
    """,
    "wait_for_command_position": """
        d.start()
        fake.drop_replies[COMMAND_POSITION] = True
        from stmo_session import caught_up
        caught_up(fake, d)  # past an answer already on its way
        d.pull_command_positions()
        interrupted(lambda: d.wait_for_command_position(30), HOW)
    """,
    "fetch_movement_limits": """
        d.start()
        fake.drop_replies[THRESHOLD] = True
        interrupted(d.fetch_movement_limits, HOW)
    """,
}


@pytest.mark.parametrize("how", ["kill", "interrupt_main"])
@pytest.mark.parametrize("case", sorted(CASES))
def test_ctrl_c_ends_the_wait(python_subprocess, case, how):
    body = textwrap.dedent(CASES[case]).replace("HOW", repr(how))
    code = _PRELUDE.format(fakes=FAKES, tests=TESTS) + body + _EPILOGUE + "\nprint('OK')\n"
    r = python_subprocess(code, timeout=60)
    assert r.returncode == 0 and r.stdout.strip().endswith("OK"), r.stdout + r.stderr
