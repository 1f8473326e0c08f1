#!/usr/bin/env bash
# build_cost.py --compare on two small saved reports: the totals of the whole
# trees, of the packages both have (a package gone or new counts in neither),
# and of those whose lines changed by at most 10%; a file with no report table
# is refused.
set -euo pipefail
script="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$(python3 "$script" --compare "$here/before.txt" "$here/after.txt")"
fail=0
for want in \
  'Whole trees: 170 -> 80 s (0.47x), 1600 -> 2050 lines (1.28x); 106.2 -> 39.0 ms per line (0.37x)' \
  'The 2 packages of both trees: 150 -> 70 s (0.47x), 1500 -> 1850 lines (1.23x); 100.0 -> 37.8 ms per line (0.38x)' \
  'The 1 of them whose lines changed by at most 10%: 100 -> 40 s (0.40x), 1000 -> 1050 lines (1.05x); 100.0 -> 38.1 ms per line (0.38x)'; do
  if ! grep -qxF -- "$want" <<<"$out"; then
    echo "missing: $want" >&2
    fail=1
  fi
done
if ! grep -qE '^Gamma +20\.0 +- +100 +-' <<<"$out"; then
  echo "the package the second tree lacks is not listed with its figures" >&2
  fail=1
fi
if err="$(python3 "$script" --compare "$here/check.sh" "$here/after.txt" 2>&1)"; then
  echo "a file without a report table was taken" >&2
  fail=1
elif ! grep -q 'holds no report table' <<<"$err"; then
  echo "unexpected error: $err" >&2
  fail=1
fi
[ "$fail" = 0 ] && echo "build-cost comparison: all checks passed"
exit "$fail"
