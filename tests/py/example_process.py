"""Runs an example as a user does (`python examples/NAME.py ...`), in a process of its own.

Ctrl-C is turned back on in it (a test run started in the background inherits SIGINT
ignored, and so would the example), and SIGUSR1 stalls its main thread for
`STALL_SECS` seconds, as a long collection or a file close on a busy CPU would.
With `exit_stall` the interpreter's shutdown takes that many seconds more (the last
exit handler sleeps), so a test can act while the example is ending; with
`interrupt_at_import` the example gets SIGINT as it begins to import that module.
"""
import os
import subprocess
import sys

from support import TESTS

EXAMPLES = os.path.normpath(os.path.join(TESTS, "..", "..", "examples"))

_RUN_EXAMPLE = """\
import atexit, os, runpy, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
signal.signal(signal.SIGUSR1, lambda *_: time.sleep(float(os.environ.get("STALL_SECS", "0"))))
atexit.register(time.sleep, float(os.environ.get("EXIT_STALL_SECS", "0")))
class _InterruptAtImport:
    def find_spec(self, name, path=None, target=None):
        if name == os.environ["INTERRUPT_AT_IMPORT"]:
            sys.meta_path.remove(self)
            os.kill(os.getpid(), signal.SIGINT)
if os.environ.get("INTERRUPT_AT_IMPORT"):
    sys.meta_path.insert(0, _InterruptAtImport())
sys.argv = sys.argv[1:]
sys.path.insert(0, os.path.dirname(sys.argv[0]))
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def start(example, *args, stall=0.0, merged=False, exit_stall=0.0, interrupt_at_import=None):
    """The example's process; `merged` sends its standard error to its standard output, as a
    terminal or a log file shows both."""
    env = {k: v for k, v in os.environ.items() if k not in ("KESTRUNE_LOG", "NO_COLOR")}
    env["PYTHONUNBUFFERED"] = "1"   # lines arrive as printed, so a test can wait for one
    env["STALL_SECS"] = str(stall)
    env["EXIT_STALL_SECS"] = str(exit_stall)
    env["INTERRUPT_AT_IMPORT"] = interrupt_at_import or ""
    return subprocess.Popen([sys.executable, "-c", _RUN_EXAMPLE, os.path.join(EXAMPLES, example), *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT if merged else subprocess.PIPE,
                            text=True)


def finish(proc, timeout=30):
    """The example's status and output once it ends; one still running after `timeout` is
    killed, so that a failed test leaves nothing behind, and the time-out raised."""
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise
    return proc.returncode, out, err or ""


def run(example, *args, timeout=30):
    return finish(start(example, *args), timeout)
