#!/usr/bin/env bash
# Runs the back office's commands as the README shows them, in the order it shows them, on a
# fresh store: the command blocks of "Accounts and tills" and "The commands", with the JSON
# examples of those sections as the files they name and the values they print (the machine
# hash, the account code) put where the README says to. A command whose comment in the README
# says it is refused must fail; every other must succeed. Then the openssl commands of "Its
# certificate" in a folder of their own: the certificate they make must verify for the till's
# host name and no other, and their authority must vouch for no other name. Last `serve` as the
# README starts it, on that certificate, which must say where it listens and hand the chain to
# a client that trusts only the authority.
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

# The fenced blocks of one "###" section, each line prefixed with its block's number; a line
# ending in a backslash is joined to the next, as the shell would.
section_blocks() {
    awk -v want="### $1" '
        /^### / || /^## / { inside = ($0 == want) }
        inside && /^```/ { fenced = !fenced; if (fenced) block++; next }
        inside && fenced && /\\$/ { joined = joined substr($0, 1, length($0) - 1); next }
        inside && fenced { print block "\t" joined $0; joined = "" }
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

# The shop's authority and the service's certificate, made as the README makes them.
HOST=backoffice.zelko-epos.com
mkdir "$WORK/certificate"
OPENSSL_RAN=0
while IFS=$'\t' read -r _ LINE; do
    case "$LINE" in openssl\ *) ;; *) continue ;; esac
    (cd "$WORK/certificate" && bash -c "$LINE") >out.txt 2>err.txt ||
        fail "'$LINE' ended with $?: $(cat err.txt)"
    OPENSSL_RAN=$((OPENSSL_RAN + 1))
done < <(section_blocks "Its certificate")
[ "$OPENSSL_RAN" -ge 3 ] || fail "only $OPENSSL_RAN openssl commands were found in the README"
CA=$WORK/certificate/shop-ca.pem
for FILE in shop-ca.pem shop-ca.key server.pem server.key; do
    [ -s "$WORK/certificate/$FILE" ] || fail "the README's openssl commands made no $FILE"
done
openssl verify -CAfile "$CA" -verify_hostname $HOST "$WORK/certificate/server.pem" >out.txt 2>&1 ||
    fail "the README's certificate does not verify for $HOST: $(cat out.txt)"
! openssl verify -CAfile "$CA" -verify_hostname "other.$HOST" "$WORK/certificate/server.pem" \
    >/dev/null 2>&1 || fail "the README's certificate verifies for other.$HOST as well"
# OpenSSL falls back to the subject's name; other clients take the host from the certificate's
# alternative names alone.
openssl x509 -in "$WORK/certificate/server.pem" -noout -ext subjectAltName >out.txt
grep -qx " *DNS:$HOST" out.txt ||
    fail "the README's certificate does not name $HOST among its alternative names"
# A till that trusts the authority trusts it for the service's name alone.
openssl req -x509 -CA "$CA" -CAkey "$WORK/certificate/shop-ca.key" -newkey ec \
    -pkeyopt ec_paramgen_curve:P-256 -noenc -keyout other.key -out other.pem -subj /CN=example.com \
    -addext basicConstraints=CA:FALSE -addext subjectAltName=DNS:example.com >/dev/null 2>&1 ||
    fail "openssl could not sign a certificate for another name with the README's authority"
! openssl verify -CAfile "$CA" -verify_hostname example.com other.pem >out.txt 2>&1 ||
    fail "the README's authority vouches for example.com as well"
grep -q 'permitted subtree violation' out.txt ||
    fail "the README's authority is not limited to $HOST: $(cat out.txt)"
cp "$WORK/certificate/server.pem" "$WORK/certificate/server.key" .

# `serve` as the README starts it, on that certificate.
SERVE=$(grep -o 'zelko-backoffice serve --cert server.pem --key server.key --listen 127.0.0.1:[0-9]*' \
    "$README" | head -n 1)
[ -n "$SERVE" ] || fail "the README does not say how to start serve by hand"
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
PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)\.$/\1/p' serve.txt)
# A till's handshake: the authority alone, and the service's name.
openssl s_client -connect "127.0.0.1:$PORT" -servername $HOST -CAfile "$CA" -verify_hostname $HOST \
    -verify_return_error </dev/null >out.txt 2>&1 ||
    fail "a client trusting the README's authority refused serve's certificate:" \
        "$(tail -n 5 out.txt)"
echo "PASS: $RAN commands and $OPENSSL_RAN openssl commands of the README ran as it says, and" \
    "serve said where it listens and is trusted through the authority."
