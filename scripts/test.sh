#!/usr/bin/env bash
# Installs what is missing (test tools and map servers included), builds and
# runs every test. The tests start their own map servers and message buses
# on loopback and stop them again.
#
#   scripts/test.sh [CTEST ARGS...]             plain build in build/
#   scripts/test.sh --sanitize [CTEST ARGS...]  AddressSanitizer + UBSan build in
#                                               build-asan/, every test, bus and GUI
#                                               tests included (no benchmarks)
#   RASTREL_CI=1 (set by .ci/run)               both builds with line tables only (-g1)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
here="$(pwd)"

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi

bash scripts/install-deps.sh --with-tests

# CTest with every output kept. When tests fail, their output is printed
# again at the very end (where a CI log's tail shows it) and they run once
# more, alone. Tests that talk to real map servers or start CAD hosts (labels
# "peers" and "bus") depend on a busy machine's timing: when only such tests
# failed and all of them pass when run again, the run counts as passed and
# their names are listed as unsteady. Any other failure fails the run.
run_ctest() {
  local timeout=$1
  shift
  local rc=0
  ctest --output-on-failure --timeout "$timeout" -j "$(nproc)" "$@" || rc=$?
  local failed=Testing/Temporary/LastTestsFailed.log
  [ "$rc" = 0 ] && return 0
  [ -s "$failed" ] || return "$rc"
  local names
  names=$(cut -d: -f2- "$failed")
  echo "== output of the failed tests"
  while read -r name; do
    awk -v name="$name" '(p = index($0, " Testing: ")) && substr($0, p + 10) == name {on=1}
      on {print} on && /^<end of output>/ {exit}' Testing/Temporary/LastTest.log | tail -n 80
  done <<< "$names"
  local integration
  integration=$(ctest -N -L '^(bus|peers)$' 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
  local others
  others=$(grep -vxF -f <(printf '%s\n' "$integration") <<< "$names" || true)
  echo "== the failed tests run once more, alone"
  if ctest --rerun-failed --output-on-failure --timeout "$timeout" && [ -z "$others" ]; then
    echo "== UNSTEADY: these tests failed once and passed when run again:"
    sed 's/^/   /' <<< "$names"
    return 0
  fi
  return "$rc"
}

# A CI run (RASTREL_CI=1, .ci/run) builds from scratch: line tables (-g1)
# are all its reports and backtraces need, and they cost much less to
# compile and link than full debug information.
debug=-g
ci_flags=()
if [ "${RASTREL_CI:-0}" = 1 ]; then
  debug=-g1
  ci_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG")
fi

if [ "$sanitize" = 0 ]; then
  bash scripts/build.sh "${ci_flags[@]}"
  BUILD_DIR=${RASTREL_BUILD_DIR:-build}
  cd "$BUILD_DIR"
  run_ctest 600 "$@"
  exit
fi

BUILD_DIR=${RASTREL_ASAN_BUILD_DIR:-build-asan}
CXX_BIN=${CXX:-c++}
# Every undefined behaviour stops the program (no recovery); float-cast-overflow
# is not part of -fsanitize=undefined in GCC, so it is asked for where the
# compiler has it.
san="-fsanitize=address,undefined"
if echo 'int main(){}' | "$CXX_BIN" -fsanitize=float-cast-overflow -x c++ - -o /dev/null 2>/dev/null; then
  san="$san,float-cast-overflow"
fi
flags="$san -fno-sanitize-recover=all -fno-omit-frame-pointer"
# -O1 keeps the sanitizer build quick and its reports readable.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 $debug" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 $debug" \
  -DRASTREL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" -DCMAKE_MODULE_LINKER_FLAGS="$san"
cmake --build "$BUILD_DIR"

# The programs the tests start (rastrel-cli, rastrel-cadhost, the break
# window) inherit these. Leak checks stay on; the suppression file lists only
# allocations that system libraries keep for the life of the process.
# strndup is not intercepted: libxkbcommon-x11, which every window on an X
# display goes through, hands it a length past the end of an X reply.
export ASAN_OPTIONS="intercept_strndup=0:detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=0:suppressions=$here/scripts/sanitizer/asan.supp"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/scripts/sanitizer/ubsan.supp"
cd "$BUILD_DIR"
run_ctest 900 "$@"
