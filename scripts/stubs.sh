#!/usr/bin/env bash
# Renders the typed stubs of python/kestrune from the class descriptions (the stub_types tool of
# the C++ test build) and the module installed in the set-up's environment.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

usage() {
  cat <<EOF2
usage: bash scripts/stubs.sh [--check]

Builds the stub_types tool into build/cpp-tests (as bash scripts/test.sh does) and renders the
stubs in python/kestrune (the .pyi files) from it and the module installed in $VENV
(tools/render_stubs.py); fails, writing nothing, while any name has no type. After a change
to the module, install it first (bash scripts/setup.sh), as the stubs follow the installed one.
Interpreter: KESTRUNE_PYTHON if set, else $VENV/bin/python.
  --check     compare the rendering with the stubs checked in and write nothing (the C++ test
              stubs_rendered does this)
  -h, --help  show this text and exit
EOF2
}
check=()
for arg in "$@"; do
  case $arg in
    -h | --help) usage; exit 0 ;;
    --check) check=(--check) ;;
    *) echo "stubs: unknown argument: $arg" >&2; usage >&2; exit 2 ;;
  esac
done
configure_cpp_tests
cmake --build "$CPP_TESTS" --target kestrune_stub_types -j"$JOBS" >/dev/null
"$PY" "$ROOT/tools/render_stubs.py" "${check[@]}" --types "$CPP_TESTS/kestrune_stub_types"
