"""Streams a short joint motion to the test suite's fake Stream Motion controller on loopback."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fakes"))

from fake_stmo import FakeStmo  # noqa: E402

from kestrune import JointFormat, JointTemplate, stmo  # noqa: E402

# The fake streams a status every 8 ms once the driver's start packet arrives.
with FakeStmo(period=0.008) as controller:
    driver = stmo.StreamMotionDriver(controller.host, buffer_size_before_drain=2)
    driver.connect()
    driver.start(timeout_secs=2.0)
    print("connected to", driver.get_remote_addr(), "started:", driver.is_started())

    # Two seconds of a slow swing of J1 (one command per 8 ms cycle), in degrees.
    motion = [
        stmo.MotionCommandPacket.try_from_joints(
            JointFormat.AbsDeg, JointTemplate.SIX, [10.0 * math.sin(i * math.pi / 125), 0, 0, 0, -90, 0])
        for i in range(250)
    ]
    done = driver.command_motion(motion)
    done.wait_timeout(10)
    print("motion sent:", done, "at", round(done.timestamp(), 3))

    print("statuses kept:", len(driver.pull_states()))
    print(driver.stats())

    limits = driver.fetch_movement_limits()
    j1 = limits.joints[0]
    print("movement limits: vmax", limits.vmax, "axes", len(limits.joints),
          "J1 velocity at 5 % speed", j1.velocity.no_payload[0])

    driver.stop()
    driver.disconnect()
    # After the motion the driver holds the last setpoint with filler commands.
    print("commands the controller received:", len(controller.motions()))
