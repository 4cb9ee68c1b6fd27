#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time from its seeds. ZELKO_FUZZ_SECONDS sets the time per target
# (20 s by default); new inputs go to a scratch folder, never into the seeds.
set -euo pipefail
cd "$(dirname "$0")/../.."

SECONDS_PER_TARGET="${ZELKO_FUZZ_SECONDS:-20}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZELKO_FUZZ=ON >/dev/null
cmake --build build/fuzz --target zelko_fuzz_all

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

# One target to its end: its own scratch folder and log, and the log's tail when it fails.
FuzzTarget() {
    local Name="$1"
    mkdir -p "$SCRATCH/$Name"
    "build/fuzz/bin/fuzz_$Name" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=0 "$SCRATCH/$Name" "tests/fuzz/corpus/$Name" \
        2>"$SCRATCH/$Name.log" || {
        tail -n 60 "$SCRATCH/$Name.log"
        echo "fuzz target $Name failed"
        return 1
    }
}

# Each target runs on one core, so as many run side by side as there are cores
# (ZELKO_FUZZ_JOBS sets it); each still gets its full time. After a failure no new target
# starts, and the ones running finish first.
JOBS="${ZELKO_FUZZ_JOBS:-$(nproc)}"
Running=0
Failed=0
shopt -s nullglob
for List in tests/fuzz/targets/*.cmake; do
    if [ "$Running" -ge "$JOBS" ]; then
        wait -n || Failed=1
        Running=$((Running - 1))
    fi
    if [ "$Failed" -ne 0 ]; then
        break
    fi
    Name="$(basename "$List" .cmake)"
    echo "fuzzing $Name for ${SECONDS_PER_TARGET} s"
    FuzzTarget "$Name" &
    Running=$((Running + 1))
done
while [ "$Running" -gt 0 ]; do
    wait -n || Failed=1
    Running=$((Running - 1))
done
exit "$Failed"
