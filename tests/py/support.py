"""Helpers the suites share: where the fakes live, what /proc/self says about
the process's threads and descriptors, the log lines a child interpreter
writes, and Ctrl-C on the main thread.  A child interpreter imports this
module from `TESTS` as the suites do."""
import _thread
import contextlib
import os
import re
import signal
import threading
import time

TESTS = os.path.dirname(os.path.abspath(__file__))
FAKES = os.path.join(TESTS, "..", "fakes")


# Why a test that takes a real NumPy value skips: the set-up installs NumPy
# (requirements-numpy.txt); the ThreadSanitizer environment has none.
NO_NUMPY = "needs NumPy, which the set-up installs and the ThreadSanitizer environment has not"


def wait_until(pred, timeout=5.0, interval=0.002):
    """True once pred() holds, polled every `interval` seconds; False if it still does not
    after `timeout`."""
    end = time.monotonic() + timeout
    while not pred():
        if time.monotonic() > end:
            return False
        time.sleep(interval)
    return True


# ---------------------------------------------------------------- /proc/self

_PF_EXITING = 0x4  # the kernel's flag of a task in its exit


def _threads():
    """(Linux id, name) of each live thread of this process.

    A thread that has ended is left out although /proc may still list it: a join returns
    when the thread's exit wakes it, before the kernel has released the task.
    """
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/self/task/{tid}/stat") as f:
                state, *fields = f.read().rsplit(")", 1)[1].split()
        except OSError:  # the thread ended meanwhile
            continue
        if state in "ZX" or int(fields[5]) & _PF_EXITING:
            continue
        yield tid, name


def thread_names():
    """The names of this process's threads."""
    return [name for _, name in _threads()]


def threads_named(name):
    """The Linux ids, in order, of this process's threads called `name` (the kernel keeps 15 bytes of it)."""
    return sorted(tid for tid, got in _threads() if got == name[:15])


def thread_cpu_seconds(tid):
    """CPU time (user and system) of one thread of this process so far."""
    with open(f"/proc/self/task/{tid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def open_fds():
    return len(os.listdir("/proc/self/fd"))


def asleep(tid):
    """Whether thread `tid` of this process is asleep in the kernel."""
    try:
        with open(f"/proc/self/task/{tid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "S"
    except OSError:  # the thread ended
        return False


def wait_asleep(tid, timeout=10.0):
    """Returns once thread `tid` sleeps.  After the thread said it is about to
    make a blocking call, its first sleep is that call under way."""
    end = time.monotonic() + timeout
    while not asleep(tid):
        if time.monotonic() > end:
            raise AssertionError(f"thread {tid} never blocked")
        time.sleep(0.001)


def blocked_thread(target, *args):
    """A started thread running target(*args), returned once that call blocks."""
    about = threading.Event()
    tid = []

    def run():
        tid.append(threading.get_native_id())
        about.set()
        target(*args)
    t = threading.Thread(target=run, daemon=True)
    t.start()
    about.wait()
    wait_asleep(tid[0])
    return t


@contextlib.contextmanager
def when_main_blocks(action):
    """Runs action() on another thread once the main thread is asleep in the
    blocking call the `with` block makes; the block's end joins that thread.
    Starting the thread sleeps too, so the thread looks only after that."""
    main = threading.main_thread().native_id
    started = threading.Event()

    def run():
        started.wait()
        wait_asleep(main)
        action()
    t = threading.Thread(target=run, daemon=True)
    t.start()
    started.set()
    yield
    t.join()


# ---------------------------------------------------------------- log lines

# "<time> LEVEL target: message fields", without colour.
LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z +(\w+) (\S+): (.*)$")


def log_sections(err):
    """{section: [(level, target, message)]} of a child's stderr, cut at the
    lines "-- <section>" it printed; every other line must be a log line."""
    out, name = {}, None
    for line in err.splitlines():
        if line.startswith("-- "):
            name = line[3:]
            out[name] = []
        elif name:
            m = LOG_LINE.match(line)
            assert m, line
            out[name].append((m.group(1), m.group(2), m.group(3)))
    return out


# ---------------------------------------------------------------- Ctrl-C on the main thread

def interrupt_after(secs, how):
    """A started timer that delivers Ctrl-C to the main thread after `secs`,
    once that thread is asleep in the call it interrupts: as the signal
    (`how` "kill") or through _thread.interrupt_main."""
    main = threading.main_thread().native_id

    def fire():
        wait_asleep(main)
        if how == "kill":
            os.kill(os.getpid(), signal.SIGINT)
        else:
            _thread.interrupt_main()
    t = threading.Timer(secs, fire)
    t.start()
    return t


def interrupted(call, how, within, after=0.3):
    """Runs `call` with Ctrl-C coming `after` seconds in: it must end in
    KeyboardInterrupt less than `within` seconds after the start.  Returns how long it took."""
    t = interrupt_after(after, how)
    t0 = time.monotonic()
    try:
        call()
    except KeyboardInterrupt:
        took = time.monotonic() - t0
    else:
        raise AssertionError("no KeyboardInterrupt")
    t.join()
    assert took < within, took
    return took
