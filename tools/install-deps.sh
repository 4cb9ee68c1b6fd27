#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libsqlite3-dev sqlite3 nlohmann-json3-dev libcurl4-openssl-dev libssl-dev openssl
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev lld clang-format
    libboost-dev libpqxx-dev postgresql
    fonts-dejavu-core fonts-open-sans
    xvfb xdotool x11-utils
    qpdf poppler-utils
    iproute2
)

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
