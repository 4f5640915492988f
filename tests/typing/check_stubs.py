"""What the stubs promise, as the type checkers see it (scripts/typecheck.sh checks this file
with mypy and basedpyright; nothing runs it). Each assert_type must hold, and each line marked
`# type: ignore[...]` must be an error: both checkers report an ignore that is not needed."""
from typing import Never, assert_type

from kestrune import JointFormat, JointTemplate, hmi, hspo, rmi, stmo


def rmi_requests_give_their_responses(driver: rmi.RmiDriver) -> None:
    handle = driver.send(rmi.FrcGetStatus())
    assert_type(handle, rmi.RmiHandle[rmi.FrcGetStatusResponse])
    assert_type(handle.wait_timeout(5), rmi.FrcGetStatusResponse)
    assert_type(handle.timestamp(), float | None)
    assert_type(driver.send(rmi.FrcReadJointAngles()).wait().joint_angles, rmi.JointAngles)
    assert_type(driver.disconnect(), rmi.RmiHandle[rmi.FrcDisconnectResponse])
    assert_type(rmi.FrcGetStatus.counterpart_typeinfo(), type[rmi.FrcGetStatusResponse])
    driver.send(rmi.FrcGetStatusResponse.from_response_packet)  # type: ignore[arg-type]


def hmi_reads_by_port_and_count(driver: hmi.HmiDriver) -> None:
    assert_type(driver.read(hmi.DigitalInput, 1), hmi.HmiHandle[bool])
    assert_type(driver.read(hmi.DigitalInput, 1, 1), hmi.HmiHandle[bool])
    assert_type(driver.read(hmi.DigitalInput, 1, 8), hmi.HmiHandle[list[bool]])
    assert_type(driver.read(hmi.Register, 1), hmi.HmiHandle[int])
    assert_type(driver.read(hmi.GroupInput, 1, 4).wait(), list[int])
    assert_type(driver.write(hmi.DigitalOutput, 1, [True, False]), hmi.HmiHandle[None])
    driver.read(hmi.Command, 1)  # type: ignore[arg-type]
    driver.write(hmi.DigitalOutput, 1, 5)  # type: ignore[misc]


def hmi_registrations_by_form(driver: hmi.HmiDriver) -> None:
    assert_type(driver.register_asg(float, index=1), hmi.AsgInterface[float, float])
    assert_type(driver.register_asg(str, index=1).read(driver).wait(), str)
    assert_type(driver.register_asg(hmi.PositionData, False, index=1, group=1),
                hmi.AsgInterface[hmi.PositionData, hmi.PositionData])
    assert_type(driver.register_asg(hmi.PositionData, True, frame=0), hmi.AsgInterface[hmi.PositionData, Never])
    assert_type(driver.register_asg(hmi.BoolIoSignal.DigitalOutput, index=1, simulation=False),
                hmi.AsgInterface[bool, bool])
    assert_type(driver.register_asg(hmi.ProgramStatus, task=1, kind=hmi.ProgramStatusKind.Default),
                hmi.AsgInterface[hmi.ProgramStatus, Never])
    assert_type(driver.register_sysvar_asg(bool, name="$X"), hmi.AsgInterface[bool, bool])
    assert_type(driver.register_sysvar_asg(int, name="$X"), hmi.AsgInterface[int, int])
    assert_type(driver.register_asg_array(float, 3, index=2).read(driver).wait(), list[float])
    assert_type(driver.register_sysvar_asg_array(hmi.PositionData, 2, name="$X"),
                hmi.AsgInterface[list[hmi.PositionData], hmi.PositionData])
    driver.register_asg(hmi.AlarmData, source=hmi.AlarmSource.Active, line=1).write(driver, 1)  # type: ignore[arg-type]
    driver.register_asg(hmi.PositionData, index=1)  # type: ignore[arg-type]


def waits_that_can_end_empty(receiver: hspo.HspoReceiver, motion: stmo.StreamMotionDriver) -> None:
    assert_type(receiver.joint.wait_for(0.1), hspo.JointAnglesPacket | None)
    assert_type(receiver.tcp.recv_all(), list[hspo.TcpCartesianPositionPacket])
    assert_type(motion.wait_for_command_position(), stmo.CommandPositionResponsePacket | None)
    with motion.control_loop() as loop:
        assert_type(loop, stmo.StmoControlLoop)
        assert_type(loop.wait_for_status(0.1), stmo.RobotStatusPacket)


def joints_convert(values: list[float]) -> None:
    assert_type(JointFormat.AbsDeg.convert_from(JointFormat.FanucDeg, JointTemplate.SIX, values), list[float])
    assert_type(rmi.JointAngles(JointFormat.AbsDeg, JointTemplate.SIX, 1, 2, 3, 4, 5, 6).j1, float)
