"""The examples as a user runs them: bad addresses, failures and Ctrl-C.

The set-up runs every example against its own fakes; here each runs against a
fake of the test's, so the test knows when the example is moving.
"""
import contextlib
import itertools
import json
import os
import re
import signal
import socket
import subprocess
import sys
import time

import pytest

from fake_hmi import GLOBAL_BYTE, READ_SYS_MEMORY, WRITE_SYS_MEMORY, FakeHmi, error_reply
from fake_hmi import next_host as next_hmi_host
from fake_rmi import FakeRmi
from fake_stmo import THRESHOLD, CommandPosition, FakeStmo, limit_tables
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


@contextlib.contextmanager
def rmi_fakes(n):
    with contextlib.ExitStack() as stack:
        yield [stack.enter_context(FakeRmi(rmi_host())) for _ in range(n)]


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


IPV4 = "is not a valid IPv4 address (four numbers from 0 to 255 separated by dots, no leading zeros)"
# An address that is not one, and what the line refusing it says is wrong with it.
NOT_AN_ADDRESS = [
    ("quickstart.py", "192.168.1.300", f"'192.168.1.300' {IPV4}"),
    ("stmo_quickstart.py", "10.0.1", f"'10.0.1' {IPV4}"),
    ("hmi_variables.py", "010.0.0.1", f"'010.0.0.1' {IPV4}"),
    ("stmo_control_loop.py", "127.0.0.1:16001", "'127.0.0.1:16001' is not an IP address: an address takes no port"
                                                " (give 127.0.0.1)"),
    ("several_controllers.py", "[::1]:16001", "'[::1]:16001' is not an IP address: an address takes no brackets or"
                                              " port (give ::1)"),
    ("hmi_ports.py", "[::1]", "'[::1]' is not an IP address: an address takes no brackets (give ::1)"),
    ("quickstart.py", "2001:db8::g1", "'2001:db8::g1' is not a valid IPv6 address"),
    # where a port does go, the option that takes it is named
    ("hspo_receiver.py", "10.0.0.2:5000", "'10.0.0.2:5000' is not an IP address: an address takes no port"
                                          " (give 10.0.0.2; the port goes with --listen IP:PORT)"),
    ("hspo_receiver.py", "[::1]", "'[::1]' is not an IP address: an address takes no brackets (give ::1)"),
    # a host name with a port is still a host name
    ("hmi_ports.py", "robot:60008", "'robot:60008' is not an IP address (host names are not resolved)"),
]


@pytest.mark.parametrize("example, address, said", NOT_AN_ADDRESS)
def test_an_address_that_is_not_one_is_refused_saying_what_is_wrong(example, address, said):
    status, out, err = run(example, address)
    assert status == 2 and out == ""
    assert "Traceback" not in err
    assert err.splitlines()[-1].endswith(said), err


SLOW_ENOUGH = " (J1 would move faster than 18.9 deg/s)"
REPORTS = " (it reports every 0.5 s)"
BAD_ARGUMENTS = [
    ("stmo_control_loop.py", ["--seconds", "0"], "'0' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "-1"], "'-1' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "0.999"], "'0.999' is not a number of seconds from 1" + SLOW_ENOUGH),
    ("hspo_receiver.py", ["--seconds", "0"], "'0' is not a number of seconds from 0.5" + REPORTS),
    ("hspo_receiver.py", ["--seconds", "-1"], "'-1' is not a number of seconds from 0.5" + REPORTS),
    ("hspo_receiver.py", ["--seconds", "1e-300"], "'1e-300' is not a number of seconds from 0.5" + REPORTS),
    ("hspo_receiver.py", ["--seconds", "0.499"], "'0.499' is not a number of seconds from 0.5" + REPORTS),
    ("hspo_receiver.py", ["--listen", "[::ffff:127.0.0.1]:5000"],
     "'[::ffff:127.0.0.1]:5000' is an IPv4-mapped address, where the local fake controller cannot send"
     " (give 127.0.0.1:5000)"),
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


# What is not a number at all is refused without the reason for the bound.
NOT_A_NUMBER = [
    ("stmo_control_loop.py", ["--seconds", "abc"], "'abc' is not a number of seconds from 1", SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "nan"], "'nan' is not a number of seconds from 1", SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "inf"], "'inf' is not a number of seconds from 1", SLOW_ENOUGH),
    ("hspo_receiver.py", ["--seconds", "nan"], "'nan' is not a number of seconds from 0.5", REPORTS),
    ("hspo_receiver.py", ["--seconds", "3s"], "'3s' is not a number of seconds from 0.5", REPORTS),
]


@pytest.mark.parametrize("example, args, said, reason", NOT_A_NUMBER)
def test_a_value_that_is_not_a_number_is_refused_without_the_reason_for_its_bound(example, args, said, reason):
    status, out, err = run(example, *args)
    assert status == 2 and out == ""
    assert "Traceback" not in err
    last = err.splitlines()[-1]
    assert said in last and reason not in last, last


@pytest.mark.parametrize("listen, why", [
    ("localhost:5000", "'localhost' is not an IP address (host names are not resolved)"),
    ("192.168.1.300:5000", f"'192.168.1.300' {IPV4}"),
    ("127.0.0.1", "it has no port"),
    ("[::1]", "it has no port"),
    ("::1:5000", "an IPv6 address with a port is written [IPv6]:PORT"),
    ("[127.0.0.1]:5000", "an IPv4 address takes no brackets"),
    ("127.0.0.1:70000", "the port is a number from 1 to 65535"),
    ("127.0.0.1:", "the port is a number from 1 to 65535"),
])
def test_a_listen_address_that_is_not_ip_and_port_is_refused(listen, why):
    status, _, err = run("hspo_receiver.py", "127.0.0.2", "--listen", listen)
    assert status == 2
    assert "Traceback" not in err
    assert err.splitlines()[-1].endswith(f"'{listen}' is not IP:PORT: {why}"), err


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


# A step that fails ends the example with one line naming the step and the controller's error.

def _refuse(name, error_id):
    return lambda fake: fake.errors.update({name: error_id})


def _hold(name):
    return lambda fake: fake.hold.add(name)


# (set-up of the fake, the line the example ends with, whether it still sends FRC_Disconnect)
QUICKSTART_FAILURES = {
    "initialize refused": (_refuse("FRC_Initialize", 2556937), "FRC_Initialize refused by the controller"
                           " (Fanuc returned error#: RMI is Not Running. (2556937))", True),
    "move refused": (_refuse("FRC_LinearMotion", 2556964), "FRC_LinearMotion refused by the controller"
                     " (Fanuc returned error#: Invalid Destination Position. (2556964))", True),
    "status unanswered": (_hold("FRC_GetStatus"), "FRC_GetStatus not answered within 5 s", True),
    "status cut off": (lambda fake: fake.script.update(FRC_GetStatus=lambda msg, fake: ["close"]),
                       "FRC_GetStatus not answered (Fanuc appears to be disconnected)", False),
    "disconnect refused": (_refuse("FRC_Disconnect", 2556941), "disconnect refused by the controller"
                           " (Fanuc returned error#: Invalid RMI Command. (2556941))", True),
    "disconnect unanswered": (_hold("FRC_Disconnect"),
                              "disconnect not confirmed (no answer before the connection ended)", True),
}


@pytest.mark.parametrize("case", QUICKSTART_FAILURES)
def test_quickstart_says_which_step_failed_and_the_controllers_error(case):
    arrange, said, disconnects = QUICKSTART_FAILURES[case]
    with FakeRmi(rmi_host()) as fake:
        arrange(fake)
        status, out, err = run("quickstart.py", fake.host)
        names = [line.split('"')[3] for line in fake.lines()]
    assert status == 1
    assert err.splitlines()[-1] == said
    assert "Traceback" not in err
    assert "disconnected" not in out
    assert (names[-1] == "FRC_Disconnect") == disconnects, names


# (set-up of the fake, what several_controllers says after the controller's address)
SEVERAL_FAILURES = {
    "initialize unanswered": (_hold("FRC_Initialize"), "failed: FRC_Initialize not answered within 5 s"),
    "initialize refused": (_refuse("FRC_Initialize", 2556937), "failed: FRC_Initialize refused by the controller"
                           " (Fanuc returned error#: RMI is Not Running. (2556937))"),
    "move refused": (_refuse("FRC_JointRelativeJRep", 2556964), "failed: move 1 refused by the controller"
                     " (Fanuc returned error#: Invalid Destination Position. (2556964))"),
    "move cut off": (lambda fake: fake.script.update(FRC_JointRelativeJRep=lambda msg, fake: ["close"]),
                     "failed: move 1 not answered (Fanuc appears to be disconnected)"),
}


@pytest.mark.parametrize("case", SEVERAL_FAILURES)
def test_several_controllers_say_which_step_of_which_controller_failed(case):
    arrange, said = SEVERAL_FAILURES[case]
    with rmi_fakes(2) as (good, bad):
        arrange(bad)
        status, out, err = run("several_controllers.py", good.host, bad.host, "--moves", "2")
        names = [line.split('"')[3] for line in bad.lines()]
    assert status == 1
    lines = out.splitlines()
    assert lines[0].startswith(f"{good.host}: 2 moves in ") and lines[1] == f"{bad.host}: {said}", out
    assert "FRC_Abort" not in names   # nothing was under way
    assert "Traceback" not in err


def test_quickstart_interrupted_says_a_disconnect_the_controller_refused():
    with FakeRmi(rmi_host()) as fake:
        fake.hold.add("FRC_LinearMotion")
        fake.errors["FRC_Disconnect"] = 2556941
        proc = start("quickstart.py", fake.host)
        until(lambda: any("FRC_LinearMotion" in line for line in fake.lines()))
        status, out, err = interrupt(proc)
    assert status == 130
    assert out.splitlines()[-1] == ("interrupted: motion aborted, disconnect refused by the controller"
                                    " (Fanuc returned error#: Invalid RMI Command. (2556941))")
    assert "Traceback" not in err


@contextlib.contextmanager
def handshake_unanswered(host):
    # The kernel accepts the connection; nobody reads the handshake or answers it.
    with socket.create_server((host, 16001)):
        yield


@contextlib.contextmanager
def handshake_closed(host):
    with FakeRmi(host) as fake:
        fake.connect_reply = b""   # read, then closed unanswered
        yield


@pytest.mark.parametrize("ending, why", [
    (handshake_unanswered, "no answer to the handshake within 2 s"),
    (handshake_closed, "the controller closed the connection without answering the handshake"),
])
@pytest.mark.parametrize("example", ["quickstart.py", "several_controllers.py"])
def test_an_rmi_handshake_left_unanswered_is_said_so(example, ending, why):
    host = rmi_host()
    with ending(host):
        status, out, err = run(example, host)
    assert status == 1
    if example == "quickstart.py":
        assert err.splitlines()[-1] == f"cannot connect to the RMI server of {host}: {why}"
    else:
        assert out.splitlines()[0] == f"{host}: failed: cannot connect ({why})"
    assert "os error" not in out + err and "got: None" not in out + err and "Traceback" not in err


def test_an_rmi_move_left_unanswered_is_aborted_before_the_example_ends():
    # Both examples wait 30 s for a move; they run side by side.
    with FakeRmi(rmi_host()) as one, FakeRmi(rmi_host()) as several:
        one.hold.add("FRC_LinearMotion")
        several.hold.add("FRC_JointRelativeJRep")
        procs = [start("quickstart.py", one.host), start("several_controllers.py", several.host, "--moves", "2")]
        (status, out, err), (status2, out2, err2) = [finish(p, timeout=60) for p in procs]
        names = [[line.split('"')[3] for line in fake.lines()] for fake in (one, several)]
    assert status == status2 == 1
    assert err.splitlines()[-1] == "FRC_LinearMotion not answered within 30 s; motion aborted"
    assert out2.splitlines()[0] == f"{several.host}: failed: move 1 not answered within 30 s; motion aborted"
    assert all(n[-2:] == ["FRC_Abort", "FRC_Disconnect"] for n in names), names
    assert "Traceback" not in err + err2


def test_several_controllers_say_a_disconnect_the_controller_refused():
    with FakeRmi(rmi_host()) as fake:
        fake.errors["FRC_Disconnect"] = 2556941
        status, out, err = run("several_controllers.py", fake.host, "--moves", "2")
    assert status == 1
    line = out.splitlines()[0]
    assert line.startswith(f"{fake.host}: 2 moves in ") and line.endswith(
        "; disconnect refused by the controller (Fanuc returned error#: Invalid RMI Command. (2556941))"), out
    assert "Traceback" not in err


def test_several_controllers_interrupted_abort_only_a_move_under_way():
    with rmi_fakes(2) as fakes:
        fakes[0].hold.add("FRC_JointRelativeJRep")   # its first move never ends; the second makes all its moves
        proc = start("several_controllers.py", *(f.host for f in fakes), "--moves", "2")
        until(lambda: any("FRC_JointRelativeJRep" in line for line in fakes[0].lines())
              and any("FRC_Disconnect" in line for line in fakes[1].lines()))
        status, out, err = interrupt(proc)
        names = [[line.split('"')[3] for line in fake.lines()] for fake in fakes]
    assert status == 130
    lines = out.splitlines()
    assert lines[0] == "interrupted: aborting the moves under way"
    assert lines[1].startswith(f"{fakes[0].host}: 0 moves in ") and lines[1].endswith(
        ", the move under way: motion aborted"), out
    assert lines[2].startswith(f"{fakes[1].host}: 2 moves in ") and lines[2].endswith(
        ", the move under way: none, all moves done"), out
    assert names[0][-2:] == ["FRC_Abort", "FRC_Disconnect"] and "FRC_Abort" not in names[1]
    assert "Traceback" not in err


def _reject(picks):
    """The controller answers the requests picks chooses with an Error reply."""
    def arrange(fake):
        fake.answer = lambda frame, fake: error_reply(frame.seq) if picks(frame) else None
    return arrange


def _close_at(n):
    """The controller closes the connection when frame n arrives, before answering it."""
    return lambda fake: setattr(fake, "close_after", n)


def _reads(segment, index=None):
    return lambda frame: frame.service_request == READ_SYS_MEMORY and frame.segment == segment and \
        index in (None, frame.target_index)


CONNECT = "cannot connect to the SNPX HMI of {host}: "
REJECTED = "Other Error: Controller rejected the request"
CLOSED = "the connection is closed"
# Frame 1 is INIT, 2 the second message, 3 CLRASG; hmi_ports then sends its three reads at once and
# hmi_variables its seven registrations, one by one, and then its seven reads at once.  Closing at the
# last read of a batch leaves nothing unread, so the connection ends with a FIN rather than a reset.
HMI_FAILURES = [
    ("hmi_ports.py", _close_at(1), CONNECT + CLOSED),
    ("hmi_ports.py", lambda fake: setattr(fake, "second_reply", error_reply(1)), CONNECT + REJECTED),
    ("hmi_ports.py", _close_at(6), "failed at registers 1..5: " + CLOSED),
    ("hmi_ports.py", _reject(_reads(12)), "failed at GI[1]: " + REJECTED),
    ("hmi_ports.py", _reject(lambda frame: frame.service_request == WRITE_SYS_MEMORY and frame.segment == 8),
     "failed at the write of register 1: " + REJECTED),
    ("hmi_variables.py", _close_at(2), CONNECT + CLOSED),
    ("hmi_variables.py", lambda fake: setattr(fake, "clrasg_reply", error_reply(2)), CONNECT + REJECTED),
    ("hmi_variables.py", _reject(_setasg), "failed at the registration of R[1]: " + REJECTED),
    ("hmi_variables.py", _close_at(3 + 7 + 7), "failed at the read of $MCR.$GENOVERRIDE: " + CLOSED),
    ("hmi_variables.py", _reject(_reads(8, index=2)), "failed at the read of R[2..4]: " + REJECTED),
]


@pytest.mark.parametrize("example, arrange, said", HMI_FAILURES)
def test_hmi_examples_say_at_which_step_the_controller_closed_or_rejected(example, arrange, said):
    with FakeHmi(next_hmi_host()) as fake:
        arrange(fake)
        status, out, err = run(example, fake.host, "--write")
    assert status == 1
    assert err.splitlines()[-1] == said.format(host=fake.host)
    assert "Traceback" not in err


@pytest.mark.parametrize("own_fake", [False, True])
def test_hspo_receiver_says_its_listen_address_is_in_use(own_fake):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
        taken.bind(("127.0.0.1", 0))
        listen = f"127.0.0.1:{taken.getsockname()[1]}"
        status, out, err = run("hspo_receiver.py", *([] if own_fake else ["127.0.0.2"]), "--listen", listen,
                               "--seconds", "0.5")
    assert status == 1 and out == ""
    assert err.splitlines()[-1] == f"cannot listen on {listen}: the address is in use"
    assert "Traceback" not in err


@pytest.mark.parametrize("listen, host", [("192.0.2.1:5000", "192.0.2.1"), ("[2001:db8::1]:5000", "2001:db8::1")])
def test_hspo_receiver_says_its_listen_address_is_not_of_this_machine(listen, host):
    status, out, err = run("hspo_receiver.py", "127.0.0.2", "--listen", listen, "--seconds", "0.5")
    assert status == 1 and out == ""
    assert err.splitlines()[-1] == f"cannot listen on {listen}: {host} is not an address of this machine"
    assert "Traceback" not in err


def test_hspo_receiver_help_says_the_shortest_time_it_takes():
    status, out, _ = run("hspo_receiver.py", "--help")
    assert status == 0
    assert "how long to receive, at least 0.5 s (default 3)" in " ".join(out.split())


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
    with rmi_fakes(2) as fakes:
        for fake in fakes:
            fake.hold.add("FRC_JointRelativeJRep")
        arrange(fakes[1])   # the first answers its abort, the second as the case says
        proc = start("several_controllers.py", *(f.host for f in fakes))
        until(lambda: all(any("FRC_JointRelativeJRep" in line for line in f.lines()) for f in fakes))
        status, out, err = interrupt(proc)
        for fake in fakes:
            names = [line.split('"')[3] for line in fake.lines()]
            assert names[-2:] == ["FRC_Abort", "FRC_Disconnect"]
    assert status == 130
    lines = out.splitlines()
    assert lines[0] == "interrupted: aborting the moves under way"
    assert any(line.startswith(f"{fakes[0].host}: 0 moves in ") and line.endswith(", the move under way: motion aborted")
               for line in lines), out
    assert any(line.startswith(f"{fakes[1].host}: 0 moves in ") and line.endswith(f", the move under way: {said}")
               for line in lines), out
    assert "Traceback" not in err


def test_an_example_that_does_not_move_exits_130_on_ctrl_c():
    proc = start("hspo_receiver.py", "--seconds", "30")
    assert proc.stdout.readline().startswith("connected ")
    status, out, err = interrupt(proc)
    assert status == 130
    assert out.splitlines()[-1] == "interrupted"
    assert "Traceback" not in err


# The Stream Motion examples as a controller that enforces its published limits sees them.

J1_AT = 30.0
# Tables just above the largest peaks the examples state, the same with and without payload.
TABLES = dict(velocity=40.0, acceleration=240.0, jerk=4300.0, payload=1.0)
STMO_RUNS = {
    "quickstart": ("stmo_quickstart.py", [], 10.0),
    "loop 1 s": ("stmo_control_loop.py", ["--seconds", "1"], 5.0),
    "loop 3 s": ("stmo_control_loop.py", ["--seconds", "3"], 5.0),
}
PEAKS = re.compile(r"([\d.]+) deg/s, ([\d.]+) deg/s\^2 and ([\d.]+) deg/s\^3 at the most")


def stmo_fake(**tables):
    fake = FakeStmo(period=0.008)
    fake.thresholds = limit_tables(**{**TABLES, **tables})
    fake.joints = (J1_AT,) + (0.0,) * 8
    fake.command_position = CommandPosition(joints=fake.joints)
    return fake


def motion_j1(fake):
    """J1 of the motion commands in the order of their seqs, the flag of the last, and their peaks
    by differences at the cycle from rest to rest."""
    commands = [dg.packet for _, dg in sorted(fake.answers.items())]
    j1 = [c.position[0] for c in commands]
    p = [J1_AT] * 3 + j1 + [j1[-1]] * 3
    peaks = []
    for _ in range(3):
        p = [(b - a) / 0.008 for a, b in zip(p, p[1:])]
        peaks.append(max(map(abs, p)))
    return j1, commands, peaks


def stated_peaks(example, args):
    """The peaks --help gives for the motion of args (the quickstart's one motion, or --seconds)."""
    _, out, _ = run(example, "--help")
    text = " ".join(out.split())
    found = [tuple(map(float, m)) for m in PEAKS.findall(text)]
    if example == "stmo_control_loop.py":
        return found[0] if args == ["--seconds", "1"] else found[1]
    return found[0]


@pytest.mark.parametrize("case", STMO_RUNS)
def test_stream_motion_keeps_to_the_tables_from_rest_to_rest_as_its_text_says(case):
    example, args, reach = STMO_RUNS[case]
    with stmo_fake() as fake:
        status, out, err = run(example, fake.host, *args)
        fake.wait_for("stop")   # sent after every motion command, so all of them are in
        faults = fake.stream_faults()
        j1, commands, peaks = motion_j1(fake)
    assert status == 0, err
    assert faults == []
    # The motion ends where it began with a flagged command (after it, the fake found nothing that moves).
    flagged = [i for i, c in enumerate(commands) if c.last_command]
    assert flagged and j1[flagged[0]] == pytest.approx(J1_AT, abs=1e-6)
    assert max(abs(p - J1_AT) for p in j1) <= reach + 1e-6
    # The peaks --help and the docstring give are those of the stream.
    stated = stated_peaks(example, args)
    assert peaks == pytest.approx(stated, rel=0.01, abs=0.06)
    doc = " ".join(open(f"{EXAMPLES}/{example}").read().split('"""')[1].split())
    assert "{} deg/s, {:g} deg/s^2 and {:g} deg/s^3".format(*stated) in doc


@pytest.mark.parametrize("case", STMO_RUNS)
@pytest.mark.parametrize("quantity", ["velocity", "acceleration", "jerk"])
def test_stream_motion_beyond_the_tables_is_refused_before_anything_moves(case, quantity):
    example, args, _ = STMO_RUNS[case]
    limit = {"velocity": 5.0, "acceleration": 10.0, "jerk": 80.0}[quantity]
    # Only that quantity too tight, and that only with payload, where the row is half.
    tables = {"velocity": 1e3, "acceleration": 1e4, "jerk": 1e5, quantity: 2 * limit, "payload": 0.5}
    with stmo_fake(**tables) as fake:
        status, out, err = run(example, fake.host, *args)
        motions = fake.motions()
    assert status == 1
    assert re.fullmatch(rf"the planned motion exceeds the controller's limits: J1 {quantity} [\d.]+ deg/s(\^\d)?, "
                        rf"its limit {limit:g} deg/s(\^\d)?; nothing was moved", err.splitlines()[-1]), err
    assert motions == []


def _interrupt_after(fake, example, args, commands, again=None, then=None):
    proc = start(example, fake.host, *args)
    until(lambda: len(fake.motions()) >= commands)
    proc.send_signal(signal.SIGINT)
    if then:
        then(fake)
    if again is not None:
        time.sleep(again)
        proc.send_signal(signal.SIGINT)
    status, out, err = finish(proc)
    fake.wait_for("stop")
    return status, out, err


@pytest.mark.parametrize("example, args, commands", [
    ("stmo_quickstart.py", [], 5), ("stmo_quickstart.py", [], 40), ("stmo_quickstart.py", [], 120),
    ("stmo_quickstart.py", [], 215),
    ("stmo_control_loop.py", ["--seconds", "1"], 15), ("stmo_control_loop.py", ["--seconds", "1"], 50),
    ("stmo_control_loop.py", ["--seconds", "3"], 100), ("stmo_control_loop.py", ["--seconds", "3"], 300),
])
def test_stream_motion_interrupted_brings_j1_to_rest_within_the_tables(example, args, commands):
    with stmo_fake() as fake:
        status, out, err = _interrupt_after(fake, example, args, commands)
        faults = fake.stream_faults()
        j1, moves, _ = motion_j1(fake)
    assert status == 130, err
    said = re.fullmatch(r"interrupted: J1 brought to rest at (-?[\d.]+) deg; stream stopped, disconnected",
                        out.splitlines()[-1])
    assert said, out
    assert faults == []
    flagged = [i for i, c in enumerate(moves) if c.last_command]
    assert flagged and float(said[1]) == pytest.approx(j1[flagged[0]], abs=0.05)
    assert "Traceback" not in err


@pytest.mark.parametrize("example, args, commands", [("stmo_quickstart.py", [], 130),
                                                     ("stmo_control_loop.py", ["--seconds", "3"], 150)])
def test_stream_motion_second_ctrl_c_stops_the_stream_at_once(example, args, commands):
    with stmo_fake() as fake:
        status, out, err = _interrupt_after(fake, example, args, commands, again=0.05)
    assert status == 130
    assert out.splitlines()[-1].startswith("interrupted again: stream stopped at once, J1 not brought to rest")
    assert "Traceback" not in err


def _no_statuses(fake):
    fake.stop_stream()


def _not_ready(fake):
    fake.ready = False


@pytest.mark.parametrize("example, args", [("stmo_quickstart.py", []), ("stmo_control_loop.py", ["--seconds", "3"])])
@pytest.mark.parametrize("then, said", [(_no_statuses, "the controller stopped sending statuses"),
                                        (_not_ready, "the controller is not ready for commands")])
def test_stream_motion_trouble_while_coming_to_rest_is_said(example, args, then, said):
    with stmo_fake() as fake:
        status, out, err = _interrupt_after(fake, example, args, 40, then=then)
    assert status == 130
    line = out.splitlines()[-1]
    assert line.startswith(f"interrupted: {said}") and line.endswith("; stream stopped, disconnected"), out
    assert "Traceback" not in err


def _stream_ends(fake):
    fake.max_cycles = 40   # while the example fetches the limits


@pytest.mark.parametrize("example, arrange, said", [
    ("stmo_quickstart.py", _not_ready, "the controller is not ready for commands after the start; nothing was moved"),
    ("stmo_control_loop.py", _not_ready, f"the controller is not ready for commands (for 1 s); J1 not commanded, "
                                         f"at {J1_AT:.3f} deg; stream stopped, disconnected"),
    ("stmo_quickstart.py", _stream_ends, "the controller stopped sending statuses after the start; nothing was moved"),
    ("stmo_control_loop.py", _stream_ends, "no Stream Motion status from {} after the start"),
])
def test_stream_motion_against_a_controller_not_ready_or_silent_moves_nothing(example, arrange, said):
    with stmo_fake() as fake:
        arrange(fake)
        status, out, err = run(example, fake.host)
        said = said.format(fake.host)
        motions = fake.motions()
    assert status == 1
    assert err.splitlines()[-1] == said
    assert motions == []


@pytest.mark.parametrize("example", ["stmo_quickstart.py", "stmo_control_loop.py"])
@pytest.mark.parametrize("then, said", [(_no_statuses, "the controller stopped sending statuses"),
                                        (_not_ready, "the controller is not ready for commands")])
def test_stream_motion_lost_mid_motion_ends_with_one_line(example, then, said):
    with stmo_fake() as fake:
        proc = start(example, fake.host)
        until(lambda: len(fake.motions()) >= 30)
        then(fake)
        status, out, err = finish(proc)
        j1 = [m.position[0] for m in fake.motions()]
    assert status == 1
    line = err.splitlines()[-1]
    if example == "stmo_quickstart.py":
        assert line == f"{said} during the swing; stream stopped, disconnected"
    else:
        assert re.fullmatch(rf"{re.escape(said)}( \(for 1 s\))?; J1 last commanded at (-?[\d.]+) deg; "
                            "stream stopped, disconnected", line), line
        assert float(line.split(" at ")[1].split()[0]) == pytest.approx(j1[-1], abs=1e-3)
    assert "Traceback" not in err


def test_stmo_control_loop_goes_on_after_a_short_spell_not_ready_and_says_so():
    with stmo_fake() as fake:
        proc = start("stmo_control_loop.py", fake.host, "--seconds", "1")
        until(lambda: len(fake.motions()) >= 30)
        seq = fake.next_seq
        fake.not_ready = set(range(seq, seq + 25))   # 0.2 s
        status, out, err = finish(proc)
        faults = fake.stream_faults()
    assert status == 0, err
    assert re.search(r"ready for commands again after 0\.[12]\d s; J1 last commanded at [\d.]+ deg, "
                     r"the motion goes on from there", out), out
    assert faults == []


@pytest.mark.parametrize("example", ["stmo_quickstart.py", "stmo_control_loop.py"])
def test_stream_motion_without_an_answer_for_the_limits_moves_nothing(example):
    with stmo_fake() as fake:
        fake.drop_replies[THRESHOLD] = True
        status, out, err = run(example, fake.host)
        motions = fake.motions()
    assert status == 1
    assert err.splitlines()[-1] == "the controller did not answer the request for its movement limits"
    assert motions == []
