"""What the stubs promise, held both ways: scripts/typecheck.sh checks this file with mypy and
basedpyright, and tests/py/test_stub_promises.py runs it against the fake controllers, with an
assert_type that checks the value it is given.

Each assert_type must hold for the checkers and for the value the run time returns. Each line
marked `# type: ignore[...]` must be an error to both checkers (both report an ignore that is not
needed), one marked `# pyright: ignore[...]` an error to pyright's engine only (mypy has no such
check), and stands in a `fails_with` block, whose exception the run time must raise; a
`fails_with` block without an ignore is a call the checkers take, raising what its stub's Raises
section names. mypy checks this file with --strict's strict_equality, which refuses a comparison
that the stubs say can never hold."""
# The submodules have stubs but no source file of their own (the package enters them in
# sys.modules), which pyright reports as a warning on their dotted imports.
# pyright: reportMissingModuleSource=false
import dataclasses
import operator
from collections.abc import Iterator
from contextlib import contextmanager
from typing import Never, assert_type

import kestrune._kestrune_core
import kestrune._kestrune_core.stmo
from kestrune import InternalError, JointFormat, JointTemplate, LogLevel, hmi, hspo, rmi, stmo
from kestrune._kestrune_core.rmi import RmiDriver


@contextmanager
def fails_with(error: type[BaseException]) -> Iterator[None]:
    """The block raises `error` itself, not one of its subclasses."""
    try:
        yield
    except error as e:
        if type(e) is not error:
            raise
    else:
        raise AssertionError(f"no {error.__name__} raised")


# Generic classes in annotations: Python evaluates these where it defines them.
def reads_through(port: hmi.DataPort[int], var: hmi.AsgInterface[float, float]) -> None: ...


@dataclasses.dataclass
class Mapped:
    var: hmi.AsgInterface[float, float]
    port: hmi.DataPort[bool]


def rmi_requests_give_their_responses(driver: rmi.RmiDriver) -> None:
    handle = driver.send(rmi.FrcGetStatus())
    assert_type(handle, rmi.RmiHandle[rmi.FrcGetStatusResponse])
    assert_type(handle.wait_timeout(5), rmi.FrcGetStatusResponse)
    assert_type(handle.timestamp(), float | None)
    assert_type(driver.send(rmi.FrcReadJointAngles()).wait().joint_angles, rmi.JointAngles)
    assert_type(rmi.FrcGetStatus.counterpart_typeinfo(), type[rmi.FrcGetStatusResponse])
    with fails_with(AttributeError):
        driver.send(rmi.FrcGetStatusResponse.from_response_packet)  # type: ignore[arg-type]
    assert_type(driver.disconnect(), rmi.RmiHandle[rmi.FrcDisconnectResponse])


def objects_from_the_driver(driver: rmi.RmiDriver) -> None:
    """The checkers take `rmi.Position()`, which Python refuses: no standard stub form makes them
    refuse it. Its stub docstring names the call that gives one instead."""
    assert_type(driver.send(rmi.FrcReadCartesianPosition()).wait_timeout(5).pos, rmi.Position)


def module_paths_of_the_stubs() -> None:
    assert_type(RmiDriver, type[rmi.RmiDriver])
    assert kestrune._kestrune_core.stmo is stmo
    with fails_with(ModuleNotFoundError):
        # No code: mypy names the error by whether the package is installed beside its stubs.
        from kestrune.rmi import RmiDriver as _  # type: ignore


def enumerations_as_integers() -> None:
    assert_type(int(rmi.SpeedType.MMSec), int)
    assert int(rmi.SpeedType.MMSec) == 0 and int(hmi.BoolIoSignal.DigitalOutput) == 1
    with fails_with(TypeError):
        operator.index(rmi.SpeedType.MMSec)  # type: ignore[arg-type]


def hmi_reads_by_port_and_count(driver: hmi.HmiDriver) -> None:
    assert_type(driver.read(hmi.DigitalInput, 1), hmi.HmiHandle[bool])
    assert_type(driver.read(hmi.DigitalInput, 1, 1), hmi.HmiHandle[bool])
    assert_type(driver.read(hmi.DigitalInput, 1, 8), hmi.HmiHandle[list[bool]])
    assert_type(driver.read(hmi.Register, 1), hmi.HmiHandle[int])
    assert_type(driver.read(hmi.GroupInput, 1, 4).wait(), list[int])
    assert_type(driver.read(hmi.DigitalInput, 1, True), hmi.HmiHandle[bool | list[bool]])
    assert_type(driver.write(hmi.DigitalOutput, 1, [True, False]), hmi.HmiHandle[None])
    with fails_with(PermissionError):
        driver.read(hmi.Command, 1)  # type: ignore[arg-type]
    with fails_with(TypeError):
        driver.write(hmi.DigitalOutput, 1, 5)  # type: ignore[misc]


def a_count_known_at_run_time(driver: hmi.HmiDriver, n: int) -> None:
    """Run with n = 1: the reads give one value, where a list was typed before."""
    assert_type(driver.read(hmi.Register, 1, n), hmi.HmiHandle[int | list[int]])
    assert_type(driver.register_asg_array(float, n, index=20), hmi.AsgInterface[float | list[float], float])
    assert_type(driver.register_asg_array(float, n, index=21).read(driver).wait(), float | list[float])
    assert_type(driver.register_sysvar_asg_array(int, n, name="$COUNT").read(driver).wait(), int | list[int])
    assert_type(driver.register_asg_array(float, 1, index=22).read(driver).wait(), float)
    with fails_with(TypeError):
        sum(driver.read(hmi.Register, 1, n).wait_timeout(2))  # type: ignore[arg-type]


def hmi_registrations_by_form(driver: hmi.HmiDriver) -> None:
    mapped = Mapped(driver.register_asg(float, index=1), hmi.DigitalInput)
    assert_type(mapped.var.read(driver).wait(), float)
    assert_type(driver.read(mapped.port, 1), hmi.HmiHandle[bool])
    assert_type(driver.register_asg(str, index=1).read(driver).wait(), str)
    assert_type(driver.register_asg(hmi.PositionData, False, index=1, group=1),
                hmi.AsgInterface[hmi.PositionData, hmi.PositionData])
    assert_type(driver.register_asg(hmi.PositionData, True, frame=0), hmi.AsgInterface[hmi.PositionData, Never])
    assert_type(driver.register_asg(hmi.BoolIoSignal.DigitalOutput, index=1, simulation=False),
                hmi.AsgInterface[bool, bool])
    assert_type(driver.register_asg(hmi.ProgramStatus, task=1, kind=hmi.ProgramStatusKind.Default),
                hmi.AsgInterface[hmi.ProgramStatus, Never])
    assert_type(driver.register_sysvar_asg(bool, name="$FLAG"), hmi.AsgInterface[bool, bool])
    assert_type(driver.register_sysvar_asg(int, name="$NUMBER"), hmi.AsgInterface[int, int])
    assert_type(driver.register_asg_array(float, 3, index=2).read(driver).wait(), list[float])
    assert_type(driver.register_sysvar_asg_array(hmi.PositionData, 2, name="$POSITIONS"),
                hmi.AsgInterface[list[hmi.PositionData], hmi.PositionData])
    alarm = driver.register_asg(hmi.AlarmData, source=hmi.AlarmSource.Active, line=1)
    with fails_with(PermissionError):
        alarm.write(driver, 1)  # type: ignore[arg-type]
    with fails_with(TypeError):
        driver.register_asg(hmi.PositionData, index=1)  # type: ignore[arg-type]


def waits_that_can_end_empty(receiver: hspo.HspoReceiver, motion: stmo.StreamMotionDriver) -> None:
    assert_type(receiver.joint.wait_for(0.1), hspo.JointAnglesPacket | None)
    assert_type(receiver.tcp.recv_all(), list[hspo.TcpCartesianPositionPacket])
    assert_type(motion.wait_for_command_position(), stmo.CommandPositionResponsePacket | None)
    with motion.control_loop() as loop:
        assert_type(loop, stmo.StmoControlLoop)
        assert_type(loop.wait_for_status(0.1), stmo.RobotStatusPacket)


def errors_as_raised(rmi_driver: rmi.RmiDriver, hmi_driver: hmi.HmiDriver, idle: stmo.StreamMotionDriver) -> None:
    """Run while neither controller answers (RMI's FRC_ReadTCPSpeed, any HMI read), and with a
    Stream Motion driver not yet started: each call raises what its stub's Raises names first."""
    with fails_with(RuntimeError):  # not TimeoutError: RMI's time-out is the driver's RuntimeError
        rmi_driver.send(rmi.FrcReadTCPSpeed()).wait_timeout(0)
    with fails_with(TimeoutError):
        hmi_driver.read(hmi.Register, 1).wait_timeout(0)
    with fails_with(Exception):  # "StreamMotionError: Not connected", of no class of its own
        idle.command_motion([])


def internal_error_by_name() -> None:
    """A time-out gone negative raises the module's internal-fault exception, which a program
    catches by its name; `except Exception` lets it through."""
    assert kestrune._kestrune_core.InternalError is InternalError
    with fails_with(InternalError):
        hspo.HspoReceiver("127.0.0.3", connection_timeout_secs=-1.0)
    try:
        try:
            hspo.HspoReceiver("127.0.0.3", connection_timeout_secs=float("nan"))
        except Exception:
            raise AssertionError("caught as an Exception") from None
    except InternalError as e:
        assert_type(e, InternalError)
        assert isinstance(e, BaseException) and not isinstance(e, Exception)
    else:
        raise AssertionError("no InternalError raised")


def setters_take_sequences(config: rmi.RmiDriverConfig, frame: hmi.FrameData) -> None:
    """A setter takes any sequence, as its run time does; its getter gives a list."""
    config.software_options = (rmi.SoftwareOptions.R921, rmi.SoftwareOptions.R640)
    assert_type(config.software_options, list[rmi.SoftwareOptions])
    assert config.software_options == [rmi.SoftwareOptions.R921, rmi.SoftwareOptions.R640]
    frame.reserved = (7, 8, 9)
    assert_type(frame.reserved, list[int])
    assert frame.reserved == [7, 8, 9]


def log_levels_compare_and_do_not_hash() -> None:
    """A LogLevel equals the int of its value; it has no hash, so it is no key of a dict."""
    assert LogLevel.Info == 3 and LogLevel.Info != 4 and LogLevel.Info != LogLevel.Warn
    with fails_with(TypeError):
        _ = {LogLevel.Warn: "pager"}  # pyright: ignore[reportUnhashable]


def enumeration_members_stay() -> None:
    """A member held as a class attribute is never rebound: the checkers and the run time refuse it."""
    on = rmi.OnOff.ON
    with fails_with(TypeError):
        rmi.OnOff.ON = rmi.OnOff.OFF  # type: ignore[misc]
    with fails_with(TypeError):
        JointTemplate.SIX = JointTemplate.FOUR  # type: ignore[misc]
    assert rmi.OnOff.ON is on and int(rmi.OnOff.ON) != int(rmi.OnOff.OFF)
    assert JointTemplate.SIX is not JointTemplate.FOUR


def joints_convert(values: list[float]) -> None:
    assert_type(JointFormat.AbsDeg.convert_from(JointFormat.FanucDeg, JointTemplate.SIX, values), list[float])
    assert_type(rmi.JointAngles(JointFormat.AbsDeg, JointTemplate.SIX, 1, 2, 3, 4, 5, 6).j1, float)


def readme_first_program() -> None:
    """The README's first program, line for line; the test runs it against a fake controller."""
    from kestrune import rmi

    driver = rmi.RmiDriver(rmi.RmiDriverConfig("192.168.1.10"))
    driver.connect()                          # handshake on port 16001
    print("RMI version", driver.version())
    status = driver.send(rmi.FrcGetStatus()).wait_timeout(5)    # send returns a handle at once
    print("servo ready:", status.servo_ready)
    joints = driver.send(rmi.FrcReadJointAngles()).wait_timeout(5).joint_angles
    print("J1..J3:", joints.j1, joints.j2, joints.j3)
    driver.disconnect().wait_timeout(5)
