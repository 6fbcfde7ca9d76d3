#!/usr/bin/env bash
# Installs what is missing, then builds and tests three ways:
#   1. a plain build in build/ and every test,
#   2. a build with AddressSanitizer and UBSan in build-asan/ and every test,
#   3. valgrind's memcheck over the plain build's tests (scripts/memcheck.sh).
# The two builds run side by side. Every stage runs even when an earlier
# one failed (a stage whose build failed is skipped); the last line sums up,
# and the exit status is non-zero when anything failed.
#
# FX_BUILD_DIR and FX_ASAN_BUILD_DIR choose the build directories;
# FX_SKIP_ASAN=1 or FX_SKIP_MEMCHECK=1 leave out stages 2 or 3.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FX_BUILD_DIR:-$root/build}
asan=${FX_ASAN_BUILD_DIR:-$root/build-asan}
jobs=$(nproc)
skipAsan=${FX_SKIP_ASAN:-0}
skipMemcheck=${FX_SKIP_MEMCHECK:-0}

"$root/scripts/deps.sh" || exit 1

summary=()
failed=0
note() {  # stage, status, seconds
  local word=ok
  [ "$2" -eq 0 ] || { word=FAILED; failed=1; }
  summary+=("$1 $word ($3 s)")
}

configureAndBuild() {  # dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
    cmake --build "$dir" -j"$jobs"
}

# Both builds at once; each one's output goes to its log and, on failure,
# to the terminal.
start=$SECONDS
mkdir -p "$build"
configureAndBuild "$build" >"$build/build.log" 2>&1 &
plainJob=$!
if [ "$skipAsan" != 1 ]; then
  mkdir -p "$asan"
  # -O1 with line tables only: the instrumented build compiles some 2.5
  # times faster so, and the reports still name file and line.
  configureAndBuild "$asan" -DFX_SANITIZE=ON "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >"$asan/build.log" 2>&1 &
  asanJob=$!
fi
wait $plainJob
plainBuilt=$?
[ $plainBuilt -eq 0 ] || tail -n 40 "$build/build.log"
if [ "$skipAsan" != 1 ]; then
  wait $asanJob
  asanBuilt=$?
  [ $asanBuilt -eq 0 ] || tail -n 40 "$asan/build.log"
fi
buildTime=$((SECONDS - start))
note "plain build" $plainBuilt $buildTime
[ "$skipAsan" = 1 ] || note "sanitized build" $asanBuilt $buildTime

# Tests run and failed over all ctest stages, for the closing line.
testsRun=0
testsFailed=0
runTests() {  # stage, build dir
  local t=$SECONDS rc line
  echo "== $1"
  ctest --test-dir "$2" --output-on-failure --no-tests=error -j"$jobs" | tee "$2/ctest.log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$2/ctest.log" | tail -n 1)
  if [ -n "$line" ]; then
    testsFailed=$((testsFailed + $(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')))
    testsRun=$((testsRun + $(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')))
  fi
  note "$1" $rc $((SECONDS - t))
}

[ $plainBuilt -eq 0 ] && runTests "plain tests" "$build"
[ "$skipAsan" = 1 ] || { [ $asanBuilt -eq 0 ] && runTests "sanitized tests" "$asan"; }
if [ "$skipMemcheck" != 1 ] && [ $plainBuilt -eq 0 ]; then
  t=$SECONDS
  echo "== memcheck"
  "$root/scripts/memcheck.sh" "$build"
  note "memcheck" $? $((SECONDS - t))
fi

echo "== summary: $(IFS=';'; echo "${summary[*]}" | sed 's/;/, /g'); total $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then
  echo "== FAILED"
  echo "ctest: $((testsRun - testsFailed)) passed, $testsFailed failed"
  exit 1
fi
echo "== all passed"
echo "ctest: $((testsRun - testsFailed)) passed, $testsFailed failed"
