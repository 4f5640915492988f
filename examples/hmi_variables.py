"""SNPX HMI ASG variables: map controller variables into HMI registers, read and write them.

    python examples/hmi_variables.py [CONTROLLER_IP [--write]]

Each registration sends one SETASG command and waits for the controller's
acknowledgement (timeout_secs, default 0.016 s); the interface it returns
reads and writes the variable as a typed value.  Registrations belong to the
connection: a new connect clears them on the controller, so register again
after it.  The forms, which help() cannot show:

    driver.register_asg(float, index=N)                         R[N] as float
    driver.register_asg(str, index=N)                           SR[N] as str
    driver.register_asg(hmi.PositionData, False, index=N, group=G)   PR[N]; group optional
    driver.register_asg(hmi.PositionData, True, frame=F, group=G)    current position (read-only)
    driver.register_asg(hmi.BoolIoSignal.DigitalOutput, index=N, simulation=False)   DO[N] as bool
    driver.register_asg(hmi.IntIoSignal.GroupInput, index=N, simulation=False)       GI[N] as int
    driver.register_asg(hmi.AlarmData, source=hmi.AlarmSource.Active, line=N)        (read-only)
    driver.register_asg(hmi.ProgramStatus, task=N, kind=hmi.ProgramStatusKind.Default)   (read-only)
    driver.register_sysvar_asg(TYPE, name="$VAR")   TYPE one of int, float, bool, str, hmi.PositionData
    driver.register_asg_array(TYPE, COUNT, ...) and driver.register_sysvar_asg_array(TYPE, COUNT, name=...)
        read COUNT consecutive items as a list

All take timeout_secs=; the register, position, alarm, program and system
variable forms also take range=(first word, words per item) to map part of
the variable.  Against a controller the writes (R[1] and the general override
$MCR.$GENOVERRIDE) happen only with --write.  Without an address it starts
the test suite's fake SNPX controller on loopback and writes too.
"""
import argparse
import contextlib

import _cli
import _hmi
from kestrune import hmi

T = 2.0    # seconds to wait for each read or write
ACK = 0.5  # seconds to wait for each registration's acknowledgement


def show(value):
    if isinstance(value, hmi.PositionData):
        c = value.cartesian
        return (f"x {c.x:.1f} y {c.y:.1f} z {c.z:.1f} w {c.w:.1f} p {c.p:.1f} r {c.r:.1f}"
                f" (user frame {value.frame.uf}, tool {value.frame.ut})")
    return value


def run(address, write):
    driver = hmi.HmiDriver(address)
    try:
        driver.connect()
    except Exception as e:
        failure = _hmi.hmi_failure(f"cannot connect to the SNPX HMI of {address}", e)
        _hmi.hmi_closed(driver)
        _cli.final(1, failure)
    step = ""   # what is under way, for the line a failure ends the program with
    failure = None
    try:
        forms = {
            "R[1]": lambda: driver.register_asg(float, index=1, timeout_secs=ACK),
            "R[2..4]": lambda: driver.register_asg_array(float, 3, index=2, timeout_secs=ACK),
            "current position": lambda: driver.register_asg(hmi.PositionData, True, frame=0, timeout_secs=ACK),
            "DO[1]": lambda: driver.register_asg(hmi.BoolIoSignal.DigitalOutput, index=1, simulation=False,
                                                 timeout_secs=ACK),
            "active alarm 1": lambda: driver.register_asg(hmi.AlarmData, source=hmi.AlarmSource.Active, line=1,
                                                          timeout_secs=ACK),
            "program of task 1": lambda: driver.register_asg(hmi.ProgramStatus, task=1,
                                                             kind=hmi.ProgramStatusKind.Default, timeout_secs=ACK),
            "$MCR.$GENOVERRIDE": lambda: driver.register_sysvar_asg(int, name="$MCR.$GENOVERRIDE", timeout_secs=ACK),
        }
        variables = {}
        for name, register in forms.items():
            step = f"the registration of {name}"
            variables[name] = register()
        # All reads in flight at once, then each value as it is waited on.
        reads = {}
        for name, var in variables.items():
            step = f"the read of {name}"
            reads[name] = var.read(driver)
        for name, handle in reads.items():
            step = f"the read of {name}"
            print(f"{name}: {show(handle.wait_timeout(T))}")

        if write:
            for name, value in (("R[1]", 12.5), ("$MCR.$GENOVERRIDE", 50)):
                step = f"the write of {name}"
                variables[name].write(driver, value).wait_timeout(T)
            step = "the read of R[1]"
            print("R[1] now:", variables["R[1]"].read(driver).wait_timeout(T))
            step = "the read of $MCR.$GENOVERRIDE"
            print("general override now:", variables["$MCR.$GENOVERRIDE"].read(driver).wait_timeout(T), "%")
    except TimeoutError:
        failure = (f"the controller did not acknowledge {step} within {ACK:g} s" if step.startswith("the registration")
                   else f"the controller did not answer {step} within {T:g} s")
    except Exception as e:   # the controller closed the connection or rejected the request
        failure = _hmi.hmi_failure(f"failed at {step}", e)
    finally:
        driver.disconnect()
    # After the disconnect, whose warnings would otherwise follow it.
    if failure:
        _cli.final(1, failure)


def main():
    ap = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    ap.add_argument("--write", action="store_true", help="also write R[1] and the general override")
    args = ap.parse_args()
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.hmi()
    with controller as address:
        run(address, write=args.write or not args.controller)


if __name__ == "__main__":
    _cli.run(main)
