#!/bin/bash
# Attaches a simulated microcontroller board to an upgrader sandbox.
#   sim-mcu.sh attach SANDBOX [PORT]    the board in application mode with its
#                                       serial port as SANDBOX/dev/PORT (ttyACM0),
#                                       answered in the background
#   sim-mcu.sh detach SANDBOX           stops that serial port
#   sim-mcu.sh setup SANDBOX [MODE]     board folder, lsusb stand-in, usbfs nodes;
#                                       MODE app (default), boot or absent
#   sim-mcu.sh set SANDBOX KEY VALUE    changes one key of the board's state
#   sim-mcu.sh serial SANDBOX NAME [REPLY]
#                                       runs (in the foreground) the board's
#                                       serial port as SANDBOX/dev/NAME, through
#                                       socat; REPLY as in serial-peer.sh (ok)
# The program then needs, besides UPGRADER_SANDBOX=SANDBOX, the simulated
# hidapi first on its library path:
#   LD_LIBRARY_PATH=<build>/upgrader/tests/simhidapi
set -euo pipefail
# Tests call this from a sandbox that keeps PATH to its own stand-ins.
PATH=/usr/bin:/bin:$PATH

here=$(cd "$(dirname "$0")" && pwd)
command=${1:-}
root=${2:-}
case "$root" in
    ""|/) echo "sim-mcu: give a sandbox folder" >&2; exit 1 ;;
esac
board=$root/sim-mcu

case "$command" in
    setup)
        mode=${3:-app}
        mkdir -p "$board" "$root/standin" "$root/dev/bus/usb/001"
        cat > "$board/state" <<STATE
mode=$mode
serial=1
apphid=1
bus=001
ack_after=1
status_len=16
STATE
        : > "$board/calls.log"
        : > "$board/serial.log"
        rm -f "$board/flash.bin" "$board"/*.ready
        install -m 0644 "$here/lsusb-standin.sh" "$root/standin/lsusb.sh"
        # usbfs nodes of the board's bus: plain files, so a reset request fails
        # on each of them and is passed over.
        for node in 001 004 005 006; do : > "$root/dev/bus/usb/001/$node"; done
        ;;
    set)
        key=$3 value=$4
        if grep -q "^$key=" "$board/state"; then
            sed -i "s|^$key=.*|$key=$value|" "$board/state"
        else
            echo "$key=$value" >> "$board/state"
        fi
        ;;
    serial)
        name=$3 reply=${4:-ok}
        exec socat PTY,link="$root/dev/$name",rawer EXEC:"bash $here/serial-peer.sh $board $name $reply"
        ;;
    attach)
        name=${3:-ttyACM0}
        bash "$0" setup "$root" app
        bash "$0" serial "$root" "$name" ok > "$board/serial.out" 2>&1 &
        echo $! > "$board/serial.pid"
        for _ in $(seq 100); do
            [ -e "$board/$name.ready" ] && exit 0
            sleep 0.05
        done
        echo "sim-mcu: the serial port $name did not come up" >&2
        exit 1
        ;;
    detach)
        if [ -f "$board/serial.pid" ]; then
            kill "$(cat "$board/serial.pid")" 2>/dev/null || true
            rm -f "$board/serial.pid" "$board"/*.ready
        fi
        ;;
    *)
        sed -n '2,/^set -euo/p' "$0" | grep '^#' >&2
        exit 1
        ;;
esac
