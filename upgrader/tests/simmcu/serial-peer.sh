#!/bin/bash
# Plays the simulated board's application-mode serial port behind a pty that
# socat links into the sandbox's /dev. Answers each 26-byte bootloader-entry
# frame as REPLY says and logs the frame to BOARD_DIR/serial.log:
#   ok      "$:0" amid other bytes; the board then enters its bootloader
#   wrong   bytes that hold "$", ":" and "0" but never "$:0" in a row
#   silent  nothing
#   chatty  a byte every 50 ms, forever
#   serial-peer.sh BOARD_DIR NAME REPLY
dir=$1
name=$2
reply=$3
export LC_ALL=C

# Hold our own end of the port open: the pty must outlive the program's
# closing it, as a real USB serial port does.
exec 3<> "$(dirname "$dir")/dev/$name"
: > "$dir/$name.ready"

set_mode() {
    sed -i "s/^mode=.*/mode=$1/" "$dir/state"
}

# Only shell builtins before the reply: the program listens for 200 ms.
while IFS= read -r -N 26 frame; do
    hex=
    for ((i = 0; i < ${#frame}; i++)); do
        printf -v byte '%02x' "'${frame:i:1}"
        hex+=$byte
    done
    printf '%s\t%s\n' "$name" "$hex" >> "$dir/serial.log"
    case $reply in
        ok)
            printf 'boot\r\n\x01$:0\r\nready'
            set_mode boot
            ;;
        wrong)
            printf '$:1 $0 :0 $ :0'
            ;;
        chatty)
            while :; do printf x; sleep 0.05; done
            ;;
    esac
done
