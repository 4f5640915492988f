"""How the RMI examples open and end a session, wait for a step and end a move."""
import errno
import threading
import time
from typing import overload

from kestrune import rmi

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
