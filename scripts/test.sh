#!/usr/bin/env bash
# Runs every test: the C++ unit tests through CTest, the Python suite, then the type checks.
# Each runs even if one before it fails; the script fails if any does.
# Longer modes (see README): --asan, --tsan, --fuzz, --gates for all three, or
# --all for the tests and then the gates (what CI runs).
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/env.sh"

usage() {
  cat <<EOF
usage: bash scripts/test.sh [PYTEST ARGS ...]
       bash scripts/test.sh --asan | --tsan [PYTEST ARGS ...]
       bash scripts/test.sh --fuzz | --gates | --all

Runs the tests against the module the set-up installed (bash scripts/setup.sh first).
  (no mode)  builds the C++ unit tests into build/cpp-tests and runs them through CTest,
             then the pytest suite of tests/py, then the type checks of the stubs and the
             examples (bash scripts/typecheck.sh); every argument goes to pytest
             (e.g. -k hmi, -x)
  --asan     ASan+UBSan: CTest with leak checking, then the pytest suite but the tests
             marked 'realtime' (build/asan)
  --tsan     ThreadSanitizer: CTest, then the pytest tests marked 'threaded' (build/tsan);
             needs the ThreadSanitizer interpreter, which it builds into
             $CACHE/python-ft-tsan the first time (through scripts/setup.sh
             --tsan-python, which installs missing system packages with apt-get)
  --fuzz     each libFuzzer target for KESTRUNE_FUZZ_SECONDS (default 60) (build/fuzz)
  --gates    the three gates, one after the other
  --all      what CI runs: the Python tests, the type checks, the ASan and ThreadSanitizer
             gates, the C++ tests, the fuzz gate; each phase's time printed. The builds
             are made in the background meanwhile (build/gate-builds.log, build/cpp-build.log)
  -h, --help show this text and exit
A mode is the first argument, and only one is taken; --fuzz, --gates and --all take no
other argument. The gates replace their own folder under build/ (see bash scripts/gates.sh --help).

Interpreter: KESTRUNE_PYTHON if set (an interpreter whose environment has the module and
pytest installed), else $VENV/bin/python (KESTRUNE_VENV moves the environment).

KESTRUNE_PLANT_FAILURE=PHASE checks in seconds that a failing phase fails the run: the phase
of that name (as its time line '==> time: ...' shows it) fails at once in place of its work,
every other phase is skipped, and the script ends with status 1. The phases: 'C++ tests',
'Python tests', 'type checks'; with --all 'Python tests', 'type checks', 'gate asan',
'TSan interpreter (background)', 'gate tsan', 'C++ tests', 'gate fuzz' (its other
background builds fail the run only through their gates, which build again); --asan,
--tsan, --fuzz and --gates have none. A name no phase has skips them all.
EOF
}

for arg in "$@"; do
  case $arg in -h | --help) usage; exit 0 ;; esac
done

refuse() { echo "test.sh: $*" >&2; usage >&2; exit 2; }
mode=
case ${1:-} in --asan | --tsan | --fuzz | --gates | --all) mode=$1; shift ;; esac
for arg in "$@"; do
  case $arg in
    --asan | --tsan | --fuzz | --gates | --all)
      refuse "the mode $arg must be the first argument, and only one mode is taken" ;;
  esac
done
case $mode in
  --fuzz | --gates | --all)
    [ $# -eq 0 ] || refuse "$mode takes no other arguments (pytest's go with no mode, --asan or --tsan), not: $*"
    check_fuzz_seconds ;;
esac
# The C++ tests, pytest and the ASan gate run on the set-up's interpreter: without it they
# would build for minutes and then fail. --tsan and --fuzz do not use it.
case $mode in
  "" | --asan | --gates | --all)
    if ! command -v -- "$PY" >/dev/null; then
      if [ -n "${KESTRUNE_PYTHON:-}" ]; then
        echo "test.sh: KESTRUNE_PYTHON is $PY, which is not an interpreter that can be run" >&2
      else
        echo "test.sh: no interpreter at $PY; run bash scripts/setup.sh first" >&2
      fi
      exit 1
    fi ;;
esac

cpp_tests() {
  echo "==> C++ tests"
  if build_cpp_tests; then
    ctest --test-dir "$CPP_TESTS" --output-on-failure -j"$JOBS"
  else
    echo "C++ test build failed" >&2
    return 1
  fi
}

python_tests() {
  echo "==> Python tests"
  (cd "$ROOT" && "$PY" -m pytest -q "$@")
}

# Ends the background jobs of --all and everything they started, also what outlived a job
# that has ended: each has a session and a process group of its own.
stop_builds() {
  local job
  for job in ${builds:-} ${typecheck:-} ${cpp_build:-}; do
    kill -TERM -- "-$job" 2>/dev/null && wait "$job" 2>/dev/null
  done
  builds= typecheck= cpp_build=
}

case $mode in
  --asan | --tsan | --fuzz)
    exec bash "$ROOT/scripts/gates.sh" "${mode#--}" "$@" ;;
  --gates)
    # A Ctrl-C ends the gate under way and then this loop, not only that gate.
    trap 'trap - INT; kill -INT $$' INT
    gate_status=0
    for mode in asan tsan fuzz; do
      bash "$ROOT/scripts/gates.sh" "$mode" || { echo "gate $mode failed" >&2; gate_status=1; }
    done
    exit $gate_status ;;
  --all)
    # The gates' builds and the ThreadSanitizer interpreter and venv are the longest steps,
    # and the tests mostly wait (on sockets, timers, subprocesses): they build in the
    # background at the lowest priority from the start, in the order the gates come, and
    # each gate takes its build from there (waiting for it under its lock if need be). The
    # C++ test build goes in the background last, beside the ThreadSanitizer tests, which
    # keep one core busy: its tests run after them. The suites themselves run one at a
    # time (they share the loopback ports of the fakes), and the fuzz targets last, alone.
    # The type checks, a log of their own (build/typecheck.log), go beside the ASan gate.
    # A background job gets a session of its own, which whatever ends this script ends
    # too (a job started with & ignores Ctrl-C in a script and would outlive it); a Ctrl-C
    # ends the step under way and then the script, not only that step.
    trap stop_builds EXIT
    trap 'trap - INT; kill -INT $$' INT
    mkdir -p "$ROOT/build"
    setsid nice -n 19 bash -c '
      source "$1/scripts/env.sh"
      # A build that fails here fails again, with its output, in its gate.
      phase "ASan build (background)" bash "$1/scripts/gates.sh" asan-build
      phase "fuzz build (background)" bash "$1/scripts/gates.sh" fuzz-build
      phase "TSan interpreter (background)" bash "$1/scripts/gates.sh" tsan-env || exit 1
      phase "TSan build (background)" bash "$1/scripts/gates.sh" tsan-build
      exit 0' _ "$ROOT" >"$ROOT/build/gate-builds.log" 2>&1 &
    builds=$!
    all_status=0
    phase "Python tests" python_tests || all_status=1
    # The type checks keep a core busy for about a minute and open no port: they go beside
    # the ASan gate, whose tests mostly wait, below the tests' priority and above the builds'.
    setsid nice -n 10 bash -c 'source "$1/scripts/env.sh"; phase "type checks" bash "$1/scripts/typecheck.sh"' \
      _ "$ROOT" >"$ROOT/build/typecheck.log" 2>&1 &
    typecheck=$!
    phase "gate asan" bash "$ROOT/scripts/gates.sh" asan || { echo "gate asan failed" >&2; all_status=1; }
    wait $typecheck || all_status=1
    cat "$ROOT/build/typecheck.log"
    wait $builds
    tsan_ready=$?
    grep '^==> time:' "$ROOT/build/gate-builds.log"
    setsid nice -n 19 bash -c 'source "$1/scripts/env.sh"; phase "C++ test build (background)" build_cpp_tests' \
      _ "$ROOT" >"$ROOT/build/cpp-build.log" 2>&1 &
    cpp_build=$!
    if [ $tsan_ready -eq 0 ]; then
      phase "gate tsan" bash "$ROOT/scripts/gates.sh" tsan || { echo "gate tsan failed" >&2; all_status=1; }
    else
      echo "ThreadSanitizer interpreter build failed:" >&2
      tail -n 40 "$ROOT/build/gate-builds.log" >&2
      all_status=1
    fi
    wait $cpp_build
    grep '^==> time:' "$ROOT/build/cpp-build.log"
    phase "C++ tests" cpp_tests || all_status=1
    phase "gate fuzz" bash "$ROOT/scripts/gates.sh" fuzz || { echo "gate fuzz failed" >&2; all_status=1; }
    exit $all_status ;;
esac
status=0
phase "C++ tests" cpp_tests || status=1
phase "Python tests" python_tests "$@" || status=1
phase "type checks" bash "$ROOT/scripts/typecheck.sh" || status=1
exit $status
