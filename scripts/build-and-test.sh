#!/usr/bin/env bash
# Checks the format of every source file, builds both deliverables, the tests and the benchmarks
# with warnings as errors, runs every test with CTest, then builds the test executables again with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the pure tests and the collaborators' thread
# tests with ThreadSanitizer, and runs those, and last builds the fuzz targets with clang and runs
# each for 20 seconds, all side by side. Any failure, warning, sanitizer or fuzzer finding fails
# the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

build() {   # build <dir> <cmake args...>
    local dir="$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}

echo "== format"
./scripts/check-format.sh

mkdir -p build
build build -DCMAKE_BUILD_TYPE=Release -DQARN_WERROR=ON
cmake --build build -j "$jobs"

echo "== tests"
xvfb-run -a -s "-screen 0 2560x1920x24" ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

echo "== tests under address and undefined-behaviour sanitizers"
mkdir -p build-asan
build build-asan -DCMAKE_BUILD_TYPE=Debug -DQARN_WERROR=ON -DQARN_SANITIZE=address,undefined -DQARN_BUILD_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS=-O1" "-DCMAKE_C_FLAGS=-O1"
cmake --build build-asan -j "$jobs" --target qarn_pure_tests vantorel_tests vantorel_ui_tests vantorel_thread_tests \
    vantorel_fuzz_replay
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$root/.ci/asan.supp"
export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/.ci/ubsan.supp"
xvfb-run -a -s "-screen 0 2560x1920x24" ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600

echo "== pure tests under the thread sanitizer"
mkdir -p build-tsan
build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQARN_WERROR=ON -DQARN_SANITIZE=thread -DQARN_BUILD_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS=-O1"
cmake --build build-tsan -j "$jobs" --target qarn_pure_tests vantorel_thread_tests
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/qarn_pure_tests --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/processor/vantorel_thread_tests --gtest_brief=1

echo "== fuzz targets, 20 seconds each, side by side"
./scripts/fuzz.sh 20

echo "== all tests passed"
