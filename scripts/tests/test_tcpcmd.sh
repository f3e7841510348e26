#!/usr/bin/env bash
# Runs scripts/tcpcmd.sh against socat listeners standing in for the command
# server. The server's port is fixed (12344), so the test runs in a network
# namespace of its own, where only its loopback exists: nothing else on the
# machine is reached and parallel runs never meet.
#
#   test_tcpcmd.sh TCPCMD_SCRIPT
# Exit 77 (skip) when no network namespace can be made.
set -u

if [ "${1:-}" != inner ]; then
    unshare --net true 2>/dev/null || { echo "SKIP: no network namespace (unshare --net) here"; exit 77; }
    exec unshare --net bash "$0" inner "$@"
fi
tcpcmd=$2
ip link set lo up || exit 1

passed=0
failed=0
work=$(mktemp -d /tmp/tcpcmd-test-XXXXXX)
listener=
cleanup() {
    [ -n "$listener" ] && kill "$listener" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

check() { # description, expected, actual
    if [[ "$2" == "$3" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  expected: [%s]\n  actual:   [%s]\n' "$1" "$2" "$3"
    fi
}

# listen SOCAT_ADDRESS [SOCAT_OPTION...]: one connection on 127.0.0.1:12344,
# served by the address.
listen() {
    socat "${@:2}" TCP-LISTEN:12344,bind=127.0.0.1,reuseaddr "$1" &
    listener=$!
    local i
    for ((i = 0; i < 500; i++)); do
        ss -Hltn 'sport = :12344' | grep -q LISTEN && return 0
        sleep 0.01
    done
    echo "the listener did not start"
    exit 1
}
# Waits for the listener's one connection to end.
served() { wait "$listener"; listener=; }

run() { # ARGS...: runs tcpcmd.sh; sets out, err, status
    bash "$tcpcmd" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
hex() { od -An -v -t x1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
record_hex() { # seven integers -> the record's bytes in hex
    local v text=""
    for v in "$@"; do text+=$(printf '%02x %02x %02x %02x ' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24))); done
    printf '%s' "${text% }"
}

# Malformed times are refused before any connection: the listener's first
# connection is the marker sent after them all.
listen "SYSTEM:cat >$work/received"
malformed=(
    "2025-03-07"
    "2025-03-07 08:05:09 extra"
    "tomorrow noon"
    ""
    "2025-3-7 8:5:9"
    "2025-03-07T08:05:09"
    "2025-13-07 08:05:09"
    "2025-00-07 08:05:09"
    "2025-02-29 08:05:09"
    "2025-04-31 08:05:09"
    "2025-03-00 08:05:09"
    "2025-03-07 24:00:00"
    "2025-03-07 08:60:09"
    "2025-03-07 08:05:60"
    "0000-03-07 08:05:09"
)
for text in "${malformed[@]}"; do
    run settime "$text"
    check "\"$text\": exit status is not 0" yes "$( ((status != 0)) && echo yes || echo "no ($status)")"
    check "\"$text\": the expected form is named" yes \
        "$(grep -qF 'expects one argument "YYYY-MM-DD HH:MM:SS"' <<<"$err" && echo yes || echo "no: $err")"
    check "\"$text\": nothing on standard output" "" "$out"
done
run settime 2025-03-07 08:05:09
check "unquoted time: refused" "2" "$status"
check "unquoted time: says why" "tcpcmd.sh: settime: 2 arguments given" "$(head -n 1 <<<"$err")"
printf marker | socat -u - TCP:127.0.0.1:12344
served
check "no malformed time connected" marker "$(cat "$work/received")"

# Well-formed times go out as one record and the acknowledgement is shown.
printf '\x01' >"$work/ack"
head -c 27 /dev/zero >>"$work/ack"
printf ok >>"$work/ack"
while IFS=$'\t' read -r text fields; do
    listen "SYSTEM:head -c 28 >$work/sent; cat $work/ack"
    run settime "$text"
    served
    check "\"$text\": exit status" 0 "$status"
    # shellcheck disable=SC2086 # the fields are meant to split
    check "\"$text\": record sent" "$(record_hex $fields)" "$(hex "$work/sent")"
    check "\"$text\": acknowledgement printed" "$(od -A d -t x1 "$work/ack")" "$out"
    check "\"$text\": nothing on standard error" "" "$err"
done <<'TIMES'
2025-03-07 08:05:09	1 2025 3 7 8 5 9
2024-02-29 23:59:59	1 2024 2 29 23 59 59
TIMES

# Without the acknowledgement settime fails and says so.
no_ack="tcpcmd.sh: settime: no acknowledgement came from 127.0.0.1:12344 (the connection closed, or nothing came within 1 s): the clock may not be set"
check_no_ack() { # case
    check "$1: exit status" 1 "$status"
    check "$1: nothing on standard output" "" "$out"
    check "$1: says so" "$no_ack" "$err"
}
listen SYSTEM:true
TCPCMD_ACK_WAIT=1 run settime "2025-03-07 08:05:09"
served
check_no_ack "server that closes at once"

# A server that stays silent for 40 s: settime gives up after its wait (1 s
# here), long before.
listen "SYSTEM:echo \$\$ >$work/silent.pid; exec sleep 40" -t 40
started=$SECONDS
TCPCMD_ACK_WAIT=1 run settime "2025-03-07 08:05:09"
check "silent server: gave up after the wait" yes "$( ((SECONDS - started < 20)) && echo yes || echo no)"
kill "$(cat "$work/silent.pid")"
served
check_no_ack "silent server"

# Nothing listening: socat's own line, then where the server is switched on.
run poweroff
check "nothing listening: exit status" 1 "$status"
check "nothing listening: socat's line" yes "$(grep -q ' E connect(.*Connection refused' <<<"$err" && echo yes || echo "no: $err")"
check "nothing listening: names host, port and the switch" \
    "tcpcmd.sh: cannot reach the command server at 127.0.0.1:12344; it listens only while it is switched on from the hardware-test page" \
    "$(tail -n 1 <<<"$err")"

# A command without an answer prints nothing.
listen "SYSTEM:head -c 28 >$work/sent"
run poweroff
served
check "poweroff: exit status" 0 "$status"
check "poweroff: record sent" "$(record_hex 2 0 0 0 0 0 0)" "$(hex "$work/sent")"
check "poweroff: nothing printed" "" "$out$err"

echo "$passed passed, $failed failed"
((failed == 0))
