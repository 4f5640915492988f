"""A first RMI program: connect, read the robot's state, make one linear move.

    python examples/quickstart.py [CONTROLLER_IP]

This example moves the robot: run it on a controller only with the cell clear.
Without an address it starts the test suite's fake RMI controller on loopback.
A step the controller refuses or does not answer in time ends the program
with one line naming the step and the controller's error.  Ctrl-C during the
move sends FRC_Abort and says what became of it (answered, refused with the
controller's error, or not confirmed within 2 s) before disconnecting.
"""
import argparse
import contextlib

import _cli
import _rmi
from kestrune import rmi

TIMEOUT = 2.0  # seconds the driver waits for the handshake and for the disconnect's answer


def run(address):
    driver = rmi.RmiDriver(rmi.RmiDriverConfig(address, timeout_secs=TIMEOUT))
    try:
        _rmi.connect(driver, TIMEOUT)
    except (OSError, RuntimeError) as e:   # RuntimeError: the controller refused the session
        _cli.final(1, f"cannot connect to the RMI server of {address}: {e}")
    moving = False
    try:
        print("connected, RMI version", driver.version())
        # Motion instructions need an initialized RMI session.
        _rmi.answer(driver, rmi.FrcInitialize(), 5)

        status = _rmi.answer(driver, rmi.FrcGetStatus(), 5)
        print("servo ready:", status.servo_ready, "user tools:", status.number_utool)

        joints = _rmi.answer(driver, rmi.FrcReadJointAngles(), 5).joint_angles
        print("joint angles:", [joints.j1, joints.j2, joints.j3, joints.j4, joints.j5, joints.j6])

        # A linear move to where the robot is now, at 100 mm/s, stopping exactly there.
        here = _rmi.answer(driver, rmi.FrcReadCartesianPosition(), 5)
        move = rmi.FrcLinearMotion(here.config, here.pos, rmi.SpeedType.MMSec, 100, rmi.TermType.FINE, 0)
        moving = True
        done = _rmi.answer(driver, move, 30)
        moving = False
        print("linear motion done, SequenceID", done.sequence_id)
    except _rmi.Failed as e:
        # A move that is not answered may still be under way: it is aborted as on Ctrl-C.
        line = f"{e}; {_rmi.abort_motion(driver)}" if moving and e.unanswered else str(e)
        _rmi.disconnect(driver)
        _cli.final(1, line)
    except KeyboardInterrupt:
        outcome = _rmi.abort_motion(driver) if moving else None
        ended = _rmi.disconnect(driver) or "disconnected"
        _cli.interrupted(f"interrupted: {outcome}, {ended}" if moving else f"interrupted, {ended}")
    except BaseException:
        _rmi.disconnect(driver)
        raise
    unconfirmed = _rmi.disconnect(driver)
    _cli.final(1 if unconfirmed else 0, unconfirmed or "disconnected")


def main():
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {(__doc__ or "").splitlines()[0]}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    args = ap.parse_args()
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.rmi()
    with controller as address:
        run(address)


if __name__ == "__main__":
    _cli.run(main)
