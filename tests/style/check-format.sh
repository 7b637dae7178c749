#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what clang-format makes of it.
# The version is the one scripts/setup.sh installs: another version formats
# some constructs differently.
set -euo pipefail
cd "$1"
format=clang-format-14
command -v "$format" >/dev/null || { echo "$format is not installed (scripts/setup.sh installs it)"; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
[ ${#files[@]} -gt 0 ] || { echo "no C or C++ files found"; exit 1; }
# One call for every file; each difference is reported as file:line: error.
if ! "$format" --dry-run --Werror "${files[@]}"; then
  "$format" --dry-run "${files[@]}" 2>&1 | grep -oE '^[^: ]+:[0-9]+:[0-9]+: ' | cut -d: -f1 | sort -u |
    sed 's/^/not clang-formatted: /'
  exit 1
fi
