#!/usr/bin/env bash
# Times fxhost join against the plain ffmpeg command that does the same job
# (xfade + acrossfade), with the same encoder settings, in one run: a
# 1920x1080 H.264 + AAC A of the given lengths joined to a 10 s B, the
# transition over A's last second, to H.264 mp4 with AAC, 4:2:0 from both
# (xfade would pick 4:4:4 on its own).
#
#   scripts/joinbench.sh [-r RUNS] [-p PLUGIN] [-e 'ENCODER ARGS'] [SECONDS ...]
#
# Defaults: 3 runs (the median counts), crosszoomfx, "-preset veryfast",
# A of 10 and 300 s. The clips are made once in $FX_BENCH_WORK (default a
# temporary folder). Prints a Markdown table: seconds of each, and fxhost's
# time as a share of ffmpeg's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fxhost=${FXHOST:-$root/build/bin/fxhost}
plugins=${FX_PLUGIN_DIR:-$root/build/plugins}
runs=3 plugin=crosszoomfx enc="-preset veryfast"
while getopts "r:p:e:" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    p) plugin=$OPTARG ;;
    e) enc=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(10 300)
work=${FX_BENCH_WORK:-$(mktemp -d)}
mkdir -p "$work"
ff="ffmpeg -nostdin -v error -y"

make() {  # name seconds source tone
  [ -s "$work/$1.mp4" ] && return
  $ff -f lavfi -i "$3=size=1920x1080:rate=25:duration=$2" \
      -f lavfi -i "sine=frequency=$4:duration=$2" \
      -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/$1.mp4"
}

seconds() {  # command...: wall seconds of one run
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

make b 10 testsrc 880
echo "| A | fxhost join s | ffmpeg xfade + acrossfade s | fxhost / ffmpeg |"
echo "|---|---:|---:|---:|"
for len in "${lengths[@]}"; do
  make "a$len" "$len" testsrc2 440
  a=$work/a$len.mp4 b=$work/b.mp4 t=$((len - 1))
  fx=() ff2=()
  for ((k = 0; k < runs; k++)); do
    # By turns, so that both meet the same load.
    fx+=("$(seconds "$fxhost" join "$plugin" --plugins "$plugins" --from "$a" --to "$b" \
              --offset "$t" --duration 1 --codec libx264 --ffmpeg-args "$enc -c:a aac" \
              -y -o "$work/fx.mp4")")
    # shellcheck disable=SC2086
    ff2+=("$(seconds $ff -i "$a" -i "$b" -filter_complex \
              "[0:v][1:v]xfade=transition=fade:duration=1:offset=$t,format=yuv420p[v];[0:a][1:a]acrossfade=d=1[a]" \
              -map "[v]" -map "[a]" -c:v libx264 $enc -c:a aac "$work/ff.mp4")")
  done
  mf=$(printf '%s\n' "${fx[@]}" | median)
  mg=$(printf '%s\n' "${ff2[@]}" | median)
  printf '| %s s | %.2f | %.2f | %.2f |\n' "$len" "$mf" "$mg" "$(echo "$mf / $mg" | bc -l)"
done
