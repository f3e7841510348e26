#!/usr/bin/env bash
# Simulated serial peers for an upgrader sandbox, made of real pty pairs:
#
#   sim-serial.sh SANDBOX_ROOT
#
# links into SANDBOX_ROOT/dev
#   ttyACM0  the power-control board: answers every power-cycle request
#            with its "ok" frame (POWERBOARD_MODE chooses another answer:
#            reply-more, short15, wrong-last, split, silent)
#   ttyACM1  a loop-back line: whatever the serial terminal sends comes back
#
# The board program is POWERBOARD_SIM, by default the one built in this
# tree's build/ folder. Requests that reached the board are logged, one line
# of hex pairs each, to SANDBOX_ROOT/tmp/serial/power-requests.log.
# Prints "sim-serial: ready" once the ports exist, then runs until it is
# stopped (SIGTERM or SIGINT), removing the ports again.
set -euo pipefail

root=${1:?usage: sim-serial.sh SANDBOX_ROOT}
here=$(cd "$(dirname "$0")" && pwd)
board=${POWERBOARD_SIM:-$here/../../../build/upgrader/tests/powerboard_sim}
mode=${POWERBOARD_MODE:-reply}
socat=$(command -v socat || true)

[ -x "$board" ] || { echo "sim-serial: no simulated board at $board (build the tests first)" >&2; exit 1; }
[ -n "$socat" ] || { echo "sim-serial: socat is missing" >&2; exit 1; }

dev=$root/dev
wires=$root/tmp/serial
mkdir -p "$dev" "$wires"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -f "$dev/ttyACM0" "$dev/ttyACM1" "$wires/ttyACM0.board"
}
trap cleanup EXIT
trap 'exit 0' TERM INT

wait_for() {
    for _ in $(seq 500); do
        "$@" && return 0
        sleep 0.01
    done
    echo "sim-serial: timed out waiting for: $*" >&2
    exit 1
}

"$socat" pty,raw,echo=0,link="$dev/ttyACM0" pty,raw,echo=0,link="$wires/ttyACM0.board" &
pids+=($!)
"$socat" pty,raw,echo=0,link="$dev/ttyACM1" PIPE &
pids+=($!)
wait_for test -e "$dev/ttyACM0" -a -e "$wires/ttyACM0.board" -a -e "$dev/ttyACM1"

"$board" "$wires/ttyACM0.board" "$mode" "$wires/power-requests.log" > "$wires/board.out" &
pids+=($!)
wait_for grep -q ready "$wires/board.out"

echo "sim-serial: ready: $dev/ttyACM0 power board ($mode), $dev/ttyACM1 loop-back"
wait
