"""Pieces the examples (and the benchmarks) share: argument types, the exit on Ctrl-C, how
the RMI examples open and end a session, wait for a step and end a move, and what an HMI
driver error says.

Every argument is checked where it is parsed, so a value the program cannot use ends it
with one line and status 2 rather than deep inside a driver with a traceback.  The
drivers take numeric IP addresses only, as inet_pton reads them: a host name, a scoped
IPv6 address or an address with a port is refused here, with what is wrong with it.
"""
import argparse
import errno
import math
import re
import signal
import socket
import sys
import time
from collections.abc import Callable
from typing import TYPE_CHECKING, NoReturn, overload

if TYPE_CHECKING:
    import threading

    from kestrune import hmi, rmi

INTERRUPTED = 130  # the shell's status for a program ended by Ctrl-C (128 + SIGINT)
TERMINATED = 143   # and by SIGTERM (128 + SIGTERM), as kill, timeout, systemd and containers send it
MOVES_THE_ROBOT = "This example moves the robot: run it on a controller only with the cell clear."


def _ip(text: str) -> tuple[int, bytes] | None:
    """The address family and bytes of an IP address as the drivers read it (inet_pton), else None."""
    for family in (socket.AF_INET, socket.AF_INET6):
        try:
            return family, socket.inet_pton(family, text)
        except (OSError, ValueError):
            pass
    return None


def _with_port(text: str) -> tuple[str, str] | None:
    """(the address, what is around it) of "IP:PORT", "[IPv6]:PORT" or "[IPv6]", else None."""
    m = re.fullmatch(r"\[([^\]]*)\](:\d*)?|([\d.]+):\d*", text)
    if m is None:
        return None
    host = m[1] if m[1] is not None else m[3]
    family = _ip(host)
    if family is None or (family[0] == socket.AF_INET6) != (m[1] is not None):
        return None
    return host, "no port" if m[3] else "no brackets" if m[2] is None else "no brackets or port"


def why_not_an_address(text: str, port_option: str | None = None) -> str:
    """The refusal of text, which is not an IP address as the drivers take it: what is wrong with it."""
    if "%" in text:
        return f"{text!r} is a scoped IPv6 address; the drivers take none (no %zone)"
    with_port = _with_port(text)
    if with_port:
        host, takes = with_port
        where = f"; the port goes with {port_option}" if port_option and "port" in takes else ""
        return f"{text!r} is not an IP address: an address takes {takes} (give {host}{where})"
    if re.fullmatch(r"[\d.]+", text):
        return f"{text!r} is not a valid IPv4 address (four numbers from 0 to 255 separated by dots, no leading zeros)"
    if ":" in text and not re.fullmatch(r"[^:]+:\d*", text):   # a host name has a colon only before a port
        return f"{text!r} is not a valid IPv6 address"
    return f"{text!r} is not an IP address (host names are not resolved)"


def ip_address(text: str, port_option: str | None = None) -> str:
    """argparse type: an IPv4 or IPv6 address as the drivers take it, kept as the text given."""
    if _ip(text) is None:
        raise argparse.ArgumentTypeError(why_not_an_address(text, port_option))
    return text


def ip_address_with_port_option(port_option: str) -> Callable[[str], str]:
    """argparse type: ip_address, whose refusal of an address with a port names the option that takes one."""
    return lambda text: ip_address(text, port_option)


def same_address(text: str) -> bytes:
    """What two spellings of one address share ("::1" and "0::1"; an IPv4-mapped IPv6 and its IPv4)."""
    found = _ip(text)
    assert found is not None, text   # the parser took only addresses
    family, packed = found
    if family == socket.AF_INET6 and packed[:12] == bytes(10) + b"\xff\xff":
        return packed[12:]
    return packed


def listen_address(text: str) -> str:
    """argparse type: "IP:PORT" ("[IPv6]:PORT" for IPv6) with a port a sender can be set to."""
    host, sep, port = text.rpartition(":")
    bracketed = host.startswith("[") and host.endswith("]")
    whole = _ip(text)
    ip = _ip(host[1:-1] if bracketed else host)
    if whole is not None and whole[0] == socket.AF_INET6:   # "::1:5000" is an IPv6 address
        why = "an IPv6 address with a port is written [IPv6]:PORT"
    elif not sep or whole is not None or (text.startswith("[") and text.endswith("]")):
        why = "it has no port"
    elif ip is None:
        why = why_not_an_address(host[1:-1] if bracketed else host)
    elif (ip[0] == socket.AF_INET6) != bracketed:
        why = "an IPv6 address with a port is written [IPv6]:PORT" if ip[0] == socket.AF_INET6 else \
            "an IPv4 address takes no brackets"
    elif not (port.isascii() and port.isdigit() and 1 <= int(port) <= 65535):
        why = "the port is a number from 1 to 65535"
    else:
        return text
    raise argparse.ArgumentTypeError(f"{text!r} is not IP:PORT: {why}")


def whole_number(low: int, high: int | None = None, even: bool = False) -> Callable[[str], int]:
    """argparse type: an integer from low (up to high); with even, an even one."""
    what = f"{'an even' if even else 'a whole'} number from {low}" + (f" to {high}" if high is not None else "")

    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < low or (high is not None and value > high) or (even and value % 2):
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}")
        return value
    return parse


def number(low: float, high: float | None = None, above: bool = False, what: str = "a number",
           why: str = "") -> Callable[[str], float]:
    """argparse type: a finite float from low (above low, with above) up to high; why, the reason
    for low, is said only to a number below it."""
    what += f" {'above' if above else 'from'} {low:g}" + (f" to {high:g}" if high is not None else "")

    def parse(text: str) -> float:
        try:
            value = float(text)
        except ValueError:
            value = math.nan
        if not (math.isfinite(value) and (value > low if above else value >= low)
                and (high is None or value <= high)):
            too_low = math.isfinite(value) and (value <= low if above else value < low)
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}{why if too_low else ''}")
        return value
    return parse


def seconds(low: float = 0.0, why: str = "", high: float | None = None) -> Callable[[str], float]:
    """argparse type: a finite number of seconds, at least low (above 0 when low is 0), at most high."""
    return number(low, high, above=low == 0, what="a number of seconds", why=why)


def final(status: int, line: str | None = None) -> NoReturn:
    """Ends the program with its last line and status, once both are decided.

    Ctrl-C and SIGTERM are ignored from here on: one while the program winds down (the
    drivers' threads, the interpreter's shutdown) can no longer replace the line or end the
    program by the signal.  The line goes to stdout for status 0, 130 and 143, else to
    stderr; None writes nothing.  Called from the main thread, as the program's end.
    """
    for signum in (signal.SIGINT, signal.SIGTERM):
        while True:
            try:
                # A signal already pending is delivered before the handler changes: take it and retry.
                signal.signal(signum, signal.SIG_IGN)
                break
            except KeyboardInterrupt:
                pass
    sys.stdout.flush()
    if line is not None:
        print(line, file=sys.stdout if status in (0, INTERRUPTED, TERMINATED) else sys.stderr, flush=True)
    sys.exit(status)


def interrupted(line: str = "interrupted") -> NoReturn:
    """Ends the program after Ctrl-C with one line that says what was done about it."""
    final(INTERRUPTED, line)


class Terminated(KeyboardInterrupt):
    """SIGTERM, raised where Ctrl-C would raise KeyboardInterrupt, so that both end a program alike."""


def _terminate(signum: int, frame: object) -> NoReturn:
    raise Terminated


def run(main: Callable[[], None], sigterm: bool = False) -> NoReturn:
    """Runs main() and ends the program through final(): status 0 when main returns, 130 on a
    Ctrl-C that main does not handle itself, and sys.exit's status and message as given.
    With sigterm, SIGTERM raises Terminated, a KeyboardInterrupt, and ends the program 143."""
    if sigterm:
        signal.signal(signal.SIGTERM, _terminate)
    try:
        main()
    except Terminated:
        final(TERMINATED, "terminated")
    except KeyboardInterrupt:
        interrupted()
    except SystemExit as e:
        # As the interpreter reads it: None is 0, an int the status, anything else a message and 1.
        if e.code is None or isinstance(e.code, int):
            final(e.code or 0)
        final(1, str(e.code))
    final(0)


ABORT_WAIT = 2.0  # seconds the abort's answer is waited for


def refused(e: BaseException) -> bool:
    """Whether an RMI handle's error is the controller's answer with an ErrorID, not a missing answer."""
    return str(e).startswith("Fanuc returned error#")


class Failed(Exception):
    """An RMI step that failed; its text names the step and is the line said about it."""

    def __init__(self, line: str, unanswered: bool = False):
        super().__init__(line)
        self.unanswered = unanswered   # no answer in time: the controller may still be at it


@overload
def answer[R](driver: "rmi.RmiDriver", packet: "rmi._Request[R]", secs: float, step: str | None = None,
              stop: None = None) -> R: ...
@overload
def answer[R](driver: "rmi.RmiDriver", packet: "rmi._Request[R]", secs: float, step: str | None = None, *,
              stop: "threading.Event") -> R | None: ...
def answer(driver, packet, secs, step=None, stop=None):
    """Sends a packet and waits up to secs for its answer; Failed names the step (the packet's
    name, FRC_GetStatus for FrcGetStatus, unless step is given) and the controller's error.
    With stop, an Event, the wait returns None once stop is set."""
    step = step or "FRC_" + type(packet).__name__[3:]
    try:
        handle = driver.send(packet)
    except (OSError, RuntimeError) as e:   # the connection is gone, or the driver refused the packet
        raise Failed(f"{step} not sent ({e})") from None
    deadline = time.monotonic() + secs
    try:
        while True:
            try:
                return handle.wait_timeout(secs if stop is None else min(0.1, max(0.0, deadline - time.monotonic())))
            except RuntimeError:
                if stop is None or handle.is_set() or time.monotonic() >= deadline:
                    raise
            if stop.is_set():
                return None
    except OSError as e:   # the connection ended first
        raise Failed(f"{step} not answered ({e})") from None
    except RuntimeError as e:
        if not handle.is_set():
            raise Failed(f"{step} not answered within {secs:g} s", unanswered=True) from None
        if refused(e):
            raise Failed(f"{step} refused by the controller ({e})") from None
        raise Failed(f"{step} failed ({e})") from None


def abort_motion(driver: "rmi.RmiDriver") -> str:
    """Sends FRC_Abort, which stops the program's motion, and says what became of it.

    Its answer is waited for only briefly.  The driver pairs a command's answer by its name,
    so the answer completes the abort's own handle even while the move's is pending.
    """
    from kestrune import rmi   # here: the benchmarks take the argument types without the module built
    try:
        handle = driver.send(rmi.FrcAbort())
    except OSError as e:
        return f"abort not sent ({e})"
    try:
        handle.wait_timeout(ABORT_WAIT)
    except KeyboardInterrupt:
        return "abort sent, not confirmed (interrupted again)"
    except OSError as e:   # the connection is gone
        return f"abort sent, not confirmed ({e})"
    except RuntimeError as e:
        if not handle.is_set():
            return f"abort sent, not confirmed within {ABORT_WAIT:g} s"
        if refused(e):
            return f"abort refused by the controller ({e})"
        return f"abort sent, not confirmed ({e})"
    return "motion aborted"


def connect(driver: "rmi.RmiDriver", timeout: float) -> "rmi.FrcConnectResponse":
    """driver.connect(), with a handshake the controller leaves unanswered said as such.

    The driver reports a handshake left unanswered as the plain OSError of its receive
    bounded by timeout_secs (the system's EAGAIN text, "Resource temporarily unavailable
    (os error 11)"), and one the controller closed unanswered as a RuntimeError about the
    structure of a response it did not get ("... got: None").
    """
    try:
        return driver.connect()
    except OSError as e:
        if e.errno is None and str(e).endswith(f"(os error {errno.EAGAIN})"):
            raise TimeoutError(f"no answer to the handshake within {timeout:g} s") from None
        raise
    except RuntimeError as e:
        if str(e).endswith("Expected single response from FRC_Connect, got: None"):
            raise ConnectionError("the controller closed the connection without answering the handshake") from None
        raise


def disconnect(driver: "rmi.RmiDriver") -> str | None:
    """Ends an RMI session: None once the controller has confirmed it, else what became of it.

    A connection that is already gone counts as ended, but not as confirmed.
    """
    try:
        handle = driver.disconnect()
    except OSError as e:
        return f"disconnect not sent ({e})"
    try:
        handle.wait_timeout(5)
    except ConnectionError:
        # The session ended without the answer: the controller closed it, or disconnect() stopped
        # waiting for it after the driver's time-out.
        return "disconnect not confirmed (no answer before the connection ended)"
    except OSError as e:
        return f"disconnect not confirmed ({e})"
    except RuntimeError as e:
        if refused(e):
            return f"disconnect refused by the controller ({e})"
        return f"disconnect not confirmed ({e})"
    return None


def hmi_failure(what: str, e: BaseException) -> str:
    """The line "what: why" for a failed HMI driver call; any other exception goes on.

    The driver raises its own errors as Exception itself ("Not connected", "Other Error: ..."),
    I/O errors as OSError and a wait that ran out as TimeoutError.
    """
    if not isinstance(e, OSError) and type(e) is not Exception:
        raise e
    # "Not connected" is what a request gets once the connection has ended.
    return f"{what}: {'the connection is closed' if str(e) == 'Not connected' else e}"


def hmi_closed(driver: "hmi.HmiDriver") -> None:
    """Closes an HMI driver's connection after a failed connect: its runner's last log lines
    come out before the program's last line.  A connect that never started one has none."""
    try:
        driver.disconnect()
    except Exception:   # "Not connected": nothing was started
        pass
