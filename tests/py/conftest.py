import os
import subprocess
import sys

import pytest

from support import FAKES

# The fake controllers live beside the suites that use them.
sys.path.insert(0, FAKES)


def run_python(code, env=None, timeout=60):
    """Runs `code` in a fresh interpreter (for import-time settings) and returns the result."""
    full_env = dict(os.environ)
    for k in ("KESTRUNE_LOG", "NO_COLOR"):
        full_env.pop(k, None)
    if env:
        full_env.update(env)
    return subprocess.run(
        [sys.executable, "-c", code], env=full_env, capture_output=True, text=True, timeout=timeout
    )


@pytest.fixture
def python_subprocess():
    return run_python


def pytest_addoption(parser):
    group = parser.getgroup("kestrune")
    group.addoption("--campaign-runs", type=int, default=None,
                    help="runs of the Stream Motion fault campaign (default 24, or $KESTRUNE_CAMPAIGN_RUNS)")
    group.addoption("--campaign-seed", type=int, default=None,
                    help="the campaign's first seed (default random, or $KESTRUNE_CAMPAIGN_SEED); runs take the next ones")
