"""The examples as a user runs them: bad addresses, failures and Ctrl-C.

The set-up runs every example against its own fakes; here each runs against a
fake of the test's, so the test knows when the example is moving.
"""
import contextlib
import ctypes
import itertools
import json
import os
import platform
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

import pytest

from example_process import EXAMPLES, finish, run, start
from fake_hmi import GLOBAL_BYTE, READ_SYS_MEMORY, WRITE_SYS_MEMORY, FakeHmi, error_reply
from fake_hmi import next_host as next_hmi_host
from fake_hspo import FakeController
from fake_rmi import FakeRmi

ALL = ["quickstart.py", "stmo_quickstart.py", "stmo_control_loop.py", "hspo_receiver.py", "hmi_ports.py",
       "hmi_variables.py", "several_controllers.py"]
MOVING = ["quickstart.py", "stmo_quickstart.py", "stmo_control_loop.py", "several_controllers.py"]

_hosts = itertools.count(1)


def rmi_host():
    # A network of this process's own (as the RMI suites take), away from the examples' own fakes.
    return f"127.{150 + os.getpid() % 100}.50.{next(_hosts)}"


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
    ("stmo_control_loop.py", ["--seconds", "0"], "'0' is not a number of seconds from 1 to 600" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "-1"], "'-1' is not a number of seconds from 1 to 600" + SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "0.999"], "'0.999' is not a number of seconds from 1 to 600" + SLOW_ENOUGH),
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


# What is not a number at all, or above the bound, is refused without the reason for the lower bound.
NOT_A_NUMBER = [
    ("stmo_control_loop.py", ["--seconds", "600.5"], "'600.5' is not a number of seconds from 1 to 600", SLOW_ENOUGH),
    ("stmo_control_loop.py", ["--seconds", "1e9"], "'1e9' is not a number of seconds from 1 to 600", SLOW_ENOUGH),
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


def failed_line(err, total, failures):
    """Asserts the last line of a several_controllers run with failures: how many, then each
    (address, what failed) in the order the addresses were given."""
    last = err.splitlines()[-1]
    m = re.fullmatch(rf"{len(failures)} of {total} controllers failed in [\d.]+ s: (.*)", last)
    assert m, last
    assert m[1] == "; ".join(f"{address}: {why}" for address, why in failures), last


def test_several_controllers_that_all_fail_exit_1():
    hosts = [rmi_host(), rmi_host()]   # nobody listens there
    status, out, err = run("several_controllers.py", *hosts)
    assert status == 1
    assert [line.split(":")[0] for line in out.splitlines()[:2]] == hosts
    assert all("failed: " in line for line in out.splitlines()[:2])
    refused = "cannot connect (Connection refused (os error 111))"
    failed_line(err, 2, [(hosts[0], refused), (hosts[1], refused)])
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
        status, out, err = run("several_controllers.py", fake.host, "--moves", "4")
        moves = [json.loads(line) for line in fake.lines() if "FRC_JointRelativeJRep" in line]
    assert status == 0, err
    assert out.splitlines()[-1].startswith("all 1 controllers done in ")
    assert [m["JointAngle"]["J1"] for m in moves] == [5.0, -5.0, 5.0, -5.0]
    assert all(m["SpeedType"] == "mSec" and m["Speed"] == 500 for m in moves)
    assert all(v == 0.0 for m in moves for k, v in m["JointAngle"].items() if k != "J1")


def test_several_controllers_with_one_failing_exit_1():
    with FakeRmi(rmi_host()) as fake:
        bad = rmi_host()
        status, out, err = run("several_controllers.py", fake.host, bad, "--moves", "2")
    assert status == 1
    assert f"{fake.host}: 2 moves in" in out and f"{bad}: failed: " in out
    # The last line names the failure, not a success of all of them.
    failed_line(err, 2, [(bad, "cannot connect (Connection refused (os error 111))")])
    assert "controllers done" not in out + err


def test_hspo_receiver_that_receives_nothing_exits_1():
    listen = free_udp_listen()
    status, out, err = run("hspo_receiver.py", "127.0.0.2", "--listen", listen, "--seconds", "0.5")
    assert status == 1
    assert err.splitlines()[-1] == f"no HSPO packets from 127.0.0.2 on {listen} in 0.5 s"


def test_hspo_receiver_given_a_controller_without_listen_is_refused():
    status, out, err = run("hspo_receiver.py", "127.0.0.2", "--seconds", "0.5")
    assert status == 2 and out == ""
    assert "Traceback" not in err
    assert err.splitlines()[-1].endswith(
        "error: --listen IP:PORT is needed with a controller address: the port the controller sends to"), err


def test_hspo_receiver_given_a_controller_receives_it_on_the_listen_address():
    listen = free_udp_listen()
    with FakeController(int(listen.rsplit(":", 1)[1]), "127.0.0.2") as controller:
        controller.start()
        status, out, err = run("hspo_receiver.py", "127.0.0.2", "--listen", listen, "--seconds", "1")
    assert status == 0, err
    assert err == ""
    # the joint packets waited for, the poses and variable packets taken in batches
    assert re.fullmatch(r"connected True: [1-9]\d* joint packets, J1..J3 .*; [1-9]\d* poses, .*; "
                        r"[1-9]\d* variable packets", out.splitlines()[-1]), out


@pytest.mark.parametrize("family, loopback", [(socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")])
def test_hspo_receiver_with_its_own_fake_receives_on_the_listen_address_given(family, loopback):
    listen = free_udp_listen(family, loopback)
    status, out, err = run("hspo_receiver.py", "--listen", listen, "--seconds", "0.5")
    assert status == 0, err
    assert err == "" and out.startswith("connected True: ")


def data_writes(fake):
    """What an example wrote to the controller: every write but the commands that map variables
    into registers ("CLRASG", "SETASG ...")."""
    return [f for f in fake.requests() if f.service_request == WRITE_SYS_MEMORY and
            not (f.segment == GLOBAL_BYTE and bytes(f.data).startswith((b"CLRASG", b"SETASG")))]


def _ports_written(fake):
    # DO[1..3] and register 1
    return fake.memory.bits(70, 0, 3) == [True, False, True] and fake.memory.words(8, 0, 1) == [1234]


def _variables_written(fake):
    return fake.variables.get("R[1]") == struct.pack("<f", 12.5) and \
        fake.variables.get("$MCR.$GENOVERRIDE") == struct.pack("<i", 50)


# Whether the fake holds what each HMI example writes.
HMI_WRITTEN = {"hmi_ports.py": _ports_written, "hmi_variables.py": _variables_written}


@pytest.mark.parametrize("write", [False, True])
@pytest.mark.parametrize("example", HMI_WRITTEN)
def test_hmi_examples_write_to_a_controller_only_with_write(example, write):
    with FakeHmi(next_hmi_host()) as fake:
        status, out, err = run(example, fake.host, *(["--write"] if write else []))
        writes, written = data_writes(fake), HMI_WRITTEN[example](fake)
    assert status == 0, err
    assert (writes != [], written) == (write, write), writes
    assert (" now:" in out) == write, out


@pytest.mark.parametrize("example", HMI_WRITTEN)
def test_hmi_examples_write_to_their_own_fake(example):
    status, out, err = run(example)
    assert status == 0, err
    assert " now:" in out, out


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
    failed_line(err, 2, [(bad.host, said.removeprefix("failed: "))])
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
    failed_line(err, 1, [(fake.host, "disconnect refused by the controller"
                                     " (Fanuc returned error#: Invalid RMI Command. (2556941))")])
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


def tgkill(pid, tid, sig):
    """Sends sig to one thread of another process, as the kernel may pick any thread for kill()."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.syscall(234, pid, tid, sig) != 0:   # SYS_tgkill on x86_64
        raise OSError(ctypes.get_errno(), "tgkill")


@pytest.mark.skipif(platform.machine() != "x86_64", reason="the tgkill syscall number is x86_64's")
def test_several_controllers_interrupted_through_another_thread_aborts_at_once():
    with rmi_fakes(2) as fakes:
        for fake in fakes:
            fake.hold.add("FRC_JointRelativeJRep")
        proc = start("several_controllers.py", *(f.host for f in fakes))
        until(lambda: all(any("FRC_JointRelativeJRep" in line for line in f.lines()) for f in fakes))
        others = sorted(int(t) for t in os.listdir(f"/proc/{proc.pid}/task") if int(t) != proc.pid)
        t0 = time.monotonic()
        tgkill(proc.pid, others[-1], signal.SIGINT)
        status, out, err = finish(proc)
        took = time.monotonic() - t0
    assert status == 130, out + err
    assert out.splitlines()[0] == "interrupted: aborting the moves under way"
    assert took < 10, f"{took:.1f} s to end: the moves' own time-out, not Ctrl-C"


def test_an_example_that_does_not_move_exits_130_on_ctrl_c():
    proc = start("hspo_receiver.py", "--seconds", "30")
    assert proc.stdout.readline().startswith("connected ")
    status, out, err = interrupt(proc)
    assert status == 130
    assert out.splitlines()[-1] == "interrupted"
    assert "Traceback" not in err


def _ignores_ctrl_c(pid):
    """Whether the process ignores SIGINT now (its SigIgn mask); None once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    except FileNotFoundError:
        return None
    if fields["State"].startswith("Z"):
        return None
    return bool(int(fields["SigIgn"], 16) >> (signal.SIGINT - 1) & 1)


def _read_until(proc, start, seen):
    for line in proc.stdout:
        seen.append(line)
        if line.startswith(start):
            return
    raise AssertionError(f"the example ended without a line starting {start!r}:\n{''.join(seen)}")


def _quickstart_done(stack):
    fake = stack.enter_context(FakeRmi(rmi_host()))
    return start("quickstart.py", fake.host, merged=True, exit_stall=1.0), None, "disconnected", 0


def _several_failed(stack):
    fake = stack.enter_context(FakeRmi(rmi_host()))
    proc = start("several_controllers.py", fake.host, rmi_host(), "--moves", "2", merged=True, exit_stall=1.0)
    return proc, None, "1 of 2 controllers failed", 1


def _hspo_interrupted(stack):
    proc = start("hspo_receiver.py", "--seconds", "30", merged=True, exit_stall=1.0)
    return proc, lambda seen: _read_until(proc, "connected ", seen), "interrupted", 130


def _quickstart_interrupted_in_its_move(stack):
    fake = stack.enter_context(FakeRmi(rmi_host()))
    fake.hold.add("FRC_LinearMotion")   # the move never ends by itself
    proc = start("quickstart.py", fake.host, merged=True, exit_stall=1.0)
    return (proc, lambda seen: until(lambda: any("FRC_LinearMotion" in line for line in fake.lines())),
            "interrupted: motion aborted, disconnected", 130)


# How an example gets to its end: (its process, what to wait for before the first Ctrl-C or
# None for none, the start of its last line, its status).
ENDINGS = {"done": _quickstart_done, "failed": _several_failed, "interrupted": _hspo_interrupted,
           "interrupted in a move": _quickstart_interrupted_in_its_move}


@pytest.mark.parametrize("ending", ENDINGS)
def test_ctrl_c_once_the_last_line_is_out_neither_replaces_it_nor_ends_the_example_by_the_signal(ending):
    # From its last line on the example ignores Ctrl-C; its shutdown is held a second more, and
    # Ctrl-C is pressed every 2 ms from that line until the process is gone.
    with contextlib.ExitStack() as stack:
        proc, ready, last, status = ENDINGS[ending](stack)
        watchdog = threading.Timer(30, proc.kill)
        watchdog.start()
        stack.callback(watchdog.cancel)
        seen = []
        if ready:
            ready(seen)
            proc.send_signal(signal.SIGINT)
        _read_until(proc, last, seen)
        ignoring = _ignores_ctrl_c(proc.pid)
        presses = 0
        while proc.poll() is None:
            proc.send_signal(signal.SIGINT)
            presses += 1
            time.sleep(0.002)
        seen.append(proc.stdout.read())
    out = "".join(seen)
    assert proc.returncode == status, out
    assert out.splitlines()[-1].startswith(last) and "Traceback" not in out, out
    assert ignoring and presses > 1


# What the examples' main() does, and what the program then writes and ends with: _cli.run ends
# every path through _cli.final (stdout for status 0 and 130, else stderr; no line, nothing).
ENDS = [
    ("print('out')", 0, "out\n", ""),
    ("_cli.final(0, 'all done')", 0, "all done\n", ""),
    ("_cli.final(1, 'the step failed')", 1, "", "the step failed\n"),
    ("_cli.final(130, 'interrupted: brought to rest')", 130, "interrupted: brought to rest\n", ""),
    ("_cli.final(130, None)", 130, "", ""),
    ("sys.exit('no answer')", 1, "", "no answer\n"),
    ("sys.exit(2)", 2, "", ""),
    ("raise KeyboardInterrupt", 130, "interrupted\n", ""),
    ("raise _cli.Terminated", 143, "terminated\n", ""),   # SIGTERM, where run(sigterm=True) raises it
    ("print('half', end=''); _cli.final(1, 'then failed')", 1, "half", "then failed\n"),
]


@pytest.mark.parametrize("body, status, out, err", ENDS)
def test_an_example_ends_through_final_with_its_line_where_its_status_says(body, status, out, err):
    code = (f"import sys; sys.path.insert(0, {EXAMPLES!r}); import _cli\n"
            f"def main():\n    {body}\n_cli.run(main)\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=30)
    assert (r.returncode, r.stdout, r.stderr) == (status, out, err)
