"""The examples as a user runs them: bad addresses, failures and Ctrl-C.

The set-up runs every example against its own fakes; here each runs against a
fake of the test's, so the test knows when the example is moving.
"""
import itertools
import json
import os
import signal
import socket
import subprocess
import sys
import time

import pytest

from fake_hmi import GLOBAL_BYTE, READ_SYS_MEMORY, WRITE_SYS_MEMORY, FakeHmi
from fake_hmi import next_host as next_hmi_host
from fake_rmi import FakeRmi
from fake_stmo import CommandPosition, FakeStmo
from support import TESTS

EXAMPLES = os.path.join(TESTS, "..", "..", "examples")
ALL = ["quickstart.py", "stmo_quickstart.py", "stmo_control_loop.py", "hspo_receiver.py", "hmi_ports.py",
       "hmi_variables.py", "several_controllers.py"]
MOVING = ["quickstart.py", "stmo_quickstart.py", "stmo_control_loop.py", "several_controllers.py"]

_hosts = itertools.count(1)


def rmi_host():
    # A network of this process's own (as the RMI suites take), away from the examples' own fakes.
    return f"127.{150 + os.getpid() % 100}.50.{next(_hosts)}"


# Runs the example as `python example.py` does, with Ctrl-C turned back on: a test run started
# in the background inherits SIGINT ignored, and so would the example.
_RUN_EXAMPLE = """\
import os, runpy, signal, sys
signal.signal(signal.SIGINT, signal.default_int_handler)
sys.argv = sys.argv[1:]
sys.path.insert(0, os.path.dirname(sys.argv[0]))
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def start(example, *args):
    env = {k: v for k, v in os.environ.items() if k not in ("KESTRUNE_LOG", "NO_COLOR")}
    env["PYTHONUNBUFFERED"] = "1"   # lines arrive as printed, so a test can wait for one
    return subprocess.Popen([sys.executable, "-c", _RUN_EXAMPLE, os.path.join(EXAMPLES, example), *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(proc, timeout=30):
    out, err = proc.communicate(timeout=timeout)
    return proc.returncode, out, err


def run(example, *args, timeout=30):
    return finish(start(example, *args), timeout)


def until(pred, timeout=10):
    deadline = time.monotonic() + timeout
    while not pred():
        assert time.monotonic() < deadline, "the example never got there"
        time.sleep(0.01)


def free_udp_listen(family=socket.AF_INET, host="127.0.0.1"):
    with socket.socket(family, socket.SOCK_DGRAM) as s:
        s.bind((host, 0))
        port = s.getsockname()[1]
    return f"[{host}]:{port}" if family == socket.AF_INET6 else f"{host}:{port}"


def interrupt(proc):
    proc.send_signal(signal.SIGINT)
    return finish(proc)


@pytest.mark.parametrize("example", ALL)
@pytest.mark.parametrize("address", ["localhost", "not-an-ip", "robot.cell.local"])
def test_a_host_name_is_refused_by_the_parser(example, address):
    status, out, err = run(example, address)
    assert status == 2
    assert "Traceback" not in err
    assert f"'{address}' is not an IP address (host names are not resolved)" in err.splitlines()[-1]


@pytest.mark.parametrize("example", ALL)
def test_a_scoped_ipv6_address_is_refused_by_the_parser(example):
    status, _, err = run(example, "fe80::1%lo")
    assert status == 2
    assert "Traceback" not in err
    assert err.splitlines()[-1].endswith("'fe80::1%lo' is a scoped IPv6 address; the drivers take none (no %zone)")


SLOW_ENOUGH = " (J1 would move faster than 15.7 deg/s)"
BAD_ARGUMENTS = [
    ("stmo_control_loop.py", ["--seconds", "0"], "'0' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "-1"], "'-1' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "0.999"], "'0.999' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "nan"], "'nan' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "inf"], "'inf' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("hspo_receiver.py", ["--seconds", "0"], "'0' is not a number of seconds above 0"),
    ("hspo_receiver.py", ["--seconds", "-1"], "'-1' is not a number of seconds above 0"),
    ("hspo_receiver.py", ["--seconds", "nan"], "'nan' is not a number of seconds above 0"),
    ("hspo_receiver.py", ["--listen", "127.0.0.1:0"], "'127.0.0.1:0' is not IP:PORT"),
    ("hspo_receiver.py", ["--listen", "[::1]:0"], "'[::1]:0' is not IP:PORT"),
    ("hspo_receiver.py", ["--listen", "[fe80::1%lo]:5000"], "'[fe80::1%lo]:5000' is not IP:PORT"),
    ("hspo_receiver.py", ["--listen", "10.1.2.3:5000"],
     "'10.1.2.3:5000' is not a loopback address, where the local fake controller sends"),
    ("several_controllers.py", ["--moves", "0"], "'0' is not an even number from 2"),
    ("several_controllers.py", ["--moves", "-3"], "'-3' is not an even number from 2"),
    ("several_controllers.py", ["--moves", "3"], "'3' is not an even number from 2"),
    ("several_controllers.py", ["--moves", "ten"], "'ten' is not an even number from 2"),
]


@pytest.mark.parametrize("example, args, said", BAD_ARGUMENTS)
def test_a_value_the_example_cannot_use_is_refused_by_the_parser(example, args, said):
    status, out, err = run(example, *args)
    assert status == 2 and out == ""
    assert "Traceback" not in err
    assert said in err.splitlines()[-1]


@pytest.mark.parametrize("listen", ["localhost:5000", "127.0.0.1", "::1:5000", "127.0.0.1:70000"])
def test_a_listen_address_that_is_not_ip_and_port_is_refused(listen):
    status, _, err = run("hspo_receiver.py", "127.0.0.2", "--listen", listen)
    assert status == 2
    assert "Traceback" not in err
    assert f"'{listen}' is not IP:PORT" in err.splitlines()[-1]


@pytest.mark.parametrize("example", MOVING)
def test_help_of_a_moving_example_begins_with_the_warning(example):
    status, out, _ = run(example, "--help")
    assert status == 0
    description = out.split("\n\n")[1]
    assert description.startswith("This example moves the robot")


def test_several_controllers_that_all_fail_exit_1():
    hosts = [rmi_host(), rmi_host()]   # nobody listens there
    status, out, err = run("several_controllers.py", *hosts)
    assert status == 1
    assert [line.split(":")[0] for line in out.splitlines()[:2]] == hosts
    assert all("failed: " in line for line in out.splitlines()[:2])
    assert "Traceback" not in err


@pytest.mark.parametrize("again", ["127.0.0.9", "::ffff:127.0.0.9"])
def test_several_controllers_refuse_a_controller_given_twice(again):
    status, out, err = run("several_controllers.py", "127.0.0.9", again)
    assert status == 2 and out == ""
    assert err.splitlines()[-1].endswith(f"argument controllers: '{again}' is '127.0.0.9' again (each controller once)")


def test_several_controllers_report_each_controller_once_one_refusing_its_session():
    with FakeRmi(rmi_host()) as good, FakeRmi(rmi_host()) as bad:
        bad.connect_error = 1   # the handshake is refused
        status, out, _ = run("several_controllers.py", good.host, bad.host, "--moves", "2")
    assert status == 1
    lines = out.splitlines()
    assert [line.split(":")[0] for line in lines[:2]] == [good.host, bad.host]
    assert f"{good.host}: 2 moves in" in lines[0] and lines[1].startswith(f"{bad.host}: failed: ")


def test_several_controllers_move_j1_5_degrees_out_and_back_in_500_ms_each():
    with FakeRmi(rmi_host()) as fake:
        status, _, err = run("several_controllers.py", fake.host, "--moves", "4")
        moves = [json.loads(line) for line in fake.lines() if "FRC_JointRelativeJRep" in line]
    assert status == 0, err
    assert [m["JointAngle"]["J1"] for m in moves] == [5.0, -5.0, 5.0, -5.0]
    assert all(m["SpeedType"] == "mSec" and m["Speed"] == 500 for m in moves)
    assert all(v == 0.0 for m in moves for k, v in m["JointAngle"].items() if k != "J1")


def test_several_controllers_with_one_failing_exit_1():
    with FakeRmi(rmi_host()) as fake:
        bad = rmi_host()
        status, out, _ = run("several_controllers.py", fake.host, bad, "--moves", "2")
    assert status == 1
    assert f"{fake.host}: 2 moves in" in out and f"{bad}: failed: " in out


def test_hspo_receiver_that_receives_nothing_exits_1():
    listen = free_udp_listen()
    status, out, err = run("hspo_receiver.py", "127.0.0.2", "--listen", listen, "--seconds", "0.5")
    assert status == 1
    assert err.splitlines()[-1] == f"no HSPO packets from 127.0.0.2 on {listen} in 0.5 s"


@pytest.mark.parametrize("family, loopback", [(socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")])
def test_hspo_receiver_with_its_own_fake_receives_on_the_listen_address_given(family, loopback):
    listen = free_udp_listen(family, loopback)
    status, out, err = run("hspo_receiver.py", "--listen", listen, "--seconds", "0.5")
    assert status == 0, err
    assert err == "" and out.startswith("connected True: ")


def _setasg(frame):
    return frame.service_request == WRITE_SYS_MEMORY and frame.segment == GLOBAL_BYTE and \
        bytes(frame.data).startswith(b"SETASG")


@pytest.mark.parametrize("unanswered, said", [
    (_setasg, "the controller did not acknowledge the registration of R[1] within 0.5 s"),
    (lambda frame: frame.service_request == READ_SYS_MEMORY, "the controller did not answer the read of R[1] within 2 s"),
])
def test_hmi_variables_says_which_step_timed_out(unanswered, said):
    with FakeHmi(next_hmi_host()) as fake:
        fake.answer = lambda frame, fake: b"" if unanswered(frame) else None   # b"": no reply
        status, out, err = run("hmi_variables.py", fake.host)
    assert status == 1
    assert err.splitlines()[-1] == said
    assert "Traceback" not in err


def test_stmo_control_loop_exits_1_when_the_statuses_stop():
    with FakeStmo(period=0.008) as fake:
        fake.max_cycles = 40
        status, out, err = run("stmo_control_loop.py", fake.host, "--seconds", "3")
    assert status == 1, err
    assert "the controller stopped sending statuses" in out, err
    assert "Traceback" not in err


# What became of the abort, as the fake answers it: (set-up of the fake, what the example says).
ABORT_OUTCOMES = {
    "answered": (lambda fake: None, "motion aborted"),
    "refused": (lambda fake: fake.errors.update(FRC_Abort=4711),
                "abort refused by the controller (Fanuc returned error#: Unrecognized FANUC Error ID (4711))"),
    "held": (lambda fake: fake.hold.add("FRC_Abort"), "abort sent, not confirmed within 2 s"),
}


@pytest.mark.parametrize("outcome", ABORT_OUTCOMES)
def test_quickstart_interrupted_during_its_move_says_what_became_of_the_abort(outcome):
    arrange, said = ABORT_OUTCOMES[outcome]
    with FakeRmi(rmi_host()) as fake:
        fake.hold.add("FRC_LinearMotion")   # the move never ends by itself
        arrange(fake)
        proc = start("quickstart.py", fake.host)
        until(lambda: any("FRC_LinearMotion" in line for line in fake.lines()))
        status, out, err = interrupt(proc)
        names = [line.split('"')[3] for line in fake.lines()]
    assert status == 130
    assert out.splitlines()[-1] == f"interrupted: {said}, disconnected"
    assert "Traceback" not in err
    assert names[-3:] == ["FRC_LinearMotion", "FRC_Abort", "FRC_Disconnect"]


@pytest.mark.parametrize("outcome", ABORT_OUTCOMES)
def test_several_controllers_interrupted_say_what_became_of_each_abort(outcome):
    arrange, said = ABORT_OUTCOMES[outcome]
    fakes = [FakeRmi(rmi_host()) for _ in range(2)]
    try:
        for fake in fakes:
            fake.start()
            fake.hold.add("FRC_JointRelativeJRep")
        arrange(fakes[1])   # the first answers its abort, the second as the case says
        proc = start("several_controllers.py", *(f.host for f in fakes))
        until(lambda: all(any("FRC_JointRelativeJRep" in line for line in f.lines()) for f in fakes))
        status, out, err = interrupt(proc)
        for fake in fakes:
            names = [line.split('"')[3] for line in fake.lines()]
            assert names[-2:] == ["FRC_Abort", "FRC_Disconnect"]
    finally:
        for fake in fakes:
            fake.stop()
    assert status == 130
    lines = out.splitlines()
    assert lines[0] == "interrupted: aborting every controller's current move"
    assert any(line.startswith(f"{fakes[0].host}: 0 moves in ") and line.endswith(", the move under way: motion aborted")
               for line in lines), out
    assert any(line.startswith(f"{fakes[1].host}: 0 moves in ") and line.endswith(f", the move under way: {said}")
               for line in lines), out
    assert "Traceback" not in err


@pytest.mark.parametrize("example, args, peak", [("stmo_quickstart.py", [], 31.4),
                                                  ("stmo_control_loop.py", ["--seconds", "1"], 15.7),
                                                  ("stmo_control_loop.py", ["--seconds", "3"], 5.3)])
def test_stream_motion_moves_j1_no_faster_than_it_says_and_back_where_it_began(example, args, peak):
    with FakeStmo(period=0.008) as fake:
        fake.joints = (30.0,) + (0.0,) * 8
        fake.command_position = CommandPosition(joints=fake.joints)
        status, out, err = run(example, fake.host, *args)
        fake.wait_for("stop")  # sent after every motion command, so all of them are in
        j1 = [d.position[0] for d in fake.find("motion")]
    assert status == 0, err
    steps = [abs(b - a) for a, b in zip([30.0] + j1, j1)]
    assert max(steps) <= peak * 0.008 * 1.001
    assert max(abs(p - 30.0) for p in j1) <= (10.0 if example == "stmo_quickstart.py" else 5.0) + 1e-3
    assert j1[-1] == pytest.approx(30.0, abs=1e-4)


@pytest.mark.parametrize("example", ["stmo_quickstart.py", "stmo_control_loop.py"])
def test_stream_motion_interrupted_stops_the_stream(example):
    with FakeStmo(period=0.008) as fake:
        proc = start(example, fake.host, *(["--seconds", "30"] if example == "stmo_control_loop.py" else []))
        fake.wait_for("motion", timeout=10)
        sent = len(fake.received)
        status, out, err = interrupt(proc)
        fake.wait_for("stop", start=sent)
    assert status == 130
    assert out.splitlines()[-1] == "interrupted: stream stopped (the controller ends the motion), disconnected"
    assert "Traceback" not in err


def test_an_example_that_does_not_move_exits_130_on_ctrl_c():
    proc = start("hspo_receiver.py", "--seconds", "30")
    assert proc.stdout.readline().startswith("connected ")
    status, out, err = interrupt(proc)
    assert status == 130
    assert out.splitlines()[-1] == "interrupted"
    assert "Traceback" not in err
