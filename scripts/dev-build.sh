#!/usr/bin/env bash
# Incremental developer build outside pip: builds the extension into
# BUILD_DIR and stages an importable package in BUILD_DIR/stage.
#   bash scripts/dev-build.sh build/dev
#   PYTHONPATH=build/dev/stage .venv/bin/python -m pytest tests/py
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
BUILD=$(realpath -m "${1:-$ROOT/build/dev}")
shift || true
# KESTRUNE_PYTHON picks another interpreter (the ThreadSanitizer one, say).
PY=${KESTRUNE_PYTHON:-$ROOT/.venv/bin/python}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$PY" -DKESTRUNE_EXTENSION=ON "$@" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
mkdir -p "$BUILD/stage/kestrune"
cp "$ROOT/python/kestrune/__init__.py" "$BUILD/stage/kestrune/"
cp "$BUILD"/_kestrune_core*.so "$BUILD/stage/kestrune/"
