#!/usr/bin/env bash
# Installs what is missing, builds an optimised till and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
exec ./build/bin/ZelkoEPOS "$@"
