"""What the examples (and the benchmarks) share: argument types, checked where they are
parsed so that a value the program cannot use ends it with one line and status 2, and the
end of a program, on Ctrl-C and SIGTERM too.  The drivers take numeric IP addresses only, as
inet_pton reads them: a host name, a scoped address or a port is refused, saying what is wrong.
"""
import argparse
import math
import re
import signal
import socket
import sys
from collections.abc import Callable
from typing import NoReturn

INTERRUPTED = 130  # the shell's status for a program ended by Ctrl-C (128 + SIGINT)
TERMINATED = 143   # and by SIGTERM (128 + SIGTERM), as kill, timeout, systemd and containers send it
MOVES_THE_ROBOT = "This example moves the robot: run it on a controller only with the cell clear."


def parse_ip(text: str) -> tuple[int, bytes] | None:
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
    family = parse_ip(host)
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
    if parse_ip(text) is None:
        raise argparse.ArgumentTypeError(why_not_an_address(text, port_option))
    return text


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
    """Ends the program with its last line and status, once both are decided; from the main
    thread.  Ctrl-C and SIGTERM are ignored from here on, so that one while the program winds
    down cannot replace the line.  The line goes to stdout for status 0, 130 and 143, else to
    stderr; None writes nothing."""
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


