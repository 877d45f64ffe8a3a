#!/bin/sh
# Sets up, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# first a short bounded run of the parser fuzz targets (built with clang, which libFuzzer needs),
# then the unit and program tests; the threaded tests under ThreadSanitizer; then every test again in a
# Release build.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
# The lines changed since the merge base with main (or the previous commit) follow .clang-format.
sh scripts/check-format.sh
LAUNCHER=""
command -v ccache >/dev/null 2>&1 && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz
(cd build/fuzz && ctest --output-on-failure -j "$(nproc)")
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON $LAUNCHER >/dev/null
# A stray include across module folders fails before anything is compiled.
cmake -DGRAPH=build/test/qel_modules.txt -DSOURCE_DIR=. -P cmake/CheckLayering.cmake
cmake --build build/test
(cd build/test && ctest --output-on-failure -j "$(nproc)")

# The threaded platform, data-structure, event, XML parser, condition and participant tests under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_THREAD_SANITIZE=ON $LAUNCHER >/dev/null
cmake --build build/tsan --target test_osapi test_reda test_event test_xml test_pres_common test_pres_participant
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../../tests/tsan.supp" \
  ctest --output-on-failure -j "$(nproc)" -R '^(osapi|reda|event|xml|pres_common|pres_participant)$')

# Release, without sanitizers: a fault that only an uninstrumented library sees (its own assertions, memory the
# sanitizer holds in quarantine) fails here.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $LAUNCHER >/dev/null
cmake --build build/release
(cd build/release && ctest --output-on-failure -j "$(nproc)")
