"""What an HMI driver error says in the HMI examples, and how they close a failed connection."""
from kestrune import hmi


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
