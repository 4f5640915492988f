#!/usr/bin/env bash
# The type checks: stubtest holds the stubs to the module, and pyright's engine (basedpyright,
# standard mode) and mypy find no error in the examples and hold the stubs' promises of
# tests/typing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

usage() {
  cat <<EOF2
usage: bash scripts/typecheck.sh

Checks the typed stubs in python/kestrune against the module installed in $VENV
(stubtest, allowlist tools/stubtest-allowlist.txt), then examples/ and tests/typing/ with
basedpyright and mypy (configured in pyproject.toml). The stubs are rendered by
bash scripts/stubs.sh; the C++ test stubs_rendered holds them to the rendering.
  -h, --help  show this text and exit
EOF2
}
for arg in "$@"; do
  case $arg in -h | --help) usage; exit 0 ;; esac
done
[ $# -eq 0 ] || { echo "typecheck: takes no arguments, not: $*" >&2; usage >&2; exit 2; }

cd "$ROOT" || exit 1
status=0
echo "==> stubtest"
MYPYPATH=python "$PY" -m mypy.stubtest kestrune --allowlist tools/stubtest-allowlist.txt \
  --mypy-config-file pyproject.toml || status=1
echo "==> basedpyright (standard) on examples/ and tests/typing/"
"$(dirname "$PY")/basedpyright" --pythonpath "$PY" || status=1
echo "==> mypy on examples/ and tests/typing/"
"$PY" -m mypy || status=1
exit $status
