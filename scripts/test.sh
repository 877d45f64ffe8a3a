#!/bin/sh
# Sets up, builds and runs every test. The stages:
#   sanitizers  clang with AddressSanitizer and UndefinedBehaviorSanitizer: the libraries once, for the unit and
#               program tests and for the fuzz targets (libFuzzer needs clang), whose short bounded smoke runs
#               replay their corpora; first the layering check, before anything is compiled.
#   tsan        the threaded tests under ThreadSanitizer (clang).
#   release     every test again in a Release build (clang), and the benchmarks compiled (not run); beside it the
#               libraries and the program as users build them (gcc, Release), compiled only.
# Each stage sets every option it relies on, so a build tree configured otherwise before (the example's, a
# developer's) cannot make it build or run less; each ctest fails when it finds no test, and afterwards each
# stage checks that every test program it expects ran (cmake/CheckTestsRan.cmake). The tsan, release and gcc trees
# are built in the background while the sanitizer tests run. Each stage prints its wall and processor time.
set -e
cd "$(dirname "$0")/.."
ROOT=$PWD
sh scripts/setup.sh
# The lines changed since the merge base with main (or the previous commit) follow .clang-format.
sh scripts/check-format.sh
LAUNCHER=""
command -v ccache >/dev/null 2>&1 && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
JOBS=$(nproc)
# The sanitizer and release stages run twice as many tests as processors at a time: most of a test's time goes to
# waiting (leases, heartbeats, peers starting), and on two processors the release stage's tests kept a third of
# them busy; twice as many halved those stages' test time there. The ThreadSanitizer stage, whose instrumented
# tests keep three quarters of them busy and run ten times slower, stays at one test per processor.
TEST_JOBS=$((JOBS * 2))
# In the sanitizer stages the LLVM linker links the large instrumented test programs faster than the default one,
# and only the line tables their reports need are kept, not the full debug information: most of a cold run on two
# cores went to compiling and linking. Release links with the default linker, as users link the program.
FAST_LINK="-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld"
LINE_TABLES="-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1"
# The sanitizer stage's libraries at -O1: 14% more compile time for them, and their instrumented code runs a
# third to half faster in the unit tests and the fuzz smoke runs, which then complete their run counts. The tests'
# own code stays unoptimized.
LIBRARIES_O1="-DQEL_LIBRARY_COMPILE_OPTIONS=-O1"

# Processor seconds (user + system) of every command this script has waited for, into CPU_SECONDS. `times` must
# run in this shell: in a pipe or a command substitution it reports the subshell's own children, none. Its
# second line holds the children's user and system times.
TIMES_FILE=$(mktemp)
BACKGROUND=""
# A failing stage ends the background builds too (their own process group).
trap 'rm -f "$TIMES_FILE"; [ -z "$BACKGROUND" ] || kill -TERM -"$BACKGROUND" 2>/dev/null || true' EXIT
processor_seconds() {
  times >"$TIMES_FILE"
  CPU_SECONDS=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } print t }' \
    "$TIMES_FILE")
}
stage_begin() {
  STAGE=$1
  STAGE_WALL=$(date +%s)
  processor_seconds
  STAGE_CPU=$CPU_SECONDS
  echo "== $STAGE"
}
stage_end() {
  wall=$(($(date +%s) - STAGE_WALL))
  processor_seconds
  cpu=$CPU_SECONDS
  echo "== $STAGE done: wall ${wall} s, processor $(echo "$cpu $STAGE_CPU" | awk '{ printf "%.0f", $1 - $2 }') s," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
}
# run_tests <build dir> <stage> <expected programs: a file, or a list> [ctest selection...]
run_tests() {
  dir=$1 stage=$2 expected=$3
  shift 3
  rm -f "$dir/qel-ctest.xml"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$TEST_JOBS" --output-junit "$ROOT/$dir/qel-ctest.xml" "$@")
  if [ -f "$expected" ]; then
    cmake -DBUILD_DIR="$dir" -DJUNIT="$dir/qel-ctest.xml" -DSTAGE="$stage" -DEXPECTED_FILE="$expected" \
      -P cmake/CheckTestsRan.cmake
  else
    cmake -DBUILD_DIR="$dir" -DJUNIT="$dir/qel-ctest.xml" -DSTAGE="$stage" -DEXPECTED="$expected" \
      -P cmake/CheckTestsRan.cmake
  fi
}

# The later stages' builds run in the background at the lowest priority while the earlier stages' tests run:
# much of a test run waits on other processes (peers, databases, the dissector), and the builds take that idle
# processor time without slowing the tests. Each build's output goes to qel-build.log in its tree; its stage
# waits for it, shows the output and fails when the build failed.
# background_builds <tsan programs...>: the ThreadSanitizer programs, then the Release tree, then the gcc tree.
background_builds() {
  for dir in build/tsan build/release build/gcc; do
    rm -f "$dir/qel-build.done" "$dir/qel-build.log"
  done
  # shellcheck disable=SC2016 # expanded by the background shell
  # setsid gives the builds a session of their own, and with it a scheduling group of its own where the kernel
  # groups by session (autogroup): between groups, a process's nice value counts for nothing, and the builds would
  # take half the processor from the tests. The group's own nice value puts them behind the tests again.
  setsid nice -n 19 sh -c '
    { echo 19 >/proc/self/autogroup; } 2>/dev/null || true
    build() {
      dir=$1
      shift
      wall=$(date +%s)
      times >"$dir/qel-build.before"
      status=0
      cmake --build "$dir" "$@" >"$dir/qel-build.log" 2>&1 || status=$?
      times >"$dir/qel-build.after"
      echo "$status $(($(date +%s) - wall))" >"$dir/qel-build.status"
      mv "$dir/qel-build.status" "$dir/qel-build.done"
    }
    build build/tsan --target "$@"
    build build/release
    build build/gcc' background-builds "$@" &
  BACKGROUND=$!
}
# await_build <build dir>: waits for the background build of a tree, shows its output, fails when it failed.
await_build() {
  while [ ! -f "$1/qel-build.done" ]; do
    sleep 2
  done
  cat "$1/qel-build.log"
  read -r status wall <"$1/qel-build.done"
  # The background shell's children's user and system times before and after the build.
  cpu=$(awk 'FNR == 2 { sign = FILENAME ~ /after$/ ? 1 : -1
    for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += sign * (p[1] * 60 + p[2]) } }
    END { printf "%.0f", t }' "$1/qel-build.before" "$1/qel-build.after")
  echo "== background build of $1: wall $wall s, processor $cpu s (lowest priority, beside the tests)"
  [ "$status" -eq 0 ] || {
    echo "the build of $1 failed" >&2
    exit 1
  }
}

TOTAL_WALL=$(date +%s)
stage_begin sanitizers
cmake -S . -B build/asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DQEL_SANITIZE=ON -DQEL_THREAD_SANITIZE=OFF -DQEL_FUZZ=ON -DQEL_BUILD_TESTS=ON -DQEL_BUILD_BENCHMARKS=OFF \
  -DQEL_UNITY_LIBRARIES=ON $LIBRARIES_O1 $FAST_LINK $LINE_TABLES $LAUNCHER >/dev/null
# A stray include across module folders fails before anything is compiled.
cmake -DGRAPH=build/asan/qel_modules.txt -DSOURCE_DIR=. -P cmake/CheckLayering.cmake
cmake --build build/asan

# The threaded tests under ThreadSanitizer: the platform, data structures, events, the XML parser's relay, the
# presentation conditions, participant and publish/subscribe service, the DDS participant's entities, the
# participant factory (its globals, thread factory and per-thread workers), the transports, the network receiver
# and sender, and the protocol engine (receive threads, the asynchronous writers, job agents). clang, as in the
# sanitizer stage: it compiles the instrumented test programs in about half of gcc's time.
TSAN_PROGRAMS="test_log test_osapi test_reda test_advlog test_event test_xml test_pres_common test_pres_participant test_pres_psservice test_transport test_netio test_writer_history test_commend test_dds_domain test_dds_factory"
cmake -S . -B build/tsan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DQEL_THREAD_SANITIZE=ON -DQEL_SANITIZE=OFF -DQEL_FUZZ=OFF -DQEL_BUILD_TESTS=ON -DQEL_BUILD_BENCHMARKS=OFF \
  -DQEL_UNITY_LIBRARIES=ON -DQEL_LIBRARY_COMPILE_OPTIONS= $FAST_LINK $LINE_TABLES $LAUNCHER >/dev/null
# Release, without sanitizers: a fault that only an uninstrumented library sees (its own assertions, memory the
# sanitizer holds in quarantine) fails here. The benchmarks are compiled, unoptimized, so that they keep building;
# their timings are not taken here. clang: it compiles the test programs in half of gcc's time and the whole tree
# in about 40% of it, the largest saving of a cold run on two cores.
cmake -S . -B build/release -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release -DQEL_SANITIZE=OFF -DQEL_THREAD_SANITIZE=OFF \
  -DQEL_FUZZ=OFF -DQEL_BUILD_TESTS=ON -DQEL_BUILD_BENCHMARKS=ON -DQEL_BENCHMARKS_UNOPTIMIZED=ON \
  -DQEL_UNITY_LIBRARIES=ON -DQEL_LIBRARY_COMPILE_OPTIONS= $LAUNCHER >/dev/null
# The libraries and the program as users build them, with the system's compiler (gcc) in Release, warnings as
# errors: compiled only, so that what gcc alone refuses or warns about fails here. File by file, as the default
# build compiles them, so that a source that compiles only after another one of its unity batch fails here too
# (about 7 processor minutes on this machine, against 3 batched).
cmake -S . -B build/gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DQEL_SANITIZE=OFF -DQEL_THREAD_SANITIZE=OFF -DQEL_FUZZ=OFF -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCHMARKS=OFF \
  -DQEL_UNITY_LIBRARIES=OFF -DQEL_LIBRARY_COMPILE_OPTIONS= $LAUNCHER >/dev/null
# shellcheck disable=SC2086 # one target each
background_builds $TSAN_PROGRAMS

run_tests build/asan sanitizers build/asan/qel_test_programs.txt
stage_end

stage_begin tsan
await_build build/tsan
TEST_JOBS=$JOBS
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp" \
  run_tests build/tsan tsan "$(echo "$TSAN_PROGRAMS" | tr ' ' ';')" \
  -L "^($(echo "$TSAN_PROGRAMS" | tr ' ' '|'))\$"
stage_end

stage_begin release
await_build build/release
TEST_JOBS=$((JOBS * 2))
run_tests build/release release build/release/qel_test_programs.txt
await_build build/gcc
stage_end
wait "$BACKGROUND"
BACKGROUND=""
processor_seconds
echo "== all stages done: wall $(($(date +%s) - TOTAL_WALL)) s, processor $(echo "$CPU_SECONDS" | awk '{ printf "%.0f", $1 }') s"
