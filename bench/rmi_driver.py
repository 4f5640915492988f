"""RMI driver throughput and latency against a fast loopback fake controller.

Run after set-up:  .venv/bin/python bench/rmi_driver.py [--requests N] [--runs R] [--host IP]
Compares (a) the driver with buffer_cnt=8 and handle queues, (b) the driver
one request at a time, (c) a plain synchronous socket + json client, and
times `send` by itself (the calling thread's cost of queueing a request).
The fake listens on port 16001 of --host (an IPv4 loopback address, default
127.0.0.240).  With several runs each figure is the median over the runs.
"""
import argparse
import json
import os
import socket
import statistics
import subprocess
import sys
import time

from kestrune import rmi

import _args

HOST = "127.0.0.240"

SERVER = r'''
import socket, sys, threading
host = sys.argv[1]
reply = (b'{"Command":"FRC_GetStatus","ErrorID":0,"ServoReady":1,"TPMode":0,"RMIMotionStatus":0,'
         b'"ProgramStatus":0,"SingleStepMode":0,"NumberUTool":10,"NumberUFrame":10}\r\n')
try:
    sess = socket.create_server((host, 0))
    hs = socket.create_server((host, 16001))
except OSError as e:
    print(e, flush=True)   # the benchmark says it in one line
    sys.exit(1)
port = sess.getsockname()[1]
def serve(c):
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    tail = b""
    while True:
        d = c.recv(1 << 16)
        if not d:
            return
        tail += d
        n = tail.count(b"\r\n")
        if n:
            tail = tail[tail.rfind(b"\r\n") + 2:]
            c.sendall(reply * n)
def sessions():
    while True:
        c, _ = sess.accept()
        threading.Thread(target=serve, args=(c,), daemon=True).start()
threading.Thread(target=sessions, daemon=True).start()
print("ready", flush=True)
while True:
    c, _ = hs.accept()
    c.recv(4096)
    c.sendall(('{"Communication":"FRC_Connect","ErrorID":0,"PortNumber":%d,"MajorVersion":7,"MinorVersion":0}\r\n'
               % port).encode())
    c.close()
'''


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def summary(name, n, elapsed, lat):
    lat = sorted(lat)
    p50 = lat[len(lat) // 2] * 1e6
    p99 = lat[int(len(lat) * 0.99)] * 1e6
    rps = n / elapsed
    print(f"{name:<44} {rps:>10.0f} req/s   p50 {p50:7.1f} us   p99 {p99:7.1f} us")
    return rps


def bench_queue(host, n, batch=64, record=True, send_cost=None):
    d = rmi.RmiDriver(rmi.RmiDriverConfig(host, buffer_cnt=8))
    d.connect()
    pkt = rmi.FrcGetStatus()
    lat = []
    q = rmi.RmiHandleQueue()
    t0 = time.perf_counter()
    done = 0
    in_send = 0.0
    clock = time.perf_counter
    while done < n:
        k = min(batch, n - done)
        sent = []
        for _ in range(k):
            sent.append(time.time())
            s = clock()
            h = d.send(pkt)
            in_send += clock() - s
            q.push(h)
        q.wait_all()
        if record:
            for s, h in zip(sent, q.handles()):
                lat.append(h.timestamp() - s)
        q.clear()
        done += k
    elapsed = time.perf_counter() - t0
    d.disconnect()
    if send_cost is not None:
        send_cost.append(in_send / n)
    return n, elapsed, lat


def bench_one(host, n, send_cost=None):
    d = rmi.RmiDriver(rmi.RmiDriverConfig(host, buffer_cnt=8))
    d.connect()
    pkt = rmi.FrcGetStatus()
    lat = []
    in_send = 0.0
    clock = time.perf_counter
    t0 = clock()
    for _ in range(n):
        s = clock()
        h = d.send(pkt)
        m = clock()
        h.wait()
        e = clock()
        in_send += m - s
        lat.append(e - s)
    elapsed = clock() - t0
    d.disconnect()
    if send_cost is not None:
        send_cost.append(in_send / n)
    return n, elapsed, lat


def clock_cost():
    """What one perf_counter() pair costs, taken off the send timings."""
    clock = time.perf_counter
    t0 = clock()
    for _ in range(100_000):
        clock()
    return (clock() - t0) / 100_000


def bench_plain(host, n):
    hs = socket.create_connection((host, 16001))
    hs.sendall(b'{"Communication":"FRC_Connect"}\r\n')
    port = json.loads(hs.recv(4096))["PortNumber"]
    hs.close()
    s = socket.create_connection((host, port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    lat = []
    buf = b""
    t0 = time.perf_counter()
    for _ in range(n):
        st = time.perf_counter()
        s.sendall((json.dumps({"Command": "FRC_GetStatus"}, separators=(",", ":")) + "\r\n").encode())
        while b"\r\n" not in buf:
            buf += s.recv(65536)
        raw, buf = buf.split(b"\r\n", 1)
        json.loads(raw)
        lat.append(time.perf_counter() - st)
    elapsed = time.perf_counter() - t0
    s.close()
    return n, elapsed, lat


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--requests", type=_args.whole_number(1), default=20000)
    ap.add_argument("--runs", type=_args.whole_number(1), default=1)
    ap.add_argument("--host", type=_args.loopback_ipv4(), default=HOST,
                    help=f"IPv4 loopback address for the fake controller (default {HOST})")
    args = ap.parse_args()
    host = args.host
    with _args.ctrl_c_ignored():   # killed in the finally below
        srv = subprocess.Popen([sys.executable, "-c", SERVER, host], stdout=subprocess.PIPE, text=True)
    try:
        said = srv.stdout.readline().strip()
        if said != "ready":
            sys.exit(f"the fake controller did not start on {host}:16001 ({said or 'it ended'})")
        bench_one(host, 500)  # warm-up
        tick = clock_cost()
        ratios_a, ratios_b, send_q, send_1 = [], [], [], []
        for run in range(args.runs):
            if args.runs > 1:
                print(f"-- run {run + 1} of {args.runs}")
            a = summary("(a) driver, buffer_cnt=8, handle queues", *bench_queue(host, args.requests, send_cost=send_q))
            b = summary("(b) driver, send then wait", *bench_one(host, args.requests, send_cost=send_1))
            c = summary("(c) plain socket + json client", *bench_plain(host, args.requests))
            ratios_a.append(a / c)
            ratios_b.append(b / c)
            print(f"ratio a/c {a / c:.2f}, b/c {b / c:.2f}; send alone {(send_q[-1] - tick) * 1e6:.2f} us in (a), "
                  f"{(send_1[-1] - tick) * 1e6:.2f} us in (b)")
        med = statistics.median
        print(f"{'median' if args.runs > 1 else 'result'}: a/c {med(ratios_a):.2f} (goal >= 8), "
              f"b/c {med(ratios_b):.2f} (goal >= 2.5), send alone {(med(send_q) - tick) * 1e6:.2f} us in (a), "
              f"{(med(send_1) - tick) * 1e6:.2f} us in (b) (goal < 2)")
        bench_queue(host, 20_000, record=False)
        before = rss_kib()
        bench_queue(host, 100_000, record=False)
        after = rss_kib()
        print(f"resident memory: {before} KiB before, {after} KiB after 100000 requests "
              f"(growth {after - before} KiB, goal < 1024)")
    finally:
        srv.kill()
        srv.wait()


if __name__ == "__main__":
    _args.run(main)
