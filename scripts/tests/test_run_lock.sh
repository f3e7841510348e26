#!/usr/bin/env bash
# A second scripts/run.sh refuses while another run holds its sandbox, before
# it builds anything or touches the sandbox.
#
#   test_run_lock.sh RUN_SCRIPT
# This script plays the first run by holding the lock beside a scratch
# sandbox: once as a live run.sh, once as programs left by a run.sh that has
# ended. cmake is a stand-in that fails, so a run that wrongly goes on stops
# at its build instead of building for minutes.
set -u
run_script=$1

work=$(mktemp -d /tmp/run-lock-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
check() { # description, expected, actual
    [[ "$2" == "$3" ]] && return
    failed=1
    printf 'FAIL %s\n  expected: [%s]\n  actual:   [%s]\n' "$1" "$2" "$3"
}

mkdir -p "$work/sandbox" "$work/bin"
echo "the first run's files" > "$work/sandbox/marker"
printf '#!/bin/sh\necho called >> "%s/cmake-called"\nexit 1\n' "$work" > "$work/bin/cmake"
chmod +x "$work/bin/cmake"

exec {lock_fd}>>"$work/sandbox.lock"
flock -n "$lock_fd" || { echo "cannot take the lock"; exit 1; }

ended=$(sh -c 'echo $$')
sandbox=$work/sandbox
while IFS='|' read -r holder message; do
    echo "$holder" > "$work/sandbox.lock"
    PATH=$work/bin:$PATH UPGRADER_RUN_SANDBOX=$sandbox timeout 120 bash "$run_script" >"$work/out" 2>"$work/err"
    status=$?
    check "holder $holder: exit status" 1 "$status"
    check "holder $holder: message" "run.sh: the sandbox $sandbox ${message//PID/$holder}" "$(cat "$work/err")"
    check "holder $holder: nothing built" no "$([ -e "$work/cmake-called" ] && echo yes || echo no)"
    check "holder $holder: the sandbox is left alone" "the first run's files" "$(cat "$sandbox/marker")"
done <<EOF_CASES
$$|is in use by another run (run.sh pid PID); end that run first (Ctrl+C in its terminal)
$ended|is still in use by programs of an ended run (run.sh pid PID), such as its simulated boards, Xvfb or the upgrader; end them first: they hold $work/sandbox.lock open, and 'kill \$(fuser $work/sandbox.lock 2>/dev/null)' ends them
EOF_CASES
((failed == 0)) && echo "passed"
exit $failed
