#!/usr/bin/env bash
# Sets up a fresh machine and builds the module:
#   system packages -> free-threaded CPython (cached) -> venv -> package install -> import check
#   -> every example against the fake controllers.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
PY_SRC_PKG=python3.13
PY_SUITE=trixie
# Marks a virtual environment as this set-up's own, so only such a one is ever rebuilt.
VENV_MARK=.kestrune-setup

log() { printf '==> %s\n' "$*"; }

SYSTEM_PACKAGES=(
  build-essential pkg-config cmake ninja-build ccache dpkg-dev xz-utils
  libssl-dev zlib1g-dev libffi-dev libbz2-dev liblzma-dev libsqlite3-dev uuid-dev
  googletest libgtest-dev
  clang libclang-rt-dev   # libFuzzer for the fuzz gate
)

# Where runs that share the cache take turns (CI builds beside its set-up).
LOCKS="$CACHE/locks"

missing_system_packages() {
  local p
  for p in "${SYSTEM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

install_system_packages() {
  [ -n "$(missing_system_packages)" ] || return 0
  with_lock "$LOCKS/system-packages" install_missing_packages
}

# Looked for again under the lock: a run before it may have installed them meanwhile.
install_missing_packages() {
  local missing=()
  mapfile -t missing < <(missing_system_packages)
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing system packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# The Debian archive comes from the machine's own apt configuration; only the suite
# differs (PY_SUITE carries python3.13, the machine may run an older release).
# KESTRUNE_DEBIAN_ARCHIVE overrides the archive URI, KESTRUNE_DEBIAN_KEYRING its keyring.
DEFAULT_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

# Prints "URI SUITE KEYRING" ("-" for no keyring) for each deb entry of a one-line list file.
deb_entries_one_line() {
  awk '
    { sub(/#.*/, "") }
    $1 != "deb" { next }
    {
      key = "-"; i = 2
      if ($2 ~ /^\[/) {
        opts = ""
        for (; i <= NF; i++) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } }
        gsub(/[][]/, " ", opts)
        n = split(opts, o, /[ \t]+/)
        for (j = 1; j <= n; j++) if (o[j] ~ /^signed-by=/) key = substr(o[j], 11)
      }
      if (i + 1 <= NF) print $i, $(i + 1), key
    }' "$1"
}

# The same for a deb822 .sources file (every URI with every suite of an enabled deb stanza).
deb_entries_deb822() {
  awk '
    function flush(   n, m, a, b, u, s) {
      if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print u[a], s[b], (key == "" ? "-" : key)
      }
      types = uris = suites = key = enabled = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { next }                      # continuation line, e.g. of an inline key
    {
      p = index($0, ":"); if (!p) next
      name = tolower(substr($0, 1, p - 1)); val = substr($0, p + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", val); gsub(/[ \t]+/, " ", val)
      if (name == "types") types = val
      else if (name == "uris") uris = val
      else if (name == "suites") suites = val
      else if (name == "signed-by") { key = val; gsub(/ /, ",", key) }
      else if (name == "enabled") enabled = val
    }
    END { flush() }' "$1"
}

# Prints "URI KEYRING" of the Debian archive: the first deb entry of the machine's sources
# whose suite is a Debian release (or that is signed by Debian's archive key), skipping the
# security archive (suites ending in -security or /updates).
debian_archive() {
  local keyring=${KESTRUNE_DEBIAN_KEYRING:-}
  if [ -n "${KESTRUNE_DEBIAN_ARCHIVE:-}" ]; then
    echo "${KESTRUNE_DEBIAN_ARCHIVE%/} ${keyring:-$DEFAULT_KEYRING}"
    return 0
  fi
  local LIST=/etc/apt/sources.list PARTS=/etc/apt/sources.list.d/
  eval "$(apt-config shell LIST Dir::Etc::sourcelist/f PARTS Dir::Etc::sourceparts/d 2>/dev/null)"
  local f uri suite key base
  while read -r uri suite key; do
    case $uri in cdrom:*) continue ;; esac
    case $suite in *-security | */updates) continue ;; esac
    base=${suite%-updates}; base=${base%-backports-sloppy}; base=${base%-backports}
    base=${base%-proposed-updates}
    case $base in
      buster | bullseye | bookworm | trixie | forky | duke | sid | experimental | \
      oldoldstable | oldstable | stable | testing | unstable) ;;
      *) [ "$key" = "$DEFAULT_KEYRING" ] || continue ;;
    esac
    if [ -z "$keyring" ]; then
      case $key in /*) [ -f "$key" ] && keyring=$key ;; esac
    fi
    echo "${uri%/} ${keyring:-$DEFAULT_KEYRING}"
    return 0
  done < <(
    [ -f "$LIST" ] && deb_entries_one_line "$LIST"
    for f in "$PARTS"*.list; do [ -f "$f" ] && deb_entries_one_line "$f"; done
    for f in "$PARTS"*.sources; do [ -f "$f" ] && deb_entries_deb822 "$f"; done
  )
  echo "no Debian archive found among the deb entries of $LIST and $PARTS;" \
       "set KESTRUNE_DEBIAN_ARCHIVE to the archive's URI" >&2
  return 1
}

# The line of the private source list for Debian's $PY_SRC_PKG source package.
debian_source_line() {
  local archive uri keyring
  archive=$(debian_archive) || return 1
  read -r uri keyring <<<"$archive"
  echo "deb-src [signed-by=$keyring] $uri $PY_SUITE main"
}

# Downloads Debian's $PY_SRC_PKG source package into $CACHE/src (unless it is there already),
# with a private source list: the system's apt configuration is left alone. The lists and the
# download go to a temporary folder that apt's download user _apt can write, so the download
# runs sandboxed; the files are then moved into the cache.
download_python_source() {
  if ls "$CACHE/src"/${PY_SRC_PKG}_*.orig.tar.xz >/dev/null 2>&1; then return 0; fi
  with_lock "$LOCKS/python-source" download_python_source_now
}

download_python_source_now() {
  local work="$CACHE/src"
  if ls "$work"/${PY_SRC_PKG}_*.orig.tar.xz >/dev/null 2>&1; then return 0; fi
  local line
  line=$(debian_source_line) || exit 1
  mkdir -p "$work/apt"
  printf '%s\n' "$line" >"$work/apt/sources.list"
  log "downloading Debian's $PY_SRC_PKG source package ($PY_SUITE): $line"
  local tmp
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-apt.XXXXXX")
  (
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/lists/partial" "$tmp/download"
    local aptopts=(-o "Dir::Etc::sourcelist=$work/apt/sources.list" -o "Dir::Etc::sourceparts=-"
                   -o "Dir::State::Lists=$tmp/lists")
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
      chmod 755 "$tmp"
      chown _apt "$tmp/lists/partial" "$tmp/download"
      # A temporary folder _apt cannot reach (e.g. TMPDIR under /root): download as root.
      runuser -u _apt -- test -w "$tmp/download" 2>/dev/null ||
        aptopts+=(-o APT::Sandbox::User=root)
    fi
    apt-get "${aptopts[@]}" update -qq
    (cd "$tmp/download" && apt-get "${aptopts[@]}" source --download-only -qq "$PY_SRC_PKG")
    chown -R "$(id -u):$(id -g)" "$tmp/download"
    mv "$tmp/download"/* "$work/"
  )
  ls "$work"/${PY_SRC_PKG}_*.orig.tar.xz >/dev/null 2>&1 || {
    echo "download of $PY_SRC_PKG from $line failed" >&2; exit 1; }
}

# Builds Debian's python3.13 source package with --disable-gil into $1, unless a build there
# has completed. Extra configure flags (e.g. --with-thread-sanitizer) come after the prefix.
build_python() {
  [ -f "$1/.kestrune-complete" ] && return 0
  with_lock "$LOCKS/$(basename "$1")" build_python_now "$@"
}

build_python_now() {
  local prefix=$1; shift
  [ -f "$prefix/.kestrune-complete" ] && return 0   # built meanwhile, by the run that held the lock
  local work="$CACHE/src"
  download_python_source
  local tarball
  tarball=$(ls "$work"/${PY_SRC_PKG}_*.orig.tar.xz | tail -n 1)
  local build="$work/build-$(basename "$prefix")"
  rm -rf "$build" && mkdir -p "$build"
  tar -xJf "$tarball" -C "$build" --strip-components=1
  log "building free-threaded CPython into $prefix ($*)"
  local install_opts=()
  case " $* " in
    *" --with-thread-sanitizer "*)
      # The instrumented interpreter is slow to run: the install byte-compiles
      # only the top folder of the library, once (compile_library does the rest)
      # and installs no pip of its own (its venv gets one).
      set -- "$@" --with-ensurepip=no
      install_opts=("COMPILEALL_OPTS=-j0 -r 0") ;;
    *)
      # The install byte-compiles the library three times over (once per optimization level):
      # on every core.
      install_opts=("COMPILEALL_OPTS=-j0") ;;
  esac
  (cd "$build" &&
    ./configure --prefix="$prefix" --disable-gil --disable-test-modules "$@" >"$build/configure.log" 2>&1 &&
    make -j"$JOBS" >"$build/make.log" 2>&1 &&
    make install "${install_opts[@]}" >"$build/install.log" 2>&1) || {
      echo "CPython build failed; logs in $build" >&2; exit 1; }
  rm -rf "$build"
  touch "$prefix/.kestrune-complete"
}

# Byte-compiles the whole library of the interpreter at $1, without optimized
# variants, once. Left to imports, it would be compiled again at every start
# where PYTHONDONTWRITEBYTECODE is set: about 5 s each under ThreadSanitizer.
compile_library() {
  [ -f "$1/.kestrune-compiled" ] && return 0
  with_lock "$LOCKS/$(basename "$1")" compile_library_now "$1"
}

compile_library_now() {
  local prefix=$1
  [ -f "$prefix/.kestrune-compiled" ] && return 0
  log "byte-compiling the library of $prefix"
  "$prefix/bin/python3.13t" -m compileall -q -j0 -o 0 "$prefix/lib/python3.13t" >/dev/null &&
    touch "$prefix/.kestrune-compiled"
}

# Only 3.13: the module is built and tested for no other version.
find_python() {
  local p
  if p=$(command -v python3.13t 2>/dev/null) && is_free_threaded_313 "$p"; then
    echo "$p"; return 0
  fi
  local prefix="$CACHE/python-ft"
  build_python "$prefix" >&2
  echo "$prefix/bin/python3.13t"
}

usage() {
  local packages
  packages=$(printf '%s\n' "${SYSTEM_PACKAGES[*]}" | fold -s -w 84 | sed 's/^/     /')
  cat <<EOF
usage: bash scripts/setup.sh [--tsan-python]

Sets up this checkout and builds the module, in this order:
  1. installs the system packages that are missing, with apt-get (through sudo unless run
     as root):
$packages
  2. takes python3.13t from the PATH if it is a free-threaded 3.13, or else builds one from
     Debian's $PY_SRC_PKG source package into $CACHE/python-ft (a few minutes, once)
  3. makes the virtual environment $VENV with it
  4. installs pip, pytest, scikit-build-core and NumPy (a wheel, for its tests) there, then
     builds kestrune and installs it (pip install ., a few minutes)
  5. checks the import and runs every example in examples/ against the fake controllers
     (a Stream Motion one that ends 1, having missed a cycle on a busy machine, twice more)

Deletes only what it made: its CPython build folders under $CACHE/src, and a virtual
environment it made earlier (marked by $VENV_MARK) whose interpreter is no longer a
free-threaded 3.13. Any other environment at $VENV is left as it is and the set-up stops.

options:
  --tsan-python  only step 1, then the ThreadSanitizer build of the interpreter into
                 $CACHE/python-ft-tsan (about ten minutes, once); prints its path
  -h, --help     show this text and exit

environment:
  KESTRUNE_CACHE            interpreter builds, ccache, fuzz corpus
                            (default \${XDG_CACHE_HOME:-~/.cache}/kestrune)
  KESTRUNE_VENV             the virtual environment to make (default .venv in the checkout)
  KESTRUNE_DEBIAN_ARCHIVE   the Debian archive's URI (default: from the machine's apt sources)
  KESTRUNE_DEBIAN_KEYRING   its keyring
EOF
}

# Stops, before anything is installed, when $VENV is somebody else's environment that the
# set-up could not use: it would have to delete it.
check_venv() {
  [ -e "$VENV" ] || [ -L "$VENV" ] || return 0
  [ -f "$VENV/$VENV_MARK" ] && return 0
  [ -x "$VENV/bin/python" ] && is_free_threaded_313 "$VENV/bin/python" && return 0
  local found
  if [ -x "$VENV/bin/python" ]; then
    found="a Python $("$VENV/bin/python" -c 'import sys; print(sys.version.split()[0])' 2>/dev/null || echo "?")"
    found+=" environment, not the free-threaded 3.13 the module needs"
  elif [ -L "$VENV/bin/python" ] && [ ! -e "$VENV/bin/python" ]; then
    found="an environment whose bin/python links to $(readlink "$VENV/bin/python"), which does not exist"
  elif [ -e "$VENV/bin/python" ]; then
    found="an environment whose bin/python is not executable"
  else
    found="something that is not a Python environment (no bin/python)"
  fi
  cat >&2 <<EOF
setup: $VENV is $found, and this set-up did not make it.
It is left as it is. Move it away (e.g. mv "$VENV" "$VENV.old"), or set KESTRUNE_VENV
to another folder for the set-up's environment (the test scripts honour it too).
EOF
  exit 1
}

main() {
  local tsan_only=false
  while [ $# -gt 0 ]; do
    case $1 in
      -h | --help) usage; return 0 ;;
      --tsan-python) tsan_only=true ;;
      *) echo "setup: unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
  done
  $tsan_only || check_venv
  install_system_packages
  if $tsan_only; then
    # Only the ThreadSanitizer interpreter, for the race gate.
    local prefix="$CACHE/python-ft-tsan"
    build_python "$prefix" --with-thread-sanitizer
    compile_library "$prefix" >&2 || { echo "setup: byte-compiling $prefix failed" >&2; exit 1; }
    echo "$prefix/bin/python3.13t"
    return 0
  fi
  local py
  py=$(find_python)
  log "interpreter: $py"
  local vpy="$VENV/bin/python"
  if [ ! -x "$vpy" ] || ! is_free_threaded_313 "$vpy"; then
    # Only an environment of ours gets here (check_venv stopped at any other).
    rm -rf "$VENV"
    "$py" -m venv "$VENV"
    touch "$VENV/$VENV_MARK"
  fi
  log "environment: $VENV"
  "$vpy" -m pip install -q --upgrade pip
  "$vpy" -m pip install -q -r "$ROOT/requirements-dev.txt" -r "$ROOT/requirements-numpy.txt"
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
  # Every example against the fake controllers, so a broken one fails the set-up.
  local example
  for example in quickstart.py stmo_quickstart.py "stmo_control_loop.py --seconds 1" \
                 "hspo_receiver.py --seconds 1" hmi_ports.py hmi_variables.py several_controllers.py; do
    log "example: $example"
    run_example "$vpy" "$example"
  done
  return 0
}

# A Stream Motion example answers the controller every 8 ms. On a machine busy with the builds
# that run beside the set-up it can miss a cycle; it then says so and ends 1. Such a run is
# made again, twice at most: a broken example still fails, and the tests check its verdicts.
run_example() {
  local vpy=$1 example=$2 err status try
  err=$(mktemp)
  for try in 1 2 3; do
    status=0
    # shellcheck disable=SC2086  # the entry is the script and its arguments
    (cd /tmp && "$vpy" "$ROOT"/examples/$example) 2>"$err" || status=$?
    cat "$err" >&2
    case $example in stmo_*) ;; *) break ;; esac
    if [ "$status" -ne 1 ] || grep -q Traceback "$err" || [ "$try" -eq 3 ]; then break; fi
    log "example: $example ended 1 (run $try); made again"
  done
  rm -f "$err"
  return "$status"
}

# Sourced (to run one step, e.g. debian_source_line), it only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
