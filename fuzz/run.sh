#!/usr/bin/env bash
# Runs one fuzz target of build-fuzz/ the way CI does: first once on each of
# its kept findings (fuzz/regress/TARGET/), then for SECONDS (60 by default)
# on its committed seeds, under the limits of fuzz/limits. New inputs go to
# build-fuzz/corpus/TARGET/, findings to build-fuzz/findings/TARGET/; the
# committed seeds are only read. Status 1 on any finding; a finding kept in
# fuzz/regress/TARGET/ needs its NAME.expect beside it (fuzz_regress_test
# prints what it holds).
# Usage: fuzz/run.sh TARGET [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh TARGET [SECONDS]}
seconds=${2:-60}
grep -qx "$target" fuzz/targets || { echo "fuzz/run.sh: no target '$target' in fuzz/targets" >&2; exit 2; }
mapfile -t limits < <(grep -E '^-' fuzz/limits)
# ASan's quarantine is kept small so that it does not count against the
# memory limit; leaks are findings here.
export ASAN_OPTIONS=quarantine_size_mb=16:detect_leaks=1

corpus=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
rm -rf "$findings" && mkdir -p "$corpus" "$findings"
status=0
# Beside each finding its NAME.expect, what the programs say of it, which
# fuzz_regress_test checks; the fuzzer is given the findings alone.
mapfile -t kept < <(find "fuzz/regress/$target" -type f ! -name README.md ! -name '*.expect' 2>/dev/null | sort)
if [ ${#kept[@]} -gt 0 ] && ! "build-fuzz/$target" "${limits[@]}" "${kept[@]}" >"build-fuzz/$target-regress.log" 2>&1; then
  echo "$target: a kept finding in fuzz/regress/$target fails" >&2
  grep -a -E -A40 '^==[0-9]+==|ERROR: libFuzzer|SUMMARY' "build-fuzz/$target-regress.log" | head -80 || true
  status=1
fi
echo "== $target: $seconds s on fuzz/corpus/$target"
if ! "build-fuzz/$target" "${limits[@]}" -max_total_time="$seconds" \
     -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1; then
  grep -a -E -A40 '^==[0-9]+==|ERROR: libFuzzer|SUMMARY' "build-fuzz/$target.log" | head -80 || true
  status=1
fi
grep -a -E '^#[0-9]+.*DONE' "build-fuzz/$target.log" | tail -1 || true
if [ -n "$(ls -A "$findings")" ]; then
  echo "$target findings (keep them in fuzz/regress/$target/):"
  ls -l "$findings"
  status=1
fi
exit $status
