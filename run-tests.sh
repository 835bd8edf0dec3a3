#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the unit tests.
#   ./run-tests.sh            the normal build (build/)
#   ./run-tests.sh sanitize   the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
#                             but for the long whole-game ones (CTest label whole_game), which the normal build
#                             runs: ctest --test-dir build-asan -L whole_game runs them here. Each test program
#                             runs its tests in a few processes (the normal build gives each test a process).
#   ./run-tests.sh tsan       the same tests under ThreadSanitizer (build-tsan/; local only, not run in CI), the
#                             whole-game ones after the others
# The normal build also makes each fuzz target as a plain program and runs it over its seed corpus (label
# fuzz_seeds); the sanitizer builds leave them out, as they leave out the benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh

dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
tests=()
if [ "${1:-}" = "sanitize" ]; then
  dir=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_BENCH=OFF -DENGINE_FUZZ_SEEDS=OFF -DENGINE_TESTS_BATCHED=ON)
  tests=(-LE whole_game)
elif [ "${1:-}" = "tsan" ]; then
  dir=build-tsan
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF -DENGINE_FUZZ_SEEDS=OFF -DENGINE_TESTS_BATCHED=ON)
  tests=(-LE whole_game)
fi
# Backtraces and sanitizer reports need functions and line numbers, not the variables a debugger shows: the
# lighter debug information takes a good part off the build's time. A fresh build compiles the sources of a
# target in batches, which reads the shared headers once a batch instead of once a file.
flags+=(-DENGINE_LINE_TABLES=ON -DENGINE_UNITY_BUILD=ON)
if [ -n "${CI:-}" ]; then flags+=(-DENGINE_WERROR=ON); fi

# The build runs instrumented tools of ours too (the sample data generator), so the options hold for it as well.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp}
# Lock-order cycles and races fail the test; the suppressions name what the libraries below us do.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp}

jobs=${JOBS:-$(nproc)}
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
# Many tests spend most of their time waiting (for a game they started, an X server, a killed process), so
# twice as many run at once as there are processors.
ctest --test-dir "$dir" --output-on-failure -j "$((jobs * 2))" --timeout 300 ${tests[@]+"${tests[@]}"}
# Under ThreadSanitizer a whole-game test is many times slower, and among the others it waited past its own
# limits for the game's next report: those run after the rest, on a machine of their own.
if [ "${1:-}" = "tsan" ]; then ctest --test-dir "$dir" --output-on-failure -j 2 -L whole_game; fi
