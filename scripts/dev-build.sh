#!/usr/bin/env bash
# Incremental developer build outside pip: builds the extension into
# BUILD_DIR and stages an importable package in BUILD_DIR/stage.
#   bash scripts/dev-build.sh build/dev
#   PYTHONPATH=build/dev/stage .venv/bin/python -m pytest tests/py
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

usage() {
  cat <<EOF
usage: bash scripts/dev-build.sh [BUILD_DIR [CMAKE ARGS ...]]

Builds the extension incrementally (CMake, Ninja, RelWithDebInfo) into BUILD_DIR
(default build/dev) and copies an importable package into BUILD_DIR/stage, for
  PYTHONPATH=BUILD_DIR/stage $VENV/bin/python -m pytest tests/py
CMAKE ARGS go to the configure step (e.g. -DKESTRUNE_SANITIZE=address,undefined).
Interpreter: KESTRUNE_PYTHON if set, else $VENV/bin/python. Installs and deletes nothing.
  -h, --help  show this text and exit
EOF
}

# Anywhere: after BUILD_DIR it would go to CMake's configure, whose output is hidden.
for arg in "$@"; do
  case $arg in -h | --help) usage; exit 0 ;; esac
done
case ${1:-} in
  -*) echo "dev-build: the first argument is the build folder, not $1" >&2; usage >&2; exit 2 ;;
esac
BUILD=$(realpath -m "${1:-$ROOT/build/dev}")
shift || true
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$PY" -DKESTRUNE_EXTENSION=ON "$@" >/dev/null
cmake --build "$BUILD" -j"$JOBS"
mkdir -p "$BUILD/stage/kestrune"
cp "$ROOT/python/kestrune/__init__.py" "$BUILD/stage/kestrune/"
cp "$BUILD"/_kestrune_core*.so "$BUILD/_version.py" "$BUILD/stage/kestrune/"
