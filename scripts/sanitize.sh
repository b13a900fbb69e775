#!/usr/bin/env bash
# Builds and runs the tests again under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, each in a folder of its own. The Windows compile check runs in the plain
# build only.
. "$(dirname "$0")/lib.sh"
bash scripts/deps.sh
for kind in asan tsan; do
  option=BRASKEN_$(echo "$kind" | tr a-z A-Z)
  dir=build-$kind
  configure "$dir" -D"$option"=ON
  cmake --build "$dir"
  # Detached background tasks end with the process by design; their memory is not a leak.
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/support/tsan.supp" \
    ctest --output-on-failure -j2 --timeout 600 -E windows_units)
done
