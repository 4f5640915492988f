"""The scripts and benchmarks as a user first meets them: --help, unknown arguments, a
virtual environment that is not the set-up's.

Each script runs from a copy of scripts/ in a scratch checkout, with every tool it
could start (apt-get, sudo, cmake, compilers, interpreters) replaced on the PATH by a
stub that records its call: a script that only answers must leave no record and no
new file.
"""
import os
import shutil
import stat
import subprocess
import sys

import pytest

from support import TESTS

ROOT = os.path.abspath(os.path.join(TESTS, "..", ".."))
BENCH = os.path.join(ROOT, "bench")
TOOLS = ["apt-get", "sudo", "dpkg-query", "runuser", "cmake", "ctest", "ninja", "make", "tar", "gcc", "g++",
         "cc", "c++", "clang", "clang++", "ccache", "nice", "python3.13t", "python3.14t"]


def stub(path, log, body="exit 1"):
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\necho "$(basename "$0") $*" >>"{log}"\n{body}\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)


@pytest.fixture
def checkout(tmp_path):
    """A scratch checkout holding scripts/, stubs on the PATH and where the calls are recorded."""
    root = tmp_path / "checkout"
    shutil.copytree(os.path.join(ROOT, "scripts"), root / "scripts")
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    log = tmp_path / "calls.log"
    for tool in TOOLS:
        stub(bin_dir / tool, log)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("KESTRUNE_", "CCACHE_"))}
    env.update(PATH=f"{bin_dir}:/usr/bin:/bin", KESTRUNE_CACHE=str(tmp_path / "cache"),
               KESTRUNE_PYTHON=str(bin_dir / "python3.13t"))

    class Checkout:
        path = root
        bin = bin_dir

        def run(self, script, *args, **extra):
            return subprocess.run(["bash", str(root / "scripts" / script), *args], env={**env, **extra},
                                  capture_output=True, text=True, timeout=30)

        def calls(self):
            return log.read_text().splitlines() if log.exists() else []

        def made(self):
            """Everything in the scratch folder that the fixture did not put there."""
            return sorted(str(p.relative_to(tmp_path)) for p in tmp_path.iterdir()
                          if p.name not in ("checkout", "bin", "calls.log", "venv")) + \
                sorted(p.name for p in root.iterdir() if p.name != "scripts")
    return Checkout()


HELP = [("setup.sh", []), ("test.sh", []), ("test.sh", ["-k", "hmi"]), ("test.sh", ["--all"]),
        ("test.sh", ["--asan"]), ("gates.sh", []), ("gates.sh", ["tsan"]), ("dev-build.sh", [])]


@pytest.mark.parametrize("flag", ["-h", "--help"])
@pytest.mark.parametrize("script, before", HELP)
def test_help_shows_usage_and_does_nothing_else(checkout, script, before, flag):
    r = checkout.run(script, *before, flag)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith(f"usage: bash scripts/{script}")
    assert r.stderr == ""
    assert checkout.calls() == [] and checkout.made() == []


def test_setup_help_says_what_it_installs_and_deletes(checkout):
    out = checkout.run("setup.sh", "--help").stdout
    for words in ("apt-get", "build-essential", "python-ft", "Deletes only what it made", "KESTRUNE_VENV"):
        assert words in out


@pytest.mark.parametrize("script, args", [("setup.sh", ["--tsan"]), ("setup.sh", ["--tsan-python", "x"]),
                                          ("setup.sh", ["install"]), ("gates.sh", ["bogus"]),
                                          ("gates.sh", []), ("dev-build.sh", ["-DKESTRUNE_SANITIZE=thread"])])
def test_unknown_arguments_are_refused_before_anything_runs(checkout, script, args):
    r = checkout.run(script, *args)
    assert r.returncode == 2
    assert "usage: bash scripts/" in r.stderr
    assert checkout.calls() == [] and checkout.made() == []


def make_venv(path, python=None, mark=False):
    (path / "bin").mkdir(parents=True)
    (path / "lib").mkdir()
    (path / "lib" / "keep").write_text("the user's own")
    if python:
        stub(path / "bin" / "python", path / "calls.log", python)
    if mark:
        (path / ".kestrune-setup").touch()


GIL_PYTHON = 'case "$1" in -c) echo 3.11.7 ;; *) exit 1 ;; esac'   # fails the free-threading check


@pytest.mark.parametrize("python, found", [
    (GIL_PYTHON, "a Python 3.11.7 environment, not the free-threaded 3.13 the module needs"),
    (None, "something that is not a Python environment (no bin/python)")])
def test_setup_leaves_an_environment_it_did_not_make_alone(checkout, tmp_path, python, found):
    venv = tmp_path / "venv"
    make_venv(venv, python)
    r = checkout.run("setup.sh", KESTRUNE_VENV=str(venv))
    assert r.returncode == 1
    assert f"setup: {venv} is {found}, and this set-up did not make it." in r.stderr
    assert "KESTRUNE_VENV" in r.stderr
    assert (venv / "lib" / "keep").read_text() == "the user's own"
    assert checkout.calls() == []


def test_setup_rebuilds_an_environment_it_made(checkout, tmp_path):
    venv = tmp_path / "venv"
    make_venv(venv, GIL_PYTHON, mark=True)
    stub(checkout.bin / "dpkg-query", tmp_path / "calls.log", "echo 'install ok installed'")
    stub(checkout.bin / "python3.13t", tmp_path / "calls.log", "exit 0")   # passes as free-threaded
    r = checkout.run("setup.sh", KESTRUNE_VENV=str(venv))
    assert r.returncode != 0   # the stub interpreter makes no environment; the set-up stops there
    assert not (venv / "lib" / "keep").exists()
    assert f"python3.13t -m venv {venv}" in checkout.calls()
    assert not any(c.startswith(("apt-get", "sudo")) for c in checkout.calls())


def test_test_script_runs_with_the_interpreter_it_is_given(checkout):
    r = checkout.run("test.sh", "-k", "hmi")
    calls = checkout.calls()
    assert any(c.startswith("cmake ") and "-DPython_EXECUTABLE=" + str(checkout.bin / "python3.13t") in c
               for c in calls)
    assert "python3.13t -m pytest -q -k hmi" in calls
    assert r.returncode == 1


@pytest.mark.parametrize("bench", sorted(f for f in os.listdir(BENCH) if f.endswith(".py")))
@pytest.mark.parametrize("flag", ["-h", "--help"])
def test_benchmark_help_shows_usage_and_does_nothing_else(checkout, bench, flag):
    r = subprocess.run([sys.executable, os.path.join(BENCH, bench), flag], capture_output=True, text=True,
                       timeout=60, cwd=checkout.path,
                       env={**os.environ, "PATH": f"{checkout.bin}:/usr/bin:/bin"})
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith(f"usage: {bench}")
    assert checkout.calls() == [] and checkout.made() == []


def test_codec_benchmark_refuses_an_unknown_argument(checkout):
    r = subprocess.run([sys.executable, os.path.join(BENCH, "codec.py"), "--bogus"], capture_output=True,
                       text=True, timeout=60, env={**os.environ, "PATH": f"{checkout.bin}:/usr/bin:/bin"})
    assert r.returncode == 2 and "unrecognized arguments" in r.stderr
    assert checkout.calls() == []
