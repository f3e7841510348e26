#!/usr/bin/env bash
# Small client for the hardware-test page's command server (port 12344).
#   tcpcmd.sh [-h HOST] settime "2025-03-07 08:05:09" | poweroff | reboot | receive | send
# receive/send start a throughput run on port 8888; feed or drain it with e.g.
#   head -c 1G /dev/zero | socat -u - TCP:HOST:8888       (receive)
#   socat -u TCP:HOST:8888 - | pv > /dev/null            (send)
set -euo pipefail
host=127.0.0.1
if [ "${1:-}" = -h ]; then host=$2; shift 2; fi

le32() { # one little-endian 32-bit integer as printf escapes
    local v=$1
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255))
}
record() { local out=""; for v in "$@"; do out+=$(le32 "$v"); done; printf '%s' "$out"; }

case "${1:-}" in
    settime)
        read -r y m d H M S <<< "$(echo "$2" | tr -- '-:' '  ')"
        bytes=$(record 1 "$((10#$y))" "$((10#$m))" "$((10#$d))" "$((10#$H))" "$((10#$M))" "$((10#$S))") ;;
    poweroff) bytes=$(record 2 0 0 0 0 0 0) ;;
    reboot) bytes=$(record 3 0 0 0 0 0 0) ;;
    receive) bytes=$(record 4 0 0 0 0 0 0) ;;
    send) bytes=$(record 5 0 0 0 0 0 0) ;;
    *) sed -n '2,6p' "$0"; exit 1 ;;
esac

# socat shuts down its sending side at the end of the record. The clock
# command is answered with 30 bytes once its four programs have run (up to
# 30 s each): wait for them. The other commands get no answer.
if [ "$1" = settime ]; then wait=(-t 125); reply=",readbytes=30"; else wait=(-t 3); reply=""; fi
printf "$bytes" | socat "${wait[@]}" - "TCP:$host:12344$reply" | od -A d -t x1
