#!/usr/bin/env bash
# Small client for the hardware-test page's command server (port 12344).
#   tcpcmd.sh [-h HOST] settime "YYYY-MM-DD HH:MM:SS" | poweroff | reboot | receive | send
# receive/send start a throughput run on port 8888; feed or drain it with e.g.
#   head -c 1G /dev/zero | socat -u - TCP:HOST:8888       (receive)
#   socat -u TCP:HOST:8888 - | wc -c                      (send)
set -euo pipefail
host=127.0.0.1
usage() { sed -n '2,6p' "$0" >&2; exit 1; }
if [ "${1:-}" = -h ]; then
    [ $# -ge 2 ] || usage
    host=$2
    shift 2
fi

le32() { # one little-endian 32-bit integer as printf escapes
    local v=$1
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255))
}
record() { local out=""; for v in "$@"; do out+=$(le32 "$v"); done; printf '%s' "$out"; }

days_in_month() { # year month
    case $2 in
        2) if (($1 % 4 == 0 && ($1 % 100 != 0 || $1 % 400 == 0))); then echo 29; else echo 28; fi ;;
        4 | 6 | 9 | 11) echo 30 ;;
        *) echo 31 ;;
    esac
}

# The clock record from a local time "YYYY-MM-DD HH:MM:SS"; refuses anything
# else, impossible dates and times included, before a connection is made.
settime_record() {
    local text=$1 y m d H M S
    if [[ $text =~ ^([0-9]{4})-([0-9]{2})-([0-9]{2})\ ([0-9]{2}):([0-9]{2}):([0-9]{2})$ ]]; then
        # 10#: fields such as 08 are decimal, not octal.
        y=$((10#${BASH_REMATCH[1]})) m=$((10#${BASH_REMATCH[2]})) d=$((10#${BASH_REMATCH[3]}))
        H=$((10#${BASH_REMATCH[4]})) M=$((10#${BASH_REMATCH[5]})) S=$((10#${BASH_REMATCH[6]}))
        if ((y >= 1 && m >= 1 && m <= 12 && d >= 1 && H <= 23 && M <= 59 && S <= 59)) &&
            ((d <= $(days_in_month "$y" "$m"))); then
            record 1 "$y" "$m" "$d" "$H" "$M" "$S"
            return
        fi
    fi
    refuse_time "not a valid local time: \"$text\""
}
refuse_time() { # reason
    echo "tcpcmd.sh: settime: $1" >&2
    echo "tcpcmd.sh: settime expects one argument \"YYYY-MM-DD HH:MM:SS\" (a real date, 24-hour clock)," \
        "e.g. \"2025-03-07 08:05:09\" in quotes" >&2
    exit 2
}

case "${1:-}" in
    settime)
        [ $# -eq 2 ] || refuse_time "$(($# - 1)) arguments given"
        bytes=$(settime_record "$2") ;;
    poweroff) bytes=$(record 2 0 0 0 0 0 0) ;;
    reboot) bytes=$(record 3 0 0 0 0 0 0) ;;
    receive) bytes=$(record 4 0 0 0 0 0 0) ;;
    send) bytes=$(record 5 0 0 0 0 0 0) ;;
    *) usage ;;
esac

# socat shuts down its sending side at the end of the record. The clock
# command is answered with 30 bytes once its four programs have run (up to
# 30 s each): wait for them (TCPCMD_ACK_WAIT seconds, for tests). The other
# commands get no answer.
ack_wait=${TCPCMD_ACK_WAIT:-125}
if [ "$1" = settime ]; then wait=(-t "$ack_wait"); reply=",readbytes=30"; else wait=(-t 3); reply=""; fi
socat_errors=$(mktemp)
trap 'rm -f "$socat_errors"' EXIT
status=0
dump=$(printf '%b' "$bytes" | socat "${wait[@]}" - "TCP:$host:12344$reply" 2>"$socat_errors" | od -A d -t x1) ||
    status=$?
cat "$socat_errors" >&2
# Without any byte back, od prints only its closing offset: show nothing then.
[ "$dump" = 0000000 ] || printf '%s\n' "$dump"

# The acknowledgement: command 1, six zero fields, "ok".
ack=$({ printf '\x01'; head -c 27 /dev/zero; printf ok; } | od -A d -t x1)
if grep -qE ' E (connect|getaddrinfo)\(' "$socat_errors"; then
    echo "tcpcmd.sh: cannot reach the command server at $host:12344;" \
        "it listens only while it is switched on from the hardware-test page" >&2
elif [ "$1" = settime ] && [ "$dump" != "$ack" ]; then
    echo "tcpcmd.sh: settime: no acknowledgement came from $host:12344 (the connection closed," \
        "or nothing came within $ack_wait s): the clock may not be set" >&2
    status=1
fi
exit "$status"
