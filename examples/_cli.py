"""Pieces the examples share: address arguments, the exit on Ctrl-C, and how the RMI
examples end a move and a session.

The drivers take IP addresses only; a host name is refused here, by the argument
parser, rather than deep inside a driver with a traceback.
"""
import argparse
import contextlib
import ipaddress
import sys

from kestrune import rmi

INTERRUPTED = 130  # the shell's status for a program ended by Ctrl-C (128 + SIGINT)
MOVES_THE_ROBOT = "This example moves the robot: run it on a controller only with the cell clear."


def ip_address(text):
    """argparse type: an IPv4 or IPv6 address, kept as the text given."""
    try:
        ipaddress.ip_address(text)
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not an IP address (host names are not resolved)") from None
    return text


def listen_address(text):
    """argparse type: "IP:PORT" ("[IPv6]:PORT" for IPv6), kept as the text given."""
    host, sep, port = text.rpartition(":")
    bracketed = host.startswith("[") and host.endswith("]")
    try:
        ip = ipaddress.ip_address(host[1:-1] if bracketed else host)
        ok = sep and port.isdigit() and int(port) <= 65535 and (ip.version == 4) != bracketed
    except ValueError:
        ok = False
    if not ok:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not IP:PORT (an IP address and a port number; host names are not resolved)")
    return text


def interrupted(line="interrupted"):
    """Ends the program after Ctrl-C with one line that says what was done about it."""
    print(line)
    sys.exit(INTERRUPTED)


def run(main):
    """Runs main(); Ctrl-C that main does not handle itself ends the program with status 130."""
    try:
        main()
    except KeyboardInterrupt:
        interrupted()


def abort_motion(driver):
    """FRC_Abort stops the motion of the program; its answer is waited for only briefly."""
    # No answer in time, a refusal, the connection gone or a second Ctrl-C: the abort was tried.
    with contextlib.suppress(OSError, RuntimeError, KeyboardInterrupt):
        driver.send(rmi.FrcAbort()).wait_timeout(2)


def disconnect(driver):
    """Ends an RMI session; a connection that is already gone counts as ended."""
    with contextlib.suppress(OSError):
        driver.disconnect().wait_timeout(5)
