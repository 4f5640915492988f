"""The scripts and benchmarks as a user first meets them: --help, unknown arguments, a
virtual environment that is not the set-up's.

Each script runs from a copy of scripts/ in a scratch checkout, with every tool it
could start (apt-get, sudo, cmake, compilers, interpreters) replaced on the PATH by a
stub that records its call: a script that only answers must leave no record and no
new file.
"""
import concurrent.futures
import contextlib
import fnmatch
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time
import uuid

import pytest

from support import TESTS, wait_until

ROOT = os.path.abspath(os.path.join(TESTS, "..", ".."))
BENCH = os.path.join(ROOT, "bench")
TOOLS = ["apt-get", "sudo", "dpkg-query", "runuser", "cmake", "ctest", "ninja", "make", "tar", "gcc", "g++",
         "cc", "c++", "clang", "clang++", "ccache", "nice", "python3.13t", "python3.14t"]


def stub(path, log, body="exit 1"):
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\necho "$(basename "$0") $*" >>"{log}"\n{body}\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)


def script_path(script):
    """scripts/NAME for a bare name, else the path as given (.ci/run)."""
    return script if "/" in script else f"scripts/{script}"


FAKE_PYTHON = """#!{python} -IS
# A stand-in interpreter of version {tag}: runs code as that version would, and lays out
# venvs and installs as the real one does, in lib/python{tag}/site-packages.
import os, sys, sysconfig
TAG, PIP_INSTALLS = {tag!r}, {pip_installs!r}
with open({log!r}, "a") as f:
    f.write(" ".join(sys.argv) + "\\n")
prefix = os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[0])))
site = lambda p: os.path.join(p, "lib", "python" + TAG, "site-packages")
args = sys.argv[1:]

def run(code):
    major, minor = map(int, TAG.rstrip("t").split("."))
    sys.version_info, sys.version = (major, minor, 0, "final", 0), f"{{major}}.{{minor}}.0 (stand-in)"
    real = sysconfig.get_config_var
    sysconfig.get_config_var = lambda n: int(TAG.endswith("t")) if n == "Py_GIL_DISABLED" else real(n)
    sys.path.insert(0, site(prefix))
    exec(compile(code, "<stand-in>", "exec"), {{"__name__": "__main__"}})

def touch(folder, name):
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, name), "w").close()

if args[:1] == ["-"]:
    run(sys.stdin.read())
elif args[:1] == ["-c"]:
    run(args[1])
elif args[:2] == ["-m", "venv"]:
    venv = args[-1]
    os.makedirs(os.path.join(venv, "bin"))
    os.symlink(os.path.realpath(sys.argv[0]), os.path.join(venv, "bin", "python"))
    os.makedirs(site(venv))
    if "--without-pip" not in args:
        touch(site(venv), "pip.py")
elif args[:2] == ["-m", "ensurepip"]:
    touch(site(prefix), "pip.py")
elif args[:2] == ["-m", "compileall"]:
    pass
elif args[:2] == ["-m", "pip"]:
    if not os.path.exists(os.path.join(site(prefix), "pip.py")):
        sys.exit(f"{{sys.argv[0]}}: No module named pip")
    target = args[args.index("--prefix") + 1] if "--prefix" in args else prefix
    if PIP_INSTALLS:
        touch(site(target), "pytest.py")
else:
    sys.exit(1)
"""


def fake_python(path, tag, log, pip=False, pip_installs=True):
    """A stand-in interpreter of version tag (e.g. 3.13t) at path; pip=True gives it a pip."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(FAKE_PYTHON.format(python=sys.executable, tag=tag, log=str(log), pip_installs=pip_installs))
    os.chmod(path, 0o755)
    if pip:
        site = os.path.join(os.path.dirname(os.path.dirname(path)), "lib", f"python{tag}", "site-packages")
        os.makedirs(site, exist_ok=True)
        open(os.path.join(site, "pip.py"), "w").close()
    return str(path)


# The signals a script is started with at their default (see Checkout.start).
DEFAULT_SIGNALS = "HUP,INT,QUIT,TERM"


@pytest.fixture
def checkout(tmp_path):
    """A scratch checkout holding scripts/ and .ci/, stubs on the PATH and where the calls are
    recorded."""
    root = tmp_path / "checkout"
    shutil.copytree(os.path.join(ROOT, "scripts"), root / "scripts")
    shutil.copytree(os.path.join(ROOT, ".ci"), root / ".ci")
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
        cache = tmp_path / "cache"
        calls_log = log

        def run(self, script, *args, **extra):
            """The script with the fixture's environment and extra on top; None in extra unsets."""
            run_env = {k: v for k, v in {**env, **extra}.items() if v is not None}
            return subprocess.run(["bash", str(root / script_path(script)), *args], env=run_env,
                                  capture_output=True, text=True, timeout=30)

        def start(self, script, *args, **extra):
            """The script in a session of its own, as a terminal runs a command; output to files.

            Its signals start at their default, whatever this run's are: nohup or a background
            job of a shell leaves SIGHUP or SIGINT ignored, and bash cannot trap a signal ignored
            at its start.  env resets them in the child before bash, with no Python there
            after the fork, which is not safe among the suite's threads."""
            out = open(tmp_path / "out.txt", "w")
            return subprocess.Popen(["env", f"--default-signal={DEFAULT_SIGNALS}", "bash",
                                     str(root / script_path(script)), *args], env={**env, **extra},
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                    start_new_session=True)

        def calls(self):
            return log.read_text().splitlines() if log.exists() else []

        def made(self):
            """Everything in the scratch folder that the fixture did not put there."""
            return sorted(str(p.relative_to(tmp_path)) for p in tmp_path.iterdir()
                          if p.name not in ("checkout", "bin", "calls.log", "venv")) + \
                sorted(p.name for p in root.iterdir() if p.name not in ("scripts", ".ci"))
    return Checkout()


HELP = [("setup.sh", []), ("env.sh", []), ("test.sh", []), ("test.sh", ["-k", "hmi"]), ("test.sh", ["--all"]),
        ("test.sh", ["--asan"]), ("test.sh", ["--gates", "-x"]), ("gates.sh", []), ("gates.sh", ["tsan"]),
        ("gates.sh", ["fuzz", "x"]), ("dev-build.sh", []), ("dev-build.sh", ["build/x"]), ("typecheck.sh", []),
        ("stubs.sh", []), ("stubs.sh", ["--check"]),
        ("dev-build.sh", ["build/x", "-DKESTRUNE_SANITIZE=thread"]), ("wheel.sh", []), ("wheel.sh", ["x"]),
        (".ci/run", []), (".ci/run", ["x"])]


@pytest.mark.parametrize("flag", ["-h", "--help"])
@pytest.mark.parametrize("script, before", HELP)
def test_help_shows_usage_and_does_nothing_else(checkout, script, before, flag):
    r = checkout.run(script, *before, flag)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith(f"usage: bash {script_path(script)}")
    assert r.stderr == ""
    assert checkout.calls() == [] and checkout.made() == []


def test_ci_help_says_what_it_runs_and_installs(checkout):
    out = checkout.run(".ci/run", "--help").stdout
    for words in ("scripts/setup.sh", "apt-get", "scripts/wheel.sh", "scripts/test.sh --all"):
        assert words in out


def test_setup_help_names_the_cache_it_uses_and_its_default(checkout, tmp_path):
    out = checkout.run("setup.sh", "--help", KESTRUNE_CACHE="", XDG_CACHE_HOME=str(tmp_path / "xdg")).stdout
    assert f"{tmp_path}/xdg/kestrune/python-ft" in out
    assert "(default ${XDG_CACHE_HOME:-~/.cache}/kestrune)" in out


def test_setup_help_says_what_it_installs_and_deletes(checkout):
    out = checkout.run("setup.sh", "--help").stdout
    for words in ("apt-get", "build-essential", "python-ft", "Deletes only what it made", "KESTRUNE_VENV"):
        assert words in out


@pytest.mark.parametrize("script, args", [
    ("setup.sh", ["--tsan"]), ("setup.sh", ["--tsan-python", "x"]), ("setup.sh", ["install"]),
    ("gates.sh", ["bogus"]), ("gates.sh", []), ("gates.sh", ["fuzz", "-k", "x"]), ("gates.sh", ["tsan-env", "x"]),
    ("gates.sh", ["asan-build", "-x"]), ("gates.sh", ["fuzz-build", "x"]),
    ("dev-build.sh", ["-DKESTRUNE_SANITIZE=thread"]), ("wheel.sh", ["dist"]), ("wheel.sh", ["--check"]),
    ("typecheck.sh", ["examples"]), ("stubs.sh", ["--write"]),
    ("env.sh", []), ("env.sh", ["x"]),   # sourced, not run
    (".ci/run", ["x"]), (".ci/run", ["--all"]),
    # a mode takes only what it uses, and comes first
    ("test.sh", ["--gates", "-k", "hmi"]), ("test.sh", ["--all", "-x"]), ("test.sh", ["--fuzz", "-k", "x"]),
    ("test.sh", ["-x", "--asan"]), ("test.sh", ["-k", "hmi", "--all"]), ("test.sh", ["--asan", "--tsan"]),
    ("test.sh", ["--tsan", "-x", "--fuzz"])])
def test_unknown_arguments_are_refused_before_anything_runs(checkout, script, args):
    r = checkout.run(script, *args)
    assert r.returncode == 2
    assert "usage: bash " in r.stderr and "Traceback" not in r.stderr
    assert checkout.calls() == [] and checkout.made() == []


@pytest.mark.parametrize("secs", ["0", "-5", "abc", "1.5"])
@pytest.mark.parametrize("script, args", [("gates.sh", ["fuzz"]), ("test.sh", ["--fuzz"]),
                                          ("test.sh", ["--gates"]), ("test.sh", ["--all"])])
def test_a_fuzz_time_libfuzzer_would_take_as_no_limit_is_refused(checkout, script, args, secs):
    r = checkout.run(script, *args, KESTRUNE_FUZZ_SECONDS=secs)
    assert r.returncode == 2
    assert r.stderr == f"KESTRUNE_FUZZ_SECONDS must be a whole number of seconds above 0, not '{secs}'\n"
    assert checkout.calls() == [] and checkout.made() == []


def make_venv(path, python=None, mark=False, link=None):
    (path / "bin").mkdir(parents=True)
    (path / "lib").mkdir()
    (path / "lib" / "keep").write_text("the user's own")
    if python:
        stub(path / "bin" / "python", path / "calls.log", python)
    if link:
        os.symlink(link, path / "bin" / "python")
    if mark:
        (path / ".kestrune-setup").touch()


GIL_PYTHON = 'case "$1" in -c) echo 3.11.7 ;; *) exit 1 ;; esac'   # fails the free-threading check


@pytest.mark.parametrize("python, link, found", [
    (GIL_PYTHON, None, "a Python 3.11.7 environment, not the free-threaded 3.13 the module needs"),
    (None, None, "something that is not a Python environment (no bin/python)"),
    (None, "/nowhere/python3.13t",
     "an environment whose bin/python links to /nowhere/python3.13t, which does not exist"),
    # a free-threaded interpreter of another version: the module is built for 3.13 only
    (None, "3.14t", "a Python 3.14.0 environment, not the free-threaded 3.13 the module needs")])
def test_setup_leaves_an_environment_it_did_not_make_alone(checkout, tmp_path, python, link, found):
    venv = tmp_path / "venv"
    if link and not link.startswith("/"):
        link = fake_python(tmp_path / "venv" / "base" / f"python{link}", link, venv / "calls.log")
    make_venv(venv, python, link=link)
    r = checkout.run("setup.sh", KESTRUNE_VENV=str(venv))
    assert r.returncode == 1
    assert f"setup: {venv} is {found}, and this set-up did not make it." in r.stderr
    assert "KESTRUNE_VENV" in r.stderr
    assert (venv / "lib" / "keep").read_text() == "the user's own"
    assert checkout.calls() == []


@pytest.mark.parametrize("on_path, takes", [
    ({"python3.14t": "3.14t", "python3.13t": "3.13t"}, "python3.13t"),
    ({"python3.14t": "3.14t", "python3.13t": "3.13"}, "own build"),    # a GIL build under that name
    ({"python3.14t": "3.14t"}, "own build")])
def test_setup_takes_only_a_free_threaded_313(checkout, tmp_path, on_path, takes):
    os.remove(checkout.bin / "python3.13t")
    os.remove(checkout.bin / "python3.14t")
    for name, tag in on_path.items():
        fake_python(checkout.bin / name, tag, checkout.calls_log)
    own = checkout.cache / "python-ft"
    fake_python(own / "bin" / "python3.13t", "3.13t", checkout.calls_log)
    (own / ".kestrune-complete").touch()   # built earlier
    stub(checkout.bin / "dpkg-query", checkout.calls_log, "echo 'install ok installed'")
    venv = tmp_path / "new-venv"
    r = checkout.run("setup.sh", KESTRUNE_VENV=str(venv))
    assert r.returncode != 0   # the stand-in environment has no kestrune to import
    py = str(checkout.bin / "python3.13t") if takes == "python3.13t" else str(own / "bin" / "python3.13t")
    assert f"==> interpreter: {py}\n" in r.stdout
    assert f"{py} -m venv {venv}" in checkout.calls()
    assert not any(c.startswith(str(checkout.bin / "python3.14t") + " -m") for c in checkout.calls())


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


def tsan_interpreter(checkout):
    """The ThreadSanitizer interpreter as the set-up left it: a 3.13t without pip, built earlier."""
    tsan = checkout.cache / "python-ft-tsan"
    tpy = fake_python(tsan / "bin" / "python3.13t", "3.13t", checkout.calls_log)
    (tsan / ".kestrune-complete").touch()
    stub(checkout.bin / "dpkg-query", checkout.calls_log, "echo 'install ok installed'")
    return tpy


def test_tsan_interpreter_built_earlier_has_its_library_compiled_once(checkout):
    # Imports compile nothing to disk where PYTHONDONTWRITEBYTECODE is set, so the set-up does it.
    tpy = tsan_interpreter(checkout)
    compile_call = f"{tpy} -m compileall -q -j0 -o 0 {checkout.cache}/python-ft-tsan/lib/python3.13t"
    for _ in range(2):
        r = checkout.run("setup.sh", "--tsan-python")
        assert r.returncode == 0, r.stderr
        assert r.stdout.splitlines()[-1] == tpy
    assert [c for c in checkout.calls() if "compileall" in c] == [compile_call]


@pytest.mark.parametrize("py_tag, shortcut", [("3.13t", True), ("3.14t", False), ("3.13", False),
                                              ("3.12t", False)])
def test_tsan_venv_gets_its_packages_where_its_interpreter_looks(checkout, tmp_path, py_tag, shortcut):
    tsan_interpreter(checkout)
    py = fake_python(tmp_path / "py" / "bin" / f"python{py_tag}", py_tag, checkout.calls_log, pip=True)
    venv = checkout.cache / "venv-tsan"
    r = checkout.run("gates.sh", "tsan-env", KESTRUNE_PYTHON=py)
    assert r.returncode == 0, r.stderr
    assert (venv / "lib" / "python3.13t" / "site-packages" / "pytest.py").exists()
    assert (venv / ".kestrune-complete").exists()
    calls = checkout.calls()
    installs_by_py = [c for c in calls if c.startswith(f"{py} -m pip")]
    if shortcut:
        assert installs_by_py == [f"{py} -m pip install -q --prefix {venv} --ignore-installed "
                                  f"-r {checkout.path}/requirements-dev.txt"]
    else:
        assert installs_by_py == []
        assert f"{venv}/bin/python -m ensurepip -q" in calls
        assert f"{venv}/bin/python -m pip install -q -r {checkout.path}/requirements-dev.txt" in calls


def test_tsan_venv_whose_interpreter_cannot_import_pytest_is_not_marked(checkout, tmp_path):
    tsan_interpreter(checkout)
    py = fake_python(tmp_path / "py" / "bin" / "python3.13t", "3.13t", checkout.calls_log, pip=True,
                     pip_installs=False)   # says it installed, installed nothing
    r = checkout.run("gates.sh", "tsan-env", KESTRUNE_PYTHON=py)
    assert r.returncode == 1
    assert "TSan venv failed" in r.stderr
    assert not (checkout.cache / "venv-tsan" / ".kestrune-complete").exists()


@pytest.mark.parametrize("site, mark, rebuilt", [
    ("python3.14t", True, True),    # marked by the shortcut of a 3.14t set-up: pytest out of sight
    ("python3.13t", False, True),   # left unfinished
    ("python3.13t", True, False)])
def test_tsan_venv_is_kept_only_marked_and_working(checkout, tmp_path, site, mark, rebuilt):
    tpy = tsan_interpreter(checkout)
    py = fake_python(tmp_path / "py" / "bin" / "python3.13t", "3.13t", checkout.calls_log, pip=True)
    venv = checkout.cache / "venv-tsan"
    (venv / "bin").mkdir(parents=True)
    os.symlink(tpy, venv / "bin" / "python")
    (venv / "lib" / site / "site-packages").mkdir(parents=True)
    (venv / "lib" / site / "site-packages" / "pytest.py").touch()
    (venv / "earlier").touch()
    if mark:
        (venv / ".kestrune-complete").touch()
    r = checkout.run("gates.sh", "tsan-env", KESTRUNE_PYTHON=py)
    assert r.returncode == 0, r.stderr
    assert (venv / "earlier").exists() != rebuilt
    assert (f"{tpy} -m venv --without-pip {venv}" in checkout.calls()) == rebuilt
    assert (venv / "lib" / "python3.13t" / "site-packages" / "pytest.py").exists()
    assert (venv / ".kestrune-complete").exists()


def test_test_script_runs_with_the_interpreter_it_is_given(checkout):
    r = checkout.run("test.sh", "-k", "hmi")
    calls = checkout.calls()
    assert any(c.startswith("cmake ") and "-DPython_EXECUTABLE=" + str(checkout.bin / "python3.13t") in c
               for c in calls)
    assert "python3.13t -m pytest -q -k hmi" in calls
    assert r.returncode == 1


# Without the interpreter: the C++ tests, pytest and the ASan gate would use it.
@pytest.mark.parametrize("args", [[], ["-k", "hmi"], ["--asan", "-x"], ["--gates"], ["--all"]])
@pytest.mark.parametrize("where", ["checkout", "KESTRUNE_VENV", "broken link", "KESTRUNE_PYTHON"])
def test_test_script_without_its_interpreter_says_so_before_building(checkout, tmp_path, args, where):
    venv = tmp_path / "venv"
    extra = {"KESTRUNE_PYTHON": None}
    if where == "checkout":
        said = f"no interpreter at {os.path.realpath(checkout.path)}/.venv/bin/python; run bash scripts/setup.sh first"
    elif where == "KESTRUNE_PYTHON":
        extra["KESTRUNE_PYTHON"] = str(venv / "bin" / "python")
        said = f"KESTRUNE_PYTHON is {venv}/bin/python, which is not an interpreter that can be run"
    else:
        if where == "broken link":
            make_venv(venv, link="/nowhere/python3.13t")
        extra["KESTRUNE_VENV"] = str(venv)
        said = f"no interpreter at {os.path.realpath(venv)}/bin/python; run bash scripts/setup.sh first"
    r = checkout.run("test.sh", *args, **extra)
    assert r.returncode == 1
    assert r.stderr == f"test.sh: {said}\n" and r.stdout == ""
    assert checkout.calls() == [] and checkout.made() == []


@pytest.mark.parametrize("args, called", [(["--tsan", "-x"], "gates.sh tsan -x"), (["--fuzz"], "gates.sh fuzz"),
                                          (["--help"], None), (["--all", "--help"], None)])
def test_test_script_modes_that_do_not_use_the_interpreter_run_without_it(checkout, args, called):
    stub(checkout.path / "scripts" / "gates.sh", checkout.calls_log, "exit 0")
    r = checkout.run("test.sh", *args, KESTRUNE_PYTHON=None)
    assert r.returncode == 0, r.stderr
    assert "setup.sh first" not in r.stderr
    assert checkout.calls() == ([called] if called else [])
    assert called or r.stdout.startswith("usage: bash scripts/test.sh")


# The phases whose failure fails the run, as their time lines name them.
TEST_PHASES = ["C++ tests", "Python tests", "type checks"]
ALL_PHASES = ["Python tests", "type checks", "gate asan", "TSan interpreter (background)", "gate tsan", "C++ tests",
              "gate fuzz"]
CI_PHASES = ["set-up", "wheel (background)", *ALL_PHASES]
# The other builds of --all: one that fails fails again in the gate that needs it.
ALL_BUILDS = ["ASan build (background)", "fuzz build (background)", "TSan build (background)",
              "C++ test build (background)"]
# The early builds of CI, which the run does not wait for.
CI_EARLY = {"TSan interpreter (early)", "fuzz build (early)"}
# What a failed phase leaves out: the ThreadSanitizer build and gate need its interpreter, CI's
# later steps the set-up.
LEFT_OUT = {"TSan interpreter (background)": {"TSan build (background)", "gate tsan"},
            "set-up": set(CI_PHASES[1:] + ALL_BUILDS)}
PLANTED_RUNS = {"test.sh": ([], TEST_PHASES, []), "test.sh --all": (["--all"], ALL_PHASES, ALL_BUILDS),
                ".ci/run": ([], CI_PHASES, ALL_BUILDS)}


@pytest.mark.parametrize("run, planted", [(run, p) for run, (_, phases, _) in PLANTED_RUNS.items()
                                          for p in [*phases, "no such phase"]])
def test_a_planted_failing_phase_fails_the_run_and_the_others_still_come(checkout, tmp_path, run, planted):
    args, failing, builds = PLANTED_RUNS[run]
    script = run.split()[0]
    # nice as it is: the background steps run under it
    (checkout.bin / "nice").write_text('#!/bin/sh\nexec /usr/bin/nice "$@"\n')
    log = checkout.path / "build" / "ci-phases.txt" if script == ".ci/run" else tmp_path / "phases.txt"
    r = checkout.run(script, *args, KESTRUNE_PLANT_FAILURE=planted, KESTRUNE_PHASE_LOG=str(log))
    assert r.returncode == (planted in failing), r.stdout + r.stderr
    said = dict(re.fullmatch(r"(.+?) +\d+ s  (.+)", line).groups() for line in log.read_text().splitlines())
    expected = set(failing + builds) - LEFT_OUT.get(planted, set())
    assert set(said) - CI_EARLY == expected, said
    assert {name: s for name, s in said.items() if s != "skipped (KESTRUNE_PLANT_FAILURE)"} == \
        ({planted: "failed (1)"} if planted in said else {})
    assert checkout.calls() == []


# What each phase of the plain run calls, as a stand-in records it: the C++ test build and
# CTest, pytest, then the three type checks.
CHECKS = ["cmake --build *", "ctest *", "python3.13t -m pytest -q", "python3.13t -m mypy.stubtest *",
          "basedpyright *", "python3.13t -m mypy"]


@pytest.mark.parametrize("failing", [*CHECKS, None])
def test_test_script_fails_when_any_check_it_runs_fails(checkout, failing):
    # Each tool a stand-in that passes but for the call matching FAIL.
    for tool in ("cmake", "ctest", "python3.13t", "basedpyright"):
        stub(checkout.bin / tool, checkout.calls_log, 'case "$(basename "$0") $*" in $FAIL) exit 1 ;; esac')
    r = checkout.run("test.sh", FAIL=failing or "")
    assert r.returncode == (failing is not None), r.stdout + r.stderr
    calls = checkout.calls()
    for check in CHECKS:   # every one ran, the failing one too, but CTest without its build
        ran = any(fnmatch.fnmatchcase(c, check) for c in calls)
        assert ran or (check, failing) == ("ctest *", "cmake --build *"), (check, calls)


# Stand-in for the set-up's interpreter: a free-threaded 3.13 to every check, it makes venvs of
# itself and passes every call but one that matches FAIL. That one ends 1 the first FAIL_TIMES
# times it is called (every time, without FAIL_TIMES), after writing FAIL_SAYS to stderr.
STANDIN_SETUP_PYTHON = """case "$1 $2" in "-m venv") mkdir -p "$3/bin" && ln -s "$0" "$3/bin/python" ;; esac
case "$*" in $FAIL)
  n=$(cat "$FAIL_COUNT" 2>/dev/null || echo 0); echo $((n + 1)) >"$FAIL_COUNT"
  if [ -z "$FAIL_TIMES" ] || [ "$n" -lt "$FAIL_TIMES" ]; then echo "$FAIL_SAYS" >&2; exit 1; fi ;;
esac"""
EXAMPLES = sorted(f for f in os.listdir(os.path.join(ROOT, "examples")) if f.endswith(".py") and f[0] != "_")
MISSED = "seq 91 got no command (nothing queued); J1 brought to rest at 30.0 deg; stream stopped, disconnected"


# A Stream Motion example that ends 1 with its own verdict is made again, twice at most; any
# other failure ends the set-up at once.
@pytest.mark.parametrize("failing, times, says, runs, fails", [
    (None, None, "", 1, False),
    ("quickstart.py", None, MISSED, 1, True),
    ("stmo_control_loop.py", 1, MISSED, 2, False),
    ("stmo_control_loop.py", 2, MISSED, 3, False),
    ("stmo_control_loop.py", None, MISSED, 3, True),
    ("stmo_quickstart.py", None, "Traceback (most recent call last):", 1, True),
], ids=["all pass", "RMI example fails", "missed once", "missed twice", "missed each time", "traceback"])
def test_setup_runs_every_example_and_fails_with_one(checkout, tmp_path, failing, times, says, runs, fails):
    stub(checkout.bin / "dpkg-query", checkout.calls_log, "echo 'install ok installed'")
    stub(checkout.bin / "python3.13t", checkout.calls_log, STANDIN_SETUP_PYTHON)
    r = checkout.run("setup.sh", FAIL=f"*/examples/{failing}*" if failing else "", FAIL_TIMES=str(times or ""),
                     FAIL_SAYS=says, FAIL_COUNT=str(tmp_path / "count"))
    ran = [os.path.basename(c.split()[1]) for c in checkout.calls() if "/examples/" in c]
    assert r.returncode == fails, r.stderr
    assert ran.count(failing) == (runs if failing else 0) and says in r.stderr
    if fails:
        assert ran[-runs:] == [failing] * runs   # it stops at the one that fails
    else:
        assert sorted(set(ran)) == EXAMPLES and len(ran) == len(EXAMPLES) + runs - 1


# Stand-in for the set-up's interpreter and the ThreadSanitizer one in the gates: passes every
# call; its pytest run writes a sanitizer report where REPORT says.
STANDIN_GATE_PYTHON = """case "$*" in
  *"-m pytest "*) [ -z "$REPORT" ] || echo "ERROR: a sanitizer report" >"$REPORT" ;;
esac"""


# How each gate runs its tests: on the set-up's interpreter or the ThreadSanitizer venv's, the
# tests it selects, then the arguments it was given.
@pytest.mark.parametrize("report", [False, True])
@pytest.mark.parametrize("gate, runs", [
    ("asan", "python3.13t -m pytest -q -p no:cacheprovider -m not realtime -k hmi"),
    ("tsan", "python -m pytest -q -p no:cacheprovider -m threaded -k hmi")])
def test_sanitizer_gate_runs_its_tests_and_fails_on_any_report(checkout, gate, runs, report):
    for tool, body in (("cmake", "exit 0"), ("python3.13t", STANDIN_GATE_PYTHON),
                       ("ctest", f'echo "ctest ASAN_OPTIONS=$ASAN_OPTIONS" >>"{checkout.calls_log}"')):
        stub(checkout.bin / tool, checkout.calls_log, body)
    stub(checkout.path / "scripts" / "dev-build.sh", checkout.calls_log, "exit 0")
    # The ThreadSanitizer interpreter and its venv, built earlier.
    tvenv = checkout.cache / "venv-tsan"
    (tvenv / "bin").mkdir(parents=True)
    stub(tvenv / "bin" / "python", checkout.calls_log, STANDIN_GATE_PYTHON)
    (tvenv / ".kestrune-complete").touch()
    stub(checkout.path / "scripts" / "setup.sh", checkout.calls_log, f"echo {tvenv}/bin/python")
    reports = checkout.path / "build" / gate / "reports"
    r = checkout.run("gates.sh", gate, "-k", "hmi", REPORT=str(reports / "from-a-test.1") if report else "")
    assert r.returncode == report, r.stdout + r.stderr
    calls = checkout.calls()
    assert [c for c in calls if " -m pytest " in c] == [runs]
    # CTest with leak checking
    ctest = [c.split("=", 1)[1].split(":") for c in calls if c.startswith("ctest ASAN_OPTIONS=")]
    assert gate != "asan" or ["detect_leaks=1" in options for options in ctest] == [True], calls


@pytest.mark.parametrize("failing, secs", [(None, None), ("fuzz_b", "5")])
def test_fuzz_gate_runs_each_target_for_its_time_and_fails_with_one(checkout, failing, secs):
    (checkout.path / "tests" / "fuzz").mkdir(parents=True)
    (checkout.path / "build" / "fuzz").mkdir(parents=True)
    for target in ("a", "b"):
        (checkout.path / "tests" / "fuzz" / f"fuzz_{target}.cpp").touch()
        stub(checkout.path / "build" / "fuzz" / f"fuzz_{target}", checkout.calls_log,
             '[ "$(basename "$0")" != "$FAIL" ]')   # a target that stops on a crash exits non-zero
    stub(checkout.bin / "cmake", checkout.calls_log, "exit 0")
    r = checkout.run("gates.sh", "fuzz", FAIL=failing or "", KESTRUNE_FUZZ_SECONDS=secs)
    assert r.returncode == (failing is not None), r.stdout + r.stderr
    root = os.path.realpath(checkout.path)
    # Each for its time, a failing input saved in build/fuzz/artifacts, on the corpus grown in the
    # cache and the seeds.
    runs = sorted(c.split() for c in checkout.calls() if c.startswith("fuzz_"))
    assert [(run[0], run[1], [a for a in run if a.startswith("-artifact_prefix=")], run[-2:]) for run in runs] == [
        (f"fuzz_{t}", f"-max_total_time={secs or 60}", [f"-artifact_prefix={root}/build/fuzz/artifacts/{t}-"],
         [f"{checkout.cache}/fuzz-corpus/{t}", f"{root}/tests/fuzz/corpus/{t}"]) for t in ("a", "b")]


@pytest.mark.parametrize("failing", [None, "asan", "tsan", "fuzz"])
def test_gates_mode_runs_every_gate_and_fails_with_one(checkout, failing):
    stub(checkout.path / "scripts" / "gates.sh", checkout.calls_log, '[ "$1" != "$FAIL" ]')
    r = checkout.run("test.sh", "--gates", FAIL=failing or "")
    assert r.returncode == (failing is not None), r.stdout + r.stderr
    assert checkout.calls() == ["gates.sh asan", "gates.sh tsan", "gates.sh fuzz"]


@pytest.mark.parametrize("args", [[], ["--check"]])
def test_stubs_script_renders_or_with_check_only_compares(checkout, args):
    for tool in ("cmake", "python3.13t"):
        stub(checkout.bin / tool, checkout.calls_log, "exit 0")
    r = checkout.run("stubs.sh", *args)
    assert r.returncode == 0, r.stderr
    root = os.path.realpath(checkout.path)
    assert [c for c in checkout.calls() if "render_stubs.py" in c] == [
        " ".join(["python3.13t", f"{root}/tools/render_stubs.py", *args, "--types",
                  f"{root}/build/cpp-tests/kestrune_stub_types"])]


def test_the_cpp_tests_hold_the_stubs_checked_in_to_the_rendering(tmp_path):
    # The C++ test build as scripts/env.sh configures it; CTest lists its tests without a build.
    # The build tools run without a sanitizer gate's preload.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run(["cmake", "-S", ROOT, "-B", str(tmp_path), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKESTRUNE_EXTENSION=OFF", "-DKESTRUNE_TESTS=ON", f"-DPython_EXECUTABLE={sys.executable}"],
                   check=True, capture_output=True, timeout=120, env=env)
    r = subprocess.run(["ctest", "--test-dir", str(tmp_path), "--show-only=json-v1"], check=True,
                       capture_output=True, text=True, timeout=60, env=env)
    commands = {t["name"]: t.get("command", []) for t in json.loads(r.stdout)["tests"]}
    assert "stubs_rendered" in commands, sorted(commands)
    command = commands["stubs_rendered"]
    assert command[1] == os.path.join(ROOT, "tools", "render_stubs.py") and "--check" in command, command


# Stand-in for the interpreter of the wheel's build and its check: a free-threaded 3.13 to every
# check; its venvs hold itself and an auditwheel; it builds a wheel and repairs it, and its install
# of the wheel calls a compiler while the file calls_cc is there.
STANDIN_WHEEL_BUILD = """case "$1 $2" in
  "-m venv") mkdir -p "$3/bin" && ln -s "$0" "$3/bin/python" && ln -s "$0" "$3/bin/auditwheel" ;;
  "-c "*) echo /standin ;;
  "-m build") mkdir -p "$5" && touch "$5/kestrune-0.1.0-cp313-cp313t-linux_x86_64.whl" ;;
  "repair -w") mkdir -p "$3" && touch "$3/kestrune-0.1.0-cp313-cp313t-manylinux_2_34_x86_64.whl" ;;
  "-m pip") case "$*" in *.whl) [ ! -e {calls_cc} ] || cc -c kestrune.c ;; esac ;;
esac
exit 0"""


@pytest.mark.parametrize("calls_cc", [False, True])
def test_wheel_is_checked_installed_with_no_index_and_no_compiler_and_run(checkout, tmp_path, calls_cc):
    marker = tmp_path / "calls-cc"
    if calls_cc:
        marker.touch()
    stub(checkout.bin / "python3.13t", checkout.calls_log, STANDIN_WHEEL_BUILD.format(calls_cc=marker))
    r = checkout.run("wheel.sh")
    root = os.path.realpath(checkout.path)
    wheel = f"{root}/dist/kestrune-0.1.0-cp313-cp313t-manylinux_2_34_x86_64.whl"
    calls = checkout.calls()
    assert f"python -m pip install -q --no-index {wheel}" in calls
    if calls_cc:
        assert r.returncode == 1
        assert "wheel.sh: the install called a build tool:\ncc -c kestrune.c\n" in r.stderr, r.stderr
    else:
        assert r.returncode == 0, r.stderr
        assert r.stdout.splitlines()[-1] == wheel
        assert f"python {root}/examples/quickstart.py" in calls


def test_wheel_help_says_what_it_installs_checks_and_prints(checkout):
    out = checkout.run("wheel.sh", "--help").stdout
    for words in ("requirements-wheel.txt", "auditwheel", "manylinux", "--no-index", "no\n     compiler",
                  "examples/quickstart.py", "prints the wheel's path as its last line"):
        assert words in out


@pytest.mark.parametrize("tag", [None, "3.13", "3.14t"])
def test_wheel_script_without_a_free_threaded_313_says_so_before_building(checkout, tmp_path, tag):
    py = fake_python(tmp_path / "venv" / "bin" / "python", tag, checkout.calls_log) if tag else str(tmp_path / "none")
    r = checkout.run("wheel.sh", KESTRUNE_PYTHON=py)
    assert r.returncode == 1
    assert r.stderr == f"wheel.sh: no free-threaded 3.13 interpreter at {py}; run bash scripts/setup.sh first\n"
    assert r.stdout == ""
    assert [c for c in checkout.calls() if not c.startswith(f"{py} -")] == [] and checkout.made() == []


def running_with(token):
    """The command lines of the processes, zombies aside, whose environment holds token."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:   # ended meanwhile, or not ours to read
            continue
        if token.encode() in env and state != "Z":
            found.append(f"{pid}: {cmdline}")
    return found


@pytest.fixture
def token():
    """An environment entry every process of a run inherits; whatever holds it after the test is
    ended, so a failing test leaves nothing behind either."""
    token = f"SCRIPT_TEST_RUN={uuid.uuid4().hex}"
    yield token
    for line in running_with(token):
        with contextlib.suppress(ProcessLookupError):
            os.kill(int(line.split(":")[0]), signal.SIGKILL)


@contextlib.contextmanager
def ignored(*signals):
    """The signals ignored in this process for the block, as nohup or a background job of a shell
    leaves them for a whole run."""
    old = [signal.signal(s, signal.SIG_IGN) for s in signals]
    try:
        yield
    finally:
        for s, handler in zip(signals, old):
            signal.signal(s, handler)


def start_and_end(checkout, token, script, args, ready, to, sig, **extra):
    """Starts the script as a terminal would, waits for the files in ready, sends sig to the
    script's process group (as Ctrl-C does) or to the script alone, and returns its status.

    It is started from a process that ignores SIGINT and SIGHUP, the worst a run of the
    suite gives it: what the script does with them must not depend on that."""
    name, value = token.split("=")
    with ignored(signal.SIGINT, signal.SIGHUP):
        p = checkout.start(script, *args, **{name: value}, **extra)
    try:
        if sig is not None:
            assert wait_until(lambda: all(f.exists() for f in ready), 20, interval=0.05), \
                checkout.path.parent.joinpath("out.txt").read_text()
            time.sleep(0.5)   # the stand-ins asleep, the script in its step or its wait
            assert any(" sleep 300" in f" {line.split(': ', 1)[1]}" for line in running_with(token))
            if to == "group":
                os.killpg(p.pid, sig)
            else:
                p.send_signal(sig)
        return p.wait(timeout=30)
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


# Stand-in for the gates: each records that it started; tsan-env, like the interpreter build
# (setup.sh --tsan-python, configure, make), runs a slow child; asan, as its pytest does, may
# end on Ctrl-C with a status of its own.
STANDIN_GATES = """#!/usr/bin/env bash
touch "$STANDIN/$1.started"
case $1:$STANDIN_RUN in
  tsan-env:leak) sleep 300 & ;;   # ends, leaving a child behind
  tsan-env:*) sleep 300 ;;
  asan:slow) sleep 300 ;;
  asan:pytest) trap 'kill $!; exit 2' INT; sleep 300 & wait ;;
esac
exit 0
"""


@pytest.mark.parametrize("mode, run, to, sig, status", [
    ("--all", "slow", "group", signal.SIGINT, -signal.SIGINT),   # Ctrl-C during the tests, the build beside them
    ("--all", "pytest", "group", signal.SIGINT, -signal.SIGINT),
    ("--all", "wait", "group", signal.SIGINT, -signal.SIGINT),   # Ctrl-C while the tests wait for the build
    ("--all", "wait", "test.sh", signal.SIGINT, -signal.SIGINT),
    ("--all", "wait", "test.sh", signal.SIGTERM, -signal.SIGTERM),
    ("--all", "wait", "test.sh", signal.SIGHUP, -signal.SIGHUP),
    ("--all", "leak", None, None, 1),   # a normal end (the stubbed tests fail), the build's child still there
    ("--gates", "pytest", "group", signal.SIGINT, -signal.SIGINT)])
def test_ctrl_c_or_any_end_of_a_long_mode_leaves_nothing_running(checkout, tmp_path, token, mode, run, to, sig,
                                                                 status):
    (checkout.path / "scripts" / "gates.sh").write_text(STANDIN_GATES)
    stub(checkout.bin / "nice", checkout.calls_log, 'exec /usr/bin/nice "$@"')
    standin = tmp_path / "standin"
    standin.mkdir()
    ready = [standin / "asan.started"] + ([standin / "tsan-env.started"] if mode == "--all" else [])
    assert start_and_end(checkout, token, "test.sh", [mode], ready, to, sig,
                         STANDIN=str(standin), STANDIN_RUN=run) == status
    assert all(f.exists() for f in ready)
    assert (standin / "tsan.started").exists() == (sig is None)   # a Ctrl-C stops the run, not only its step
    assert wait_until(lambda: not running_with(token), 10, interval=0.05), running_with(token)


# Stand-in for the set-up's interpreter: a free-threaded 3.13 to every check, it makes venvs of
# itself, and its build runs until it is ended.
STANDIN_WHEEL_PYTHON = """#!/bin/sh
case "$1 $2" in
  "-m venv") mkdir -p "$3/bin" && ln -s "$0" "$3/bin/python" ;;
  "-m build") touch "$STANDIN/build.started"; exec sleep 300 ;;
  "-c "*) echo /standin ;;
esac
exit 0
"""


@pytest.mark.parametrize("to, sig", [("group", signal.SIGINT), ("wheel.sh", signal.SIGINT),
                                     ("wheel.sh", signal.SIGTERM), ("wheel.sh", signal.SIGHUP)])
def test_wheel_script_ended_during_the_build_leaves_it_not_running(checkout, tmp_path, token, to, sig):
    py = checkout.bin / "python3.13t"
    py.write_text(STANDIN_WHEEL_PYTHON)
    standin = tmp_path / "standin"
    standin.mkdir()
    assert start_and_end(checkout, token, "wheel.sh", [], [standin / "build.started"], to, sig,
                         STANDIN=str(standin)) == -sig
    assert wait_until(lambda: not running_with(token), 10, interval=0.05), running_with(token)


# Stand-in for a libFuzzer target: runs until it is ended.
STANDIN_FUZZER = """#!/bin/sh
touch "$STANDIN/$(basename "$0").started"
exec sleep 300
"""


@pytest.mark.parametrize("to, sig", [("group", signal.SIGINT), ("gates.sh", signal.SIGINT),
                                     ("gates.sh", signal.SIGTERM), ("gates.sh", signal.SIGHUP)])
def test_fuzz_gate_leaves_no_target_running(checkout, tmp_path, token, to, sig):
    (checkout.path / "tests" / "fuzz").mkdir(parents=True)
    (checkout.path / "build" / "fuzz").mkdir(parents=True)
    for target in ("a", "b"):
        (checkout.path / "tests" / "fuzz" / f"fuzz_{target}.cpp").touch()
        fuzzer = checkout.path / "build" / "fuzz" / f"fuzz_{target}"
        fuzzer.write_text(STANDIN_FUZZER)
        fuzzer.chmod(0o755)
    stub(checkout.bin / "cmake", checkout.calls_log, "exit 0")
    standin = tmp_path / "standin"
    standin.mkdir()
    ready = [standin / "fuzz_a.started", standin / "fuzz_b.started"]
    assert start_and_end(checkout, token, "gates.sh", ["fuzz"], ready, to, sig, STANDIN=str(standin)) == -sig
    assert wait_until(lambda: not running_with(token), 10, interval=0.05), running_with(token)


def test_two_runs_of_one_gate_build_take_turns(checkout, tmp_path):
    # As CI's background build and the gate that comes to the same build meanwhile do: each
    # run's configure and build (two cmake calls) go through before the other run's begin.
    turns = tmp_path / "turns.txt"
    stub(checkout.bin / "cmake", checkout.calls_log,
         'echo "start $PPID" >>"$TURNS"; sleep 0.3; echo "end $PPID" >>"$TURNS"')
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        runs = list(pool.map(lambda _: checkout.run("gates.sh", "fuzz-build", TURNS=str(turns)), range(2)))
    assert [r.returncode for r in runs] == [0, 0], [r.stderr for r in runs]
    lines = [line.split() for line in turns.read_text().splitlines()]
    assert [what for what, _ in lines] == ["start", "end"] * 4, lines
    runners = [who for _, who in lines]
    assert runners[:4] == [runners[0]] * 4 and runners[4:] == [runners[4]] * 4 and runners[0] != runners[4], lines


@pytest.mark.parametrize("bench", sorted(f for f in os.listdir(BENCH) if f.endswith(".py") and f[0] != "_"))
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


# Values a benchmark cannot use, and what its one line quotes.  The fakes and the plain clients
# are IPv4 and bind on this machine: an address is an IPv4 loopback one.
BAD_BENCHMARK_ARGUMENTS = [
    ("rmi_driver.py", ["--runs", "0"], "'0'"),
    ("rmi_driver.py", ["--runs", "-2"], "'-2'"),
    ("rmi_driver.py", ["--requests", "0"], "'0'"),
    ("rmi_driver.py", ["--requests", "1.5"], "'1.5'"),
    ("rmi_driver.py", ["--host", "localhost"], "'localhost'"),
    ("rmi_driver.py", ["--host", "fe80::1%lo"], "'fe80::1%lo'"),
    ("rmi_driver.py", ["--host", "::1"], "'::1'"),
    ("rmi_driver.py", ["--host", "192.0.2.7"], "'192.0.2.7'"),
    # the broadcast address of 127.0.0.0/8: bound, but neither connected nor sent to
    ("rmi_driver.py", ["--host", "127.255.255.255"], "'127.255.255.255' is the broadcast address"),
    ("hmi_ports.py", ["--host", "127.255.255.255"], "'127.255.255.255' is the broadcast address"),
    ("hspo_bench.py", ["--listen", "127.255.255.255"], "'127.255.255.255' is the broadcast address"),
    ("hspo_bench.py", ["--source-base", "127.255.255.255"], "'127.255.255.255' is the broadcast address"),
    ("stmo_latency.py", ["--host", "127.255.255.255"], "'127.255.255.255' is the broadcast address"),
    ("stmo_latency.py", ["--bind", "127.255.255.255"], "'127.255.255.255' is the broadcast address"),
    ("hmi_ports.py", ["--runs", "0"], "'0'"),
    ("hmi_ports.py", ["--requests", "0"], "'0'"),
    ("hmi_ports.py", ["--host", "localhost"], "'localhost'"),
    ("hmi_ports.py", ["--host", "0.0.0.0"], "'0.0.0.0'"),
    ("hspo_bench.py", ["--runs", "0"], "'0'"),
    ("hspo_bench.py", ["--seconds", "0"], "'0'"),
    ("hspo_bench.py", ["--seconds", "nan"], "'nan'"),
    ("hspo_bench.py", ["--paced-seconds", "-1"], "'-1'"),
    ("hspo_bench.py", ["--paced-seconds", "inf"], "'inf'"),
    ("hspo_bench.py", ["--phases", "flood,"], "'flood,' is not a comma-separated subset"),
    ("hspo_bench.py", ["--phases", ""], "'' is not a comma-separated subset"),
    ("hspo_bench.py", ["--phases", "flood,idle"], "'idle'"),
    ("hspo_bench.py", ["--listen", "localhost"], "'localhost'"),
    ("hspo_bench.py", ["--listen", "::1"], "'::1'"),
    ("hspo_bench.py", ["--listen", "192.0.2.7"], "'192.0.2.7'"),
    # what is wrong with an address said as the examples say it
    ("hspo_bench.py", ["--source-base", "127.0.0.2:5000"],
     "'127.0.0.2:5000' is not an IP address: an address takes no port (give 127.0.0.2)"),
    ("rmi_driver.py", ["--host", "127.0.0.1:16001"],
     "'127.0.0.1:16001' is not an IP address: an address takes no port (give 127.0.0.1)"),
    ("stmo_latency.py", ["--bind", "127.0.0.300"], "'127.0.0.300' is not a valid IPv4 address"),
    ("hmi_ports.py", ["--host", "robot.local"], "'robot.local' is not an IP address (host names are not resolved)"),
    ("hspo_bench.py", ["--source-base", "127.255.255.250"], "127.255.255.250"),   # 12 senders run past 127/8
    ("hspo_bench.py", ["--source-base", "127.255.255.254", "--phases", "flood"], "127.255.255.254"),
    # the last of 4 senders would send from the broadcast address, which arrives as another
    ("hspo_bench.py", ["--source-base", "127.255.255.252", "--phases", "flood"], "127.255.255.252"),
    ("hspo_bench.py", ["--senders", "0"], "'0'"),
    ("hspo_bench.py", ["--rate", "0"], "'0'"),
    ("hspo_bench.py", ["--rate", "nan"], "'nan'"),
    ("hspo_bench.py", ["--rate", "0.1"], "--rate 0.1"),   # not one datagram in the default 5 s
    ("hspo_bench.py", ["--burst", "0"], "'0'"),
    ("hspo_bench.py", ["--buffer", "0"], "'0'"),
    ("hspo_bench.py", ["--buffer", str(1 << 64)], f"'{1 << 64}'"),   # HspoReceiver's size is unsigned 64-bit
    ("hspo_bench.py", ["--load", "-1"], "'-1'"),
    ("stmo_latency.py", ["--cycles", "0"], "'0'"),
    ("stmo_latency.py", ["--period-ms", "0"], "'0'"),
    ("stmo_latency.py", ["--period-ms", "nan"], "'nan'"),
    ("stmo_latency.py", ["--period-ms", "60000"], "'60000'"),
    ("stmo_latency.py", ["--host", "localhost"], "'localhost'"),
    ("stmo_latency.py", ["--host", "::1"], "'::1'"),
    ("stmo_latency.py", ["--bind", "::"], "'::'"),
    ("stmo_latency.py", ["--bind", "192.0.2.7"], "'192.0.2.7'"),
    ("stmo_latency.py", ["--churn", "-1"], "'-1'"),
    ("stmo_latency.py", ["--hogs", "-1"], "'-1'"),
    ("stmo_latency.py", ["--thread-config", "high"], "'high'"),
    ("stmo_latency.py", ["--thread-config", "5,"], "'5,'"),
    ("stmo_latency.py", ["--thread-config", "100"], "'100'"),
    ("stmo_latency.py", ["--thread-config=-21"], "'-21'"),
    ("stmo_latency.py", ["--thread-config", "5,0"], "'5,0'"),
    ("stmo_latency.py", ["--thread-config", "5,-1"], "'5,-1'"),
    ("stmo_latency.py", ["--thread-config", f"5,{1 << 64}"], f"'5,{1 << 64}'"),
    ("stmo_latency.py", ["--runs", "0"], "'0'"),
    ("stmo_latency.py", ["--buffer", "0"], "'0'"),
    ("stmo_latency.py", ["--buffer", "11"], "'11'"),
    ("stmo_latency.py", ["--fake-priority", "-1"], "'-1'"),
    ("stmo_latency.py", ["--fake-priority", "100"], "'100'"),
]


@pytest.mark.parametrize("bench, args, said", BAD_BENCHMARK_ARGUMENTS)
def test_benchmark_refuses_a_value_it_cannot_use_before_anything_runs(checkout, bench, args, said):
    r = subprocess.run([sys.executable, os.path.join(BENCH, bench), *args], capture_output=True, text=True,
                       timeout=60, cwd=checkout.path, env={**os.environ, "PATH": f"{checkout.bin}:/usr/bin:/bin"})
    assert r.returncode == 2, r.stderr
    last = r.stderr.splitlines()[-1]
    assert last.startswith(f"{bench}: error: ") and said in last, last
    assert "Traceback" not in r.stderr
    assert r.stdout == ""   # each benchmark prints its first line once it runs
    assert checkout.calls() == [] and checkout.made() == []


@pytest.mark.parametrize("text, wildcard", [("127.0.0.0", False), ("127.0.0.1", False), ("127.255.255.254", False),
                                            ("0.0.0.0", True)])
def test_benchmark_takes_a_loopback_address_a_fake_is_reached_on(text, wildcard):
    # In a child: importing _args puts examples/ on the path.
    r = subprocess.run([sys.executable, "-c", f"import _args; print(_args.loopback_ipv4({wildcard})({text!r}))"],
                       capture_output=True, text=True, timeout=60, cwd=BENCH)
    assert r.returncode == 0, r.stderr
    assert r.stdout == f"{text}\n"


def test_hspo_benchmark_runs_with_the_largest_buffer_the_receiver_takes(tmp_path):
    r = subprocess.run([sys.executable, os.path.join(BENCH, "hspo_bench.py"), "--buffer", str((1 << 64) - 1),
                        "--phases", "paced", "--runs", "1", "--load", "0", "--senders", "1", "--rate", "2000",
                        "--paced-seconds", "0.5"], capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert "Traceback" not in r.stderr
    assert "broker, quiet" in r.stdout


def free_loopback_with_port(port):
    """A socket holding UDP `port` on a loopback address no fake of the suite picks (127.0.0.x)."""
    for n in range(2, 250):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.bind((f"127.77.{n}.1", port))
            return s
        except OSError:
            s.close()
    pytest.skip(f"no free loopback address with UDP port {port}")


def test_stmo_benchmark_with_its_port_taken_says_so_at_once(token):
    with free_loopback_with_port(60015) as held:
        host = held.getsockname()[0]
        name, value = token.split("=")
        # Well within the 30 s the benchmark waits for a fake that never says it started.
        r = subprocess.run([sys.executable, os.path.join(BENCH, "stmo_latency.py"), "--host", host, "--mode", "plain",
                            "--runs", "1", "--churn", "0", "--cycles", "100"], capture_output=True, text=True,
                           timeout=20, env={**os.environ, name: value})
    assert r.returncode == 1, r.stderr
    assert r.stderr == f"the fake controller did not start on {host}:60015 ([Errno 98] Address already in use)\n"
    assert wait_until(lambda: not running_with(token), 10, interval=0.05), running_with(token)


# The benchmark with Ctrl-C at its default, whatever the test runner's is.
WITH_DEFAULT_CTRL_C = ("import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); "
                       "os.execv(sys.executable, [sys.executable, *sys.argv[1:]])")


# A run long enough to be interrupted, and the output after which its children are at work.
INTERRUPTED_BENCHMARKS = [
    ("rmi_driver.py", ["--requests", "20000", "--runs", "5"], "(a) driver"),
    ("hmi_ports.py", ["--requests", "100000", "--runs", "5"], "(a) driver"),
    ("hspo_bench.py", ["--runs", "1", "--seconds", "20", "--phases", "flood"], "affinity"),    # the senders
    ("stmo_latency.py", ["--mode", "plain", "--runs", "1", "--churn", "0", "--cycles", "1500", "--hogs", "2"],
     "hogs 0 churn 0"),   # then the busy processes, a fake and the client
]


@pytest.mark.parametrize("bench, args, started", INTERRUPTED_BENCHMARKS)
def test_benchmark_ends_on_ctrl_c_with_one_line_and_nothing_left_running(tmp_path, token, bench, args, started):
    out, err = tmp_path / "out.txt", tmp_path / "err.txt"
    name, value = token.split("=")
    with open(out, "w") as o, open(err, "w") as e:
        p = subprocess.Popen([sys.executable, "-c", WITH_DEFAULT_CTRL_C, os.path.join(BENCH, bench), *args],
                             cwd=ROOT, env={**os.environ, name: value}, stdin=subprocess.DEVNULL, stdout=o, stderr=e,
                             start_new_session=True)
    try:
        assert wait_until(lambda: started in out.read_text() or p.poll() is not None, 60, interval=0.05), \
            err.read_text()
        assert p.poll() is None, err.read_text()
        time.sleep(1.5)
        os.killpg(p.pid, signal.SIGINT)   # as Ctrl-C in a terminal: to the benchmark and its children
        assert p.wait(timeout=30) == 130, err.read_text()
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
    assert out.read_text().splitlines()[-1] == "interrupted"
    assert "Traceback" not in err.read_text(), err.read_text()
    assert wait_until(lambda: not running_with(token), 10, interval=0.05), running_with(token)
