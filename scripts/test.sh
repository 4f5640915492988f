#!/usr/bin/env bash
# Runs every test: the C++ unit tests through CTest, then the Python suite.
# Both run even if the first fails; the script fails if either does.
# Longer modes (see README): --asan, --tsan, --fuzz, --gates for all three, or
# --all for the tests and then the gates (what CI runs).
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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
    source "$ROOT/scripts/env.sh"
    # The ThreadSanitizer interpreter and its venv are the longest step and need
    # nothing of the checkout: on a cold cache they build at the lowest priority
    # while the tests leave a core idle.
    mkdir -p "$ROOT/build"
    nice -n 19 bash "$ROOT/scripts/gates.sh" tsan-env >"$ROOT/build/tsan-python.log" 2>&1 &
    tsan_python=$!
    all_status=0
    bash "$ROOT/scripts/test.sh" || all_status=1
    bash "$ROOT/scripts/gates.sh" asan || { echo "gate asan failed" >&2; all_status=1; }
    if wait $tsan_python; then
      bash "$ROOT/scripts/gates.sh" tsan || { echo "gate tsan failed" >&2; all_status=1; }
    else
      echo "ThreadSanitizer interpreter build failed:" >&2
      tail -n 40 "$ROOT/build/tsan-python.log" >&2
      all_status=1
    fi
    bash "$ROOT/scripts/gates.sh" fuzz || { echo "gate fuzz failed" >&2; all_status=1; }
    exit $all_status ;;
esac
source "$ROOT/scripts/env.sh"
BUILD="$ROOT/build/cpp-tests"

status=0
echo "==> C++ tests"
# Release, like the installed extension, so the shared sources come out of ccache.
if cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKESTRUNE_EXTENSION=OFF -DKESTRUNE_TESTS=ON -DPython_EXECUTABLE="$ROOT/.venv/bin/python" >/dev/null &&
   cmake --build "$BUILD" -j"$JOBS"; then
  ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" || status=1
else
  echo "C++ test build failed" >&2
  status=1
fi

echo "==> Python tests"
(cd "$ROOT" && "$ROOT/.venv/bin/python" -m pytest -q "$@") || status=1
exit $status
