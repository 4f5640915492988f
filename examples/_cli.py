"""Pieces the examples (and the benchmarks) share: argument types, the exit on Ctrl-C, how
the RMI examples open and end a session and end a move, and what an HMI driver error says.

Every argument is checked where it is parsed, so a value the program cannot use ends it
with one line and status 2 rather than deep inside a driver with a traceback.  The
drivers take numeric IP addresses only, as inet_pton reads them: a host name or a scoped
IPv6 address is refused here.
"""
import argparse
import errno
import math
import socket
import sys

INTERRUPTED = 130  # the shell's status for a program ended by Ctrl-C (128 + SIGINT)
MOVES_THE_ROBOT = "This example moves the robot: run it on a controller only with the cell clear."


def _ip(text):
    """The address family and bytes of an IP address as the drivers read it (inet_pton), else None."""
    for family in (socket.AF_INET, socket.AF_INET6):
        try:
            return family, socket.inet_pton(family, text)
        except (OSError, ValueError):
            pass
    return None


def ip_address(text):
    """argparse type: an IPv4 or IPv6 address as the drivers take it, kept as the text given."""
    if _ip(text) is None:
        if "%" in text:
            raise argparse.ArgumentTypeError(f"{text!r} is a scoped IPv6 address; the drivers take none (no %zone)")
        raise argparse.ArgumentTypeError(f"{text!r} is not an IP address (host names are not resolved)")
    return text


def same_address(text):
    """What two spellings of one address share ("::1" and "0::1"; an IPv4-mapped IPv6 and its IPv4)."""
    found = _ip(text)
    assert found is not None, text   # the parser took only addresses
    family, packed = found
    if family == socket.AF_INET6 and packed[:12] == bytes(10) + b"\xff\xff":
        return packed[12:]
    return packed


def listen_address(text):
    """argparse type: "IP:PORT" ("[IPv6]:PORT" for IPv6) with a port a sender can be set to."""
    host, sep, port = text.rpartition(":")
    bracketed = host.startswith("[") and host.endswith("]")
    ip = _ip(host[1:-1] if bracketed else host)
    ok = (ip is not None and sep and port.isascii() and port.isdigit() and 1 <= int(port) <= 65535
          and (ip[0] == socket.AF_INET) != bracketed)
    if not ok:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not IP:PORT (an IP address and a port from 1 to 65535; host names are not resolved)")
    return text


def whole_number(low, high=None, even=False):
    """argparse type: an integer from low (up to high); with even, an even one."""
    what = f"{'an even' if even else 'a whole'} number from {low}" + (f" to {high}" if high is not None else "")

    def parse(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < low or (high is not None and value > high) or (even and value % 2):
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}")
        return value
    return parse


def number(low, high=None, above=False, what="a number", why=""):
    """argparse type: a finite float from low (above low, with above) up to high."""
    what += f" {'above' if above else 'from'} {low:g}" + (f" to {high:g}" if high is not None else "")

    def parse(text):
        try:
            value = float(text)
        except ValueError:
            value = math.nan
        if not (math.isfinite(value) and (value > low if above else value >= low)
                and (high is None or value <= high)):
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}{why}")
        return value
    return parse


def seconds(low=0.0, why=""):
    """argparse type: a finite number of seconds, at least low (above 0 when low is 0)."""
    return number(low, above=low == 0, what="a number of seconds", why=why)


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


ABORT_WAIT = 2.0  # seconds the abort's answer is waited for


def refused(e):
    """Whether an RMI handle's error is the controller's answer with an ErrorID, not a missing answer."""
    return str(e).startswith("Fanuc returned error#")


def abort_motion(driver):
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


def connect(driver, timeout):
    """driver.connect(), with a handshake the controller leaves unanswered said as such.

    The driver reports that as the plain OSError of its receive bounded by timeout_secs:
    the system's EAGAIN text ("Resource temporarily unavailable (os error 11)").
    """
    try:
        return driver.connect()
    except OSError as e:
        if e.errno is None and str(e).endswith(f"(os error {errno.EAGAIN})"):
            raise TimeoutError(f"no answer to the handshake within {timeout:g} s") from None
        raise


def disconnect(driver):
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


def hmi_exit(what, e):
    """Ends the program with "what: why" for a failed HMI driver call; any other exception goes on.

    The driver raises its own errors as Exception itself ("Not connected", "Other Error: ..."),
    I/O errors as OSError and a wait that ran out as TimeoutError.
    """
    if not isinstance(e, OSError) and type(e) is not Exception:
        raise e
    # "Not connected" is what a request gets once the connection has ended.
    sys.exit(f"{what}: {'the connection is closed' if str(e) == 'Not connected' else e}")
