"""Stream Motion reply latency, measured on the controller's side.

A fake controller (tests/fakes/fake_stmo.py) runs in its own process and
streams 132-byte statuses at a fixed period; each status asks for one motion
command carrying its seq.  The fake measures, for every status s it sends, the
time from sending s to receiving the first command carrying s (kernel receive
time stamps, so the fake's own wake-up delay is not counted), from the first
command on and for --cycles statuses.  Clients, each against a fresh fake:

  plain   what a user would write without the driver: a loop of recv,
          struct.pack of the command, send
  driver  StreamMotionDriver with the commands queued up front (command_motion)
  loop    a Python control loop: StmoControlLoop.wait_for_status, then
          send_command; the command answers the next status, so it is computed
          from the status before the one it carries
  cfloor  the plain client's loop in C (bench/stmo_floor.c, built here with
          $CC, cc or gcc into a temporary directory): the floor the machine
          allows

Every client runs quiet, then busy: with --churn N (default 4) Python threads
of this process allocating and dropping reference cycles, so the cyclic
collector runs often and stops every attached thread (for cfloor they run in
this process too, which launched it, so the machine's load is comparable).
The driver's own I/O thread answers from its queue and is not attached, so it
should keep answering while the Python threads stand still.

Run (the user's taskset holds; the script does not pin itself):
  taskset -c 2-7 .venv/bin/python bench/stmo_latency.py
One full run (4 clients, quiet and busy, 3 runs of 5000 cycles each) takes
about five minutes and ends with the median of the runs and the load average.
With --hogs N every configuration runs again with N busy processes; with
--thread-config PRIO[,MASK] the driver modes run again with a ThreadConfig.
A ThreadConfig the platform cannot apply is logged (KESTRUNE_LOG=error shows
it) and the run goes on with default scheduling.  The driver modes are skipped
while the driver is not built, cfloor while no C compiler is found.
"""
import argparse
import contextlib
import gc
import math
import multiprocessing as mp
import os
import resource
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fakes"))

import fake_stmo  # noqa: E402

import _args  # noqa: E402

START = struct.pack(">II", 0, 3)
VERSION_REQUEST = struct.pack(">II", 6, 3)
STOP = struct.pack(">II", 2, 3)
MOTION = struct.Struct(">IIIBBHHBBHHHHHH9d")

# Joint setpoints the clients cycle through: a slow sine on J1, the rest fixed.
POSITIONS = [(10.0 * math.sin(i * 2 * math.pi / 500), -20.0, 30.0, 0.0, -45.0, 90.0, 0.0, 0.0, 0.0)
             for i in range(500)]


def plain_command(version, seq, n):
    """The plain client's command n (the C floor builds the same bytes)."""
    return MOTION.pack(5, version, seq, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xFFFF, 0x3333, 0x3333,
                       *POSITIONS[n % len(POSITIONS)])


# ---------------------------------------------------------------- the fake's process

def serve(conn, host, period, cycles, priority):
    note = ""
    if priority:
        try:
            os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(priority))
            note = f"fake SCHED_FIFO {priority}"
        except (OSError, AttributeError) as e:
            note = f"fake priority not set: {e}"
    f = fake_stmo.FakeStmo(host=host, period=period, kernel_timestamps=True)
    try:
        f.start()
    except OSError as e:   # its port taken: the benchmark says so in one line
        conn.send(("failed", str(e)))
        return
    with contextlib.ExitStack() as stack:
        stack.push(f)   # stopped as `with f:` stops it
        conn.send(("ready", f.host, note))
        try:
            f.wait_for("motion", timeout=30)
        except TimeoutError:
            conn.send(("error", "no motion command within 30 s"))
            conn.recv()
            return
        # Measure from the first command on: statuses before it came before
        # the client had anything to send.
        start = len(f.sent)
        f.max_cycles = f.stream_cycles + cycles
        if not f.stream_done.wait(cycles * period * 4 + 30):
            conn.send(("error", "stream did not finish"))
            conn.recv()
            return
        time.sleep(max(0.3, 20 * period))   # late answers
        lat = f.answer_latencies(start=start)
        sent = f.sent[start:]
        gaps = sorted(b.t - a.t for a, b in zip(sent, sent[1:]))
        # Commands whose bytes past the header are none of the plain client's:
        # the C floor must send exactly what the plain client sends.
        tails = {plain_command(0, 0, n)[12:] for n in range(len(POSITIONS))}
        motions = f.find("motion")
        conn.send(("result", {
            "latencies": sorted(v for _, v in lat if v is not None),
            "unanswered": sum(1 for _, v in lat if v is None),
            "measured": len(lat),
            "late_cycles": f.late_cycles,
            "gap_p50": percentile(gaps, 0.5),
            "gap_max": gaps[-1] if gaps else float("nan"),
            "kernel_stamps": f.kernel_timestamps,
            "not_plain": sum(1 for dg in motions if dg.type != fake_stmo.MOTION_F64 or dg.data[12:] not in tails),
            "note": note,
        }))
        # Stay until the client has stopped, so its last packets land.
        conn.poll(10)


def hog():
    while True:
        pass


def percentile(sorted_values, q):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, max(0, math.ceil(q * len(sorted_values)) - 1))]


# ---------------------------------------------------------------- garbage churn

class _Node:
    __slots__ = ("peer", "data")


def _churn(stop):
    while not stop.is_set():
        # A thousand parent/child pairs that point at each other, then dropped:
        # only the cyclic collector frees them.
        batch = []
        for i in range(1000):
            a, b = _Node(), _Node()
            a.peer, b.peer = b, a
            a.data = [i]
            batch.append(a)
        del batch


class Churn:
    """n Python threads of this process churning reference cycles while the block runs."""

    def __init__(self, n):
        self.n = n
        self._stop = threading.Event()
        self._threads = []

    def __enter__(self):
        self._threads = [threading.Thread(target=_churn, args=(self._stop,), name=f"churn-{i}", daemon=True)
                         for i in range(self.n)]
        for t in self._threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        for t in self._threads:
            t.join()
        if self._threads:
            # Free the pile now rather than in a later, quiet run.
            gc.collect()


# ---------------------------------------------------------------- clients

def plain_client(host, done, args, thread_config):
    status = struct.Struct(">IIIB")
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((args.bind, 0))
    s.connect((host, fake_stmo.STMO_PORT))
    s.settimeout(0.1)
    s.send(START)
    s.send(VERSION_REQUEST)
    version = None
    deadline = time.monotonic() + 2.0
    n = 0
    try:
        while not done.is_set():
            try:
                data = s.recv(2048)
            except TimeoutError:
                if version is None and time.monotonic() > deadline:
                    raise TimeoutError("no version response") from None
                continue
            if len(data) < 8:
                continue
            ptype, = struct.unpack_from(">I", data)
            if ptype == 6:
                version, = struct.unpack_from(">I", data, 4)
            elif ptype == 0 and len(data) >= 132 and version is not None:
                _, _, seq, bits = status.unpack_from(data)
                if bits & 1:
                    # Double-precision joints from version 2 on; header version as detected.
                    s.send(plain_command(version, seq, n))
                    n += 1
    finally:
        s.send(STOP)
        s.close()
    return f"{n} commands sent"


def build_floor(workdir):
    """(path of the built C floor, None) or (None, why not)."""
    cc = next((c for c in (os.environ.get("CC"), "cc", "gcc") if c and shutil.which(c)), None)
    if cc is None:
        return None, "no C compiler ($CC, cc or gcc) found"
    exe = os.path.join(workdir, "stmo_floor")
    r = subprocess.run([cc, "-O2", "-o", exe, os.path.join(HERE, "stmo_floor.c"), "-lm"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return None, f"{cc} failed: {r.stderr.strip()}"
    return exe, None


def cfloor_client(host, done, args, thread_config):
    p = subprocess.Popen([args.floor_exe, host, str(fake_stmo.STMO_PORT), args.bind],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        while not done.wait(0.05):
            if p.poll() is not None:
                break
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=10)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    if p.returncode != 0:
        raise RuntimeError(f"the C floor failed ({p.returncode}): {err.strip()}")
    return out.strip()


def _driver_api():
    try:
        from kestrune._kestrune_core import JointFormat, JointTemplate, stmo
    except ImportError as e:
        return None, f"kestrune is not importable ({e})"
    if not hasattr(stmo, "StreamMotionDriver"):
        return None, "kestrune._kestrune_core.stmo.StreamMotionDriver is not available yet"
    return (stmo, JointFormat, JointTemplate), None


def _packets(api, n):
    stmo, fmt, tpl = api
    return [stmo.MotionCommandPacket.try_from_joints(fmt.FanucDeg, tpl.SIX, list(POSITIONS[i % len(POSITIONS)][:6]))
            for i in range(n)]


def driver_client(host, done, args, thread_config):
    api, _ = _driver_api()
    d = api[0].StreamMotionDriver(host, args.buffer, send_last_command=False)
    d.connect(thread_config=thread_config)
    try:
        d.start(timeout_secs=2.0)
        # Enough for every cycle plus catch-up bursts; what is left is dropped at disconnect.
        n = args.cycles + args.cycles // 10 + 200
        h = d.command_motion(_packets(api, n))
        while not done.wait(0.05):
            d.refresh()   # keeps the response queue short
        stats = d.stats()
        d.stop()
        # The handle is set once the whole batch has gone out; the batch is
        # sized to outlive the run, so an unset handle is the expected outcome.
        batch = ("batch ran out before the end of the run (too short)" if h.is_set()
                 else f"batch of {n} still sending at the end, as sized (the rest is dropped at disconnect)")
        return f"{batch}; {stats}"
    finally:
        d.disconnect()


def loop_client(host, done, args, thread_config):
    api, _ = _driver_api()
    d = api[0].StreamMotionDriver(host, args.buffer, send_last_command=False)
    d.connect(thread_config=thread_config)
    pkts = _packets(api, len(POSITIONS))
    try:
        d.start(timeout_secs=2.0)
        n = 0
        with d.control_loop() as loop:
            while not done.is_set():
                try:
                    loop.wait_for_status(0.1)
                except TimeoutError:
                    continue
                loop.send_command(pkts[n % len(pkts)])
                n += 1
        stats = d.stats()
        d.stop()
        return f"{n} commands sent; {stats}"
    finally:
        d.disconnect()


CLIENTS = {"driver": driver_client, "loop": loop_client, "plain": plain_client, "cfloor": cfloor_client}
DRIVER_MODES = ("driver", "loop")


# ---------------------------------------------------------------- runs

def run_once(ctx, mode, args, thread_config, churn):
    parent, child = ctx.Pipe()
    p = ctx.Process(target=serve, args=(child, args.host, args.period_ms / 1000, args.cycles, args.fake_priority),
                    daemon=True)
    with _args.ctrl_c_ignored():   # ended in the finally below
        p.start()
    try:
        if not parent.poll(30):
            raise RuntimeError("the fake did not start")
        said = parent.recv()
        if said[0] == "failed":
            where = f"{args.host}:" if args.host else "a free loopback address, port "
            sys.exit(f"the fake controller did not start on {where}{fake_stmo.STMO_PORT} ({said[1]})")
        _, host, _ = said
        done = threading.Event()
        msg = []

        def watch():
            try:
                msg.append(parent.recv())
            except (EOFError, OSError):   # the pipe closed under it: after Ctrl-C, at the exit
                msg.append(("error", "the fake ended without a result"))
            done.set()
        w = threading.Thread(target=watch, daemon=True)
        w.start()
        with Churn(churn):
            detail = CLIENTS[mode](host, done, args, thread_config)
        w.join()
        parent.send("bye")
        p.join(15)
        kind, body = msg[0]
        if kind != "result":
            raise RuntimeError(body)
        if mode in ("plain", "cfloor") and body["not_plain"]:
            raise RuntimeError(f"{mode}: {body['not_plain']} commands not in the plain client's layout")
        body["detail"] = detail
        return body
    finally:
        if p.is_alive():
            p.terminate()
            p.join(5)


def thread_config_spec(text):
    """argparse type of --thread-config: (PRIO, MASK or None) as ThreadConfig takes them."""
    prio, comma, mask = text.partition(",")
    try:
        value = int(prio, 0), (int(mask, 0) if comma else None)
    except ValueError:
        value = None
    # Above 0 a SCHED_FIFO priority (1 to 99), below 0 a nice value (-20 to -1); bit n of MASK allows CPU n.
    if value is None or not -20 <= value[0] <= 99 or (value[1] is not None and not 0 < value[1] < 1 << 64):
        raise argparse.ArgumentTypeError(
            f"{text!r} is not PRIO[,MASK] (PRIO from -20 to 99, MASK a CPU bit mask from 1 to 2**64-1)")
    return value


def loadavg():
    return "/".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cycles", type=_args.whole_number(1), default=5000,
                    help="statuses measured per run (default 5000)")
    # The fake waits 30 s for the first command, which answers a status sent one period in.
    ap.add_argument("--period-ms", type=_args.number(0, 1000, above=True, what="a period in ms"), default=2.0,
                    help="status period, up to 1000 ms (default 2 ms)")
    ap.add_argument("--host", type=_args.loopback_ipv4(), default=None,
                    help="IPv4 loopback address the fake binds (default: a free 127.0.0.N the fake picks)")
    ap.add_argument("--bind", type=_args.loopback_ipv4(wildcard=True), default="0.0.0.0",
                    help="local address of the plain client and the C floor (IPv4 loopback or 0.0.0.0, "
                         "the default)")
    ap.add_argument("--churn", type=_args.whole_number(0), default=4, metavar="N",
                    help="also run every configuration busy, with N Python threads churning reference "
                         "cycles (default 4; 0: quiet only)")
    ap.add_argument("--hogs", type=_args.whole_number(0), default=0,
                    help="also run every configuration with N busy processes")
    ap.add_argument("--thread-config", type=thread_config_spec, metavar="PRIO[,MASK]",
                    help="also run the driver modes with ThreadConfig(priority=PRIO, cpu_affinity=MASK): PRIO "
                         "1 to 99 SCHED_FIFO, -20 to -1 a nice value (given as --thread-config=-5,0x3), "
                         "0 unchanged; MASK bit n allows CPU n")
    ap.add_argument("--mode", choices=[*CLIENTS, "all"], default="all")
    ap.add_argument("--runs", type=_args.whole_number(1), default=3,
                    help="runs per configuration (default 3); with more than one, a table of the medians follows")
    ap.add_argument("--buffer", type=_args.whole_number(1, 10), default=2,
                    help="buffer_size_before_drain of the driver (1 to 10, default 2)")
    ap.add_argument("--fake-priority", type=_args.whole_number(0, 99), default=0,
                    help="run the fake under SCHED_FIFO with this priority, 1 to 99 (needs privilege; "
                         "default 0: not)")
    args = ap.parse_args()

    modes = list(CLIENTS) if args.mode == "all" else [args.mode]
    api, why_not = _driver_api()
    tc_spec = args.thread_config
    ctx = mp.get_context("spawn")
    workdir = tempfile.TemporaryDirectory(prefix="stmo_floor_")
    args.floor_exe, floor_why_not = build_floor(workdir.name) if "cfloor" in modes else (None, None)
    print(f"python {sys.version.split()[0]}, GIL {'on' if getattr(sys, '_is_gil_enabled', lambda: True)() else 'off'}, "
          f"{len(os.sched_getaffinity(0))} CPUs usable, period {args.period_ms} ms, {args.cycles} cycles per run, "
          f"load {loadavg()}")
    churns = [0] + ([args.churn] if args.churn else [])
    rows = []
    for hogs in [0] + ([args.hogs] if args.hogs else []):
        procs = [ctx.Process(target=hog, daemon=True) for _ in range(hogs)]
        with _args.ctrl_c_ignored():   # ended in the finally below
            for h in procs:
                h.start()
        if procs:
            time.sleep(1.0)
        try:
            # Run by run, so that the clients of one run meet the same machine.
            for run in range(args.runs):
                for churn in churns:
                    for mode in modes:
                        tcs = [None] + ([tc_spec] if tc_spec and mode in DRIVER_MODES else [])
                        for tc in tcs:
                            label = "-" if tc is None else \
                                f"prio {tc[0]}" + (f" mask {tc[1]:#x}" if tc[1] is not None else "")
                            where = f"{mode:<7} hogs {hogs} churn {churn} thread_config {label}"
                            if mode in DRIVER_MODES and api is None or mode == "cfloor" and floor_why_not:
                                if run == 0:
                                    print(f"{where}: skipped: {why_not if mode in DRIVER_MODES else floor_why_not}")
                                continue
                            thread_config = None
                            if tc is not None:
                                from kestrune._kestrune_core import ThreadConfig
                                thread_config = ThreadConfig(priority=tc[0], cpu_affinity=tc[1])
                            r = run_once(ctx, mode, args, thread_config, churn)
                            r.update(mode=mode, hogs=hogs, churn=churn, tc=label, load=os.getloadavg()[0], run=run)
                            print(f"{where} run {run}: {r['detail']}" + (f" ({r['note']})" if r["note"] else ""),
                                  flush=True)
                            rows.append(r)
        finally:
            for h in procs:
                h.terminate()
            for h in procs:
                h.join(5)
    workdir.cleanup()

    us = 1e6
    period = args.period_ms / 1000
    for r in rows:
        lat = r["latencies"]
        r.update(p50=percentile(lat, 0.5) * us, p99=percentile(lat, 0.99) * us, p999=percentile(lat, 0.999) * us,
                 max=(lat[-1] if lat else float("nan")) * us, over=sum(1 for v in lat if v > period))
    floor = {(r["hogs"], r["churn"], r["run"]): r["p999"] for r in rows if r["mode"] == "cfloor"}
    for r in rows:
        r["vs_c"] = r["p999"] / floor[r["hogs"], r["churn"], r["run"]] \
            if (r["hogs"], r["churn"], r["run"]) in floor else float("nan")
    header = (f"{'mode':<7} {'hogs':>4} {'churn':>5} {'thread_config':<14} {'measured':>8} {'p50 us':>8} "
              f"{'p99 us':>8} {'p99.9 us':>9} {'max us':>9} {'p99.9/C':>7} {'>period':>7} {'unanswered':>10} "
              f"{'fake late':>9} {'gap p50':>8} {'gap max':>8} {'load1':>6}")

    def line(r):
        return (f"{r['mode']:<7} {r['hogs']:>4} {r['churn']:>5} {r['tc']:<14} {r['measured']:>8} {r['p50']:>8.1f} "
                f"{r['p99']:>8.1f} {r['p999']:>9.1f} {r['max']:>9.1f} {r['vs_c']:>7.2f} {r['over']:>7} "
                f"{r['unanswered']:>10} {r['late_cycles']:>9} {r['gap_p50'] * us:>8.0f} {r['gap_max'] * us:>8.0f} "
                f"{r['load']:>6.2f}")
    order = {m: i for i, m in enumerate(CLIENTS)}

    def key(r):
        return r["hogs"], r["churn"], order[r["mode"]], r["tc"], r.get("run", 0)
    print()
    print(header)
    for r in sorted(rows, key=key):
        print(line(r))
    meds = []
    if args.runs > 1:
        # Each figure's median over the runs of one configuration, separately.
        groups = {}
        for r in rows:
            groups.setdefault((r["hogs"], r["churn"], r["mode"], r["tc"]), []).append(r)
        for (hogs, churn, mode, tc), rs in groups.items():
            med = {k: statistics.median(r[k] for r in rs)
                   for k in ("measured", "p50", "p99", "p999", "max", "over", "unanswered", "late_cycles",
                             "gap_p50", "gap_max", "load")}
            med.update(mode=mode, hogs=hogs, churn=churn, tc=tc)
            for k in ("measured", "over", "unanswered", "late_cycles"):
                med[k] = int(med[k])
            meds.append(med)
        floor = {(m["hogs"], m["churn"]): m["p999"] for m in meds if m["mode"] == "cfloor"}
        for m in meds:
            m["vs_c"] = m["p999"] / floor[m["hogs"], m["churn"]] if (m["hogs"], m["churn"]) in floor \
                else float("nan")
        print(f"\nmedian of {args.runs} runs per configuration")
        print(header)
        for m in sorted(meds, key=key):
            print(line(m))
    print("latency: status sent -> first command carrying its seq received (kernel receive time stamp"
          f"{'' if all(r['kernel_stamps'] for r in rows) else ', monotonic where not available'}); "
          "churn: Python threads churning reference cycles (0: quiet); p99.9/C: p99.9 over the C floor's "
          "of the same run (medians: over its median); >period: answers slower than one period; "
          "fake late: cycles the fake sent over a period late; gap: fake's status spacing")
    # The goal of the busy mode: the driver answers every status, its p99.9
    # within 1.5 times the C floor's.
    for hogs in sorted({r["hogs"] for r in rows}):
        rs = sorted((r for r in rows if r["mode"] == "driver" and r["churn"] and r["hogs"] == hogs and r["tc"] == "-"),
                    key=lambda r: r["run"])
        cs = [r["p999"] for r in rows if r["mode"] == "cfloor" and r["churn"] and r["hogs"] == hogs]
        if not rs or not cs:
            continue
        p999, c999 = statistics.median(r["p999"] for r in rs), statistics.median(cs)
        unanswered = [r["unanswered"] for r in rs]
        ratio = p999 / c999
        verdict = "met" if not any(unanswered) and ratio <= 1.5 else "NOT met"
        per_run = ", ".join(format(r["vs_c"], ".2f") for r in rs)
        print(f"goal (hogs {hogs}, churn {args.churn}): driver unanswered per run {unanswered}; p99.9 median "
              f"{p999:.0f} us vs the C floor's {c999:.0f} us = {ratio:.2f} x (per run {per_run}); "
              f"goal 0 unanswered and <= 1.5 x: {verdict}")
    print(f"peak memory of this process {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**20:.1f} GiB "
          "(busy: the garbage the collector has not reached yet)")
    print(f"load average at the end: {loadavg()}")


if __name__ == "__main__":
    _args.run(main)
