"""Stream Motion: stream a prepared joint motion, a two-second swing of J1, 10 degrees each way.

    python examples/stmo_quickstart.py [CONTROLLER_IP]

This example moves the robot: run it on a controller only with the cell clear.
J1 follows one period of a sine from where it stands: 10 degrees out, 10 the
other way and back, at 31.4 deg/s at the most.  The driver's I/O thread answers every controller cycle from the queued
commands.  Without an address it starts the test suite's fake Stream Motion
controller on loopback.  Ctrl-C stops the stream, which ends the motion.
"""
import argparse
import contextlib
import math
import sys

import _cli
from kestrune import JointFormat, JointTemplate, stmo


def run(address):
    # Two commands ahead of the controller's consumption before the buffer estimate drains.
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=2)
    driver.connect()
    interrupted = False
    try:
        try:
            driver.start(timeout_secs=2.0)
        except TimeoutError:
            sys.exit(f"no Stream Motion answer from {address}")
        print("connected to", driver.get_remote_addr(), "started:", driver.is_started())

        limits = driver.fetch_movement_limits()
        print("movement limits: vmax", limits.vmax, "axes", len(limits.joints),
              "J1 velocity limit at 5 % of vmax (deg/s)", limits.joints[0].velocity.no_payload[0])

        # Start from the position the controller commands now, then one command per 8 ms cycle.
        here = driver.wait_for_command_position(timeout_secs=1.0)
        if here is None:
            sys.exit("the controller sent no command position")
        start = here.joints(JointFormat.AbsDeg, JointTemplate.SIX)
        motion = []
        for i in range(251):   # 250 cycles, the last command back where J1 began
            target = list(start)
            target[0] += 10.0 * math.sin(i * math.pi / 125)
            motion.append(stmo.MotionCommandPacket.try_from_joints(JointFormat.AbsDeg, JointTemplate.SIX, target))
        done = driver.command_motion(motion)
        done.wait_timeout(10)
        print("motion sent, last command at", round(done.timestamp(), 3))
        print(driver.stats())
    except KeyboardInterrupt:
        interrupted = True
    finally:
        driver.stop()
        driver.disconnect()
    if interrupted:
        _cli.interrupted("interrupted: stream stopped (the controller ends the motion), disconnected")


def main():
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {__doc__.splitlines()[0]}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    args = ap.parse_args()
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address)


if __name__ == "__main__":
    _cli.run(main)
