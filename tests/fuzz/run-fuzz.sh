#!/bin/sh
# run-fuzz.sh FUZZER SECONDS WORK-DIR CORPUS-DIR...
# Replays every input of the corpus folders that exist, then fuzzes for SECONDS
# with the project's limits. New inputs go to WORK-DIR/corpus (kept between
# runs), findings to WORK-DIR/ as crash-*, timeout-*, oom-*. Exit status: the
# fuzzer's, so a finding or a failing fixture fails the test.
set -eu
fuzzer=$1
seconds=$2
work=$3
shift 3
mkdir -p "$work/corpus"
dirs="$work/corpus"
for dir in "$@"; do
  [ -d "$dir" ] && dirs="$dirs $dir"
done
# A small quarantine: the decoders may legitimately allocate a quarter of the
# memory limit for one picture, and freed blocks must not add up past it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32"
# Undefined behaviour is a finding like a crash, with its stack.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"
# shellcheck disable=SC2086 # the folder list is split on purpose
exec "$fuzzer" -rss_limit_mb=512 -timeout=2 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/" $dirs
