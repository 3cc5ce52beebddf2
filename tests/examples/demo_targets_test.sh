#!/usr/bin/env bash
# scripts/demo builds only what it runs: its build targets need no test or
# benchmark source, and every program and library it runs or that they load
# is among them. Checked on this build tree's ninja graph.
#   demo_targets_test.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"
read -r -a targets <<<"$("$src/scripts/demo" --print-targets)"
[ ${#targets[@]} -gt 0 ] || { echo "no targets"; exit 1; }

# What the demo runs (every "$bin/<program>") and what the SDK loads beside itself.
mapfile -t runs < <(grep -o '"\$bin/[A-Za-z0-9_-]*"' "$src/scripts/demo" | sed 's/"\$bin\/\(.*\)"/\1/' | sort -u)
[ ${#runs[@]} -ge 3 ] || { echo "the demo runs no programs from \$bin?"; exit 1; }
needed=("${runs[@]}" R7310usb QorUsbCtrl R7310ColorMatch)
for n in "${needed[@]}"; do
  found=no
  for t in "${targets[@]}"; do [ "$t" = "$n" ] && found=yes; done
  [ "$found" = yes ] || { echo "the demo needs $n but does not build it"; exit 1; }
done

inputs="$(ninja -C "$build" -t inputs "${targets[@]}")"
if grep -E "^$src/(tests|bench|fuzz)/|gtest|gmock|benchmark" <<<"$inputs"; then
  echo "the demo's targets build the inputs above, which it does not run"
  exit 1
fi
grep -q "examples/print_photo/print_photo.cpp" <<<"$inputs" || { echo "print_photo is not built"; exit 1; }
echo "demo targets: ${targets[*]}"
