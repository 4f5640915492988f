#!/usr/bin/env bash
# Sets up a fresh machine and builds the module:
#   system packages -> free-threaded CPython (cached) -> .venv -> package install -> import check.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${KESTRUNE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrune}
PY_SRC_PKG=python3.13
PY_SUITE=trixie
JOBS=$(nproc 2>/dev/null || echo 2)
export CCACHE_DIR=${CCACHE_DIR:-$CACHE/ccache}

log() { printf '==> %s\n' "$*"; }

SYSTEM_PACKAGES=(
  build-essential pkg-config cmake ninja-build ccache dpkg-dev xz-utils
  libssl-dev zlib1g-dev libffi-dev libbz2-dev liblzma-dev libsqlite3-dev uuid-dev
  googletest libgtest-dev
  clang libclang-rt-dev   # libFuzzer for the fuzz gate
)

install_system_packages() {
  local missing=()
  for p in "${SYSTEM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing system packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# A usable interpreter is free-threaded and at least 3.13.
is_free_threaded() {
  "$1" - <<'PY' 2>/dev/null
import sys, sysconfig
ok = sys.version_info >= (3, 13) and sysconfig.get_config_var("Py_GIL_DISABLED") == 1
sys.exit(0 if ok else 1)
PY
}

# Builds Debian's python3.13 source package with --disable-gil into $1.
# Extra configure flags (e.g. --with-thread-sanitizer) come after the prefix.
build_python() {
  local prefix=$1; shift
  local work="$CACHE/src"
  mkdir -p "$work/apt/lists/partial"
  # A private source list: the system's apt configuration is left alone.
  cat >"$work/apt/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $PY_SUITE main
SRC
  local aptopts=(-o "Dir::Etc::sourcelist=$work/apt/sources.list" -o "Dir::Etc::sourceparts=-"
                 -o "Dir::State::Lists=$work/apt/lists")
  if ! ls "$work"/${PY_SRC_PKG}_*.orig.tar.xz >/dev/null 2>&1; then
    log "downloading Debian's $PY_SRC_PKG source package ($PY_SUITE)"
    apt-get "${aptopts[@]}" update -qq
    (cd "$work" && apt-get "${aptopts[@]}" source --download-only -qq "$PY_SRC_PKG")
  fi
  local tarball
  tarball=$(ls "$work"/${PY_SRC_PKG}_*.orig.tar.xz | tail -n 1)
  local build="$work/build-$(basename "$prefix")"
  rm -rf "$build" && mkdir -p "$build"
  tar -xJf "$tarball" -C "$build" --strip-components=1
  log "building free-threaded CPython into $prefix ($*)"
  (cd "$build" &&
    ./configure --prefix="$prefix" --disable-gil --disable-test-modules "$@" >"$build/configure.log" 2>&1 &&
    make -j"$JOBS" >"$build/make.log" 2>&1 &&
    make install >"$build/install.log" 2>&1) || {
      echo "CPython build failed; logs in $build" >&2; exit 1; }
  rm -rf "$build"
  touch "$prefix/.kestrune-complete"
}

find_python() {
  for name in python3.14t python3.13t; do
    local p
    p=$(command -v "$name" 2>/dev/null) || continue
    if is_free_threaded "$p"; then echo "$p"; return 0; fi
  done
  local prefix="$CACHE/python-ft"
  if [ ! -f "$prefix/.kestrune-complete" ]; then
    build_python "$prefix" >&2
  fi
  echo "$prefix/bin/python3.13t"
}

main() {
  install_system_packages
  if [ "${1:-}" = "--tsan-python" ]; then
    # Only the ThreadSanitizer interpreter, for the race gate.
    local prefix="$CACHE/python-ft-tsan"
    [ -f "$prefix/.kestrune-complete" ] || build_python "$prefix" --with-thread-sanitizer
    echo "$prefix/bin/python3.13t"
    return 0
  fi
  local py
  py=$(find_python)
  log "interpreter: $py"
  if [ ! -x "$ROOT/.venv/bin/python" ] || ! is_free_threaded "$ROOT/.venv/bin/python"; then
    rm -rf "$ROOT/.venv"
    "$py" -m venv "$ROOT/.venv"
  fi
  local vpy="$ROOT/.venv/bin/python"
  "$vpy" -m pip install -q --upgrade pip
  "$vpy" -m pip install -q -r "$ROOT/requirements-dev.txt"
  log "building and installing kestrune"
  (cd "$ROOT" && "$vpy" -m pip install -q --no-build-isolation .)
  log "import check"
  (cd /tmp && "$vpy" - <<'PY'
import sys
import kestrune._kestrune_core as core
print("submodules:", ", ".join(f"{n} ({len(getattr(core, n).__all__)} names)" for n in ("hmi", "stmo", "hspo", "rmi")))
print("GIL enabled:", sys._is_gil_enabled())
PY
  )
  if [ -f "$ROOT/examples/quickstart.py" ]; then
    "$vpy" "$ROOT/examples/quickstart.py"
  fi
}

main "$@"
