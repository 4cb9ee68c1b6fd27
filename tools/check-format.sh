#!/usr/bin/env bash
# Checks every tracked .cpp and .h file against the repository's .clang-format and fails on the
# first run that would change one, naming the lines. With --fix it formats them in place
# instead. CLANG_FORMAT names another clang-format to use.
set -euo pipefail
cd "$(dirname "$0")/.."

FORMAT="${CLANG_FORMAT:-clang-format}"
if ! command -v "$FORMAT" >/dev/null; then
    echo "$FORMAT is not installed (tools/install-deps.sh installs it)" >&2
    exit 1
fi

# Tracked files only, so build folders and scratch files never count.
mapfile -d '' FILES < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#FILES[@]} -eq 0 ]; then
    exit 0
fi

if [ "${1:-}" = "--fix" ]; then
    printf '%s\0' "${FILES[@]}" | xargs -0 -n 50 "$FORMAT" -i --style=file
    exit 0
fi

if ! printf '%s\0' "${FILES[@]}" | xargs -0 -n 50 "$FORMAT" --dry-run --Werror --style=file; then
    echo "Some files are not formatted; tools/check-format.sh --fix formats them." >&2
    exit 1
fi
