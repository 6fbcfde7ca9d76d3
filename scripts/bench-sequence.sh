#!/bin/bash
# The speed of fxhost sequence against ffmpeg on one core: ten 4-second
# 1920x1080 clips (4:2:2 Y4M, made by ffmpeg) with nine 1-second
# transitions.
#   1. To Y4M: fxhost sequence against the equivalent ffmpeg chain of
#      xfade=fade (with acrossfade over tones of the same lengths, into a
#      WAV beside it); both outputs go to /dev/null.
#   2. To H.264 (libx264, ffmpeg's defaults): fxhost sequence -o out.mp4
#      against ffmpeg encoding the finished programme's Y4M alone.
# Prints a Markdown table. Usage: scripts/bench-sequence.sh [BUILD] [CORE] [WORK]
set -euo pipefail
build=${1:-build}
core=${2:-0}
work=${3:-/tmp/fx-sequence-bench}
fxhost="$build/bin/fxhost"
[ -x "$fxhost" ] || { echo "no $fxhost; build first" >&2; exit 1; }
mkdir -p "$work"
one="taskset -c $core"
ff="ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -filter_complex_threads 1"
sources=(testsrc2 mandelbrot testsrc smptehdbars rgbtestsrc testsrc2 mandelbrot testsrc smptehdbars rgbtestsrc)
clips=()
for k in $(seq 0 9); do
  c="$work/clip$k.y4m"
  clips+=("$c")
  [ -s "$c" ] || ffmpeg -nostdin -v error -y -f lavfi -i "${sources[$k]}=s=1920x1080:r=25" \
      -frames:v 100 -pix_fmt yuv422p "$c"
  [ -s "$work/tone$k.wav" ] || ffmpeg -nostdin -v error -y -f lavfi \
      -i "sine=frequency=$((300 + 100 * k)):sample_rate=48000:duration=4" "$work/tone$k.wav"
done

# Seconds and peak memory (MB) of a command line on the core.
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time" $one "$@" >/dev/null
  read -r secs kb <"$work/time"
  echo "$secs $((kb / 1024))"
}

# The ffmpeg chain: offset of cut k = 3 * (k + 1) seconds (4 s each, less 1 s a cut).
inputs=()
for k in $(seq 0 9); do inputs+=(-i "${clips[$k]}"); done
for k in $(seq 0 9); do inputs+=(-i "$work/tone$k.wav"); done
graph="" v="[0:v]" a="[10:a]"
for k in $(seq 1 9); do
  graph+="$v[$k:v]xfade=transition=fade:duration=1:offset=$((3 * k))[v$k];"
  graph+="$a[$((10 + k)):a]acrossfade=d=1:c1=qsin:c2=qsin[a$k];"
  v="[v$k]" a="[a$k]"
done
graph=${graph%;}

seqargs=(sequence "${clips[@]}" --transition random --seed 1 --duration 1 -q)
rows=()
for run in 1 2; do
  read -r t1 m1 < <(timed "$fxhost" "${seqargs[@]}" -o - )
  read -r t2 m2 < <(timed $ff "${inputs[@]}" -filter_complex "$graph" -map "$v" \
      -f yuv4mpegpipe -pix_fmt yuv422p - -map "$a" "$work/chain.wav")
  rows+=("| to Y4M, run $run | $t1 | $m1 | $t2 | $m2 | $(echo "scale=2; $t2 / $t1" | bc) | $(echo "scale=2; $t1 / $t2" | bc) |")
done
"$fxhost" "${seqargs[@]}" -o "$work/programme.y4m"
frames=$("$fxhost" "${seqargs[@]}" -o "$work/x.mp4" --dry-run | sed -n 's/^total \([0-9]*\) frames.*/\1/p')
read -r t3 m3 < <(timed "$fxhost" "${seqargs[@]}" -o "$work/fx.mp4")
read -r t4 m4 < <(timed $ff -i "$work/programme.y4m" -c:v libx264 "$work/ff.mp4")
echo "Transitions: $("$fxhost" "${seqargs[@]}" -o "$work/x.mp4" --dry-run | awk 'NR>1 && $NF != "-" && !/^total/ {printf "%s ", $(NF-1)}')"
echo "Programme: $frames frames"
echo
echo "| job | fxhost s | fxhost MB | ffmpeg s | ffmpeg MB | ffmpeg / fxhost | fxhost / ffmpeg |"
echo "|---|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
echo "| to H.264 (ffmpeg: the finished Y4M alone) | $t3 | $m3 | $t4 | $m4 | $(echo "scale=2; $t4 / $t3" | bc) | $(echo "scale=2; $t3 / $t4" | bc) |"
rm -f "$work/programme.y4m" "$work/fx.mp4" "$work/ff.mp4" "$work/chain.wav" "$work/x.mp4"
