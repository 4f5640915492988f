# Sourced by every script: where the caches live, which environment and interpreter the
# scripts use, and how builds share their objects.
# Interpreter builds, ccache and the fuzz corpus live outside the checkout,
# so a fresh clone (in any folder) reuses them.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${KESTRUNE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrune}
JOBS=$(nproc 2>/dev/null || echo 2)
# The virtual environment the set-up makes; KESTRUNE_VENV puts it elsewhere.
VENV=$(realpath -m "${KESTRUNE_VENV:-$ROOT/.venv}")
# The interpreter the builds and tests use: KESTRUNE_PYTHON (one whose environment has the
# module and pytest installed), else the set-up's environment.
PY=${KESTRUNE_PYTHON:-$VENV/bin/python}
export CCACHE_DIR=${CCACHE_DIR:-$CACHE/ccache}
# Paths inside the checkout hash relative to it, and the build folder is not
# hashed: the same source with the same flags is compiled once, whichever
# build folder or clone asks for it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
# ccache keys on the compiler's name too: pip's build calls it g++, so every build does.
export CXX=${CXX:-g++}

# The C++ test build (also where the stubs' type tool is built): Release, like the installed
# extension, so the shared sources come out of ccache.
CPP_TESTS=$ROOT/build/cpp-tests
configure_cpp_tests() {
  cmake -S "$ROOT" -B "$CPP_TESTS" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKESTRUNE_EXTENSION=OFF -DKESTRUNE_TESTS=ON -DPython_EXECUTABLE="$PY" >/dev/null
}

# The whole C++ test build, under its lock (CI makes it in the background; see with_lock).
build_cpp_tests() {
  with_lock "$ROOT/build/locks/cpp-tests" make_cpp_tests
}

make_cpp_tests() {
  configure_cpp_tests && cmake --build "$CPP_TESTS" -j"$JOBS"
}

# True when $1 is the interpreter the module is built and tested for: a free-threaded 3.13.
is_free_threaded_313() {
  "$1" - <<'PY' 2>/dev/null
import sys, sysconfig
ok = sys.version_info[:2] == (3, 13) and sysconfig.get_config_var("Py_GIL_DISABLED") == 1
sys.exit(0 if ok else 1)
PY
}

# Stops with status 2 unless KESTRUNE_FUZZ_SECONDS is a whole number of seconds above 0:
# libFuzzer reads 0, a negative number or a word as "no time limit" and never stops.
check_fuzz_seconds() {
  local secs=${KESTRUNE_FUZZ_SECONDS:-60}
  [[ $secs =~ ^[1-9][0-9]*$ ]] && return 0
  echo "KESTRUNE_FUZZ_SECONDS must be a whole number of seconds above 0, not '$secs'" >&2
  exit 2
}

# Runs "$@" holding the lock file $1 (made, with its folder, if missing): runs that share a
# cache or a build folder, such as CI's background builds and its gates, take turns there.
# The lock is the shell's; what "$@" starts does not hold it.
with_lock() {
  local file=$1
  shift
  mkdir -p "$(dirname "$file")" || return 1
  { flock 9 && "$@" 9>&-; } 9>"$file"
}

# Runs "$@" as the phase named $1 and prints its wall time, so a slow phase shows in CI's
# output; with KESTRUNE_PHASE_LOG set the time is also appended there for a summary.
# With KESTRUNE_PLANT_FAILURE set (see planted_failure) the phase named there fails at once in
# place of its work and every other phase is skipped.
phase() {
  local name=$1 t0=$SECONDS status=0 said
  shift
  if [ -z "${KESTRUNE_PLANT_FAILURE:-}" ]; then
    "$@" || status=$?
  elif [ "$name" = "$KESTRUNE_PLANT_FAILURE" ]; then
    planted_failure "$name" || status=$?
  else
    said="skipped (KESTRUNE_PLANT_FAILURE)"
  fi
  local line
  line=$(printf '%-30s %5d s  %s' "$name" $((SECONDS - t0)) "${said:-$([ $status -eq 0 ] && echo ok || echo "failed ($status)")}")
  printf '==> time: %s\n' "$line"
  [ -z "${KESTRUNE_PHASE_LOG:-}" ] || printf '%s\n' "$line" >>"$KESTRUNE_PHASE_LOG"
  return $status
}

# The failing step a planted failure puts in place of a phase's work: a run with
# KESTRUNE_PLANT_FAILURE set to a phase's name (as its time line shows it) checks in seconds
# that a failing phase fails the whole run, which must then end non-zero.
planted_failure() {
  echo "$1: failed as planted by KESTRUNE_PLANT_FAILURE" >&2
  return 1
}

# Run rather than sourced: it only answers.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  env_usage() {
    cat <<USAGE
usage: bash scripts/env.sh --help

Sourced by the other scripts (source scripts/env.sh), not run: it sets where the caches
live and which environment and interpreter the scripts use. Installs and deletes nothing.
  CACHE       $CACHE
              (KESTRUNE_CACHE, else \${XDG_CACHE_HOME:-~/.cache}/kestrune): the interpreter
              builds, ccache (CCACHE_DIR, default \$CACHE/ccache) and the fuzz corpus
  VENV        $VENV
              (KESTRUNE_VENV, else .venv of the checkout): the set-up's environment
  PY          $PY
              (KESTRUNE_PYTHON, else \$VENV/bin/python): the interpreter of the builds and tests
  -h, --help  show this text and exit
USAGE
  }
  case ${1:-} in
    -h | --help) env_usage; exit 0 ;;
    *) echo "env.sh: this file is sourced by the other scripts, not run${1:+ (not with: $*)}" >&2
       env_usage >&2; exit 2 ;;
  esac
fi
