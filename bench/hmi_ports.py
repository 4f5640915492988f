"""HMI register reads against a fast loopback fake controller in its own process.

Run after set-up:  .venv/bin/python bench/hmi_ports.py [--requests N] [--runs R] [--host IP]
Compares (a) the driver with up to 64 read handles in flight, (b) the driver
one read at a time, (c) a plain synchronous socket + struct client.  The fake
listens on port 60008 of --host (an IPv4 loopback address, default 127.0.0.241).
Each figure is the median over the runs, and the load average is printed with
it.  The script leaves CPU placement alone; to pin it and the fake, start it
under taskset, e.g.  taskset -c 2-7 .venv/bin/python bench/hmi_ports.py
"""
import argparse
import os
import socket
import statistics
import struct
import subprocess
import sys
import time

from kestrune import hmi

import _args

HOST = "127.0.0.241"

# Answers INIT with the ACK, everything else with an inline response that
# echoes the sequence byte and carries six payload bytes.
SERVER = r'''
import socket, struct, sys
HDR = "<HHHHIIIIH3sBBBIIBB"
def header(**f):
    names = ["pkt_type","seq1","text_len","unk1","operation1","unk2","operation2","unk3","unk4","time","unk5",
             "seq2","msg_type","mbox_src","mbox_dst","pkt_num","total_pkt_num"]
    return struct.pack(HDR, *[f.get(n, b"\0\0\0" if n == "time" else 0) for n in names])
ACK = header(pkt_type=1, operation1=1) + bytes(14)
RESP = bytearray(header(pkt_type=3, operation1=512, operation2=512, msg_type=0xD4, mbox_src=0x0E10, pkt_num=1,
                        total_pkt_num=1) + struct.pack("<H6sBBHH", 0, b"\x01\x00\x02\x00\x03\x00", 0, 0, 0, 0))
try:
    srv = socket.create_server((sys.argv[1], 60008))
except OSError as e:
    print(e, flush=True)   # the benchmark says it in one line
    sys.exit(1)
print("ready", flush=True)
while True:
    c, _ = srv.accept()
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    buf = bytearray()
    first = True
    while True:
        d = c.recv(1 << 16)
        if not d:
            break
        buf += d
        out = bytearray()
        while len(buf) >= 56:
            n = 56 + (buf[4] | buf[5] << 8)
            if len(buf) < n:
                break
            seq = buf[2]
            del buf[:n]
            if first:
                out += ACK
                first = False
                continue
            RESP[2] = seq
            RESP[30] = seq
            out += RESP
        if out:
            c.sendall(out)
    c.close()
'''


def summary(name, n, elapsed):
    rps = n / elapsed
    print(f"{name:<48} {rps:>10.0f} reads/s  {elapsed / n * 1e6:7.2f} us/read")
    return rps


def bench_inflight(host, n, depth=64):
    d = hmi.HmiDriver(host)
    d.connect()
    t0 = time.perf_counter()
    done = 0
    while done < n:
        k = min(depth, n - done)
        hs = [d.read(hmi.Register, 1, 3) for _ in range(k)]
        for h in hs:
            h.wait()
        done += k
    elapsed = time.perf_counter() - t0
    d.disconnect()
    return n, elapsed


def bench_one(host, n):
    d = hmi.HmiDriver(host)
    d.connect()
    t0 = time.perf_counter()
    for _ in range(n):
        d.read(hmi.Register, 1, 3).wait()
    elapsed = time.perf_counter() - t0
    d.disconnect()
    return n, elapsed


def request(seq):
    head = struct.pack("<HHHHIIIIH3sBBBIIBB", 2, seq, 0, 0, 512, 0, 512, 0, 0, b"\0\0\0", 0, seq, 0xC0, 0, 0x0E10, 1,
                       1)
    return head + struct.pack("<BBHH6sH", 4, 8, 0, 3, bytes(6), 0)


def recv_exact(s, n):
    buf = b""
    while len(buf) < n:
        d = s.recv(n - len(buf))
        if not d:
            raise ConnectionError("closed")
        buf += d
    return buf


def bench_plain(host, n):
    s = socket.create_connection((host, 60008))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(bytes(56))
    recv_exact(s, 56)
    t0 = time.perf_counter()
    for k in range(n):
        seq = k & 0xFF
        s.sendall(request(seq))
        r = recv_exact(s, 56)
        assert r[2] == seq
        struct.unpack_from("<3h", r, 44)
    elapsed = time.perf_counter() - t0
    s.close()
    return n, elapsed


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--requests", type=_args.whole_number(1), default=20000)
    ap.add_argument("--runs", type=_args.whole_number(1), default=3)
    ap.add_argument("--host", type=_args.loopback_ipv4(), default=HOST,
                    help=f"IPv4 loopback address for the fake controller (default {HOST})")
    args = ap.parse_args()
    host = args.host
    with _args.ctrl_c_ignored():   # killed in the finally below
        srv = subprocess.Popen([sys.executable, "-c", SERVER, host], stdout=subprocess.PIPE, text=True)
    try:
        said = srv.stdout.readline().strip()
        if said != "ready":
            sys.exit(f"the fake controller did not start on {host}:60008 ({said or 'it ended'})")
        bench_one(host, 500)  # warm-up
        a, b, c = [], [], []
        for run in range(args.runs):
            print(f"-- run {run + 1} of {args.runs}")
            a.append(summary("(a) driver, up to 64 reads in flight", *bench_inflight(host, args.requests)))
            b.append(summary("(b) driver, read then wait", *bench_one(host, args.requests)))
            c.append(summary("(c) plain socket + struct client", *bench_plain(host, args.requests)))
        med = statistics.median
        print(f"median of {args.runs}: (a) {med(a):.0f}, (b) {med(b):.0f}, (c) {med(c):.0f} reads/s; "
              f"a/c {med(a) / med(c):.2f}, b/c {med(b) / med(c):.2f}")
        print("load average: " + " ".join(f"{x:.2f}" for x in os.getloadavg()))
    finally:
        srv.kill()
        srv.wait()


if __name__ == "__main__":
    _args.run(main)
