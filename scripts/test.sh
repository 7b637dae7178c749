#!/usr/bin/env bash
# The whole test suite from a fresh machine: set-up, the native suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the thread tests under
# ThreadSanitizer, then both Windows builds and their Wine integration tests.
# Exits non-zero when anything fails or a test skips that is not allowed to
# (tests/allowed-skips.txt).
#
#   scripts/test.sh [--native] [--wine] [--arch i686|x86_64] [--only PATTERN]
#
# --native runs only the native suites, --wine only the Wine suites (both: both,
# the default); --arch picks one Windows build; --only runs the tests whose ctest
# name matches PATTERN (ctest -R), e.g. --only DataFile or --only test_fullscreen_show.
set -uo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

usage() {
  sed -n '/^#   scripts/p' "$0" | sed 's/^# *//' >&2
  exit 2
}

want_native=0
want_wine=0
arches=(i686 x86_64)
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --native) want_native=1 ;;
    --wine) want_wine=1 ;;
    --arch)
      [ $# -ge 2 ] || usage
      case $2 in i686 | x86_64) arches=("$2") ;; *) usage ;; esac
      shift ;;
    --only)
      [ $# -ge 2 ] || usage
      only=(-R "$2")
      shift ;;
    *) usage ;;
  esac
  shift
done
if [ $want_native -eq 0 ] && [ $want_wine -eq 0 ]; then
  want_native=1
  want_wine=1
fi

jobs=$(nproc)
# The Wine tests spend most of their time waiting for windows and frames; each
# has its own prefix and display, so even two cores run two of them at a time.
wine_jobs=$((jobs < 2 ? 2 : jobs))
log_dir="$top/build/test-logs"
allowed_skips="$top/tests/allowed-skips.txt"

"$top/scripts/setup.sh" || { echo "set-up failed"; exit 1; }
mkdir -p "$log_dir"

passed=0
failed=0
skipped=0
ran=0
status=0
unexpected_skips=()

# run_ctest NAME ARGS...: runs ctest, adds its counts to the totals.
run_ctest() {
  local name=$1
  shift
  echo "=== $name"
  ctest "$@" "${only[@]}" 2>&1 | tee "$log_dir/$name.log"
  count_results "$name" "${PIPESTATUS[0]}"
}

# count_results NAME RC: adds the counts of ctest's log NAME, which ended with
# RC, to the totals. ctest counts a skipped test as passed, so each test's own
# result line is read instead.
count_results() {
  local name=$1 rc=$2
  local out="$log_dir/$name.log"
  local results test result
  results=$(sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: +([^ ]+) \.*[ *]*(.*[^ ]) +[0-9.]+ +sec$/\1 \2/p' "$out")
  while read -r test result; do
    [ -n "$test" ] || continue
    ran=$((ran + 1))
    case $result in
      Passed) passed=$((passed + 1)) ;;
      Skipped*)
        skipped=$((skipped + 1))
        if ! grep -qE "^$test( |$)" "$allowed_skips" 2>/dev/null; then
          unexpected_skips+=("$test")
          status=1
        fi ;;
      *) failed=$((failed + 1)) ;;
    esac
  done <<<"$results"
  if [ "$rc" -ne 0 ]; then
    status=1
    [ -n "$results" ] || failed=$((failed + 1))
  fi
}

# The Wine tests of a build that share nothing with others run side by side;
# those that need the whole machine for their figures follow, one at a time.
# -FA keeps the prefix fixture out of the second run: the first one made the
# prefix (and a test makes it itself when it is missing).
wine_ctest_args=(-L wine -LE whole-machine --output-on-failure --no-tests=ignore)
run_whole_machine_tests() { # preset
  run_ctest "wine-$1-whole-machine" --test-dir "build/$1" -L whole-machine -FA 'wine_prefix_.*' -j 1 \
    --output-on-failure --no-tests=ignore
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

started=$(date +%s)
if [ $want_native -eq 1 ]; then
  if build native-asan; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
      run_ctest native-asan --test-dir build/native-asan -j "$jobs" --output-on-failure --no-tests=ignore
  fi
  if build native-tsan; then
    TSAN_OPTIONS=halt_on_error=1 run_ctest native-tsan --test-dir build/native-tsan -L threads -j "$jobs" \
      --output-on-failure --no-tests=ignore
  fi
  # libFuzzer targets: each replays its corpus and then fuzzes for a short, bounded time.
  if build native-fuzz; then
    run_ctest native-fuzz --test-dir build/native-fuzz -L fuzz -j "$jobs" --output-on-failure --no-tests=ignore
  fi
fi
if [ $want_wine -eq 1 ]; then
  # The optimised native build holds the slidepack tool that the Wine tests make fixtures with.
  if build native-release; then
    # The setup-program tests of either suite carry both saver builds.
    win64_built=0
    build win64 && win64_built=1
    presets=()
    for arch in "${arches[@]}"; do
      preset=$([ "$arch" = i686 ] && echo win32 || echo win64)
      if { [ "$preset" = win64 ] && [ $win64_built -eq 1 ]; } || { [ "$preset" = win32 ] && build win32; }; then
        presets+=("$preset")
      fi
    done
    if [ ${#presets[@]} -eq 2 ] && [ "$jobs" -ge 8 ]; then
      # Cores enough for both builds' suites at once: they share them, each
      # writing its own log, shown when it has ended.
      pids=()
      for preset in "${presets[@]}"; do
        ctest --test-dir "build/$preset" "${wine_ctest_args[@]}" -j $((wine_jobs / 2)) "${only[@]}" \
          >"$log_dir/wine-$preset.log" 2>&1 &
        pids+=($!)
      done
      for i in "${!presets[@]}"; do
        wait "${pids[$i]}"
        rc=$?
        echo "=== wine-${presets[$i]}"
        cat "$log_dir/wine-${presets[$i]}.log"
        count_results "wine-${presets[$i]}" "$rc"
      done
      for preset in "${presets[@]}"; do
        run_whole_machine_tests "$preset"
      done
    else
      for preset in "${presets[@]}"; do
        run_ctest "wine-$preset" --test-dir "build/$preset" "${wine_ctest_args[@]}" -j "$wine_jobs"
        run_whole_machine_tests "$preset"
      done
    fi
  fi
fi

if [ $ran -eq 0 ] && [ $failed -eq 0 ]; then
  echo "no test ran${only:+ (no test matches '${only[1]}')}"
  status=1
fi
for test in "${unexpected_skips[@]}"; do
  echo "unexpected skip: $test (a test that cannot run here is a failure; tests/allowed-skips.txt lists the exceptions)"
done
echo
echo "Logs: $log_dir ($(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s after set-up)"
echo "total: $passed passed, $failed failed, $skipped skipped"
exit $status
