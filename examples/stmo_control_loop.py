"""Stream Motion control loop: each command computed from the status the controller just sent.

    python examples/stmo_control_loop.py [CONTROLLER_IP] [--seconds 3]

Inside `with driver.control_loop()` the driver sends only the commands the
program sends: no queued batch, no fillers, no catch-up bursts.  Each pass
waits for the newest status, computes the next setpoint and sends it; the
command answers the next status the controller sends.  This loop moves J1 out
by 5 degrees and back along a cosine profile, from where the robot stands,
at 15.7 deg/s at the most (--seconds 1); run it on a controller only with the
cell clear.
Without an address it starts the test suite's fake Stream Motion controller
on loopback.  Ctrl-C ends the motion early: it stops the stream.
"""
import argparse
import contextlib
import math
import sys

import _cli
from kestrune import JointFormat, JointTemplate, stmo

CYCLE_SECS = 0.008  # the controller's usual interpolation period
AMPLITUDE_DEG = 5.0
# J1's speed peaks at AMPLITUDE_DEG * pi / seconds (15.7 deg/s in 1 s, its acceleration at 99 deg/s^2):
# a shorter motion is refused rather than run faster.
MIN_SECONDS = 1.0


def command(joints, last=False):
    cmd = stmo.MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, joints)
    if last:
        cmd.set_last_command(True)   # tells the controller the motion ends here
    return cmd


def run(address, seconds):
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    cycles = round(seconds / CYCLE_SECS)
    sent = 0
    ended = None   # why the loop ended early: "interrupted" or "lost"
    try:
        # Entered before start, so the driver never sends a command of its own.
        with driver.control_loop() as loop:
            try:
                driver.start(timeout_secs=2.0)
            except TimeoutError:
                sys.exit(f"no Stream Motion answer from {address}")
            try:
                status = loop.wait_for_status(1.0)
            except TimeoutError:
                sys.exit(f"no Stream Motion status from {address} after the start")
            start = status.joints(JointFormat.AbsDeg, JointTemplate.SIX)
            print(f"started at seq {status.seq}, J1 {start[0]:.3f} deg; {cycles} cycles")
            while sent < cycles:
                if status.status_bits().ready_for_commands():
                    sent += 1
                    target = list(start)
                    target[0] += AMPLITUDE_DEG * (1 - math.cos(2 * math.pi * sent / cycles)) / 2
                    if sent < cycles:
                        loop.send_command(command(target))
                    else:
                        # Queued like the others, but with a handle: the stop below would
                        # drop it if it had not gone out yet.
                        final = driver.command_motion([command(target, last=True)])
                    if sent % 125 == 0:
                        now = status.joints(JointFormat.AbsDeg, JointTemplate.SIX)
                        print(f"seq {status.seq}: J1 reported {now[0]:.3f}, commanded {target[0]:.3f} deg")
                try:
                    status = loop.wait_for_status(0.1)
                except TimeoutError:
                    print("the controller stopped sending statuses")
                    ended = "lost"
                    break
            if ended is None:
                try:
                    final.wait_timeout(1.0)
                except TimeoutError:
                    print("the last command did not go out")
                    ended = "lost"
    except KeyboardInterrupt:
        ended = "interrupted"
    finally:
        print(f"{sent} commands sent;", driver.stats())
        driver.stop()
        driver.disconnect()
    if ended == "interrupted":
        _cli.interrupted("interrupted: stream stopped (the controller ends the motion), disconnected")
    if ended == "lost":
        sys.exit(1)


def main():
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {__doc__.splitlines()[0]}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    peak = AMPLITUDE_DEG * math.pi / MIN_SECONDS
    peak = AMPLITUDE_DEG * math.pi / MIN_SECONDS
    ap.add_argument("--seconds", type=_cli.seconds(MIN_SECONDS, f" (J1 would move faster than {peak:.1f} deg/s)"),
                    default=3.0, help=f"length of the motion at the usual 8 ms cycle, at least {MIN_SECONDS:g} "
                                      f"so that J1 moves at {peak:.1f} deg/s at the most (default 3: "
                                      f"{AMPLITUDE_DEG * math.pi / 3:.1f} deg/s at its peak)")
    args = ap.parse_args()
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address, args.seconds)


if __name__ == "__main__":
    _cli.run(main)
