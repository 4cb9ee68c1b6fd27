#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with the sanitizers and runs every
# test and every benchmark once on small stores, then builds the tests in Release.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh test
# Unformatted code fails the run before anything is built.
./tools/check-format.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZELKO_SANITIZE=ON -DZELKO_BUILD_TESTS=ON -DZELKO_BUILD_BENCH=ON
cmake --build build/test
export QT_QPA_PLATFORM=offscreen
# The leak checker of GCC 12 crashes on the thread-local blocks of image plugins that Qt
# loads at run time; it checks the rest without following them. An abort (a failed assertion
# in the C library) prints the stack that led to it.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0:handle_abort=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tests' temporary folders go to memory when there is one; the program keeps its durable
# commits, only the folders they are made in move.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export ZELKO_TEST_TMPDIR=/dev/shm
fi
# The back-office service's PostgreSQL cases run on a throw-away cluster, in a temporary
# folder even as root, so two runs on one machine do not meet.
# About half of the suite's time is spent waiting on child processes, sockets and dialogs, so
# half as many entries again as cores keeps the cores busy.
ZELKO_REQUIRE_POSTGRESQL=1 pg_virtualenv -t \
    ctest --test-dir build/test --output-on-failure -j "$(($(nproc) * 3 / 2))"
# Each fuzz target for a bounded time, built with clang and libFuzzer.
./tests/fuzz/run.sh
# The optimiser warns where the debug build does not: the tests and the benchmarks must build
# in Release as well.
cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELKO_BUILD_TESTS=ON -DZELKO_BUILD_BENCH=ON
cmake --build build/release-check
