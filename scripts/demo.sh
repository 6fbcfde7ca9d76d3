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
# contact sheet and a Y4M clip, and the gallery page of animated previews.
demo=${FX_DEMO_DIR:-$root/out/demo}
echo
echo "Demo in $demo:"
"$build/bin/fxhost" demo -o "$demo"

# The same transitions inside MLT: melt with the native module from the
# build folder, not installed. MLT_REPOSITORY replaces MLT's module folder,
# so it points at build/mlt/repository, links to the system's modules plus
# ours. Two lavfi-made clips of four seconds, mixed over one second by each
# of the ten, each mix an MP4 of its own.
repo=$build/mlt/repository
mix=$demo/melt
mkdir -p "$mix"
echo
echo "The transitions in melt (MLT_REPOSITORY=$repo):"
MLT_REPOSITORY=$repo melt -query transitions 2>/dev/null | grep -E '^ *- fx\.' || {
  echo "melt does not list the module's transitions" >&2
  exit 1
}
ffmpeg -v error -y -f lavfi -i testsrc2=s=352x288:r=25 -frames:v 100 -pix_fmt yuv422p "$mix/a.y4m"
ffmpeg -v error -y -f lavfi -i smptebars=s=352x288:r=25 -frames:v 100 -pix_fmt yuv422p "$mix/b.y4m"
echo "Mixes in $mix:"
# melt now and then never starts its consumer and waits for ever (the
# transition is not called then); such a run is stopped and made again.
meltMix() {  # transition
  MLT_REPOSITORY=$repo timeout 120 melt -quiet -profile cif_pal "$mix/a.y4m" out=99 \
    "$mix/b.y4m" -mix 25 -mixer "fx.$1" -consumer "avformat:$mix/fx.$1.mp4" real_time=-1 </dev/null
}
# The ten by their short names, from the catalogue.
shortNames=$(sed -n 's/^FX_PLUGIN([a-z0-9]*, *\([a-z0-9]*\),.*/\1/p' "$root/catalog/catalog.def")
[ -n "$shortNames" ] || { echo "no plug-ins in $root/catalog/catalog.def" >&2; exit 1; }
for t in $shortNames; do
  meltMix "$t" || meltMix "$t" || { echo "melt failed to mix fx.$t" >&2; exit 1; }
  echo "  fx.$t.mp4"
done

# The gallery again, now with the mixes linked.
"$build/bin/fxhost" demo --gallery-only --quiet -o "$demo" >/dev/null
echo
echo "Gallery: $demo/index.html"
