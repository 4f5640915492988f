"""HSPO: receive one controller's position stream.

    python examples/hspo_receiver.py [CONTROLLER_IP --listen IP:PORT] [--seconds 3]

The controller sends its HSPO datagrams to the host address and port set up
on it; `--listen` is that address and port on this machine ("0.0.0.0:PORT"
listens on every interface).  One process-wide broker receives them and hands
each controller's packets to the receivers registered for its IP address.
Here one thread waits for each joint packet as it comes (`wait_for`) while the
main thread takes the position and variable packets in batches (`recv_all`).
Without an address it starts the test suite's fake HSPO controller on
loopback.  Ctrl-C stops early.
"""
import argparse
import contextlib
import errno
import ipaddress
import socket
import threading
import time
from collections.abc import Callable

import _cli
from kestrune import JointFormat, JointTemplate, hspo

REPORT_EVERY = 0.5  # seconds between two lines, and so the shortest time to receive


def ip_address_with_port_option(port_option: str) -> Callable[[str], str]:
    """argparse type: ip_address, whose refusal of an address with a port names the option that takes one."""
    return lambda text: _cli.ip_address(text, port_option)


def listen_address(text: str) -> str:
    """argparse type: "IP:PORT" ("[IPv6]:PORT" for IPv6) with a port a sender can be set to."""
    host, sep, port = text.rpartition(":")
    bracketed = host.startswith("[") and host.endswith("]")
    whole = _cli.parse_ip(text)
    ip = _cli.parse_ip(host[1:-1] if bracketed else host)
    if whole is not None and whole[0] == socket.AF_INET6:   # "::1:5000" is an IPv6 address
        why = "an IPv6 address with a port is written [IPv6]:PORT"
    elif not sep or whole is not None or (text.startswith("[") and text.endswith("]")):
        why = "it has no port"
    elif ip is None:
        why = _cli.why_not_an_address(host[1:-1] if bracketed else host)
    elif (ip[0] == socket.AF_INET6) != bracketed:
        why = "an IPv6 address with a port is written [IPv6]:PORT" if ip[0] == socket.AF_INET6 else \
            "an IPv4 address takes no brackets"
    elif not (port.isascii() and port.isdigit() and 1 <= int(port) <= 65535):
        why = "the port is a number from 1 to 65535"
    else:
        return text
    raise argparse.ArgumentTypeError(f"{text!r} is not IP:PORT: {why}")


def watch_joints(channel, stop, latest):
    """Takes every joint packet as it arrives."""
    while not stop.is_set():
        packet = channel.wait_for(0.1)   # None after the time-out
        if packet is not None:
            latest["joints"] = packet.joints(JointFormat.AbsDeg, JointTemplate.SIX)
            latest["count"] = latest.get("count", 0) + 1


def unbindable(listen):
    """Why listen cannot be bound, or None: the broker's own error does not say."""
    host, _, port = listen.rpartition(":")
    family = socket.AF_INET6 if host.startswith("[") else socket.AF_INET
    host = host.strip("[]")
    try:
        # Bound as the broker binds it, and closed again before the broker does.
        with socket.socket(family, socket.SOCK_DGRAM) as s:
            s.bind((host, int(port)))
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            return "the address is in use"
        if e.errno == errno.EADDRNOTAVAIL:
            return f"{host} is not an address of this machine"
        return e.strerror or str(e)
    return None


def run(controller, listen, seconds):
    why = unbindable(listen)
    if why:
        _cli.final(1, f"cannot listen on {listen}: {why}")
    try:
        hspo.initialize_broker(listen)
    except (OSError, RuntimeError) as e:   # RuntimeError: the broker thread could not bind
        _cli.final(1, f"cannot listen on {listen}: {e}")
    interrupted = False
    received = 0
    try:
        receiver = hspo.HspoReceiver(controller, packet_buffer_size=256, connection_timeout_secs=0.1)
        stop = threading.Event()
        latest = {}
        watcher = threading.Thread(target=watch_joints, args=(receiver.joint, stop, latest), daemon=True)
        watcher.start()
        tcp, var = receiver.tcp, receiver.var
        try:
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                time.sleep(REPORT_EVERY)
                poses, variables = tcp.recv_all(), var.recv_all()
                received += len(poses) + len(variables)
                line = f"connected {receiver.is_connected()}: {latest.get('count', 0)} joint packets"
                if "joints" in latest:
                    line += ", J1..J3 " + " ".join(f"{j:.2f}" for j in latest["joints"][:3]) + " deg"
                if poses:
                    p = poses[-1]
                    line += f"; {len(poses)} poses, last x {p.x:.1f} y {p.y:.1f} z {p.z:.1f}"
                    if (at := tcp.received_at(p)) is not None:   # None only before anything came in
                        line += f", received {(time.time() - at) * 1e3:.1f} ms ago"
                if variables:
                    line += f"; {len(variables)} variable packets"
                print(line)
        except KeyboardInterrupt:
            interrupted = True
        finally:
            stop.set()
            watcher.join()
        received += latest.get("count", 0)
    finally:
        hspo.destroy_broker()
    if interrupted:
        _cli.interrupted()
    if not received:
        _cli.final(1, f"no HSPO packets from {controller} on {listen} in {seconds:g} s")


def main():
    ap = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    ap.add_argument("controller", nargs="?", type=ip_address_with_port_option("--listen IP:PORT"),
                    help="the controller's IP address (default: a local fake controller)")
    ap.add_argument("--listen", type=listen_address,
                    help="IP:PORT the controller sends to (required with a controller address)")
    ap.add_argument("--seconds", type=_cli.seconds(REPORT_EVERY, why=f" (it reports every {REPORT_EVERY:g} s)"),
                    default=3.0, help=f"how long to receive, at least {REPORT_EVERY:g} s (default 3)")
    args = ap.parse_args()
    if args.controller:
        if not args.listen:
            ap.error("--listen IP:PORT is needed with a controller address: the port the controller sends to")
        controller = contextlib.nullcontext(args.controller)
        listen = args.listen
    else:
        import _fakes
        host, _, port = (args.listen or "").rpartition(":")
        ip = ipaddress.ip_address(host.strip("[]")) if args.listen else None
        # The fake's datagrams stay on this machine.
        if ip and not ip.is_loopback:
            ap.error(f"argument --listen: {args.listen!r} is not a loopback address, "
                     "where the local fake controller sends (give a controller's address to listen elsewhere)")
        # It sends to an IPv6 address from ::1, which cannot reach an IPv4-mapped one.
        if ip and ip.version == 6 and ip.ipv4_mapped:
            ap.error(f"argument --listen: {args.listen!r} is an IPv4-mapped address, "
                     f"where the local fake controller cannot send (give {ip.ipv4_mapped}:{port})")
        listen = args.listen or _fakes.free_udp_listen_address()
        controller = _fakes.hspo(listen)
    with controller as address:
        run(address, listen, args.seconds)


if __name__ == "__main__":
    _cli.run(main)
