#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz) and runs every one of them side by side for the
# given number of seconds (20 by default), each on a copy of its kept corpus, with a time limit of
# one second and a memory limit per input. Any finding fails the run: its input is printed and
# kept under build-fuzz/findings/<target>/. New inputs that reach new code land in
# build-fuzz/work/<target>/; copy the ones worth keeping into tests/fuzz/corpus/<target>/.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds="${1:-20}"
shift || true

cmake -S "$root" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQARN_FUZZ=ON -DQARN_WERROR=ON > build-fuzz.configure.log 2>&1 || { cat build-fuzz.configure.log; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

xmlTargets=" guardedXml sessionStateXml sessionStateBlock processorState presetFile calibrationFile midiMapFile sharedMapping toolDefaults userScales settingsFile "
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/.ci/ubsan.supp"

pids=()
for target in "${targets[@]}"; do
    dict=tests/fuzz/patterns.dict
    case "$xmlTargets" in *" $target "*) dict=tests/fuzz/xml.dict ;; esac
    work="build-fuzz/work/$target"
    findings="build-fuzz/findings/$target"
    rm -rf "$findings"
    mkdir -p "$work" "$findings"
    # The longest kept input bounds the length of new ones, with room to grow.
    longest=$(find "tests/fuzz/corpus/$target" -type f -printf '%s\n' | sort -n | tail -1)
    maxLen=$(( longest > 4096 ? longest + longest / 4 : 8192 ))
    ./build-fuzz/tests/fuzz/fuzz_"$target" "$work" "tests/fuzz/corpus/$target" -dict="$dict" \
        -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len="$maxLen" \
        -artifact_prefix="$findings/" -print_final_stats=1 > "build-fuzz/$target.log" 2>&1 &
    pids+=("$!")
done

failed=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    if wait "${pids[$i]}"; then
        stats=$(grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "build-fuzz/$target.log" | sed 's/stat:://' | tr '\n' ' ')
        cov=$(grep -oE 'cov: [0-9]+' "build-fuzz/$target.log" | tail -1)
        echo "fuzz $target: no finding; $cov $stats"
    else
        failed=1
        findings="build-fuzz/findings/$target"
        echo "fuzz $target: FINDING"
        grep -E 'ERROR|==== fuzz property|SUMMARY|Test unit written' "build-fuzz/$target.log" | head -20 || true
        for input in "$findings"/*; do
            [ -f "$input" ] || continue
            echo "input $input ($(stat -c %s "$input") bytes):"
            head -c 4096 "$input" | od -A d -t x1z | head -40 || true
        done
    fi
done
exit "$failed"
