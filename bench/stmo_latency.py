"""Stream Motion reply latency, measured on the controller's side.

A fake controller (tests/fakes/fake_stmo.py) runs in its own process and
streams 132-byte statuses at a fixed period; each status asks for one motion
command carrying its seq.  The fake measures, for every status s it sends, the
time from sending s to receiving the first command carrying s (kernel receive
time stamps, so the fake's own wake-up delay is not counted), from the first
command on and for --cycles statuses.  Clients:

  plain   what a user would write without the driver: a loop of recv,
          struct.pack of the command, send
  driver  StreamMotionDriver with the commands queued up front (command_motion)
  loop    a Python control loop: StmoControlLoop.wait_for_status, then
          send_command; the command answers the next status, so it is computed
          from the status before the one it carries

Run after set-up (pinned to the cores the machine lends to heavy work):
  taskset -c 2-7 .venv/bin/python bench/stmo_latency.py --mode all --hogs 8 --runs 3
With --hogs N every configuration runs again with N busy processes; with
--thread-config PRIO[,MASK] the driver modes run again with a ThreadConfig.
A ThreadConfig the platform cannot apply is logged (KESTRUNE_LOG=error shows
it) and the run goes on with default scheduling.  The driver modes are skipped
while the driver is not built.
"""
import argparse
import math
import multiprocessing as mp
import os
import socket
import statistics
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fakes"))

import fake_stmo  # noqa: E402

START = struct.pack(">II", 0, 3)
VERSION_REQUEST = struct.pack(">II", 6, 3)
STOP = struct.pack(">II", 2, 3)

# Joint setpoints the clients cycle through: a slow sine on J1, the rest fixed.
POSITIONS = [(10.0 * math.sin(i * 2 * math.pi / 500), -20.0, 30.0, 0.0, -45.0, 90.0, 0.0, 0.0, 0.0)
             for i in range(500)]


# ---------------------------------------------------------------- the fake's process

def serve(conn, period, cycles, priority):
    note = ""
    if priority:
        try:
            os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(priority))
            note = f"fake SCHED_FIFO {priority}"
        except (OSError, AttributeError) as e:
            note = f"fake priority not set: {e}"
    with fake_stmo.FakeStmo(period=period, kernel_timestamps=True) as f:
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
        conn.send(("result", {
            "latencies": sorted(v for _, v in lat if v is not None),
            "unanswered": sum(1 for _, v in lat if v is None),
            "measured": len(lat),
            "late_cycles": f.late_cycles,
            "gap_p50": percentile(gaps, 0.5),
            "gap_max": gaps[-1] if gaps else float("nan"),
            "kernel_stamps": f.kernel_timestamps,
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


# ---------------------------------------------------------------- clients

def plain_client(host, done, args, thread_config):
    motion = struct.Struct(">IIIBBHHBBHHHHHH9d")
    status = struct.Struct(">IIIB")
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", 0))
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
                    s.send(motion.pack(5, version, seq, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xFFFF, 0x3333, 0x3333,
                                       *POSITIONS[n % len(POSITIONS)]))
                    n += 1
    finally:
        s.send(STOP)
        s.close()
    return f"{n} commands sent"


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
        h = d.command_motion(_packets(api, args.cycles + args.cycles // 10 + 200))
        while not done.wait(0.05):
            d.refresh()   # keeps the response queue short
        stats = d.stats()
        d.stop()
        return f"handle set: {h.is_set()}; {stats}"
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


CLIENTS = {"plain": plain_client, "driver": driver_client, "loop": loop_client}


# ---------------------------------------------------------------- runs

def run_once(ctx, mode, args, thread_config):
    parent, child = ctx.Pipe()
    p = ctx.Process(target=serve, args=(child, args.period_ms / 1000, args.cycles, args.fake_priority),
                    daemon=True)
    p.start()
    try:
        if not parent.poll(30):
            raise RuntimeError("the fake did not start")
        _, host, _ = parent.recv()
        done = threading.Event()
        msg = []

        def watch():
            msg.append(parent.recv())
            done.set()
        w = threading.Thread(target=watch, daemon=True)
        w.start()
        detail = CLIENTS[mode](host, done, args, thread_config)
        w.join()
        parent.send("bye")
        p.join(15)
        kind, body = msg[0]
        if kind != "result":
            raise RuntimeError(body)
        body["detail"] = detail
        return body
    finally:
        if p.is_alive():
            p.terminate()
            p.join(5)


def parse_thread_config(text):
    if text is None:
        return None
    prio, _, mask = text.partition(",")
    return int(prio, 0), (int(mask, 0) if mask else None)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cycles", type=int, default=10_000, help="statuses measured per run (default 10000)")
    ap.add_argument("--period-ms", type=float, default=2.0, help="status period (default 2 ms)")
    ap.add_argument("--hogs", type=int, default=0, help="also run every configuration with N busy processes")
    ap.add_argument("--thread-config", metavar="PRIO[,MASK]",
                    help="also run the driver modes with ThreadConfig(priority=PRIO, cpu_affinity=MASK)")
    ap.add_argument("--mode", choices=["plain", "driver", "loop", "all"], default="all")
    ap.add_argument("--runs", type=int, default=1,
                    help="runs per configuration; with more than one, a table of the medians follows")
    ap.add_argument("--buffer", type=int, default=2, help="buffer_size_before_drain of the driver (default 2)")
    ap.add_argument("--fake-priority", type=int, default=0,
                    help="run the fake under SCHED_FIFO with this priority (needs privilege)")
    args = ap.parse_args()

    modes = ["plain", "driver", "loop"] if args.mode == "all" else [args.mode]
    api, why_not = _driver_api()
    tc_spec = parse_thread_config(args.thread_config)
    ctx = mp.get_context("spawn")
    print(f"python {sys.version.split()[0]}, GIL {'on' if getattr(sys, '_is_gil_enabled', lambda: True)() else 'off'}, "
          f"{len(os.sched_getaffinity(0))} CPUs usable, period {args.period_ms} ms, {args.cycles} cycles per run, "
          f"load {'/'.join(f'{x:.2f}' for x in os.getloadavg())}")
    rows = []
    for hogs in [0] + ([args.hogs] if args.hogs else []):
        procs = [ctx.Process(target=hog, daemon=True) for _ in range(hogs)]
        for h in procs:
            h.start()
        if procs:
            time.sleep(1.0)
        try:
            for mode in modes:
                tcs = [None] + ([tc_spec] if tc_spec and mode != "plain" else [])
                for tc in tcs:
                    label = "-" if tc is None else f"prio {tc[0]}" + (f" mask {tc[1]:#x}" if tc[1] is not None else "")
                    if mode != "plain" and api is None:
                        print(f"{mode:<7} hogs {hogs} thread_config {label}: skipped: {why_not}")
                        continue
                    thread_config = None
                    if tc is not None:
                        from kestrune._kestrune_core import ThreadConfig
                        thread_config = ThreadConfig(priority=tc[0], cpu_affinity=tc[1])
                    for run in range(args.runs):
                        r = run_once(ctx, mode, args, thread_config)
                        r.update(mode=mode, hogs=hogs, tc=label, load=os.getloadavg()[0], run=run)
                        print(f"{mode:<7} hogs {hogs} thread_config {label}: {r['detail']}"
                              + (f" ({r['note']})" if r["note"] else ""), flush=True)
                        rows.append(r)
        finally:
            for h in procs:
                h.terminate()
            for h in procs:
                h.join(5)

    us = 1e6
    period = args.period_ms / 1000
    for r in rows:
        lat = r["latencies"]
        r.update(p50=percentile(lat, 0.5) * us, p99=percentile(lat, 0.99) * us, p999=percentile(lat, 0.999) * us,
                 max=(lat[-1] if lat else float("nan")) * us, over=sum(1 for v in lat if v > period))
    header = (f"{'mode':<7} {'hogs':>4} {'thread_config':<14} {'measured':>8} {'p50 us':>8} {'p99 us':>8} "
              f"{'p99.9 us':>9} {'max us':>9} {'>period':>7} {'unanswered':>10} {'fake late':>9} "
              f"{'gap p50':>8} {'gap max':>8} {'load1':>6}")

    def line(r):
        return (f"{r['mode']:<7} {r['hogs']:>4} {r['tc']:<14} {r['measured']:>8} {r['p50']:>8.1f} "
                f"{r['p99']:>8.1f} {r['p999']:>9.1f} {r['max']:>9.1f} {r['over']:>7} "
                f"{r['unanswered']:>10} {r['late_cycles']:>9} {r['gap_p50'] * us:>8.0f} {r['gap_max'] * us:>8.0f} "
                f"{r['load']:>6.2f}")
    print()
    print(header)
    for r in rows:
        print(line(r))
    if args.runs > 1:
        # Each figure's median over the runs of one configuration, separately.
        print(f"\nmedian of {args.runs} runs per configuration")
        print(header)
        groups = {}
        for r in rows:
            groups.setdefault((r["mode"], r["hogs"], r["tc"]), []).append(r)
        for (mode, hogs, tc), rs in groups.items():
            med = {k: statistics.median(r[k] for r in rs)
                   for k in ("measured", "p50", "p99", "p999", "max", "over", "unanswered", "late_cycles",
                             "gap_p50", "gap_max", "load")}
            med.update(mode=mode, hogs=hogs, tc=tc)
            for k in ("measured", "over", "unanswered", "late_cycles"):
                med[k] = int(med[k])
            print(line(med))
    print("latency: status sent -> first command carrying its seq received (kernel receive time stamp"
          f"{'' if all(r['kernel_stamps'] for r in rows) else ', monotonic where not available'}); "
          ">period: answers slower than one period; fake late: cycles the fake sent over a period late; "
          "gap: fake's status spacing")


if __name__ == "__main__":
    main()
