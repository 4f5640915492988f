#!/usr/bin/env bash
# Runs every test: the C++ unit tests through CTest, then the Python suite.
# Both run even if the first fails; the script fails if either does.
# Longer modes (see README): --asan, --tsan, --fuzz, --gates for all three, or
# --all for the tests and then the gates (what CI runs).
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/env.sh"

usage() {
  cat <<EOF
usage: bash scripts/test.sh [PYTEST ARGS ...]
       bash scripts/test.sh --asan | --tsan | --fuzz [PYTEST ARGS ...]
       bash scripts/test.sh --gates | --all

Runs the tests against the module the set-up installed (bash scripts/setup.sh first).
  (no mode)  builds the C++ unit tests into build/cpp-tests and runs them through CTest,
             then the pytest suite of tests/py; every other argument goes to pytest
             (e.g. -k hmi, -x)
  --asan     ASan+UBSan: CTest with leak checking, then the pytest suite (build/asan)
  --tsan     ThreadSanitizer: CTest, then the pytest tests marked 'threaded' (build/tsan);
             needs the ThreadSanitizer interpreter, which it builds into
             $CACHE/python-ft-tsan the first time (through scripts/setup.sh
             --tsan-python, which installs missing system packages with apt-get)
  --fuzz     each libFuzzer target for KESTRUNE_FUZZ_SECONDS (default 60) (build/fuzz)
  --gates    the three gates, one after the other
  --all      the tests, then the three gates (what CI runs), each phase's time printed
  -h, --help show this text and exit
The gates replace their own folder under build/ (see bash scripts/gates.sh --help).

Interpreter: KESTRUNE_PYTHON if set (an interpreter whose environment has the module and
pytest installed), else $VENV/bin/python (KESTRUNE_VENV moves the environment).
EOF
}

for arg in "$@"; do
  case $arg in -h | --help) usage; exit 0 ;; esac
done

case "${1:-}" in
  --asan|--tsan|--fuzz)
    mode=${1#--}; shift
    exec bash "$ROOT/scripts/gates.sh" "$mode" "$@" ;;
  --gates)
    shift
    gate_status=0
    for mode in asan tsan fuzz; do
      bash "$ROOT/scripts/gates.sh" "$mode" || { echo "gate $mode failed" >&2; gate_status=1; }
    done
    exit $gate_status ;;
  --all)
    shift
    # The ThreadSanitizer interpreter and its venv are the longest step and need
    # nothing of the checkout: on a cold cache they build at the lowest priority
    # while the tests leave a core idle.
    mkdir -p "$ROOT/build"
    nice -n 19 bash -c 'source "$1/scripts/env.sh"; phase "TSan interpreter (background)" bash "$1/scripts/gates.sh" tsan-env' \
      _ "$ROOT" >"$ROOT/build/tsan-python.log" 2>&1 &
    tsan_python=$!
    all_status=0
    bash "$ROOT/scripts/test.sh" || all_status=1
    phase "gate asan" bash "$ROOT/scripts/gates.sh" asan || { echo "gate asan failed" >&2; all_status=1; }
    if wait $tsan_python; then
      grep '^==> time:' "$ROOT/build/tsan-python.log"
      phase "gate tsan" bash "$ROOT/scripts/gates.sh" tsan || { echo "gate tsan failed" >&2; all_status=1; }
    else
      echo "ThreadSanitizer interpreter build failed:" >&2
      tail -n 40 "$ROOT/build/tsan-python.log" >&2
      all_status=1
    fi
    phase "gate fuzz" bash "$ROOT/scripts/gates.sh" fuzz || { echo "gate fuzz failed" >&2; all_status=1; }
    exit $all_status ;;
esac
BUILD="$ROOT/build/cpp-tests"

cpp_tests() {
  echo "==> C++ tests"
  # Release, like the installed extension, so the shared sources come out of ccache.
  if cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKESTRUNE_EXTENSION=OFF -DKESTRUNE_TESTS=ON -DPython_EXECUTABLE="$PY" >/dev/null &&
     cmake --build "$BUILD" -j"$JOBS"; then
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
  else
    echo "C++ test build failed" >&2
    return 1
  fi
}

python_tests() {
  echo "==> Python tests"
  (cd "$ROOT" && "$PY" -m pytest -q "$@")
}

status=0
phase "C++ tests" cpp_tests || status=1
phase "Python tests" python_tests "$@" || status=1
exit $status
