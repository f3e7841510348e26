# Sourced by the sandbox's lsusb stand-in (as standin/lsusb.sh): lists the
# simulated microcontroller board the way its state file says it is attached.
# $root is the sandbox, set by the stand-in.
declare -A board=([mode]=absent [serial]=1 [apphid]=1 [bus]=001)
if [ -f "$root/sim-mcu/state" ]; then
    while IFS='=' read -r key value; do
        [ -n "$key" ] && [ "${key:0:1}" != "#" ] && board[$key]=$value
    done < "$root/sim-mcu/state"
fi
bus=${board[bus]}
echo "Bus $bus Device 001: ID 1d6b:0002 Linux Foundation 2.0 root hub"
case ${board[mode]} in
    app)
        if [ "${board[serial]}" = 1 ]; then
            echo "Bus $bus Device 004: ID 0483:5740 STMicroelectronics Virtual COM Port"
        fi
        if [ "${board[apphid]}" = 1 ]; then
            echo "Bus $bus Device 005: ID 28e9:a7fa GigaDevice zelvor mcu"
        fi
        ;;
    boot)
        echo "Bus $bus Device 006: ID 28e9:a7f1 GigaDevice HID bootloader"
        ;;
esac
