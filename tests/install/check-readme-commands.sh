#!/usr/bin/env bash
# Walks the back office's part of the README as a shop's IT person would, in its order, on a
# fresh machine. First the openssl commands of "Its certificate" in a folder of their own: the
# certificate they make must verify for the till's host name and no other, and their authority
# must vouch for no other name. Then the service as its systemd unit starts it, as its own user
# with that user's home, on the loopback instead of port 443. Then the command blocks of
# "Accounts and tills" and "The commands" as printed, `sudo -u zelko-backoffice` giving them the
# service's user's home as sudo does, with the JSON examples of those sections as the files they
# name and the values they print (the machine hash, the account code) put where the README says
# to. A command whose comment in the README says it is refused must fail; every other must
# succeed. The account they add must reach the store the service serves from: the till's sync
# with the code and hash the README's commands printed is accepted, and no store was made
# elsewhere (a command that makes one names it). Last `serve` as the README starts it by hand,
# on that certificate, which must say where it listens and hand the chain to a client that
# trusts only the authority.
set -euo pipefail
SOURCE=$1
BIN=$2
README=$SOURCE/README.md
WORK=$(mktemp -d "${ZELKO_TEST_TMPDIR:-/tmp}/zelko-readme.XXXXXX")
SERVE_PID=
SERVICE_PID=
cleanup() {
    for PID in $SERVE_PID $SERVICE_PID; do
        kill "$PID" 2>/dev/null && wait "$PID" 2>/dev/null
    done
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
# The service's settings file is the walk's own, not the machine's; as the README sets up the
# service on SQLite, it writes none.
export ZELKO_BACKOFFICE_CONF=$WORK/etc/zelko-backoffice/zelko-backoffice.conf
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

# The service as its unit starts it: the unit's own command line, with the settings' defaults
# for the certificate and the README's pair in their place, as its user, whose home holds its
# store, on a free port of the loopback instead of 0.0.0.0:443.
SERVICE_HOME=$WORK/var/lib/zelko-backoffice
mkdir -p -m 0700 "$SERVICE_HOME"
UNIT=$SOURCE/backoffice-service/systemd/zelko-backoffice.service.in
EXEC=$(sed -n 's|^ExecStart=@ZELKO_INSTALL_BINDIR@/||p' "$UNIT")
[ -n "$EXEC" ] || fail "the unit has no ExecStart of the installed program"
(
    export HOME=$SERVICE_HOME XDG_DATA_HOME= XDG_CONFIG_HOME=
    export ZELKO_BACKOFFICE_CERT=$WORK/certificate/server.pem
    export ZELKO_BACKOFFICE_KEY=$WORK/certificate/server.key
    export ZELKO_BACKOFFICE_OPTIONS="--listen 127.0.0.1:0"
    eval "exec $EXEC"
) >service.txt 2>service-err.txt &
SERVICE_PID=$!
LISTENING='^Listening on 127\.0\.0\.1:[1-9][0-9]*\.$'
# Waits for the serve child APid to print where it listens into AOut; its port in LISTEN_PORT.
wait_listening() {
    for _ in $(seq 600); do
        grep -q "$LISTENING" "$2" 2>/dev/null && break
        kill -0 "$1" 2>/dev/null || fail "serve ended: $(cat "$3")"
        sleep 0.1
    done
    grep -q "$LISTENING" "$2" || fail "serve did not say where it listens: $(cat "$2")"
    LISTEN_PORT=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)\.$/\1/p' "$2")
}
wait_listening "$SERVICE_PID" service.txt service-err.txt
SERVICE_PORT=$LISTEN_PORT
# Its first start made its store in its home, said so, and the README names that store.
SERVICE_STORE=$SERVICE_HOME/.local/share/zelko-backoffice/backoffice.sqlite
grep -qxF "Made a new store: $SERVICE_STORE." service-err.txt ||
    fail "the service did not make its store in its home: $(cat service-err.txt)"
INSTALLED_HOME=$(awk '$1 == "u" { print $NF }' "$SOURCE/backoffice-service/systemd/zelko-backoffice.sysusers")
grep -qF "\`${SERVICE_STORE/#$SERVICE_HOME/$INSTALLED_HOME}\`" "$README" ||
    fail "the README does not name the service's store, ${SERVICE_STORE/#$SERVICE_HOME/$INSTALLED_HOME}"

# sudo as the walk needs it: `-u zelko-backoffice` runs the command with that user's home and
# without the caller's data folders, as sudo's reset environment has it; here as the walk's own
# user, which has the rights of both.
sudo() {
    if [ "$1" != -u ] || [ "$2" != zelko-backoffice ]; then
        echo "sudo $* is not a step of this walk" >&2
        return 1
    fi
    shift 2
    HOME=$SERVICE_HOME XDG_DATA_HOME= XDG_CONFIG_HOME= "$@"
}
export -f sudo
export SERVICE_HOME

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
    case "$COMMAND" in *"account add"*) cp err.txt account-err.txt ;; esac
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
# The account reached the service's store: account add made no store of its own, or named the
# one it made as the service's; none is in the walker's own home; and the till's sync with the
# code and the hash is accepted by the service the unit started.
[ -f account-err.txt ] || fail "the README has no account add"
if [ -s account-err.txt ]; then
    [ "$(cat account-err.txt)" = "Made a new store: $SERVICE_STORE." ] ||
        fail "account add made a store the service does not read: $(cat account-err.txt)"
fi
[ ! -e "$HOME/.local/share/zelko-backoffice" ] ||
    fail "the README's commands made a store in the walker's own home"
SYNC="{\"action\":\"sync\",\"email\":\"owner@example.com\",\"account_code\":\"$CODE\",\"machine_hash\":\"$HASH\"}"
printf 'POST /api/backoffice-sync.php HTTP/1.1\r\nHost: %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$HOST" "${#SYNC}" "$SYNC" |
    openssl s_client -quiet -connect "127.0.0.1:$SERVICE_PORT" -servername $HOST -CAfile "$CA" \
        -verify_hostname $HOST -verify_return_error >sync.txt 2>sync-err.txt ||
    fail "the till's sync could not reach the service: $(tail -n 5 sync-err.txt)"
grep -q '"ok":true' sync.txt ||
    fail "the service refused the till the README added: $(tail -n 1 sync.txt)"

# `serve` as the README starts it, on that certificate.
SERVE=$(grep -o 'zelko-backoffice serve --cert server.pem --key server.key --listen 127.0.0.1:[0-9]*' \
    "$README" | head -n 1)
[ -n "$SERVE" ] || fail "the README does not say how to start serve by hand"
# Port 0: the kernel gives a free one, so no other test can hold ours, and the line says which.
SERVE=${SERVE%:*}:0
$SERVE >serve.txt 2>serve-err.txt &
SERVE_PID=$!
wait_listening "$SERVE_PID" serve.txt serve-err.txt
PORT=$LISTEN_PORT
# A till's handshake: the authority alone, and the service's name.
openssl s_client -connect "127.0.0.1:$PORT" -servername $HOST -CAfile "$CA" -verify_hostname $HOST \
    -verify_return_error </dev/null >out.txt 2>&1 ||
    fail "a client trusting the README's authority refused serve's certificate:" \
        "$(tail -n 5 out.txt)"
echo "PASS: $OPENSSL_RAN openssl commands and $RAN commands of the README ran as it says, the" \
    "till they added syncs with the service as its unit starts it, and serve said where it" \
    "listens and is trusted through the authority."
