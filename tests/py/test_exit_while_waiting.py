# A program whose main thread ends while a daemon thread is blocked in one of
# the module's waits exits as it would with a pure-Python waiter: status 0,
# nothing printed.  At exit the interpreter ends such a thread when it
# attaches again, so each case runs in a fresh interpreter.
import os
import textwrap

import pytest

from support import FAKES

# The RMI handshake port is fixed: the pid keeps parallel runs of the suite apart.
_RMI_NET = f"127.{150 + os.getpid() % 100}.8"

_PRELUDE = """
import socket, sys, threading, time
sys.path.insert(0, {fakes!r})
from kestrune._kestrune_core import hmi, hspo, rmi, stmo

def silent_listener(host, port):
    s = socket.create_server((host, port))
    return s

def wait_in_daemon(fn, keep):
    # `keep`: the waiter holds what it uses, as a worker thread would; at exit
    # it never lets go, so no driver is dropped with requests pending.
    entered = threading.Event()
    def body(keep=keep):
        entered.set()
        fn()
    threading.Thread(target=body, daemon=True).start()
    entered.wait()
    time.sleep(0.3)  # well inside the wait, past its first slice
"""

# name, set-up, the blocking call (run in the daemon thread)
CASES = [
    ("rmi handle wait", """
        from fake_rmi import FakeRmi
        fake = FakeRmi(host="{net}.1").start()
        fake.silent = True
        d = rmi.RmiDriver(rmi.RmiDriverConfig("{net}.1"))
        d.connect()
        h = d.send(rmi.FrcGetStatus())
     """, "h.wait()"),
    ("rmi handle queue", """
        from fake_rmi import FakeRmi
        fake = FakeRmi(host="{net}.2").start()
        fake.silent = True
        d = rmi.RmiDriver(rmi.RmiDriverConfig("{net}.2"))
        d.connect()
        q = rmi.RmiHandleQueue()
        q.push(d.send(rmi.FrcGetStatus()))
     """, "q.wait_all_timeout(60)"),
    ("rmi connect", """
        listener = silent_listener("{net}.3", 16001)
        d = rmi.RmiDriver(rmi.RmiDriverConfig("{net}.3", timeout_secs=60.0))
     """, "d.connect()"),
    ("stmo start", """
        from fake_stmo import FakeStmo, next_host
        fake = FakeStmo(host=next_host(), version=None)
        fake.start()
        d = stmo.StreamMotionDriver(fake.host, 1)
        d.connect()
     """, "d.start(60)"),
    ("stmo handle wait", """
        from fake_stmo import FakeStmo, next_host
        fake = FakeStmo(host=next_host())
        fake.start()
        d = stmo.StreamMotionDriver(fake.host, 1)
        d.connect()
        d.start(5)
        h = d.command_motion([stmo.MotionCommandPacket.from_pose(stmo.PoseData(0, 0, 0, 0, 0, 0))] * 3)
     """, "h.wait_timeout(60)"),
    ("stmo command position", """
        from fake_stmo import FakeStmo, next_host
        fake = FakeStmo(host=next_host())
        fake.start()
        d = stmo.StreamMotionDriver(fake.host, 1)
        d.connect()
     """, "d.wait_for_command_position(60)"),
    ("stmo control loop", """
        from fake_stmo import FakeStmo, next_host
        fake = FakeStmo(host=next_host())
        fake.start()
        d = stmo.StreamMotionDriver(fake.host, 1)
        d.connect()
        d.start(5)
        loop = d.control_loop()
        loop.__enter__()
     """, "loop.wait_for_status(60)"),
    ("hspo channel", """
        hspo.initialize_broker("127.0.0.1:0")
        r = hspo.HspoReceiver("127.0.8.9")
     """, "r.tcp.wait_for(60)"),
    ("hmi handle wait", """
        from fake_hmi import FakeHmi, next_host
        fake = FakeHmi(next_host())
        fake.start()
        d = hmi.HmiDriver(fake.host)
        d.connect()
        fake.silent = True
        h = d.read(hmi.DigitalInput, 1)
     """, "h.wait()"),
    ("hmi connect", """
        from fake_hmi import FakeHmi, next_host
        fake = FakeHmi(next_host())
        fake.answer_init = False
        fake.start()
        d = hmi.HmiDriver(fake.host)
     """, "d.connect(timeout_secs=60)"),
    ("hmi registration", """
        from fake_hmi import FakeHmi, next_host
        fake = FakeHmi(next_host())
        fake.start()
        d = hmi.HmiDriver(fake.host)
        d.connect()
        fake.silent = True
     """, "d.register_asg(float, index=1, timeout_secs=60)"),
]


@pytest.mark.parametrize("setup,call", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_exit_while_a_daemon_thread_waits(python_subprocess, setup, call):
    code = (_PRELUDE.format(fakes=FAKES) + textwrap.dedent(setup).replace("{net}", _RMI_NET) +
            f"wait_in_daemon(lambda: {call}, dict(globals()))\nprint('main ends')\n")
    r = python_subprocess(code)
    assert (r.returncode, r.stderr, r.stdout) == (0, "", "main ends\n")
