#!/usr/bin/env bash
# The MLT module's speed in melt, against MLT's own luma dissolve.
#
#   scripts/meltbench.sh [--size WxH] [--runs N] [--frames N] [--cores LIST]
#                        [--threads-core LIST] [ID...]
#
# Two clips of 150 frames (ffmpeg's testsrc2 and mandelbrot, 4:2:2 Y4M) in a
# folder of its own, played A then B with a mix of 100 frames through each
# transition (luma and every fx.* id, or those given), written as Y4M to
# /dev/null, on one core (--cores, default the first this shell may use).
# Beside every run, by turns, 200 frames with no mix: A's 150 frames, then
# B's first 50 (so both runs read both clips from their starts). A mix frame's own cost is the run's time above
# that run's, over the 50 mix frames; the same for its minor page faults.
# Medians of --runs runs (default 7).
#
# Then render threads, where MLT itself renders frames side by side: two
# `noise:` clips (each picture made in the render thread that asks for it,
# no lock) of --frames frames (default 750) mixed over their whole length,
# into the null consumer, on four cores (--threads-core, default --cores and
# the next three): frames per second with real_time=1 (one render thread)
# and real_time=-4 (four), for the clips alone, luma and fx.crosszoom,
# fx.xtc and fx.zebra (or the ids given), and from one more run at
# real_time=-4 with -verbose the module's trace: the most renders of the
# transition that ran at once. The clips alone are their 2 x --frames
# frames one after the other.
#
# Needs melt, ffmpeg and the built module (build/mlt/repository).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=1920x1080
runs=7
frames=750
cores=
tcores=
ids=()
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --size=*) size=${1#*=}; shift ;;
    --runs) runs=$2; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --frames) frames=$2; shift 2 ;;
    --frames=*) frames=${1#*=}; shift ;;
    --cores) cores=$2; shift 2 ;;
    --cores=*) cores=${1#*=}; shift ;;
    --threads-core) tcores=$2; shift 2 ;;
    --threads-core=*) tcores=${1#*=}; shift ;;
    -h|--help) sed -n 2,27p "$0"; exit 0 ;;
    -*) echo "meltbench: unknown option $1" >&2; exit 2 ;;
    *) ids+=("$1"); shift ;;
  esac
done
repo=${FX_MLT_REPOSITORY:-$root/build/mlt/repository}
[ -e "$repo/libmltfx.so" ] || { echo "meltbench: no module in $repo (build first)" >&2; exit 1; }
export MLT_REPOSITORY=$repo
allowed=$(taskset -pc $$ | sed 's/.*: //')
first=$(python3 -c "
import os; print(sorted(os.sched_getaffinity(0))[0])")
[ -n "$cores" ] || cores=$first
[ -n "$tcores" ] || tcores=$(python3 -c "
import os; c=sorted(os.sched_getaffinity(0)); i=c.index($cores) if $cores in c else 0
print(','.join(map(str,(c[i:]+c[:i])[:4])))")
given=1
if [ ${#ids[@]} -eq 0 ]; then
  given=0
  ids=(luma)
  while read -r id; do ids+=("$id"); done < <(melt -query transitions 2>/dev/null |
    sed -n 's/^ *- *\(fx\.[a-z]*\).*/\1/p')
fi
case $size in
  1920x1080) profile=atsc_1080p_25 ;;
  1280x720) profile=atsc_720p_25 ;;
  *) echo "meltbench: --size 1920x1080 or 1280x720" >&2; exit 2 ;;
esac
work=$(mktemp -d /tmp/meltbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -y -f lavfi -i "testsrc2=s=$size:r=25" -frames:v 150 -pix_fmt yuv422p "$work/a.y4m"
ffmpeg -v error -y -f lavfi -i "mandelbrot=s=$size:r=25" -frames:v 150 -pix_fmt yuv422p "$work/b.y4m"
out=(-consumer avformat:/dev/null f=yuv4mpegpipe pix_fmt=yuv422p)

# One melt run on the cores: "seconds minor-faults". melt now and then
# waits forever with its main thread alone before the first frame: a run
# that outlasts 60 s (ten times the longest run here) is killed and made
# again, twice at most.
measure() {  # cores, melt arguments...
  local c=$1 rc
  shift
  for attempt in 1 2 3; do
    rc=0
    /usr/bin/time -f "%e %R" -o "$work/time" timeout 60 taskset -c "$c" melt -quiet "$@" \
      >/dev/null 2>"$work/log" || rc=$?
    [ $rc -eq 0 ] && break
    [ $rc -eq 124 ] && [ $attempt -lt 3 ] && continue
    cat "$work/log" >&2
    exit 1
  done
  cat "$work/time"
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "melt $size, one core ($cores), $runs runs each, median; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| transition | run s | no-mix s | ms per mix frame | x luma | faults per mix frame | x luma's |"
echo "|---|---:|---:|---:|---:|---:|---:|"
lumaMs=
lumaFaults=
for id in "${ids[@]}"; do
  : >"$work/t"; : >"$work/f"; : >"$work/bt"; : >"$work/bf"; : >"$work/dt"; : >"$work/df"
  for ((k = 0; k < runs; k++)); do
    read -r bt bf < <(measure "$cores" -profile $profile "$work/a.y4m" out=149 "$work/b.y4m" \
      in=0 out=49 "${out[@]}" real_time=-1)
    read -r t f < <(measure "$cores" -profile $profile "$work/a.y4m" out=149 "$work/b.y4m" \
      in=0 out=149 -mix 100 -mixer "$id" "${out[@]}" real_time=-1)
    echo "$t" >>"$work/t"; echo "$bt" >>"$work/bt"
    echo "$t $bt" | awk '{print ($1 - $2) * 1000 / 100}' >>"$work/dt"
    echo "$f $bf" | awk '{print ($1 - $2) / 100}' >>"$work/df"
  done
  t=$(median <"$work/t"); bt=$(median <"$work/bt")
  ms=$(median <"$work/dt"); faults=$(median <"$work/df")
  if [ "$id" = luma ]; then lumaMs=$ms; lumaFaults=$faults; fi
  awk -v id="$id" -v t="$t" -v bt="$bt" -v ms="$ms" -v f="$faults" -v lm="$lumaMs" \
    -v lf="$lumaFaults" 'BEGIN {
      printf "| %s | %.2f | %.2f | %.2f | %s | %.0f | %s |\n", id, t, bt, ms,
        (lm > 0 ? sprintf("%.2f", ms / lm) : ""), f, (lf > 0 ? sprintf("%.2f", f / lf) : "")}'
done

threadIds=(none luma fx.crosszoom fx.xtc fx.zebra)
[ "$given" = 1 ] && threadIds=(none "${ids[@]}")
n=$frames
threadRun() {  # id, real_time, extra melt arguments...
  local id=$1 rt=$2 mix=()
  shift 2
  [ "$id" = none ] || mix=(-mix "$n" -mixer "$id")
  measure "$tcores" "$@" -profile $profile noise: out=$((n - 1)) noise: in=0 out=$((n - 1)) \
    "${mix[@]}" -consumer null terminate_on_pause=1 real_time="$rt"
}
echo
echo "noise: clips of $n frames mixed whole, null consumer, cores $tcores, $runs runs each, median;" \
  "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| transition | real_time=1 s | fps | real_time=-4 s | fps | x one thread | most at once |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for id in "${threadIds[@]}"; do
  : >"$work/t1"; : >"$work/t4"
  for ((k = 0; k < runs; k++)); do
    for rt in 1 -4; do
      read -r t f < <(threadRun "$id" "$rt")
      echo "$t" >>"$work/t${rt#-}"
    done
  done
  most=
  if [[ $id == fx.* ]]; then
    threadRun "$id" -4 -verbose >/dev/null
    most=$(sed -n "s/.*$id: at most \([0-9]*\) renders at once.*/\1/p" "$work/log" | head -1)
  fi
  t1=$(median <"$work/t1"); t4=$(median <"$work/t4")
  label=$id out=$n
  [ "$id" = none ] && label="(the clips alone, $((2 * n)) frames)" out=$((2 * n))
  awk -v id="$label" -v a="$t1" -v b="$t4" -v n="$out" -v m="$most" 'BEGIN {
    printf "| %s | %.2f | %.1f | %.2f | %.1f | %.2f | %s |\n", id, a, n / a, b, n / b, a / b, m}'
done
