#!/usr/bin/env bash
# The stray-file check of CI: a tree with a merge leftover or an image outside
# the folders that keep images fails; the same tree without them passes.
set -euo pipefail
check="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
git init -q .
mkdir -p src/tests docs fuzz/corpus/image
touch src/a.cpp src/tests/golden.png docs/shot.png fuzz/corpus/image/seed.bmp
git add . && git -c user.name=t -c user.email=t@t commit -qm base
"$check" "$dir" >/dev/null || { echo "a clean tree failed the check"; exit 1; }
for planted in x.orig src/a.cpp.rej src/picture.png stray.jpg; do
  touch "$planted"
  if out=$("$check" "$dir" 2>&1); then echo "planted $planted passed the check"; exit 1; fi
  grep -qF "$planted" <<<"$out" || { echo "the report does not name $planted: $out"; exit 1; }
  rm "$planted"
done
"$check" "$dir" >/dev/null || { echo "the tree failed the check after the planted files went"; exit 1; }
echo "check-stray test passed"
