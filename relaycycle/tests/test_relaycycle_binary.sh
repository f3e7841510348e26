#!/usr/bin/env bash
# Runs the real relaycycle binary, unchanged, against simulated boards.
#
#   test_relaycycle_binary.sh RELAYCYCLE BOARD_SIM CASE [SANITIZED]
#
# relaycycle only knows /dev/ttyACM0..2, so each run happens in a private
# mount namespace where a scratch directory of pty links is bind-mounted
# over /dev. The real /dev is never touched: the mounts exist only inside
# the namespace and vanish with it.
#
# CASE: libc | no-ports | acm2-only | acm0-answers | all-fail
# Exit 77 (skip) when mount namespaces are not available.
set -u

relaycycle=$1
board_sim=$2
test_case=$3
sanitized=${4:-OFF}

readonly SKIP=77
readonly REQUEST_HEX="55 00 07 00 00 00 00 00 00 00 00 00 19 16 90 84"

passed=0
failed=0
pids=()
work=$(mktemp -d /tmp/relaycycle-binary-XXXXXX)

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

check() { # description, expected, actual
    if [[ "$2" == "$3" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s: %s\n  expected: [%s]\n  actual:   [%s]\n' "$test_case" "$1" "$2" "$3"
    fi
}

finish() {
    echo "$passed passed, $failed failed"
    ((failed == 0))
    exit $?
}

wait_for() { # condition command...; up to 5 s
    local i
    for ((i = 0; i < 500; i++)); do
        "$@" && return 0
        sleep 0.01
    done
    return 1
}

namespaces_usable() {
    mkdir -p "$work/probe"
    unshare --mount --propagation private \
        sh -c 'mount -t tmpfs probe "$1"' sh "$work/probe" 2>/dev/null
}

# attach_board N MODE: a pty pair whose one end becomes /dev/ttyACMN in the
# namespace and whose other end is answered by board_sim in MODE.
attach_board() {
    local n=$1 mode=$2
    local port="$work/line$n-port" board="$work/line$n-board"
    socat "pty,raw,echo=0,link=$port" "pty,raw,echo=0,link=$board" 2>/dev/null &
    pids+=($!)
    wait_for test -e "$port" -a -e "$board" || { echo "socat did not start"; exit 1; }

    "$board_sim" "$board" "$mode" "$work/request$n" >"$work/board$n.out" &
    pids+=($!)
    wait_for grep -q ready "$work/board$n.out" || { echo "board_sim did not start"; exit 1; }

    local pts
    pts=$(readlink "$port")
    ln -s "$work/pts/${pts##*/}" "$work/dev/ttyACM$n"
}

request_seen() { # N: the request board N received, or "none"
    if [[ -e "$work/request$1" ]]; then cat "$work/request$1"; else echo none; fi
}

# run_relaycycle [ARGS...]: runs the binary with the namespace's /dev;
# sets out, err and status.
run_relaycycle() {
    unshare --mount --propagation private sh -c '
        mount --bind /dev/pts "$1/pts" &&
        mount --bind "$1/dev" /dev &&
        shift && exec "$@"' sh "$work" "$relaycycle" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

failed_lines() { # [what port 0 printed] [port 1] [port 2] between its two lines
    local n middle
    for n in 0 1 2; do
        printf 'tty_restart_power: /dev/ttyACM%d baud=9600\n' "$n"
        middle=${*:n+1:1}
        [[ -n "$middle" ]] && printf '%s\n' "$middle"
        printf 'Power restart failed on /dev/ttyACM%d\n' "$n"
    done
}

case_libc() {
    local ignored='^$'
    # A sanitized build may add its sanitizer runtimes, and nothing else.
    [[ "$sanitized" == ON ]] && ignored='^lib(asan|ubsan|tsan)\.so'
    local needed
    needed=$(readelf -d "$relaycycle" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v -E "$ignored" | sort)
    check "libraries needed" libc.so.6 "$needed"
    finish
}

case_no_ports() {
    local expected_out expected_err
    expected_out=$(failed_lines)
    expected_err=$(printf 'open: No such file or directory\n%.0s' 1 2 3)

    run_relaycycle
    check "standard output" "$expected_out" "$out"
    check "perror lines" "$expected_err" "$err"
    check "exit status" 1 "$status"

    run_relaycycle --help -x /dev/ttyACM9 115200
    check "standard output with arguments" "$expected_out" "$out"
    check "perror lines with arguments" "$expected_err" "$err"
    check "exit status with arguments" 1 "$status"
    finish
}

case_acm2_only() {
    attach_board 0 silent
    attach_board 1 silent
    attach_board 2 reply
    local start end
    start=$(date +%s%N)
    run_relaycycle
    end=$(date +%s%N)

    check "standard output" "$(printf '%s\n' \
        'tty_restart_power: /dev/ttyACM0 baud=9600' timeout 'Power restart failed on /dev/ttyACM0' \
        'tty_restart_power: /dev/ttyACM1 baud=9600' timeout 'Power restart failed on /dev/ttyACM1' \
        'tty_restart_power: /dev/ttyACM2 baud=9600' 'Power restart successful on /dev/ttyACM2')" "$out"
    check "standard error" "" "$err"
    check "exit status" 0 "$status"
    local waited=no
    ((end - start >= 9900000000)) && waited=yes
    check "waited out both silent ports" yes "$waited"
    check "request on ttyACM0" "$REQUEST_HEX" "$(request_seen 0)"
    check "request on ttyACM1" "$REQUEST_HEX" "$(request_seen 1)"
    check "request on ttyACM2" "$REQUEST_HEX" "$(request_seen 2)"
    finish
}

case_acm0_answers() {
    attach_board 0 reply20
    attach_board 1 reply
    attach_board 2 reply
    run_relaycycle

    check "standard output" "$(printf '%s\n' \
        'tty_restart_power: /dev/ttyACM0 baud=9600' 'Power restart successful on /dev/ttyACM0')" "$out"
    check "standard error" "" "$err"
    check "exit status" 0 "$status"
    check "request on ttyACM0" "$REQUEST_HEX" "$(request_seen 0)"
    check "ttyACM1 left alone" none "$(request_seen 1)"
    check "ttyACM2 left alone" none "$(request_seen 2)"
    finish
}

case_all_fail() {
    attach_board 0 mismatch17
    attach_board 1 short15
    attach_board 2 mismatch300
    run_relaycycle

    local changed='55 00 07 FD 6F 6B 00 00 00 00 00 00 B4 02 31 70 '
    local first_256="$changed" i
    for ((i = 16; i < 256; i++)); do first_256+=$(printf '%02X ' "$i"); done
    check "standard output" "$(failed_lines \
        $'tty read mismatch:\n'"${changed}10 " \
        'read len < 16' \
        $'tty read mismatch:\n'"$first_256")" "$out"
    check "standard error" "" "$err"
    check "exit status" 1 "$status"
    finish
}

if [[ "$test_case" == libc ]]; then
    case_libc
fi

if ! namespaces_usable; then
    echo "SKIP: no private mount namespace (unshare --mount) here"
    exit $SKIP
fi
mkdir -p "$work/dev" "$work/pts"

case "$test_case" in
    no-ports) case_no_ports ;;
    acm2-only) case_acm2_only ;;
    acm0-answers) case_acm0_answers ;;
    all-fail) case_all_fail ;;
    *) echo "unknown case $test_case"; exit 2 ;;
esac
