#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, only those that are missing:
#   tools/install-deps.sh         what the till and the back-office service need to build and run
#   tools/install-deps.sh test    that and what the tests, benchmarks and fuzzing need
set -euo pipefail

# Building and running the till and the back-office service.
RUN_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev openssl
    libboost-dev libpqxx-dev libpq-dev
    fonts-dejavu-core fonts-open-sans
)
# The tests: GoogleTest and Benchmark, the fuzz build's clang, the format check, a throw-away
# PostgreSQL server, a virtual display, PDF and SQLite readers, network namespaces, and
# systemd's tools to check the service's unit.
TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev lld clang-format
    postgresql
    xvfb xdotool x11-utils
    qpdf poppler-utils sqlite3
    iproute2
    systemd
)

PACKAGES=("${RUN_PACKAGES[@]}")
case "${1:-run}" in
run) ;;
test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
*)
    echo "Usage: tools/install-deps.sh [run | test]" >&2
    exit 2
    ;;
esac

MISSING=()
for Package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$Package" 2>/dev/null | grep -q "install ok installed"; then
        MISSING+=("$Package")
    fi
done

if [ ${#MISSING[@]} -gt 0 ]; then
    echo "Installing: ${MISSING[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -y
    $SUDO apt-get install -y --no-install-recommends "${MISSING[@]}"
fi
