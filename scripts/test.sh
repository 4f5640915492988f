#!/usr/bin/env bash
# Runs every test: the C++ unit tests through CTest, then the Python suite.
# Both run even if the first fails; the script fails if either does.
# Longer modes (see README): --asan, --tsan, --fuzz, or --gates for all three.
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
esac
CACHE=${KESTRUNE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrune}
export CCACHE_DIR=${CCACHE_DIR:-$CACHE/ccache}
JOBS=$(nproc 2>/dev/null || echo 2)
BUILD="$ROOT/build/cpp-tests"

status=0
echo "==> C++ tests"
if cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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
