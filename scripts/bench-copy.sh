#!/bin/bash
# Join by copy against a full encode and against ffmpeg's xfade +
# acrossfade: two 60-second 1080p H.264 clips (2-second GOPs, as ffmpeg
# makes them with -g 50), a 1-second transition at the end of A.
# Usage: scripts/bench-copy.sh [BUILD] [PLUGIN]   (default: build wavesfx)
set -euo pipefail
build=${1:-build}
plugin=${2:-wavesfx}
fx="$build/bin/fxhost --plugins $build/plugins"
dir=$(mktemp -d "${TMPDIR:-/tmp}/bench-copy-XXXXXX")
trap 'rm -rf "$dir"' EXIT
for c in "a testsrc2 440" "b testsrc 660"; do
    set -- $c
    ffmpeg -nostdin -v error -f lavfi -i "$2=s=1920x1080:r=25:d=60" -f lavfi -i "sine=f=$3:d=60" \
        -c:v libx264 -g 50 -pix_fmt yuv420p -c:a aac -y "$dir/$1.mp4"
done
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
full=$(seconds $fx join "$plugin" -q --from "$dir/a.mp4" --to "$dir/b.mp4" --duration 1 -o "$dir/full.mp4")
copy=$(seconds $fx join "$plugin" -q --from "$dir/a.mp4" --to "$dir/b.mp4" --duration 1 --copy -o "$dir/copy.mp4")
xfade=$(seconds ffmpeg -nostdin -v error -i "$dir/a.mp4" -i "$dir/b.mp4" -filter_complex \
    "[0:v][1:v]xfade=transition=fade:duration=1:offset=59[v];[0:a][1:a]acrossfade=d=1[a]" \
    -map "[v]" -map "[a]" -c:v libx264 -c:a aac -y "$dir/xfade.mp4")
$fx join "$plugin" --from "$dir/a.mp4" --to "$dir/b.mp4" --duration 1 --copy --dry-run
printf '| job | seconds | against --copy |\n|---|---:|---:|\n'
for r in "fxhost join (full encode):$full" "fxhost join --copy:$copy" "ffmpeg xfade + acrossfade:$xfade"; do
    printf '| %s | %.2f | %.1fx |\n' "${r%%:*}" "${r##*:}" "$(echo "${r##*:} / $copy" | bc -l)"
done
