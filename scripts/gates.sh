#!/usr/bin/env bash
# The long test modes, run by `scripts/test.sh --asan|--tsan|--fuzz` and by CI:
#   asan  C++ tests (leak checking on) and the pytest suite (but the tests marked
#         realtime) against an AddressSanitizer + UndefinedBehaviorSanitizer build
#   tsan  C++ tests and the threaded pytest tests on a ThreadSanitizer build of
#         the free-threaded interpreter and of the extension
#   fuzz  each libFuzzer target for KESTRUNE_FUZZ_SECONDS (60) under ASan/UBSan
# asan and tsan write every sanitizer report to a log file under build/<mode>/reports;
# any such file fails the run, so a report from a subprocess whose exit code a test
# ignores still counts. fuzz keeps each target's output in build/fuzz/logs and fails
# when a target stops on a crash, leak, timeout or sanitizer report.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
VPY=$PY

log() { printf '==> %s\n' "$*"; }

# Fresh report directory for one mode.
reports_dir() {
  local d="$ROOT/build/$1/reports"
  rm -rf "$d" && mkdir -p "$d"
  echo "$d"
}

# Fails (and shows them) when sanitizer reports were written.
check_reports() {
  local d=$1 files
  files=$(find "$d" -type f -size +0 2>/dev/null)
  [ -z "$files" ] && return 0
  echo "sanitizer reports in $d:" >&2
  for f in $files; do
    echo "---- $f" >&2
    head -n 80 "$f" >&2
  done
  return 1
}

# Sanitizer builds at -O1: the level the sanitizers are meant for, and quicker to compile.
SAN_OPT=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1)

configure_cpp() {
  local build=$1; shift
  cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRUNE_EXTENSION=OFF -DKESTRUNE_TESTS=ON "$@" >/dev/null &&
  cmake --build "$build" -j"$JOBS"
}

# The gates' builds, each under a lock of its own: CI makes them in the background while the
# tests run (test.sh --all), and the gate that needs one waits for it there and then finds
# it done.
LOCKS="$ROOT/build/locks"
ASAN=(-DKESTRUNE_SANITIZE=address,undefined "${SAN_OPT[@]}")
TSAN=(-DKESTRUNE_SANITIZE=thread "${SAN_OPT[@]}")

build_asan_cpp() {
  with_lock "$LOCKS/asan-cpp" configure_cpp "$ROOT/build/asan/cpp" "${ASAN[@]}" -DPython_EXECUTABLE="$VPY"
}

build_asan_ext() {
  with_lock "$LOCKS/asan-ext" bash "$ROOT/scripts/dev-build.sh" "$ROOT/build/asan/ext" "${ASAN[@]}" >/dev/null
}

# $1: the ThreadSanitizer venv's python.
build_tsan_cpp() {
  with_lock "$LOCKS/tsan-cpp" configure_cpp "$ROOT/build/tsan/cpp" "${TSAN[@]}" -DPython_EXECUTABLE="$1"
}

build_tsan_ext() {
  KESTRUNE_PYTHON="$1" with_lock "$LOCKS/tsan-ext" bash "$ROOT/scripts/dev-build.sh" "$ROOT/build/tsan/ext" \
    "${TSAN[@]}" >/dev/null
}

configure_fuzz() {
  CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRUNE_EXTENSION=OFF -DKESTRUNE_FUZZ=ON -DKESTRUNE_SANITIZE=address,undefined >/dev/null &&
  cmake --build "$ROOT/build/fuzz" -j"$JOBS"
}

build_fuzz() {
  with_lock "$LOCKS/fuzz" configure_fuzz
}

# Verifies that `python` imports the extension from `stage`, not the installed one.
check_staged() {
  local python=$1 stage=$2
  PYTHONPATH="$stage" "$python" -c "
import sys, kestrune._kestrune_core as c
sys.exit(0 if c.__file__.startswith('$stage/') else 'staged extension not picked: ' + c.__file__)"
}

gate_asan() {
  local base="$ROOT/build/asan" status=0 rep
  rep=$(reports_dir asan)
  local ubsan="print_stacktrace=1:halt_on_error=1:log_path=$rep/ubsan"

  log "ASan/UBSan: C++ tests (leak checking on)"
  if build_asan_cpp; then
    ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$rep/asan-cpp" \
    LSAN_OPTIONS="suppressions=$ROOT/tests/asan/lsan-suppressions.txt:print_suppressions=0" \
    UBSAN_OPTIONS="$ubsan" \
      ctest --test-dir "$base/cpp" --output-on-failure -j"$JOBS" || status=1
  else
    echo "ASan C++ build failed" >&2; status=1
  fi

  log "ASan/UBSan: pytest suite"
  if build_asan_ext; then
    # The interpreter is not instrumented, so the runtime is preloaded.  CPython
    # leaks by design at exit, so leak checking stays off here (the C++ tests have it).
    local preload
    preload=$(gcc -print-file-name=libasan.so)
    export LD_PRELOAD="$preload"
    export ASAN_OPTIONS="detect_leaks=0:log_path=$rep/asan-py"
    export UBSAN_OPTIONS="$ubsan"
    # The tests marked realtime run whole motions of the examples in real time; the driver
    # paths they use are in the driver tests, which run here.
    if check_staged "$VPY" "$base/ext/stage"; then
      (cd "$ROOT" && PYTHONPATH="$base/ext/stage" "$VPY" -m pytest -q -p no:cacheprovider -m "not realtime" "$@") || status=1
    else
      status=1
    fi
    unset LD_PRELOAD ASAN_OPTIONS UBSAN_OPTIONS
  else
    echo "ASan extension build failed" >&2; status=1
  fi
  check_reports "$rep" || status=1
  return $status
}

# Prints an interpreter's version as its library folder names it (e.g. 3.13t).
python_tag() {
  "$1" - <<'PY' 2>/dev/null
import sys, sysconfig
print("%d.%d%s" % (*sys.version_info[:2], "t" if sysconfig.get_config_var("Py_GIL_DISABLED") else ""))
PY
}

# True when the venv's interpreter imports what the gate runs there (pytest).
tsan_venv_works() {
  "$1/bin/python" -c 'import pytest' >/dev/null 2>&1
}

# The ThreadSanitizer interpreter and a venv with pytest made from it, both
# cached outside the checkout; prints the venv's python.
tsan_env() {
  log "TSan: interpreter (cached in $CACHE/python-ft-tsan)" >&2
  local tpy
  tpy=$(bash "$ROOT/scripts/setup.sh" --tsan-python | tail -n 1) || { echo "TSan interpreter build failed" >&2; return 1; }
  with_lock "$CACHE/locks/venv-tsan" make_tsan_venv "$tpy" >&2 || return 1
  echo "$CACHE/venv-tsan/bin/python"
}

# The venv of tsan_env, from the ThreadSanitizer interpreter $1, unless it is there and works.
make_tsan_venv() {
  local tpy=$1 venv="$CACHE/venv-tsan"
  # An earlier version of this script marked venvs whose packages the interpreter cannot see.
  if [ ! -f "$venv/.kestrune-complete" ] || ! tsan_venv_works "$venv"; then
    rm -rf "$venv"
    # pip under ThreadSanitizer takes minutes; the set-up's interpreter installs the same
    # (pure-Python) packages in seconds, but into lib/python<its version>: only when that
    # is the ThreadSanitizer interpreter's version too.
    local installer=("$venv/bin/python" -m pip install -q) shortcut=false tag
    if [ -x "$PY" ] && tag=$(python_tag "$PY") && [ -n "$tag" ] && [ "$tag" = "$(python_tag "$tpy")" ]; then
      installer=("$PY" -m pip install -q --prefix "$venv" --ignore-installed)
      shortcut=true
    fi
    "$tpy" -m venv --without-pip "$venv" >&2 &&
      { $shortcut || "$venv/bin/python" -m ensurepip -q >&2; } &&
      "${installer[@]}" -r "$ROOT/requirements-dev.txt" >&2 &&
      tsan_venv_works "$venv" &&
      touch "$venv/.kestrune-complete" || { echo "TSan venv failed" >&2; return 1; }
  fi
}

gate_tsan() {
  local base="$ROOT/build/tsan" status=0 rep
  rep=$(reports_dir tsan)
  local tvpy
  tvpy=$(tsan_env) || return 1
  # Suppressions cover CPython itself only; see the file.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan/suppressions.txt:log_path=$rep/tsan"

  log "TSan: C++ tests"
  if build_tsan_cpp "$tvpy"; then
    ctest --test-dir "$base/cpp" --output-on-failure -j"$JOBS" || status=1
  else
    echo "TSan C++ build failed" >&2; status=1
  fi

  log "TSan: threaded pytest tests (marker 'threaded')"
  if build_tsan_ext "$tvpy" && check_staged "$tvpy" "$base/ext/stage"; then
    (cd "$ROOT" && PYTHONPATH="$base/ext/stage" "$tvpy" -m pytest -q -p no:cacheprovider -m threaded "$@") || status=1
  else
    echo "TSan extension build failed" >&2; status=1
  fi
  unset TSAN_OPTIONS
  check_reports "$rep" || status=1
  return $status
}

# Every tests/fuzz/fuzz_<name>.cpp is a target; CMake builds the same list.
FUZZ_TARGETS=()
for f in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
  f=${f##*/fuzz_}
  FUZZ_TARGETS+=("${f%.cpp}")
done

# The fuzz targets under way: ended with the script however it ends (an & job ignores
# Ctrl-C in a script and would outlive it).
FUZZ_PIDS=()
stop_fuzzers() {
  [ ${#FUZZ_PIDS[@]} -eq 0 ] || kill "${FUZZ_PIDS[@]}" 2>/dev/null
}

gate_fuzz() {
  local base="$ROOT/build/fuzz" status=0 secs=${KESTRUNE_FUZZ_SECONDS:-60}
  # libFuzzer stops with a non-zero status on a crash, leak, timeout or sanitizer report.
  local logs="$base/logs"
  rm -rf "$logs" && mkdir -p "$logs"
  log "fuzz: building the targets with clang"
  build_fuzz || { echo "fuzz build failed" >&2; return 1; }
  mkdir -p "$base/artifacts"
  # The targets run side by side; the grown corpus is cached outside the checkout.
  local t
  trap stop_fuzzers EXIT
  for t in "${FUZZ_TARGETS[@]}"; do
    local work="$CACHE/fuzz-corpus/$t"
    mkdir -p "$work"
    log "fuzz: $t for ${secs}s"
    ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$base/fuzz_$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$base/artifacts/$t-" \
        "$work" "$ROOT/tests/fuzz/corpus/$t" >"$logs/$t.txt" 2>&1 &
    FUZZ_PIDS+=($!)
  done
  local i=0
  for t in "${FUZZ_TARGETS[@]}"; do
    if wait "${FUZZ_PIDS[$i]}"; then
      grep -E '^(stat::number_of_executed_units|Done )' "$logs/$t.txt" | sed "s/^/  $t: /"
    else
      echo "fuzz target $t failed:" >&2
      grep -v -E '^#[0-9]+' "$logs/$t.txt" | tail -n 60 >&2
      status=1
    fi
    i=$((i + 1))
  done
  FUZZ_PIDS=()
  return $status
}

usage() {
  cat <<EOF
usage: bash scripts/gates.sh asan|tsan [PYTEST ARGS ...]
       bash scripts/gates.sh fuzz|tsan-env|asan-build|tsan-build|fuzz-build

The reliability gates (also run as bash scripts/test.sh --asan|--tsan|--fuzz):
  asan      builds the C++ tests and the extension with AddressSanitizer and
            UndefinedBehaviorSanitizer into build/asan; runs CTest with leak checking, then
            the pytest suite, but the tests marked 'realtime', with the sanitizer runtime
            preloaded into the interpreter
  tsan      builds the same with ThreadSanitizer into build/tsan and runs CTest, then the
            pytest tests marked 'threaded' on the ThreadSanitizer interpreter
  fuzz      builds the libFuzzer targets of tests/fuzz with clang into build/fuzz and runs
            each for KESTRUNE_FUZZ_SECONDS (default 60); the grown corpus is kept in
            $CACHE/fuzz-corpus
  tsan-env  only makes the ThreadSanitizer interpreter ($CACHE/python-ft-tsan, built by
            scripts/setup.sh --tsan-python, which installs missing system packages with
            apt-get) and its virtual environment ($CACHE/venv-tsan)
  asan-build, tsan-build, fuzz-build
            only the builds of that gate (tsan-build makes what tsan-env makes first), which
            the gate then finds done; two runs of one build take turns (build/locks)
  -h, --help  show this text and exit

asan and tsan replace their report folder build/<gate>/reports and fail on any sanitizer
report written there; PYTEST ARGS go to their pytest run. fuzz takes no other argument: it
replaces build/fuzz/logs (each target's output) and fails when a target stops on a crash,
leak, timeout or sanitizer report (the input is saved in build/fuzz/artifacts).
Interpreter for asan and the builds: KESTRUNE_PYTHON if set, else $VENV/bin/python.
EOF
}

for arg in "$@"; do
  case $arg in -h | --help) usage; exit 0 ;; esac
done
mode=${1:-}
shift || true
case $mode in
  fuzz | tsan-env | asan-build | tsan-build | fuzz-build)
    [ $# -eq 0 ] || { echo "gates: $mode takes no other arguments, not: $*" >&2; usage >&2; exit 2; } ;;
esac
[ "$mode" != fuzz ] || check_fuzz_seconds
case "$mode" in
  asan) gate_asan "$@" ;;
  tsan) gate_tsan "$@" ;;
  tsan-env) tsan_env >/dev/null ;;
  asan-build) build_asan_cpp && build_asan_ext ;;
  tsan-build) tvpy=$(tsan_env) && build_tsan_cpp "$tvpy" && build_tsan_ext "$tvpy" ;;
  fuzz-build) build_fuzz ;;
  fuzz) gate_fuzz "$@" ;;
  *) usage >&2; exit 2 ;;
esac
