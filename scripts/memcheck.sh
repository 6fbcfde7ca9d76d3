#!/usr/bin/env bash
# Runs the test programs of a build under valgrind's memcheck: every error,
# and every definitely lost block, fails the run.
#
#   scripts/memcheck.sh [build-dir]      default build/
#
# Each test program runs once, with a filter naming the tests CTest knows for
# it. Left out: tests labelled "faults" and the shell's guard tests, which
# fault on purpose (memcheck reports the faults as errors), the large-file
# tests (gigabytes of disk traffic, nothing memcheck would add), and tests that
# are not test programs of the build (CMake scripts). Logs go to
# <build-dir>/memcheck/. FX_JOBS sets how many programs run at once.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${FX_JOBS:-$(nproc)}
out=$build/memcheck
skip='^ShellPlugins\.(Guard|RepeatedFaults|FaultInHostCode)|^LargeFiles\.'

command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"

# Test name, command and working directory of every test CTest would run.
listing=$(ctest --test-dir "$build" -N -V -LE faults -E "$skip")

declare -A filters dirs
declare -a order others
num='' cmd=''
while IFS= read -r line; do
  if [[ $line =~ ^([0-9]+):\ Test\ command:\ ?(.*)$ ]]; then
    num=${BASH_REMATCH[1]} cmd=${BASH_REMATCH[2]}
  elif [[ -n $num && $line =~ ^$num:\ Working\ Directory:\ (.*)$ ]]; then
    dir=${BASH_REMATCH[1]}
    exe=${cmd%% *}
    num=''
    # Only programs of this build; CMake scripts and unbuilt tests are not.
    [[ -n $exe && $exe == "$build"/* && -x $exe ]] || continue
    if [[ $cmd =~ \"--gtest_filter=([^\"]*)\" ]]; then
      f=${BASH_REMATCH[1]}
      if [[ -z ${filters[$exe]+x} ]]; then
        order+=("$exe")
        filters[$exe]=$f
      else
        filters[$exe]+=":$f"
      fi
      dirs[$exe]=$dir
    else
      others+=("$dir|$cmd")
    fi
  fi
done <<<"$listing"

vg=(valgrind --tool=memcheck --error-exitcode=1 --leak-check=full
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30)

# One runner script per program, run $jobs at a time.
n=0
for exe in "${order[@]}"; do
  n=$((n + 1))
  name=$(printf '%02d_%s' "$n" "$(basename "$exe")")
  printf '%s\n' "$(basename "$exe")" >"$out/$name.name"
  {
    echo "cd $(printf '%q' "${dirs[$exe]}")"
    printf 'exec %s --log-file=%q %q %q\n' "$(printf '%q ' "${vg[@]}")" "$out/$name.vg.log" \
      "$exe" "--gtest_filter=${filters[$exe]}"
  } >"$out/$name.sh"
done
for entry in "${others[@]+"${others[@]}"}"; do
  n=$((n + 1))
  dir=${entry%%|*}
  cmd=${entry#*|}
  eval "args=($cmd)"
  name=$(printf '%02d_%s' "$n" "$(basename "${args[0]}")")
  printf '%s\n' "$(basename "${args[0]}")" >"$out/$name.name"
  {
    echo "cd $(printf '%q' "$dir")"
    printf 'exec %s --log-file=%q %s\n' "$(printf '%q ' "${vg[@]}")" "$out/$name.vg.log" \
      "$(printf '%q ' "${args[@]}")"
  } >"$out/$name.sh"
done
[ "$n" -gt 0 ] || { echo "memcheck: no test programs found in $build" >&2; exit 1; }

# Shorter stress runs: memcheck is some 30 times slower.
export FX_STRESS_RUNS=${FX_STRESS_RUNS:-50}
start=$(date +%s)
ls "$out"/*.sh | xargs -P "$jobs" -I{} bash -c 's={}; bash "$s" >"${s%.sh}.out" 2>&1; echo $? >"${s%.sh}.rc"'

failed=0
for s in "$out"/*.sh; do
  base=${s%.sh}
  rc=$(cat "$base.rc" 2>/dev/null || echo missing)
  prog=$(cat "$base.name")
  if [ "$rc" = 0 ]; then
    continue
  fi
  failed=$((failed + 1))
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$base.vg.log" 2>/dev/null; then
    echo "memcheck: $prog: memory errors or definite leaks, see $base.vg.log" >&2
    grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall param|Mismatched|[0-9,]+ bytes in [0-9,]+ blocks are definitely)' \
      "$base.vg.log" | head -n 5 >&2 || true
  else
    echo "memcheck: $prog: test failed (status $rc), see $base.out" >&2
    tail -n 15 "$base.out" >&2 || true
  fi
done
echo "memcheck: $n programs, $failed failed, $(( $(date +%s) - start )) s"
[ "$failed" -eq 0 ]
