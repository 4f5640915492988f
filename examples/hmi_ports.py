"""SNPX HMI data ports: read inputs and registers, write outputs and registers.

    python examples/hmi_ports.py [CONTROLLER_IP [--write]]

Every read and write returns a handle at once; the requests travel together
and each value is there when its handle is waited on.  Against a controller
the writes (DO[1..3] and HMI register 1) happen only with --write, since
outputs drive real equipment.  Without an address it starts the test suite's
fake SNPX controller on loopback and writes too.
"""
import argparse
import contextlib

import _cli
import _hmi
from kestrune import hmi

T = 2.0  # seconds to wait for each answer


def run(address, write):
    driver = hmi.HmiDriver(address)
    try:
        driver.connect()
    except Exception as e:
        failure = _hmi.hmi_failure(f"cannot connect to the SNPX HMI of {address}", e)
        _hmi.hmi_closed(driver)
        _cli.final(1, failure)
    step = None   # what is under way, for the line a failure ends the program with
    failure = None
    try:
        # Three requests in flight at once.
        step = "DI[1..8]"
        di = driver.read(hmi.DigitalInput, 1, 8)
        step = "GI[1]"
        gi = driver.read(hmi.GroupInput, 1)
        step = "registers 1..5"
        registers = driver.read(hmi.Register, 1, 5)
        for step, handle in (("DI[1..8]", di), ("GI[1]", gi), ("registers 1..5", registers)):
            print(f"{step}:", handle.wait_timeout(T))

        if write:
            # One value, or a sequence written from that index on.
            step = "the write of DO[1]"
            driver.write(hmi.DigitalOutput, 1, True).wait_timeout(T)
            step = "the write of DO[2..3]"
            driver.write(hmi.DigitalOutput, 2, [False, True]).wait_timeout(T)
            step = "the write of register 1"
            driver.write(hmi.Register, 1, 1234).wait_timeout(T)
            step = "DO[1..3]"
            print("DO[1..3] now:", driver.read(hmi.DigitalOutput, 1, 3).wait_timeout(T))
            step = "register 1"
            print("register 1 now:", driver.read(hmi.Register, 1).wait_timeout(T))

        step = "the write of DI[1]"
        try:
            driver.write(hmi.DigitalInput, 1, True)
        except PermissionError as e:
            print("writing an input is refused:", e)
    except TimeoutError:
        failure = f"the controller did not answer for {step} within {T:g} s"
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
    ap.add_argument("--write", action="store_true", help="also write outputs and a register on the controller")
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
