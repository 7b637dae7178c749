#!/usr/bin/env bash
# The whole test suite from a fresh machine: set-up, the native suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the thread tests under
# ThreadSanitizer, then both Windows builds and their Wine integration tests.
# Exits non-zero when anything fails.
set -uo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
log_dir="$top/build/test-logs"

"$top/scripts/setup.sh" || { echo "set-up failed"; exit 1; }
mkdir -p "$log_dir"

passed=0
failed=0
status=0

# run_ctest NAME ARGS...: runs ctest, adds its counts to the totals.
run_ctest() {
  local name=$1
  shift
  echo "=== $name"
  local out="$log_dir/$name.log"
  ctest "$@" 2>&1 | tee "$out"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1)
  if [ -n "$line" ]; then
    local total bad
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  elif [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
}

build() { # preset
  echo "=== build $1"
  if ! { cmake --preset "$1" >"$log_dir/configure-$1.log" 2>&1 &&
         cmake --build --preset "$1" -j "$jobs" >"$log_dir/build-$1.log" 2>&1; }; then
    tail -n 60 "$log_dir/configure-$1.log" "$log_dir/build-$1.log" 2>/dev/null
    echo "build $1 failed"
    failed=$((failed + 1))
    status=1
    return 1
  fi
}

if build native-asan; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest native-asan --test-dir build/native-asan -j "$jobs" --output-on-failure
fi
if build native-tsan; then
  TSAN_OPTIONS=halt_on_error=1 run_ctest native-tsan --test-dir build/native-tsan -L threads -j "$jobs" \
    --output-on-failure --no-tests=ignore
fi
# libFuzzer targets: each replays its corpus and then fuzzes for a short, bounded time.
if build native-fuzz; then
  run_ctest native-fuzz --test-dir build/native-fuzz -L fuzz -j "$jobs" --output-on-failure --no-tests=ignore
fi
# The optimised native build holds the slidepack tool that the Wine tests make fixtures with.
build native-release || true
# The setup-program tests of either suite carry both saver builds.
build win64 || true
for preset in win32 win64; do
  if build "$preset"; then
    run_ctest "wine-$preset" --test-dir "build/$preset" -L wine --output-on-failure --no-tests=error
  fi
done

echo
echo "Logs: $log_dir"
echo "total: $passed passed, $failed failed"
exit $status
