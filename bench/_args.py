"""What the benchmarks share on top of the examples' examples/_cli.py and _numbers.py:
their argument types and Ctrl-C exit, the address type of the benchmarks' fakes, and the
start of child processes that leave Ctrl-C to this one.
"""
import argparse
import contextlib
import os
import signal
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))

from _cli import interrupted, number, run, seconds  # noqa: E402,F401
from _numbers import whole_number  # noqa: E402,F401
import _cli  # noqa: E402


BROADCAST = "127.255.255.255"


def loopback_ipv4(wildcard=False):
    """argparse type: an IPv4 loopback address (127.0.0.0/8) but its broadcast address;
    with wildcard, 0.0.0.0 too.

    The fakes bind it on this machine, and they and the plain clients are IPv4 only.
    A fake binds the broadcast address, but nothing connects or sends to it.
    """
    what = "an IPv4 loopback address (127.0.0.0/8" + (", or 0.0.0.0)" if wildcard else ")")

    def parse(text):
        _cli.ip_address(text)   # host names and scoped addresses, refused as the examples refuse them
        try:
            packed = socket.inet_pton(socket.AF_INET, text)
        except OSError:
            packed = b""
        if not (packed[:1] == b"\x7f" or (wildcard and packed == bytes(4))):
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}: the benchmark runs on loopback, over IPv4")
        if packed == socket.inet_pton(socket.AF_INET, BROADCAST):
            raise argparse.ArgumentTypeError(f"{text!r} is the broadcast address of 127.0.0.0/8: no connection or "
                                             "send reaches it")
        return text
    return parse


@contextlib.contextmanager
def ctrl_c_ignored():
    """Child processes started in this block ignore Ctrl-C (Python keeps an inherited
    SIG_IGN): the terminal sends it to them as well, and each would end with a
    traceback.  This process ends them itself.  A Ctrl-C within the block is lost."""
    old = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, old)
