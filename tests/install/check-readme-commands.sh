#!/usr/bin/env bash
# Runs the back office's commands as the README shows them, in the order it shows them, on a
# fresh store: the command blocks of "Accounts and tills" and "The commands", with the JSON
# examples of those sections as the files they name and the values they print (the machine
# hash, the account code) put where the README says to. A command whose comment in the README
# says it is refused must fail; every other must succeed. Then `serve` as the README starts it,
# which must say where it listens.
set -euo pipefail
SOURCE=$1
BIN=$2
README=$SOURCE/README.md
WORK=$(mktemp -d "${ZELKO_TEST_TMPDIR:-/tmp}/zelko-readme.XXXXXX")
SERVE_PID=
cleanup() {
    [ -n "$SERVE_PID" ] && kill "$SERVE_PID" 2>/dev/null && wait "$SERVE_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# A checkout as `./run.sh` leaves it: the programs in build/bin, and on the PATH as an install
# puts them.
mkdir -p "$WORK/checkout/build" "$WORK/home"
ln -s "$BIN" "$WORK/checkout/build/bin"
cd "$WORK/checkout"
export HOME=$WORK/home PATH=$BIN:$PATH XDG_CONFIG_HOME= XDG_DATA_HOME=
# The sanitizers' leak check is the unit tests' business, not this walk's.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# The fenced blocks of one "###" section, each line prefixed with its block's number.
section_blocks() {
    awk -v want="### $1" '
        /^### / || /^## / { inside = ($0 == want) }
        inside && /^```/ { fenced = !fenced; if (fenced) block++; next }
        inside && fenced { print block "\t" $0 }
    ' "$README"
}

# The JSON examples become the files the commands name.
while IFS=$'\t' read -r _ LINE; do
    case "$LINE" in
    '{"order_key"'*) printf '%s\n' "$LINE" >order.json ;;
    '{"status"'*) printf '%s\n' "$LINE" >booking.json ;;
    '{"preferences"'*) printf '%s\n' "$LINE" >configuration.json ;;
    esac
done < <(section_blocks "The commands")
for FILE in order.json booking.json configuration.json; do
    [ -s "$FILE" ] || fail "the README has no example for $FILE"
done

if [ ! -s /etc/machine-id ]; then
    echo "SKIPPED: this machine has no /etc/machine-id, so the till's identity tool has nothing to show."
    exit 77
fi

HASH=
CODE=
RAN=0
# ANote is the command's comment with the comment lines under it.
run_command() {
    local COMMAND=$1 NOTE=$2 EXPECT_REFUSAL=0 STATUS=0
    case "$NOTE" in *refused*) EXPECT_REFUSAL=1 ;; esac
    COMMAND=${COMMAND//HASH2/$(printf 'b%.0s' {1..64})}
    COMMAND=${COMMAND//HASH/$HASH}
    COMMAND=${COMMAND//CODE/$CODE}
    bash -c "$COMMAND" >out.txt 2>err.txt || STATUS=$?
    RAN=$((RAN + 1))
    if [ "$EXPECT_REFUSAL" = 1 ]; then
        [ "$STATUS" -ne 0 ] || fail "'$COMMAND' should be refused, as the README says, but it ran"
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "'$COMMAND' was refused without one line: $(cat err.txt)"
    else
        [ "$STATUS" -eq 0 ] || fail "'$COMMAND' ended with $STATUS: $(cat err.txt)"
    fi
    # What the commands print that later ones use.
    if [ -z "$HASH" ]; then
        HASH=$(sed -n 's/^Machine hash: \([0-9a-f]\{64\}\)$/\1/p' out.txt)
    fi
    if [ -z "$CODE" ]; then
        CODE=$(sed -n 's/^Account code.*: \([0-9a-f]\{32\}\)$/\1/p' out.txt)
    fi
}

for SECTION in "Accounts and tills" "The commands"; do
    COMMANDS=()
    NOTES=()
    while IFS=$'\t' read -r _ LINE; do
        case "$LINE" in '{'*) continue ;; esac
        TEXT=${LINE%%#*}
        NOTE=
        [ "$TEXT" = "$LINE" ] || NOTE=${LINE#*#}
        if [ -z "${TEXT// /}" ]; then
            # A comment line goes with the command above it.
            [ ${#NOTES[@]} -gt 0 ] && NOTES[-1]+=" $NOTE"
            continue
        fi
        COMMANDS+=("$TEXT")
        NOTES+=("$NOTE")
    done < <(section_blocks "$SECTION")
    for INDEX in "${!COMMANDS[@]}"; do
        run_command "${COMMANDS[$INDEX]}" "${NOTES[$INDEX]}"
    done
done
[ -n "$HASH" ] || fail "no command of the README printed the machine hash"
[ -n "$CODE" ] || fail "no command of the README printed the account code"
[ "$RAN" -ge 10 ] || fail "only $RAN commands were found in the README"
# The till stored the account it was given.
build/bin/zelko-till-identity show | grep -q "owner@example.com" ||
    fail "the till did not keep the account the README stored"

# `serve` as the README starts it, on a certificate of its own.
SERVE=$(grep -o 'zelko-backoffice serve --cert server.pem --key server.key --listen 127.0.0.1:[0-9]*' \
    "$README" | head -n 1)
[ -n "$SERVE" ] || fail "the README does not say how to start serve by hand"
openssl req -x509 -newkey rsa:2048 -nodes -keyout server.key -out server.pem -days 1 \
    -subj /CN=localhost >/dev/null 2>&1
# Port 0: the kernel gives a free one, so no other test can hold ours, and the line says which.
SERVE=${SERVE%:*}:0
$SERVE >serve.txt 2>serve-err.txt &
SERVE_PID=$!
LISTENING='^Listening on 127\.0\.0\.1:[1-9][0-9]*\.$'
for _ in $(seq 600); do
    grep -q "$LISTENING" serve.txt 2>/dev/null && break
    kill -0 "$SERVE_PID" 2>/dev/null || fail "serve ended: $(cat serve-err.txt)"
    sleep 0.1
done
grep -q "$LISTENING" serve.txt || fail "serve did not say where it listens: $(cat serve.txt)"
echo "PASS: $RAN commands of the README ran as it says, and serve said where it listens."
