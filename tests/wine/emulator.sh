#!/usr/bin/env bash
# How CTest runs a Windows test program: under Wine, given as the first argument.
# A Wine that is short of time sometimes fails to start a program at all: it ends non-zero within
# a fraction of a second, before the program wrote a byte. A test program that did start always
# writes (Google Test names its filter first), so such an end is Wine's, not the test's. The start
# is then tried once more, and what happened is said on stderr, so that the log shows it.
set -o pipefail
wine=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for try in 1 2; do
  : >"$tmp/out"
  : >"$tmp/err"
  # Both streams pass through as they come, and are kept to see whether anything came at all.
  "$wine" "$@" 2> >(tee "$tmp/err" >&2) | tee "$tmp/out"
  status=$?
  # The tee on stderr ends by itself with the program; this waits until it has written all.
  wait
  if [ "$status" -eq 0 ] || [ -s "$tmp/out" ] || [ -s "$tmp/err" ] || [ "$try" -eq 2 ]; then
    exit "$status"
  fi
  echo "emulator.sh: Wine ended with $status before $1 wrote anything; starting it once more" >&2
done
