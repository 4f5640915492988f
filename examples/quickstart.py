"""Drives the test suite's fake RMI controller on loopback through the public API."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fakes"))

from fake_rmi import FakeRmi  # noqa: E402

from kestrune import rmi  # noqa: E402

ADDRESS = "127.0.0.250"

with FakeRmi(ADDRESS, major=7, minor=2):
    driver = rmi.RmiDriver(rmi.RmiDriverConfig(ADDRESS, buffer_cnt=8, timeout_secs=2.0))
    driver.connect()
    print("connected, RMI version", driver.version())

    status = driver.send(rmi.FrcGetStatus()).wait_timeout(5)
    print("servo ready:", status.servo_ready, "tools:", status.number_utool)

    joints = driver.send(rmi.FrcReadJointAngles()).wait_timeout(5).joint_angles
    print("joint angles:", [joints.j1, joints.j2, joints.j3, joints.j4, joints.j5, joints.j6])

    here = driver.send(rmi.FrcReadCartesianPosition()).wait_timeout(5)
    move = rmi.FrcLinearMotion(here.config, here.pos, rmi.SpeedType.MMSec, 100, rmi.TermType.FINE, 0)
    done = driver.send(move).wait_timeout(5)
    print("linear motion done, SequenceID", done.sequence_id, "ErrorID", done.error_id)

    print(driver.disconnect().wait_timeout(5))
