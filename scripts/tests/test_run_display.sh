#!/usr/bin/env bash
# scripts/run.sh with DISPLAY set: a display that answers is used, one that
# does not stops the run with its own message, before it builds anything or
# touches the sandbox.
#
#   test_run_display.sh RUN_SCRIPT
# The run script runs from a scratch tree whose setup-deps.sh does nothing;
# cmake is a stand-in that records its call and fails, so a run that gets past
# the display check stops at its build.
set -u
run_script=$1

work=$(mktemp -d /tmp/run-display-test-XXXXXX)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
check() { # description, expected, actual
    [[ "$2" == "$3" ]] && return
    failed=1
    printf 'FAIL %s\n  expected: [%s]\n  actual:   [%s]\n' "$1" "$2" "$3"
}

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/sandbox" "$work/bin"
cp "$run_script" "$tree/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' > "$tree/scripts/setup-deps.sh"
printf '#!/bin/sh\necho called >> "%s/cmake-called"\nexit 1\n' "$work" > "$work/bin/cmake"
chmod +x "$work/bin/cmake"
echo "the last run's files" > "$tree/sandbox/marker"

# A live display, and a display number that no server holds.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL Xvfb did not start"; exit 1; }
live=:$(cat "$work/display")
dead=4242
while [ -e "/tmp/.X$dead-lock" ] || [ -e "/tmp/.X11-unix/X$dead" ]; do dead=$((dead + 1)); done
dead=:$dead

while IFS='|' read -r display message built; do
    rm -f "$work/cmake-called"
    PATH=$work/bin:$PATH DISPLAY=$display timeout 60 bash "$tree/scripts/run.sh" >"$work/out" 2>"$work/err"
    status=$?
    check "$display: exit status" 1 "$status"
    check "$display: message" "${message//NAME/$display}" "$(grep '^run.sh' "$work/err")"
    check "$display: build reached" "$built" "$([ -e "$work/cmake-called" ] && echo yes || echo no)"
    check "$display: the sandbox is left alone" "the last run's files" "$(cat "$tree/sandbox/marker")"
done <<EOF_CASES
$live||yes
$dead|run.sh: the display NAME does not answer; the upgrader needs a display (unset DISPLAY to run it under Xvfb)|no
EOF_CASES
((failed == 0)) && echo "passed"
exit $failed
