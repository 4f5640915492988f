"""HSPO receive benchmark: the broker against a plain-Python recvfrom loop.

    taskset -c 2-7 env PYTHONPATH=build/<dir>/stage .venv/bin/python bench/hspo_bench.py [--runs 3] [--seconds 3]

Each run, with the same fake controllers (one sender process per source
address 127.0.0.2.., each sending TCP, joint and variables packets):

1. flood, broker: one HspoReceiver per address, one Python thread per
   receiver draining its three channels with recv_all;
2. flood, plain Python: one thread doing recvfrom, struct-parsing the
   header and routing by source address into per-address counters;
3. 125 Hz, broker with default settings: one thread per channel waiting in
   wait_for; latency from the send (stamped into the version field) to
   received_at and to the moment the packet is in Python's hands;
4. idle: the broker thread's CPU time with the receivers registered and no traffic.

Loss is split into kernel drops (the change of RcvbufErrors in
/proc/net/snmp, system-wide) and the rest (for the broker: channel
overflow).  The report gives the median of the runs and the load average.
"""
import argparse
import multiprocessing as mp
import os
import socket
import statistics
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fakes"))

import kestrune._kestrune_core as core  # noqa: E402
from fake_hspo import flood, free_udp_port  # noqa: E402

hspo = core.hspo
SOURCES = ["127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"]
MASK = 0xFFFFFFFF


def rcvbuf_errors():
    with open("/proc/net/snmp") as f:
        lines = [line.split() for line in f if line.startswith("Udp:")]
    head, values = lines[0], lines[1]
    return int(values[head.index("RcvbufErrors")])


def broker_cpu_seconds():
    """CPU time of the broker thread, from the scheduler's nanosecond count."""
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                if f.read().strip() != "hspo_server":
                    continue
            with open(f"/proc/self/task/{tid}/schedstat") as f:
                return int(f.read().split()[0]) / 1e9
        except OSError:
            pass
    return float("nan")


def signed32(v):
    v &= MASK
    return v - (1 << 32) if v >= 1 << 31 else v


def run_senders(port, seconds, rate_hz=None, stamp=False):
    """Starts one sender process per source; returns a function that waits
    for them and gives the total sent."""
    q = mp.Queue()
    go = mp.Event()
    procs = [mp.Process(target=flood, args=(port, s), kwargs=dict(seconds=seconds, rate_hz=rate_hz, stamp=stamp,
                                                                    result=q, go=go))
             for s in SOURCES]
    for p in procs:
        p.start()
    time.sleep(0.5)  # let them start up before the clock runs
    go.set()

    def finish():
        sent = {}
        for _ in procs:
            src, n = q.get(timeout=seconds + 30)
            sent[src] = n
        for p in procs:
            p.join()
        return sent
    return finish


def phase_broker_flood(seconds):
    port = free_udp_port()
    hspo.initialize_broker(f"127.0.0.1:{port}")
    receivers = [hspo.HspoReceiver(s, packet_buffer_size=4096) for s in SOURCES]
    stop = threading.Event()
    counts = [0] * len(SOURCES)

    def drain(k):
        chans = (receivers[k].tcp, receivers[k].joint, receivers[k].var)
        n = 0
        while not stop.is_set():
            got = 0
            for ch in chans:
                got += len(ch.recv_all())
            n += got
            if not got:
                time.sleep(0.0002)
        for ch in chans:
            n += len(ch.recv_all())
        counts[k] = n

    threads = [threading.Thread(target=drain, args=(k,)) for k in range(len(SOURCES))]
    for t in threads:
        t.start()
    drops0 = rcvbuf_errors()
    finish = run_senders(port, seconds)
    t0 = time.perf_counter()
    sent = finish()
    elapsed = time.perf_counter() - t0
    time.sleep(0.2)
    stop.set()
    for t in threads:
        t.join()
    drops = rcvbuf_errors() - drops0
    hspo.destroy_broker()
    total_sent = sum(sent.values())
    delivered = sum(counts)
    return dict(sent=total_sent, delivered=delivered, rate=delivered / seconds, kernel_drops=drops,
                other_loss=max(0, total_sent - delivered - drops), elapsed=elapsed)


def phase_plain_flood(seconds):
    port = free_udp_port()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    sock.settimeout(0.2)
    stop = threading.Event()
    result = {}

    def loop():
        header = struct.Struct(">IIIH")
        routes = {s: {1: 0, 4: 0, 16: 0} for s in SOURCES}
        n = 0
        recvfrom = sock.recvfrom
        unpack = header.unpack_from
        while not stop.is_set():
            try:
                data, addr = recvfrom(2048)
            except socket.timeout:
                continue
            if len(data) < 14:
                continue
            version, index, clock, type_ = unpack(data)
            per = routes.get(addr[0])
            if per is None or type_ not in per:
                continue
            per[type_] += 1
            n += 1
        result["n"] = n

    t = threading.Thread(target=loop)
    t.start()
    drops0 = rcvbuf_errors()
    finish = run_senders(port, seconds)
    sent = finish()
    time.sleep(0.3)
    stop.set()
    t.join()
    drops = rcvbuf_errors() - drops0
    sock.close()
    total_sent = sum(sent.values())
    delivered = result["n"]
    return dict(sent=total_sent, delivered=delivered, rate=delivered / seconds, kernel_drops=drops,
                other_loss=max(0, total_sent - delivered - drops))


def phase_latency(seconds, rate_hz=125.0):
    port = free_udp_port()
    hspo.initialize_broker(f"127.0.0.1:{port}")
    receivers = [hspo.HspoReceiver(s) for s in SOURCES]  # default settings
    stop = threading.Event()
    lat_rx, lat_py, counts = [], [], []  # microseconds
    lock = threading.Lock()

    def reader(ch):
        rx, py, n = [], [], 0
        while not stop.is_set():
            p = ch.wait_for(0.05)
            if p is None:
                continue
            now_us = time.time_ns() // 1000
            at = ch.received_at(p)
            n += 1
            py.append(signed32((now_us & MASK) - p.version))
            if at is not None:
                # Mapped through the controller's clock: a packet read after
                # newer ones arrived is placed by its clock difference to them.
                rx.append(signed32((int(at * 1e6) & MASK) - p.version))
        with lock:
            lat_rx.extend(rx)
            lat_py.extend(py)
            counts.append(n)

    threads = [threading.Thread(target=reader, args=(ch,))
               for r in receivers for ch in (r.tcp, r.joint, r.var)]
    for t in threads:
        t.start()
    time.sleep(0.1)
    drops0 = rcvbuf_errors()
    sent = run_senders(port, seconds, rate_hz=rate_hz, stamp=True)()
    time.sleep(0.2)
    stop.set()
    for t in threads:
        t.join()
    drops = rcvbuf_errors() - drops0

    # Idle: the receivers stay registered, nothing arrives.
    c0 = broker_cpu_seconds()
    t0 = time.perf_counter()
    time.sleep(2.0)
    idle_cpu = (broker_cpu_seconds() - c0) / (time.perf_counter() - t0)
    hspo.destroy_broker()
    total_sent = sum(sent.values())
    delivered = sum(counts)

    def q(v, f):
        v = sorted(v)
        return v[min(len(v) - 1, int(f * len(v)))] if v else float("nan")
    return dict(sent=total_sent, delivered=delivered, kernel_drops=drops,
                channel_loss=max(0, total_sent - delivered - drops),
                rx_p50=q(lat_rx, 0.5), rx_p99=q(lat_rx, 0.99), py_p50=q(lat_py, 0.5), py_p99=q(lat_py, 0.99),
                idle_cpu=idle_cpu)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=3.0)
    args = ap.parse_args()
    mp.set_start_method("spawn")
    print(f"affinity {sorted(os.sched_getaffinity(0))}, load average before {os.getloadavg()}")
    runs = []
    for i in range(args.runs):
        b = phase_broker_flood(args.seconds)
        p = phase_plain_flood(args.seconds)
        lat = phase_latency(args.seconds)
        runs.append((b, p, lat))
        print(f"run {i + 1}: broker {b['rate']:,.0f}/s (sent {b['sent']:,}, kernel drops {b['kernel_drops']:,}, "
              f"channel overflow {b['other_loss']:,}) | plain {p['rate']:,.0f}/s (sent {p['sent']:,}, kernel drops "
              f"{p['kernel_drops']:,}) | ratio {b['rate'] / p['rate']:.1f} | 125 Hz: sent {lat['sent']:,} delivered "
              f"{lat['delivered']:,} kernel drops {lat['kernel_drops']} channel loss {lat['channel_loss']}, latency "
              f"received_at p50 {lat['rx_p50']} us p99 {lat['rx_p99']} us, in Python p50 {lat['py_p50']} us p99 "
              f"{lat['py_p99']} us | idle broker CPU {lat['idle_cpu'] * 100:.3f} %", flush=True)

    def med(f):
        return statistics.median(f(r) for r in runs)
    print("median of runs:")
    print(f"  broker delivered      {med(lambda r: r[0]['rate']):,.0f} packets/s")
    print(f"  plain Python          {med(lambda r: r[1]['rate']):,.0f} packets/s")
    print(f"  ratio                 {med(lambda r: r[0]['rate'] / r[1]['rate']):.1f}")
    print(f"  broker kernel drops   {med(lambda r: r[0]['kernel_drops']):,.0f}, channel overflow "
          f"{med(lambda r: r[0]['other_loss']):,.0f} (of {med(lambda r: r[0]['sent']):,.0f} sent)")
    print(f"  plain kernel drops    {med(lambda r: r[1]['kernel_drops']):,.0f} (of {med(lambda r: r[1]['sent']):,.0f} "
          f"sent)")
    print(f"  125 Hz x 4 x 3: channel loss {med(lambda r: r[2]['channel_loss']):.0f}, kernel drops "
          f"{med(lambda r: r[2]['kernel_drops']):.0f}")
    print(f"  latency send->received_at p50 {med(lambda r: r[2]['rx_p50']):.0f} us, p99 "
          f"{med(lambda r: r[2]['rx_p99']):.0f} us")
    print(f"  latency send->in Python (wait_for returned) p50 {med(lambda r: r[2]['py_p50']):.0f} us, p99 "
          f"{med(lambda r: r[2]['py_p99']):.0f} us")
    print(f"  idle broker CPU       {med(lambda r: r[2]['idle_cpu']) * 100:.4f} % of one core (4 receivers, "
          f"16 ms time-out)")
    print(f"load average after {os.getloadavg()}")


if __name__ == "__main__":
    main()
