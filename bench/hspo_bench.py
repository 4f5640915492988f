"""HSPO receive benchmark: the broker against a plain-Python recvfrom loop.

    taskset -c 2-7 env PYTHONPATH=build/<dir>/stage .venv/bin/python bench/hspo_bench.py [--runs 3] [--seconds 3]
        [--paced-seconds 5] [--load N] [--phases flood,latency,paced] [--listen 127.0.0.1] [--source-base 127.0.0.2]

Each run, with the same fake controllers (one sender process per source
address --source-base, +1, ..., each sending TCP, joint and variables packets):

1. flood, broker: 4 senders as fast as they can; one HspoReceiver per
   address, one Python thread per receiver draining its three channels with
   recv_all;
2. flood, plain Python: the same senders; one thread doing recvfrom,
   struct-parsing the header and routing by source address into per-address
   counters;
3. 125 Hz, broker with default settings: one thread per channel waiting in
   wait_for; latency from the send (stamped into the version field) to
   received_at and to the moment the packet is in Python's hands;
4. idle: the broker thread's CPU time with the receivers registered and no traffic;
5. paced: 12 senders at 20,000 datagrams/s each (240,000/s), each sending
   its share of TCP, joint and variables packets in bursts against a
   monotonic schedule; broker (as in 1) and plain Python (as in 2), first
   with the machine quiet, then with --load CPU-bound processes of other
   work running (default: one per CPU this process may use); after the
   quiet broker run, its idle CPU with the 12 receivers registered.

Loss is sent minus delivered, split into kernel drops (the receiving socket's
own drop count in /proc/net/udp; the change of RcvbufErrors in /proc/net/snmp,
system-wide, is shown beside it) and the rest (for the broker: channel
overflow).  CPU is the receiving thread's time on a CPU (the broker thread
"hspo_server", or the plain loop's thread) per second of the phase.  The
report gives the median of the runs and the load average.  Addresses are IPv4
loopback ones (127.0.0.0/8, its broadcast address 127.255.255.255 aside).
"""
import argparse
import ipaddress
import multiprocessing as mp
import os
import queue
import signal
import socket
import statistics
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fakes"))

import kestrune._kestrune_core as core  # noqa: E402
from fake_hspo import HEADER, flood, free_udp_port, packet  # noqa: E402

import _args  # noqa: E402

hspo = core.hspo
MASK = 0xFFFFFFFF
FLOOD_SENDERS = 4
KINDS = ("tcp", "joint", "var")


class NothingDelivered(Exception):
    pass


def source_addresses(base, n):
    first = ipaddress.IPv4Address(base)
    return [str(first + k) for k in range(n)]


def rcvbuf_errors():
    with open("/proc/net/snmp") as f:
        lines = [line.split() for line in f if line.startswith("Udp:")]
    head, values = lines[0], lines[1]
    return int(values[head.index("RcvbufErrors")])


def udp_socket_entry(port):
    """(inode, drops) of the unconnected UDP socket bound to `port`, from /proc/net/udp."""
    with open("/proc/net/udp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, remote = fields[1], fields[2]
            if int(local.split(":")[1], 16) == port and remote == "00000000:0000":
                return int(fields[9]), int(fields[-1])
    return None, None


def socket_drops(port):
    return udp_socket_entry(port)[1]


def own_socket_rcvbuf(port):
    """SO_RCVBUF of the socket of this process bound to `port` (the broker's
    socket is not reachable from Python otherwise)."""
    inode, _ = udp_socket_entry(port)
    if inode is None:
        return None
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}") != f"socket:[{inode}]":
                continue
            with socket.socket(fileno=os.dup(int(fd))) as s:
                return s.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
        except OSError:
            pass
    return None


def thread_ids(name):
    found = []
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                if f.read().strip() == name:
                    found.append(int(tid))
        except OSError:
            pass
    return found


def thread_cpu_seconds(tid):
    """CPU time of one thread of this process, from the scheduler's nanosecond
    count (clock ticks of stat are too coarse for the idle figure)."""
    if tid is None:
        return float("nan")
    try:
        with open(f"/proc/self/task/{tid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except OSError:
        pass
    try:
        with open(f"/proc/self/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return float("nan")


def start_broker(listen):
    """Starts the broker on a free port; returns the port and the tid of its thread."""
    port = free_udp_port(listen)
    before = set(thread_ids("hspo_server"))  # a previous broker's thread may still be ending
    hspo.initialize_broker(f"{listen}:{port}")
    new = [t for t in thread_ids("hspo_server") if t not in before]
    return port, (new[0] if new else None)


def signed32(v):
    v &= MASK
    return v - (1 << 32) if v >= 1 << 31 else v


def pct(part, whole):
    return 100.0 * part / whole if whole else float("nan")


def check_delivered(what, res, listen, port):
    if res["delivered"]:
        return
    if not res["sent"]:
        why = ("the senders sent nothing: they may not have started, or cannot bind their source addresses "
               f"(--source-base)")
    else:
        why = (f"{res['sent']:,} were sent to {listen}:{port} and none arrived: the receiver may not be receiving "
               "(broker thread not running), the listen address may be one the senders do not reach (--listen), "
               "a firewall may drop the datagrams, or the source addresses may not be the ones registered")
    if res.get("errors"):
        why += "; senders reported: " + "; ".join(res["errors"][:3])
    raise NothingDelivered(f"{what} delivered nothing: {why}")


# ------------------------------------------------------------------ senders

def collect(q, procs, timeout):
    """Up to one item per process from `q`; a process that died without
    putting one (it could not bind its source address, say) is not waited for."""
    items, deadline = [], time.monotonic() + timeout
    while len(items) < len(procs) and time.monotonic() < deadline:
        try:
            items.append(q.get(timeout=0.2))
        except queue.Empty:
            if not any(p.is_alive() for p in procs):
                try:
                    items.append(q.get(timeout=0.5))
                except queue.Empty:
                    break
    return items


def run_senders(port, seconds, sources, host, rate_hz=None, stamp=False):
    """Starts one flooding sender process per source; returns a function that
    waits for them and gives the total sent."""
    q = mp.Queue()
    go = mp.Event()
    procs = [mp.Process(target=flood, args=(port, s), kwargs=dict(seconds=seconds, rate_hz=rate_hz, stamp=stamp,
                                                                    host=host, result=q, go=go))
             for s in sources]
    with _args.ctrl_c_ignored():   # main() ends them on Ctrl-C
        for p in procs:
            p.start()
    time.sleep(0.5)  # let them start up before the clock runs
    go.set()

    def finish(go=go):   # holds the event until they end: a sender still starting up opens it
        sent = dict(collect(q, procs, seconds + 30))
        for p in procs:
            p.join()
        return dict(sent=sum(sent.values()))
    return finish


# Catching up after a sender was not scheduled is limited to this many seconds
# of datagrams; a longer stall skips the rest, which shows in the achieved
# rate instead of as a burst no controller would send.
MAX_CATCH_UP_S = 0.005


def paced_sender(port, source, host, rate, seconds, burst, start_at, ready, result):
    """Process body: sends rate * seconds datagrams from `source`, cycling
    through TCP, joint and variables packets, `burst` at a time whenever that
    many are due on a schedule that starts at `start_at` (CLOCK_MONOTONIC,
    the same in every process).  Indices count up per kind; the clock moves
    in microseconds."""
    try:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((source, 0))
        sock.connect((host, port))
    except OSError as e:
        ready.put(None)
        result.put((source, 0, 0, 1, 0.0, repr(e)))
        return
    templates = [bytearray(packet(k)) for k in KINDS]
    index_clock = struct.Struct(">II").pack_into  # after the 4-byte version
    tick_us = round(len(KINDS) * 1e6 / rate)
    total = int(rate * seconds)
    max_owed = max(burst, int(rate * MAX_CATCH_UP_S))
    send = sock.send
    monotonic = time.monotonic
    ready.put(source)
    begin = start_at.get()
    done = sent = skipped = errors = 0
    first_error = ""
    while monotonic() < begin:
        time.sleep(max(0.0, begin - monotonic()))
    while done < total:
        owed = min(total, int((monotonic() - begin) * rate)) - done
        if owed > max_owed:
            skipped += owed - max_owed
            done += owed - max_owed
            owed = max_owed
        for _ in range(owed):
            k = done % len(templates)
            i = done // len(templates)
            buf = templates[k]
            index_clock(buf, 4, i & MASK, (i * tick_us) & MASK)
            try:
                send(buf)
                sent += 1
            except OSError as e:  # nothing listening answers with a refusal
                errors += 1
                first_error = first_error or repr(e)
            done += 1
        delay = begin + (done + burst) / rate - monotonic()
        if delay > 0:
            time.sleep(delay)
    elapsed = monotonic() - begin
    sock.close()
    result.put((source, sent, skipped, errors, elapsed, first_error))


def run_paced_senders(port, seconds, sources, host, rate, burst):
    """Starts one paced sender per source, their schedules spread evenly over
    one burst period; returns (begin, finish): the monotonic time the first
    starts and a function that waits for them and gives their counts."""
    ready, result = mp.Queue(), mp.Queue()
    start_at = mp.Queue()
    procs = [mp.Process(target=paced_sender, args=(port, s, host, rate, seconds, burst, start_at, ready, result))
             for s in sources]
    with _args.ctrl_c_ignored():
        for p in procs:
            p.start()
    collect(ready, procs, 60)
    begin = time.monotonic() + 0.1
    period = burst / rate
    for k in range(len(procs)):
        start_at.put(begin + k * period / len(procs))

    def finish():
        out = dict(sent=0, skipped=0, send_errors=0, rates=[], errors=[])
        for src, sent, skipped, errors, elapsed, first_error in collect(result, procs, seconds + 60):
            out["sent"] += sent
            out["skipped"] += skipped
            out["send_errors"] += errors
            out["rates"].append(sent / elapsed if elapsed > 0 else 0.0)
            if first_error:
                out["errors"].append(f"{src}: {first_error}")
        for p in procs:
            p.join()
        return out
    return begin, finish


def busy(stop):
    """Process body of the other work: CPU-bound until `stop` is set."""
    x = 1
    while not stop.is_set():
        for _ in range(50_000):
            x = (x * 1103515245 + 12345) & MASK


class OtherWork:
    def __init__(self, n):
        self.stop = mp.Event()
        self.procs = [mp.Process(target=busy, args=(self.stop,)) for _ in range(n)]

    def __enter__(self):
        with _args.ctrl_c_ignored():   # __exit__ stops them, on Ctrl-C too
            for p in self.procs:
                p.start()
        time.sleep(1.0)  # spawned interpreters are busy after their start-up
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for p in self.procs:
            p.join(10)
            if p.is_alive():
                p.terminate()
                p.join()


# ------------------------------------------------------------------ phases

def figures(sent, delivered, snmp_drops, sock_drops, **more):
    """Loss of one phase: sent minus delivered, of which the socket's own drop
    count (or, without it, the system-wide one) is the kernel's share."""
    kernel = sock_drops if sock_drops is not None else snmp_drops
    lost = sent["sent"] - delivered
    return dict(sent, delivered=delivered, snmp_drops=snmp_drops, kernel_drops=kernel, lost=lost,
                other_loss=max(0, lost - kernel), loadavg=os.getloadavg()[0], **more)


def phase_broker(listen, sources, start_senders, buffer_size, pause, idle_seconds=0.0):
    """Receivers for `sources` drained by one Python thread each (recv_all on
    the three channels, then `pause` seconds when nothing came, or always
    when `pause` is negative); then, with `idle_seconds`, the broker thread's
    CPU with the receivers registered and no traffic."""
    port, broker_tid = start_broker(listen)
    receivers = [hspo.HspoReceiver(s, packet_buffer_size=buffer_size) for s in sources]
    rcvbuf = own_socket_rcvbuf(port)
    stop = threading.Event()
    counts = [0] * len(sources)
    tids = [None] * len(sources)
    always, pause = pause < 0, abs(pause)

    def drain(k):
        tids[k] = threading.get_native_id()
        chans = (receivers[k].tcp, receivers[k].joint, receivers[k].var)
        n = 0
        while not stop.is_set():
            got = 0
            for ch in chans:
                got += len(ch.recv_all())
            n += got
            if always or not got:
                time.sleep(pause)
        for ch in chans:
            n += len(ch.recv_all())
        counts[k] = n

    threads = [threading.Thread(target=drain, args=(k,)) for k in range(len(sources))]
    for t in threads:
        t.start()
    try:
        drops0 = rcvbuf_errors()
        begin, finish = start_senders(port)
        while time.monotonic() < begin:
            time.sleep(0.01)
        cpu0, drain0, t0 = thread_cpu_seconds(broker_tid), [thread_cpu_seconds(t) for t in tids], time.monotonic()
        sent = finish()
        wall = time.monotonic() - t0
        cpu1, drain1 = thread_cpu_seconds(broker_tid), [thread_cpu_seconds(t) for t in tids]
        time.sleep(0.2)  # what is still on its way
        idle_cpu = float("nan")
        if idle_seconds:
            c0, i0 = thread_cpu_seconds(broker_tid), time.monotonic()
            time.sleep(idle_seconds)
            idle_cpu = (thread_cpu_seconds(broker_tid) - c0) / (time.monotonic() - i0)
    finally:
        stop.set()   # on Ctrl-C too: the drain threads would keep the process from ending
        for t in threads:
            t.join()
    drops = rcvbuf_errors() - drops0
    sock_drops = socket_drops(port)
    hspo.destroy_broker()
    delivered = sum(counts)
    res = figures(sent, delivered, drops, sock_drops, wall=wall, cpu=(cpu1 - cpu0) / wall,
                  drain_cpu=sum(b - a for a, b in zip(drain0, drain1)) / wall, rcvbuf=rcvbuf, idle_cpu=idle_cpu)
    check_delivered("broker", res, listen, port)
    return res


def phase_plain(listen, sources, start_senders):
    port = free_udp_port(listen)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((listen, port))
    sock.settimeout(0.2)
    rcvbuf = sock.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
    stop = threading.Event()
    result = {}

    def loop():
        result["tid"] = threading.get_native_id()
        header = HEADER
        routes = {s: {1: 0, 4: 0, 16: 0} for s in sources}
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
    try:
        drops0 = rcvbuf_errors()
        begin, finish = start_senders(port)
        while time.monotonic() < begin:
            time.sleep(0.01)
        cpu0, t0 = thread_cpu_seconds(result.get("tid")), time.monotonic()
        sent = finish()
        wall = time.monotonic() - t0
        cpu1 = thread_cpu_seconds(result.get("tid"))
        time.sleep(0.3)
    finally:
        stop.set()   # on Ctrl-C too
        t.join()
    drops = rcvbuf_errors() - drops0
    sock_drops = socket_drops(port)
    sock.close()
    delivered = result["n"]
    res = figures(sent, delivered, drops, sock_drops, wall=wall, cpu=(cpu1 - cpu0) / wall, rcvbuf=rcvbuf)
    check_delivered("plain Python", res, listen, port)
    return res


def flood_senders(seconds, sources, listen):
    def start(port):
        return time.monotonic(), run_senders(port, seconds, sources, listen)
    return start


def paced_senders(args, sources):
    def start(port):
        return run_paced_senders(port, args.paced_seconds, sources, args.listen, args.rate, args.burst)
    return start


def phase_latency(listen, sources, seconds, rate_hz=125.0):
    port, broker_tid = start_broker(listen)
    receivers = [hspo.HspoReceiver(s) for s in sources]  # default settings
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
    try:
        time.sleep(0.1)
        drops0 = rcvbuf_errors()
        sent = run_senders(port, seconds, sources, listen, rate_hz=rate_hz, stamp=True)()["sent"]
        time.sleep(0.2)
    finally:
        stop.set()   # on Ctrl-C too
        for t in threads:
            t.join()
    drops = rcvbuf_errors() - drops0

    # Idle: the receivers stay registered, nothing arrives.
    c0 = thread_cpu_seconds(broker_tid)
    t0 = time.perf_counter()
    time.sleep(2.0)
    idle_cpu = (thread_cpu_seconds(broker_tid) - c0) / (time.perf_counter() - t0)
    hspo.destroy_broker()
    delivered = sum(counts)

    def q(v, f):
        v = sorted(v)
        return v[min(len(v) - 1, int(f * len(v)))] if v else float("nan")
    res = dict(sent=sent, delivered=delivered, kernel_drops=drops,
               channel_loss=max(0, sent - delivered - drops),
               rx_p50=q(lat_rx, 0.5), rx_p99=q(lat_rx, 0.99), py_p50=q(lat_py, 0.5), py_p99=q(lat_py, 0.99),
               idle_cpu=idle_cpu)
    check_delivered("125 Hz broker", res, listen, port)
    return res


# ------------------------------------------------------------------ report

def paced_line(name, r):
    rates = r["rates"]
    return (f"{name}: sent {r['sent']:,} at {sum(rates):,.0f}/s (senders {min(rates):,.0f}-"
            f"{max(rates):,.0f}/s, {r['skipped']:,} skipped behind schedule), delivered {r['delivered']:,}, lost "
            f"{r['lost']:,} = {pct(r['lost'], r['sent']):.3f} % (kernel {r['kernel_drops']:,} [RcvbufErrors "
            f"+{r['snmp_drops']:,}], {'channel overflow' if 'drain_cpu' in r else 'other'} {r['other_loss']:,}), "
            f"CPU {r['cpu'] * 100:.1f} %"
            + (f" + drain threads {r['drain_cpu'] * 100:.0f} %" if "drain_cpu" in r else "")
            + f", rcvbuf {r['rcvbuf']} B, load {r['loadavg']:.2f}")


def end_children_then_interrupt(signum, frame):
    """Ctrl-C: the senders and the other work ignore it (see _args.ctrl_c_ignored), so they are
    ended here, before the unwinding frees the queues and events that a sender still starting
    up would open (it would die with a traceback)."""
    for p in mp.active_children():
        p.terminate()
    raise KeyboardInterrupt


PHASES = ("flood", "latency", "paced")


def phase_set(text):
    """argparse type of --phases: a comma-separated subset of PHASES."""
    unknown = [name for name in text.split(",") if name not in PHASES]
    if unknown:
        what = "an empty entry" if "" in unknown else f"unknown phase {unknown[0]!r}"
        raise argparse.ArgumentTypeError(f"{text!r} is not a comma-separated subset of {', '.join(PHASES)} ({what})")
    return set(text.split(","))


def main():
    cpus = len(os.sched_getaffinity(0))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=_args.whole_number(1), default=3)
    ap.add_argument("--seconds", type=_args.seconds(), default=3.0, help="length of the flood and 125 Hz phases")
    ap.add_argument("--phases", type=phase_set, default="flood,latency,paced",
                    help="comma-separated subset of flood, latency (with idle), paced")
    ap.add_argument("--listen", type=_args.loopback_ipv4(), default="127.0.0.1",
                    help="IPv4 loopback address the receivers listen on")
    ap.add_argument("--source-base", type=_args.loopback_ipv4(), default="127.0.0.2",
                    help="first sender source address (IPv4 loopback); the others count up from it")
    ap.add_argument("--senders", type=_args.whole_number(1), default=12, help="senders of the paced phase")
    ap.add_argument("--rate", type=_args.number(0, above=True), default=20_000.0,
                    help="datagrams/s per sender in the paced phase")
    ap.add_argument("--burst", type=_args.whole_number(1), default=20, help="datagrams a paced sender sends at once")
    ap.add_argument("--paced-seconds", type=_args.seconds(), default=5.0)
    # HspoReceiver takes an unsigned 64-bit size and raises OverflowError above it.
    ap.add_argument("--buffer", type=_args.whole_number(1, 2**64 - 1), default=4096,
                    help="packet_buffer_size of the paced receivers (1 to 2**64-1)")
    ap.add_argument("--load", type=_args.whole_number(0), default=cpus,
                    help=f"CPU-bound processes of other work during the loaded paced phase (default {cpus}, "
                         "the CPUs this process may use; 0 skips that phase)")
    args = ap.parse_args()
    phases = args.phases
    senders = max(FLOOD_SENDERS if phases & {"flood", "latency"} else 0, args.senders if "paced" in phases else 0)
    # A datagram sent from the broadcast address arrives from another one: no source is that.
    last = ipaddress.IPv4Address(_args.BROADCAST) - 1
    if int(ipaddress.IPv4Address(args.source_base)) + senders - 1 > int(last):
        ap.error(f"--source-base {args.source_base}: the source addresses of {senders} senders from it "
                 f"run past {last}")
    if "paced" in phases and args.rate * args.paced_seconds < 1:
        ap.error(f"--rate {args.rate:g} for --paced-seconds {args.paced_seconds:g}: a paced sender sends nothing")
    mp.set_start_method("spawn")
    signal.signal(signal.SIGINT, end_children_then_interrupt)
    flood_sources = source_addresses(args.source_base, FLOOD_SENDERS)
    paced_sources = source_addresses(args.source_base, args.senders)
    print(f"affinity {sorted(os.sched_getaffinity(0))}, load average before {os.getloadavg()}")
    runs = []
    try:
        for i in range(args.runs):
            r = {}
            if "flood" in phases:
                r["b"] = phase_broker(args.listen, flood_sources, flood_senders(args.seconds, flood_sources,
                                                                                  args.listen), 4096, 0.0002)
                r["p"] = phase_plain(args.listen, flood_sources, flood_senders(args.seconds, flood_sources,
                                                                                 args.listen))
                b, p = r["b"], r["p"]
                print(f"run {i + 1} flood: broker {b['delivered'] / args.seconds:,.0f}/s (sent {b['sent']:,}, "
                      f"kernel drops {b['kernel_drops']:,}, channel overflow {b['other_loss']:,}) | plain "
                      f"{p['delivered'] / args.seconds:,.0f}/s (sent {p['sent']:,}, kernel drops "
                      f"{p['kernel_drops']:,}) | ratio {b['delivered'] / p['delivered']:.1f}", flush=True)
            if "latency" in phases:
                r["lat"] = lat = phase_latency(args.listen, flood_sources, args.seconds)
                print(f"run {i + 1} 125 Hz: sent {lat['sent']:,} delivered {lat['delivered']:,} kernel drops "
                      f"{lat['kernel_drops']} channel loss {lat['channel_loss']}, latency received_at p50 "
                      f"{lat['rx_p50']} us p99 {lat['rx_p99']} us, in Python p50 {lat['py_p50']} us p99 "
                      f"{lat['py_p99']} us | idle broker CPU {lat['idle_cpu'] * 100:.3f} %", flush=True)
            if "paced" in phases:
                senders = paced_senders(args, paced_sources)
                # The drain threads take what came each millisecond, as a consumer of this rate would.
                r["bq"] = phase_broker(args.listen, paced_sources, senders, args.buffer, -0.001, idle_seconds=2.0)
                print(f"run {i + 1} paced quiet, {paced_line('broker', r['bq'])}; then idle broker CPU "
                      f"{r['bq']['idle_cpu'] * 100:.3f} %", flush=True)
                r["pq"] = phase_plain(args.listen, paced_sources, senders)
                print(f"run {i + 1} paced quiet, {paced_line('plain', r['pq'])}", flush=True)
                if args.load > 0:
                    with OtherWork(args.load):
                        r["bl"] = phase_broker(args.listen, paced_sources, senders, args.buffer, -0.001)
                        print(f"run {i + 1} paced, {args.load} busy processes, {paced_line('broker', r['bl'])}",
                              flush=True)
                        r["pl"] = phase_plain(args.listen, paced_sources, senders)
                        print(f"run {i + 1} paced, {args.load} busy processes, {paced_line('plain', r['pl'])}",
                              flush=True)
            runs.append(r)
    except NothingDelivered as e:
        print(e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        for p in mp.active_children():
            p.join()
        _args.interrupted()

    def med(key, f):
        return statistics.median(f(r[key]) for r in runs)
    print(f"median of {len(runs)} runs, each figure on its own:")
    if "flood" in phases:
        print(f"  flood: broker delivered {med('b', lambda b: b['delivered']) / args.seconds:,.0f} packets/s, plain "
              f"Python {med('p', lambda p: p['delivered']) / args.seconds:,.0f} packets/s, ratio "
              f"{statistics.median(r['b']['delivered'] / r['p']['delivered'] for r in runs):.1f}")
        print(f"  flood: broker kernel drops {med('b', lambda b: b['kernel_drops']):,.0f}, channel overflow "
              f"{med('b', lambda b: b['other_loss']):,.0f} (of {med('b', lambda b: b['sent']):,.0f} sent); plain "
              f"kernel drops {med('p', lambda p: p['kernel_drops']):,.0f} (of {med('p', lambda p: p['sent']):,.0f} "
              f"sent)")
    if "latency" in phases:
        print(f"  125 Hz x {FLOOD_SENDERS} x 3: channel loss {med('lat', lambda x: x['channel_loss']):.0f}, kernel "
              f"drops {med('lat', lambda x: x['kernel_drops']):.0f}")
        print(f"  latency send->received_at p50 {med('lat', lambda x: x['rx_p50']):.0f} us, p99 "
              f"{med('lat', lambda x: x['rx_p99']):.0f} us")
        print(f"  latency send->in Python (wait_for returned) p50 {med('lat', lambda x: x['py_p50']):.0f} us, p99 "
              f"{med('lat', lambda x: x['py_p99']):.0f} us")
        print(f"  idle broker CPU {med('lat', lambda x: x['idle_cpu']) * 100:.4f} % of one core ({FLOOD_SENDERS} "
              f"receivers, 16 ms time-out)")
    if "paced" in phases:
        print(f"  paced: {args.senders} senders x {args.rate:,.0f} datagrams/s = {args.senders * args.rate:,.0f}/s "
              f"for {args.paced_seconds:g} s, bursts of {args.burst}")
        for key, name in (("bq", "broker, quiet"), ("pq", "plain, quiet"),
                          ("bl", f"broker, {args.load} busy"), ("pl", f"plain, {args.load} busy")):
            if key not in runs[0]:
                continue
            drain = (f" + drain threads {med(key, lambda x: x['drain_cpu']) * 100:.0f} %"
                     if key[0] == "b" else "")
            print(f"  {name:<16} sent {med(key, lambda x: sum(x['rates'])):,.0f}/s, lost "
                  f"{med(key, lambda x: pct(x['lost'], x['sent'])):.3f} % (kernel "
                  f"{med(key, lambda x: x['kernel_drops']):,.0f}, {'channel overflow' if key[0] == 'b' else 'other'} "
                  f"{med(key, lambda x: x['other_loss']):,.0f} of {med(key, lambda x: x['sent']):,.0f}), CPU "
                  f"{med(key, lambda x: x['cpu']) * 100:.1f} % of a core{drain}, load "
                  f"{med(key, lambda x: x['loadavg']):.2f}")
        print(f"  idle broker CPU after the quiet phase {med('bq', lambda x: x['idle_cpu']) * 100:.4f} % of one core "
              f"({args.senders} receivers)")
    print(f"load average after {os.getloadavg()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
