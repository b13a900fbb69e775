#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# each one over its seeds, then on mutations for SECONDS (default 20):
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# A failure stops the run; the input that caused it is saved in build-fuzz/ as crash-<hash>.
. "$(dirname "$0")/lib.sh"
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json vdf glob text output unzip layout)
bash scripts/deps.sh
dir=build-fuzz
configure "$dir" -DBRASKEN_FUZZ=ON -DBRASKEN_TESTS=OFF >/dev/null
cmake --build "$dir" --target $(printf 'fuzz_%s ' "${targets[@]}")
for t in "${targets[@]}"; do
  max_len=4096
  # Inputs longer than what the output holds back, and archives of many entries.
  [ "$t" = output ] && max_len=16384
  [ "$t" = unzip ] && max_len=65536
  (cd "$dir" && UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp" \
    "./fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" "$root/fuzz/corpus/$t")
done
