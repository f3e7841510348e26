#!/usr/bin/env bash
# Builds upgrader and starts it in a sandbox: a throwaway system tree under
# ./sandbox with stand-in system tools, sample files on its /media and
# simulated boards on loopback. Nothing outside the sandbox is touched.
# With no display, the window runs under Xvfb and a screenshot is written to
# sandbox/screen.png every few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
root=$(realpath -m "${UPGRADER_RUN_SANDBOX:-$top/sandbox}")

# One run per sandbox: a second run would delete the sandbox under the first,
# which could then no longer end its simulated boards. The lock file lies
# beside the sandbox, not in it; the lock is held by this script and the
# programs it starts, and the system drops it when the last of them ends, so
# a killed run leaves no lock behind once its programs are gone.
lock=$root.lock
exec {lock_fd}>>"$lock"
if ! flock -n "$lock_fd"; then
    holder=$(cat "$lock")
    if kill -0 "$holder" 2>/dev/null; then
        echo "run.sh: the sandbox $root is in use by another run (run.sh pid $holder);" \
            "end that run first (Ctrl+C in its terminal)" >&2
    else
        echo "run.sh: the sandbox $root is still in use by programs of an ended run (run.sh pid $holder)," \
            "such as its simulated boards, Xvfb or the upgrader; end them first:" \
            "they hold $lock open, and 'kill \$(fuser $lock 2>/dev/null)' ends them" >&2
    fi
    exit 1
fi
echo $$ > "$lock"

bash scripts/setup-deps.sh

# A display that does not answer would only end in Qt's abort after the build.
if [ -n "${DISPLAY:-}" ] && ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    echo "run.sh: the display $DISPLAY does not answer; the upgrader needs a display" \
        "(unset DISPLAY to run it under Xvfb)" >&2
    exit 1
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

rm -rf "$root"
bash upgrader/tests/support/make-sandbox.sh "$root" build/upgrader/upgrader build/upgrader/translations
bash upgrader/tests/support/make-samples.sh "$root" build

# A system bundle to install; rauc reports progress like the real tool, and
# the running root is the first slot.
head -c 4M /dev/urandom > "$root/media/system-2.1.0.raucb"
cp upgrader/tests/support/demo-rauc.sh "$root/standin/rauc.sh"
printf 'mmcblk0 \nmmcblk0p4 /\nmmcblk0p5 \n' > "$root/standin/lsblk.stdout"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    bash "$top/upgrader/tests/simmcu/sim-mcu.sh" detach "$root" || true
    bash "$top/upgrader/tests/support/sim-headboards.sh" stop "$root" || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Four simulated print-head boards on 127.0.0.101-104, and an image for them.
head -c 8M /dev/urandom > "$root/media/headboard-1.2.upd"
bash upgrader/tests/support/sim-headboards.sh start "$root" build/upgrader/tests/headboardsim

# The hardware-test page's serial ports: the power-control board on ttyACM0,
# a loop-back line on ttyACM1.
bash upgrader/tests/support/sim-serial.sh "$root" &
pids+=($!)

# The microcontroller board: its serial port on ttyUSB0, its HID interfaces
# through the simulated hidapi that the program loads instead of the real one.
bash upgrader/tests/simmcu/sim-mcu.sh attach "$root" ttyUSB0
head -c 300K /dev/urandom > "$root/media/mcu-2.4.pga"
export LD_LIBRARY_PATH=$top/build/upgrader/tests/simhidapi${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

export UPGRADER_SANDBOX=$root
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
cd "$root/work"

echo "Sandbox: $root (day log in $root/opt/log/upgrade/, tool calls in $root/calls.log)"
if [ -n "${DISPLAY:-}" ]; then
    ./upgrader
else
    # Xvfb takes the first free display number and writes it to the file
    # once it accepts clients.
    displayfile=$root/tmp/xvfb-display
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" &
    xvfb=$!
    pids+=("$xvfb")
    for _ in $(seq 300); do
        [ -s "$displayfile" ] || ! kill -0 "$xvfb" 2>/dev/null && break
        sleep 0.1
    done
    if [ ! -s "$displayfile" ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "run.sh: Xvfb did not start (see its messages above, if any); the upgrader needs a display" >&2
        exit 1
    fi
    display=:$(cat "$displayfile")
    export DISPLAY=$display
    ./upgrader &
    app=$!
    pids+=("$app")
    echo "No display: running under Xvfb on $display; screenshots go to $root/screen.png"
    echo "Drive it with e.g.: DISPLAY=$display xdotool mousemove 100 200 click 1"
    while kill -0 "$app" 2>/dev/null; do
        sleep 3
        import -window root "$root/screen.png" 2>/dev/null || true
    done
    wait "$app"
fi
