#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in a build folder of their own, and runs each
# for a bounded time. Not part of the normal build or of ctest.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
#   FUZZ_TARGETS="LispFuzzer DxfReaderFuzzer" scripts/fuzz.sh 120   (some only)
# Each target starts from its seed corpus of real files, fuzz/seeds/<target>/,
# and keeps what it found in build-fuzz/runs/<target>-corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
out="$build/runs"

need=()
command -v clang >/dev/null 2>&1 || need+=(clang)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y --no-install-recommends "${need[@]}" || { $SUDO apt-get update; $SUDO apt-get install -y --no-install-recommends "${need[@]}"; }
fi

cmake -S "$here/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every target of fuzz/targets.cmake, or those named in FUZZ_TARGETS.
read -r -a targets <<< "${FUZZ_TARGETS:-$(sed -n 's/^rastrel_fuzzer(\([A-Za-z0-9]*\) .*/\1Fuzzer/p' "$here/fuzz/targets.cmake" | tr '\n' ' ')}"
# The Python harness is not a libFuzzer target (it runs after them).
native=()
for t in "${targets[@]}"; do [ "$t" = FreeCadBridgeFuzzer ] || native+=("$t"); done
targets=("${native[@]}")
if [ ${#targets[@]} -gt 0 ]; then cmake --build "$build" --target "${targets[@]}"; fi

mkdir -p "$out"
status=0
for target in "${targets[@]}"; do
  corpus="$out/$target-corpus"
  mkdir -p "$corpus"
  seeds="$here/fuzz/seeds/$target"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "== $target: ${seconds}s"
  if ! (cd "$out" && ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
        QT_QPA_PLATFORM=offscreen "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -max_len=65536 -artifact_prefix="$out/$target-" "$corpus" 2>"$out/$target.log"); then
    echo "!! $target found a problem; see $out/$target.log and $out/$target-crash-*"
    status=1
  fi
  tail -n 3 "$out/$target.log"
done
# The FreeCAD bridge's readers are Python, fuzzed by a harness of their own
# (standard library only) for the same time.
if [ -z "${FUZZ_TARGETS:-}" ] || [[ " ${FUZZ_TARGETS} " == *" FreeCadBridgeFuzzer "* ]]; then
  corpus="$out/FreeCadBridgeFuzzer-corpus"
  mkdir -p "$corpus"
  cp -n "$here/fuzz/seeds/FreeCadBridgeFuzzer"/* "$corpus"/ 2>/dev/null || true
  echo "== FreeCadBridgeFuzzer: ${seconds}s"
  if ! /usr/bin/python3 "$here/fuzz/FreeCadBridgeFuzzer.py" --seconds "$seconds" "$corpus"; then
    echo "!! FreeCadBridgeFuzzer found a problem; see $out/FreeCadBridgeFuzzer-crash-*"
    status=1
  fi
fi
exit $status
