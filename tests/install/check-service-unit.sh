#!/usr/bin/env bash
# `cmake --install` of the build into a temporary prefix, then what it installed for the
# back-office service: the programs, its user as systemd-sysusers makes it, and its unit as
# systemd reads it (systemd-analyze verify). Exits 77 (skipped) where systemd's tools cannot
# run, saying why.
set -euo pipefail
BUILD=$1
WORK=$(mktemp -d "${ZELKO_TEST_TMPDIR:-/tmp}/zelko-install.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
fail() {
    echo "FAIL: $*"
    exit 1
}

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log"
for FILE in bin/zelko-backoffice bin/zelko-till-identity; do
    [ -x "$PREFIX/$FILE" ] || fail "$FILE was not installed"
done
UNIT=$PREFIX/lib/systemd/system/zelko-backoffice.service
USERS=$PREFIX/lib/sysusers.d/zelko-backoffice.conf
[ -f "$UNIT" ] || fail "the unit was not installed"
[ -f "$USERS" ] || fail "the sysusers.d entry was not installed"
# The unit starts the program this install put on the PATH, as its own user, with the right to
# port 443 and nothing more, its store in its state folder.
EXEC="ExecStart=$PREFIX/bin/zelko-backoffice serve --cert \${ZELKO_BACKOFFICE_CERT} --key \${ZELKO_BACKOFFICE_KEY} \$ZELKO_BACKOFFICE_OPTIONS"
for LINE in "$EXEC" "User=zelko-backoffice" "AmbientCapabilities=CAP_NET_BIND_SERVICE" \
    "CapabilityBoundingSet=CAP_NET_BIND_SERVICE" "StateDirectory=zelko-backoffice" \
    "EnvironmentFile=-/etc/zelko-backoffice/zelko-backoffice.conf"; do
    grep -qxF -- "$LINE" "$UNIT" || fail "the unit lacks: $LINE"
done

if ! command -v systemd-analyze >/dev/null || ! command -v systemd-sysusers >/dev/null; then
    echo "SKIPPED: systemd-analyze or systemd-sysusers is not installed (Debian package systemd)."
    exit 77
fi
# The user the unit runs as, made in an empty root as the install step makes it.
mkdir -p "$WORK/root/etc"
systemd-sysusers --root="$WORK/root" "$USERS" >"$WORK/sysusers.log" 2>&1 ||
    fail "systemd-sysusers refused the entry: $(cat "$WORK/sysusers.log")"
grep -q '^zelko-backoffice:x:[0-9]*:[0-9]*:[^:]*:/var/lib/zelko-backoffice:' \
    "$WORK/root/etc/passwd" || fail "systemd-sysusers made no zelko-backoffice user"

# A unit known to be sound first: where even that does not verify, systemd-analyze cannot run
# here (no manager it can start), and the unit's own check is skipped.
printf '[Service]\nExecStart=/bin/true\n' >"$WORK/sound.service"
if ! (cd "$WORK" && systemd-analyze verify --man=no ./sound.service) >"$WORK/sound.log" 2>&1; then
    echo "SKIPPED: systemd-analyze verify cannot run here: $(head -n 3 "$WORK/sound.log")"
    exit 77
fi
# Every warning counts: an unknown key is only a warning to systemd.
if ! systemd-analyze verify --man=no "$UNIT" >"$WORK/verify.log" 2>&1 || [ -s "$WORK/verify.log" ]; then
    fail "systemd-analyze verify: $(cat "$WORK/verify.log")"
fi
echo "The unit, its user and the programs are installed as systemd reads them."
