#!/usr/bin/env bash
# Rewrites tests/golden.txt and tests/golden_fields.txt from the current
# build. Run it only when a change to rendered pictures is deliberate, and
# review the diff before committing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target fxgolden fxgolden_fields
"$build/tests/fxgolden" --write "$root/tests/golden.txt" "$build/plugins"
"$build/tests/fxgolden_fields" --write "$root/tests/golden_fields.txt" "$build/plugins"
git -C "$root" diff --stat -- tests/golden.txt tests/golden_fields.txt
