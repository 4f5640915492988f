"""The argument type for counts, apart from _cli so that only the programs that take a count
load it: several_controllers.py and the benchmarks."""
import argparse
from collections.abc import Callable


def whole_number(low: int, high: int | None = None, even: bool = False) -> Callable[[str], int]:
    """argparse type: an integer from low (up to high); with even, an even one."""
    what = f"{'an even' if even else 'a whole'} number from {low}" + (f" to {high}" if high is not None else "")

    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < low or (high is not None and value > high) or (even and value % 2):
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}")
        return value
    return parse
