#!/bin/sh
# Sets up and builds the benchmarks as their figures are taken: clang, Release, link-time optimized and
# profile-guided. A first tree, instrumented, runs a short pass of the data-path bench's own cases (without
# ddsperf) to record where the time goes; a second tree is compiled with that profile, into build/bench. The plain
# Release build (README, "Benchmarks") builds the same programs without the profile.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
LAUNCHER=""
command -v ccache >/dev/null 2>&1 && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
COMMON="-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCHMARKS=ON -DQEL_BENCHMARKS_UNOPTIMIZED=OFF -DQEL_UNITY_LIBRARIES=ON \
  -DQEL_SANITIZE=OFF -DQEL_THREAD_SANITIZE=OFF -DQEL_FUZZ=OFF -DQEL_LIBRARY_COMPILE_OPTIONS= $LAUNCHER"
PROFILE_DIR=build/bench-profile

# shellcheck disable=SC2086 # COMMON is a list of options
cmake -S . -B $PROFILE_DIR $COMMON -DQEL_PROFILE_GENERATE=ON -DQEL_PROFILE_USE= >/dev/null
cmake --build $PROFILE_DIR --target bench_DataPathTwoProcess
# Every process of the run writes its own raw profile (%p: its process id).
rm -rf "$PROFILE_DIR/raw"
echo "recording the profile: a short run of the data-path bench's cases"
LLVM_PROFILE_FILE="$PWD/$PROFILE_DIR/raw/%p.profraw" \
  "$PROFILE_DIR/bench/bench_DataPathTwoProcess" --no-ddsperf --seconds 1 --roundtrips 30000 --rounds 1 \
  >"$PROFILE_DIR/training.log" 2>&1 || {
  cat "$PROFILE_DIR/training.log"
  echo "the training run failed" >&2
  exit 1
}
llvm-profdata merge -o "$PROFILE_DIR/merged.profdata" "$PROFILE_DIR"/raw/*.profraw
# Named by its content: a new profile changes every compile command, so the build compiles everything again with it
# (the build does not see a file of the same name change).
PROFILE=$PWD/$PROFILE_DIR/data-path-$(md5sum <"$PROFILE_DIR/merged.profdata" | cut -c1-16).profdata
rm -f "$PROFILE_DIR"/data-path*.profdata
mv "$PROFILE_DIR/merged.profdata" "$PROFILE"

# shellcheck disable=SC2086
cmake -S . -B build/bench $COMMON -DQEL_PROFILE_GENERATE=OFF -DQEL_PROFILE_USE="$PROFILE" >/dev/null
cmake --build build/bench
echo "built: build/bench/bench/bench_<Name>, build/bench/QELXMLOutputUtility"
