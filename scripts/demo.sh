#!/usr/bin/env bash
# Installs what is missing, builds everything in build/ and tells what was
# built: the plug-ins with the host libraries beside them, and the tools.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FX_BUILD_DIR:-$root/build}

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

echo
echo "Plug-ins and host libraries in $build/plugins:"
found=0
for f in "$build"/plugins/*.so; do
  [ -e "$f" ] || continue
  echo "  $(basename "$f")"
  found=1
done
[ $found -eq 1 ] || echo "  (none)"

echo "Tools:"
found=0
for dir in "$build/bin" "$build/host" "$build/tools"; do
  [ -d "$dir" ] || continue
  while IFS= read -r f; do
    echo "  ${f#"$build"/}"
    found=1
  done < <(find "$dir" -path '*/CMakeFiles' -prune -o -type f -executable ! -name '*.so' -print | sort)
done
[ $found -eq 1 ] || echo "  (none)"

# The main job: every built plug-in renders the built-in pictures into a
# contact sheet and a Y4M clip.
demo=${FX_DEMO_DIR:-$root/out/demo}
echo
echo "Demo in $demo:"
"$build/bin/fxhost" demo -o "$demo"
