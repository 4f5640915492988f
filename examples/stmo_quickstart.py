"""Stream Motion: stream a prepared joint motion, a two-second swing of J1, 10 degrees each way.

    python examples/stmo_quickstart.py [CONTROLLER_IP]

This example moves the robot: run it on a controller only with the cell clear.
J1 swings from where the controller commands it, from rest to rest: 10 degrees
out in 0.5 s, 20 back across in 1 s and 10 to where it began in 0.5 s, each leg
a minimum-jerk profile, at 37.8 deg/s, 234 deg/s^2 and 4222 deg/s^3 at the
most.

Before anything moves it fetches the controller's movement limits and refuses a
swing that exceeds the smallest entry of any of J1's tables (the TCP speed and
the payload are not known here), or a table with an entry that is no number;
it refuses to start while the robot is moving or while a joint is more than
0.5 deg from where the controller commands it.  The swing is planned at the
controller's cycle as the driver measures it, and queued at most 12 commands
ahead; the driver's I/O thread answers every controller cycle from them, and
says how it answered each status.  Those answers pass through a guard: a cycle
that got no command while the controller still held one brakes J1 to rest;
where J1 was held (the queue ran dry and the driver held it, the controller was
not ready or ran out of commands, its seq went back) the stream stops at once,
and nothing goes on at speed.  The swing is done once the controller has run
its last command.  Ctrl-C or SIGTERM brakes J1 to rest after the commands
queued; a second Ctrl-C within 0.5 s lets the brake go on, a later one stops
the stream at once.

Without an address it starts the test suite's fake Stream Motion controller on
loopback.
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

SWING_DEG = 10.0
LEG_SECONDS = (0.496, 1.008, 0.496)   # 62, 126 and 62 cycles of 8 ms
PRIME = 2         # commands the controller holds before it runs them
AHEAD = 12        # commands queued ahead of the controller: a Ctrl-C waits behind at most these
SLICE = 0.004     # how often the stream is looked at
SILENCE = 1.0     # seconds without an answer that end the example


def swing(j1: float, cycle: float = _motion.CYCLE) -> _motion.Swing:
    legs = [round(seconds / cycle) for seconds in LEG_SECONDS]
    return _motion.Swing(j1, [j1 + SWING_DEG, j1 - SWING_DEG, j1], legs, cycle)


def stream(driver: stmo.StreamMotionDriver, watch: _motion.Watch) -> tuple[int, str | None]:
    """Queues the swing ahead of the controller and watches it to the end: returns the exit
    status and the line to end with (None after a swing done as planned)."""
    heard = time.monotonic()
    while True:
        answers = driver.pull_answers()
        heard = time.monotonic() if answers else heard
        end = watch.look(answers)
        if end:
            return end
        while watch.queued - watch.guard.sent < AHEAD and watch.queued < len(watch):
            driver.command_motion_single(watch.command())
        if time.monotonic() - heard > SILENCE:
            return watch.failed("the controller stopped sending statuses")
        time.sleep(SLICE)


def run(address: str) -> None:
    driver = stmo.StreamMotionDriver(address, buffer_size_before_drain=PRIME)
    driver.connect()
    status, line = 0, None
    stops = _motion.Stops()
    at_rest: str | None = None   # where J1 rests once the motion is done
    try:
        limits = _motion.start_and_fetch_limits(driver, address)
        print("connected to", driver.get_remote_addr(), "started:", driver.is_started())
        driver.pull_states()   # those of the fetch tell nothing of now
        before = driver.pull_answers()   # but their answers show the pace of the controller's stamps
        deadline, heard = time.monotonic() + SILENCE, False
        states: list[stmo.RobotStatusPacket] = []
        while not states or not states[-1].status_bits().ready_for_commands():
            if time.monotonic() > deadline:
                trouble = "is not ready for commands" if heard else "stopped sending statuses"
                sys.exit(f"the controller {trouble} after the start; nothing was moved")
            time.sleep(SLICE)
            states = driver.pull_states()
            heard = heard or bool(states)
        # From the position the controller commands now, at the cycle it runs.
        start = _motion.start_position(driver, states[-1])
        (cycle, measured), strict = _motion.controller_cycle(driver), _motion.strictest(limits, 0)
        plan = swing(start[0], cycle)
        print(f"J1 limits, the strictest of its tables: {strict[0]:g} deg/s, {strict[1]:g} deg/s^2, "
              f"{strict[2]:g} deg/s^3; the swing at the controller's {cycle * 1000:g} ms cycle: {plan.describe()}")
        refusal = plan.over_limit(strict)
        if refusal:
            sys.exit(refusal)
        stops.arm()
        status, line = stream(driver, _motion.Watch(driver, start, plan, strict, stops, PRIME, before, measured))
        if status == 0:
            print(f"swing done: J1 back at {plan.end:.3f} deg, every cycle commanded")
            at_rest = f"J1 back at {plan.end:.1f} deg"
        print(driver.stats())
    except KeyboardInterrupt as e:
        status = _cli.TERMINATED if isinstance(e, _cli.Terminated) else _cli.INTERRUPTED
        line = f"{'terminated' if status == _cli.TERMINATED else 'interrupted'} before the swing"
    finally:
        driver.stop()
        driver.disconnect()
    _motion.end(status, line, stops, at_rest)


def main() -> None:
    doc = __doc__ or ""
    summary, behaviour = doc.splitlines()[0][:-1], doc.split("\n\n")[3]
    ap = argparse.ArgumentParser(description=f"{_cli.MOVES_THE_ROBOT} {summary}, at {swing(0.0).describe()}. "
                                             f"{behaviour}")
    ap.add_argument("controller", nargs="?", type=_cli.ip_address,
                    help="the controller's IP address (default: a local fake controller)")
    args = ap.parse_args()
    controller: contextlib.AbstractContextManager[str]
    if args.controller:
        controller = contextlib.nullcontext(args.controller)
    else:
        import _fakes
        controller = _fakes.stream_motion()
    with controller as address:
        run(address)


if __name__ == "__main__":
    _cli.run(main, sigterm=True)
