"""Stream Motion control loop: each command computed from the status the controller just sent.

    python examples/stmo_control_loop.py [CONTROLLER_IP] [--seconds 3]

Inside `with driver.control_loop()` the driver sends only the commands the program sends:
no queued batch, no fillers, no catch-up.  Each pass waits for the newest status, computes
the next setpoint and sends it, as the answer to that status.  This loop moves J1 out by 5
degrees and back, from rest to rest, each way a minimum-jerk profile of half the --seconds:
in the default 3 s at 6.27 deg/s, 12.9 deg/s^2 and 85.3 deg/s^3 at the most, at the
shortest, 1 s, at 18.9 deg/s, 117 deg/s^2 and 2111 deg/s^3.  Run it on a controller only
with the cell clear.

It plans at the controller's cycle as the driver measures it, refuses a motion beyond the
strictest entry of J1's movement-limit tables, and refuses to start while the robot moves
or a joint is more than 0.5 deg from its command position.  No status for 0.1 s, or none
ready for commands for 1 s before the motion, ends it.  The driver says how it answered
each status: a cycle that got no command while the controller still held one brakes J1 to
rest; where J1 was held (the controller not ready or out of commands) the stream stops at
once.  The motion is done once the controller has run its last command.  Ctrl-C or SIGTERM
brakes J1 to rest; a second Ctrl-C within 0.5 s lets the brake go on, a later one stops the
stream at once.

Without an address it starts the test suite's fake Stream Motion controller on loopback.
"""
try:
    import argparse
    import contextlib
    import sys
    import time

    import _cli
    import _motion
    from kestrune import stmo
except KeyboardInterrupt:   # Ctrl-C while the modules load: nothing has moved
    raise SystemExit(130) from None

AMPLITUDE_DEG = 5.0
# A shorter motion is refused rather than run faster; a longer one would only creep.
MIN_SECONDS, MAX_SECONDS, DEFAULT_SECONDS = 1.0, 600.0, 3.0
PRIME = 2              # commands the controller holds before it runs them
NOT_READY_SECS = 1.0   # how long the controller may be not ready for commands before the motion
STATUS_WAIT = 0.1      # no status for this long ends the example


def motion(j1: float, seconds: float, cycle: float = _motion.CYCLE) -> _motion.Swing:
    cycles = round(seconds / cycle)
    return _motion.Swing(j1, [j1 + AMPLITUDE_DEG, j1], [cycles // 2, cycles - cycles // 2], cycle)


def control(driver: stmo.StreamMotionDriver, loop: stmo.StmoControlLoop, watch: _motion.Watch) -> tuple[int, str | None]:
    """Runs the motion, one command per status, and watches it to the end: returns the exit
    status and the line to end with (None after a motion done as planned)."""
    ready_since = time.monotonic()
    while True:
        try:
            status = loop.wait_for_status(STATUS_WAIT)
        except TimeoutError:
            status = None
        driver.pull_states()   # older statuses: the answers say what became of them
        end = watch.look(driver.pull_answers())
        if end:
            return end
        if status is None:
            return watch.failed("the controller stopped sending statuses")
        if watch.queued == 0 and not status.status_bits().ready_for_commands():
            if time.monotonic() - ready_since > NOT_READY_SECS:
                return watch.failed(f"the controller is not ready for commands (for {NOT_READY_SECS:g} s)")
            continue
        if watch.queued < len(watch):
            loop.send_command(watch.command())
            if watch.queued % 125 == 0:
                print(f"seq {status.seq}: J1 reported {_motion.joints(status)[0]:.3f}, "
                      f"commanded {watch.setpoint(watch.queued - 1):.3f} deg")


def run(address: str, seconds: float) -> None:
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=PRIME)
    driver.connect()
    status, line = 0, None
    stops = _motion.Stops()
    at_rest: str | None = None   # where J1 rests once the motion is done
    try:
        # Entered before start, so the driver never sends a command of its own.
        with driver.control_loop() as loop:
            limits = _motion.start_and_fetch_limits(driver, address)
            driver.pull_states()   # those of the fetch are old: the motion starts from a new one
            before = driver.pull_answers()   # but their answers show the pace of the controller's stamps
            try:
                first = loop.wait_for_status(1.0)
            except TimeoutError:
                sys.exit(f"no Stream Motion status from {address} after the start")
            start = _motion.start_position(driver, first)
            (cycle, measured), strict = _motion.controller_cycle(driver), _motion.strictest(limits, 0)
            plan = motion(start[0], seconds, cycle)
            refusal = plan.over_limit(strict)
            if refusal:
                sys.exit(refusal)
            print(f"started at seq {first.seq}, J1 {start[0]:.3f} deg; {len(plan)} cycles of {cycle * 1000:g} ms "
                  f"at {plan.describe()}")
            stops.arm()
            watch = _motion.Watch(driver, start, plan, strict, stops, PRIME, before, measured)
            status, line = control(driver, loop, watch)
            print(f"{watch.guard.sent} commands went out;", driver.stats())
            at_rest = f"J1 back at {start[0]:.1f} deg" if status == 0 else None
    except KeyboardInterrupt as e:
        status = _cli.TERMINATED if isinstance(e, _cli.Terminated) else _cli.INTERRUPTED
        line = f"{'terminated' if status == _cli.TERMINATED else 'interrupted'} before the motion"
    finally:
        driver.stop()
        driver.disconnect()
    _motion.end(status, line, stops, at_rest)


def main() -> None:
    doc = __doc__ or ""
    summary, behaviour = doc.splitlines()[0], doc.split("\n\n")[3]
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {summary} {behaviour}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    fastest = motion(0.0, MIN_SECONDS)
    slow_enough = f" (J1 would move faster than {fastest.peaks[0]:.1f} deg/s)"
    ap.add_argument("--seconds", type=_cli.seconds(MIN_SECONDS, slow_enough, high=MAX_SECONDS), default=DEFAULT_SECONDS,
                    help=f"length of the motion, from {MIN_SECONDS:g} to {MAX_SECONDS:g}: at {MIN_SECONDS:g}, "
                         f"{fastest.describe()} (default {DEFAULT_SECONDS:g}: {motion(0.0, DEFAULT_SECONDS).describe()})")
    args = ap.parse_args()
    controller: contextlib.AbstractContextManager[str]
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address, args.seconds)


if __name__ == "__main__":
    _cli.run(main, sigterm=True)
