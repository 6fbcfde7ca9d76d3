#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan,
# 32-bit) and runs one of them, or all at once, for a chosen time.
#
#   scripts/fuzz.sh TARGET SECONDS     TARGET: loader packer y4m png render, or all
#   scripts/fuzz.sh build              only build
#
# The plug-ins, the packed images and the packer's test objects come from a
# normal build in $FX_FUZZ_BUILD (default build-fuzz). The render target also
# drives the operators' direct-link builds, compiled with clang and
# libFuzzer's coverage instrumentation in $FX_FUZZ_BUILD/cov, so its
# feedback sees the operator code. Each target grows its
# corpus in $FX_FUZZ_BUILD/fuzzwork/TARGET from tests/fuzz/corpus/TARGET;
# a crash is written to $FX_FUZZ_BUILD/fuzzwork/TARGET-crashes/. Put every
# crash input into tests/fuzz/regress/TARGET/ once it is fixed: the CTest
# replay (tests/fuzzreplay.cmake) runs those and the seeds on every build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FX_FUZZ_BUILD:-$root/build-fuzz}
targets="loader packer y4m png render"
clangxx=${CLANGXX:-clang++}
clang=${CLANG:-clang}

usage() {
    echo "usage: scripts/fuzz.sh {loader|packer|y4m|png|render|all} SECONDS | build" >&2
    exit 2
}

build_all() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" --target fuzz_inputs >/dev/null
    CC=$clang CXX=$clangxx cmake -S "$root" -B "$build/cov" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DFX_DIRECT_FLAGS=-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=all;-fno-omit-frame-pointer" \
        >/dev/null
    cmake --build "$build/cov" -j"$(nproc)" --target fuzz_direct >/dev/null
    local out=$build/fuzzers
    mkdir -p "$out"
    local flags=(-m32 -std=c++17 -g -O1 -msse2 -mfpmath=sse -ffp-contract=off
                 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                 -fno-omit-frame-pointer -I"$root")
    local png
    png=$(PKG_CONFIG_PATH=/usr/lib/i386-linux-gnu/pkgconfig pkg-config --cflags --libs libpng)
    local f=$root/tests/fuzz
    "$clangxx" "${flags[@]}" -o "$out/fuzz_loader" "$f/fuzz_loader.cpp" "$f/fuzz_platform.cpp" \
        "$root/shell/loader.cpp"
    "$clangxx" "${flags[@]}" -o "$out/fuzz_packer" "$f/fuzz_packer.cpp" "$f/fuzz_platform.cpp" \
        "$root/shell/loader.cpp"
    "$clangxx" "${flags[@]}" -o "$out/fuzz_y4m" "$f/fuzz_y4m.cpp" "$root/host/kit/y4m.cpp" "$root/host/kit/y4mframe.cpp" \
        "$root/host/kit/picture.cpp" "$root/host/kit/convert.cpp" "$root/host/kit/convert_sse2.cpp" \
        "$root/host/kit/convert_avx2.cpp" "$root/host/kit/timeline.cpp" "$root/host/kit/timetext.cpp"
    # shellcheck disable=SC2086
    "$clangxx" "${flags[@]}" -o "$out/fuzz_png" "$f/fuzz_png.cpp" "$root/host/kit/png.cpp" \
        "$root/host/kit/picture.cpp" $png
    # The host libraries are built into the target and exported, so the
    # plug-ins reach the instrumented copies.
    "$clangxx" "${flags[@]}" -DFX_FUZZ_PLUGIN_DIR="\"$build/plugins\"" \
        -DFX_FUZZ_DIRECT_DIR="\"$build/cov/direct\"" -rdynamic \
        -o "$out/fuzz_render" "$f/fuzz_render.cpp" "$root/host/runtime/hostfield.cpp" \
        "$root/host/runtime/hostimage.cpp" -ldl
}

run_one() {
    local t=$1 secs=$2
    local work=$build/fuzzwork/$t
    mkdir -p "$work" "$work-crashes"
    local dict=()
    [ -f "$root/tests/fuzz/$t.dict" ] && dict=(-dict="$root/tests/fuzz/$t.dict")
    # The readers must refuse a bad header before allocating anything large.
    case $t in y4m|png) dict+=(-malloc_limit_mb=64) ;; esac
    local dirs=("$work" "$root/tests/fuzz/corpus/$t")
    [ -d "$root/tests/fuzz/regress/$t" ] && dirs+=("$root/tests/fuzz/regress/$t")
    "$build/fuzzers/fuzz_$t" -max_total_time="$secs" -rss_limit_mb=2560 -max_len=70000 \
        -timeout=20 -print_final_stats=1 -artifact_prefix="$work-crashes/" \
        "${dict[@]}" "${dirs[@]}" 2>"$build/fuzzwork/$t.log" || {
        echo "$t: FAILED, see $build/fuzzwork/$t.log and $work-crashes/" >&2
        return 1
    }
    local runs rate
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzzwork/$t.log" | grep -o '[0-9]*$')
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$build/fuzzwork/$t.log" | grep -o '[0-9]*$')
    echo "$t: $runs executions in ${secs}s ($rate/s), no crash"
}

[ $# -ge 1 ] || usage
case $1 in
build) build_all ;;
all)
    [ $# -eq 2 ] || usage
    build_all
    mkdir -p "$build/fuzzwork"
    status=0
    pids=()
    for t in $targets; do run_one "$t" "$2" & pids+=($!); done
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    exit $status ;;
*)
    [ $# -eq 2 ] || usage
    case " $targets " in *" $1 "*) ;; *) usage ;; esac
    build_all
    mkdir -p "$build/fuzzwork"
    run_one "$1" "$2" ;;
esac
