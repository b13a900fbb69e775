#!/usr/bin/env bash
# Formats the C++ sources with clang-format (.clang-format at the root); with --check, changes
# nothing and fails when a file is not formatted (CI runs that).
. "$(dirname "$0")/lib.sh"
bash scripts/deps.sh --only clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run -Werror "${files[@]}" || die "run bash scripts/format.sh to format the sources"
else
  clang-format -i "${files[@]}"
fi
