#!/bin/bash
# Four simulated print-head boards on 127.0.0.101 to 127.0.0.104, and the
# machine settings of a sandbox pointed at them.
#
#   sim-headboards.sh start SANDBOX_ROOT HEADBOARDSIM_PROGRAM [PORT]
#   sim-headboards.sh stop SANDBOX_ROOT
#
# "start" launches one headboardsim per board in the background (output in
# SANDBOX_ROOT/tmp/headboardsim-N.log), waits until all four listen, and
# writes the group [headboard] of SANDBOX_ROOT/opt/zelvor_config/config.ini
# (other groups are kept). PORT defaults to 9100. Extra options for board N
# come from the variable HEADBOARD_N_OPTIONS, e.g. HEADBOARD_3_OPTIONS="--data
# reject" to see board 3 refuse the image. "stop" ends the boards it started.
set -euo pipefail

action=${1:-}
root=${2:-}
case "$root" in
    ""|/) echo "sim-headboards: refusing sandbox root '$root'" >&2; exit 1 ;;
esac
pids="$root/tmp/headboardsim.pids"

stop_boards() {
    [ -f "$pids" ] || return 0
    while read -r pid; do
        kill "$pid" 2>/dev/null || true
    done < "$pids"
    rm -f "$pids"
}

write_settings() {
    local port=$1 ini="$root/opt/zelvor_config/config.ini" kept
    mkdir -p "$(dirname "$ini")"
    touch "$ini"
    # Keep every group but an earlier [headboard].
    kept=$(awk '/^\[/ { skip = ($0 == "[headboard]") } !skip' "$ini")
    {
        [ -n "$kept" ] && printf '%s\n\n' "$kept"
        echo "[headboard]"
        for n in 1 2 3 4; do echo "board$n=127.0.0.10$n"; done
        echo "port=$port"
    } > "$ini"
}

case "$action" in
start)
    program=${3:?"usage: $0 start SANDBOX_ROOT HEADBOARDSIM_PROGRAM [PORT]"}
    port=${4:-9100}
    stop_boards
    mkdir -p "$root/tmp"
    for n in 1 2 3 4; do
        options_var="HEADBOARD_${n}_OPTIONS"
        # shellcheck disable=SC2086 # options are meant to split into words
        "$program" --address "127.0.0.10$n" --port "$port" --cpu "$n" ${!options_var:-} \
            > "$root/tmp/headboardsim-$n.log" 2>&1 &
        echo $! >> "$pids"
    done
    for n in 1 2 3 4; do
        for _ in $(seq 50); do
            grep -q listening "$root/tmp/headboardsim-$n.log" 2>/dev/null && break
            sleep 0.1
        done
        if ! grep -q listening "$root/tmp/headboardsim-$n.log"; then
            echo "sim-headboards: board $n did not start:" >&2
            cat "$root/tmp/headboardsim-$n.log" >&2
            stop_boards
            exit 1
        fi
    done
    write_settings "$port"
    echo "sim-headboards: boards listening on 127.0.0.101-104 port $port"
    ;;
stop)
    stop_boards
    ;;
*)
    echo "usage: $0 start SANDBOX_ROOT HEADBOARDSIM_PROGRAM [PORT] | stop SANDBOX_ROOT" >&2
    exit 2
    ;;
esac
