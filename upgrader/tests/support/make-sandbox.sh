#!/bin/bash
# Builds a throwaway system tree for upgrader: the fixed folders it uses, and
# stand-ins for every outside program it starts.
#   make-sandbox.sh ROOT [UPGRADER_BINARY [TRANSLATIONS_DIR]]
# Run upgrader with UPGRADER_SANDBOX=ROOT and ROOT/work as working directory.
set -euo pipefail

root=$1
binary=${2:-}
translations=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

case "$root" in
    ""|/) echo "make-sandbox: refusing sandbox root '$root'" >&2; exit 1 ;;
esac

mkdir -p "$root"/{bin,standin,opt/log/upgrade,opt/zelvor_config,opt/rom,opt/zelvor,tmp,etc,dev/bus/usb,media,home/printer,usr/share/icons,work/config,work/key}
: > "$root/calls.log"

for tool in systemctl sync reboot poweroff date hwclock dpkg rauc lsblk lsusb taskset; do
    install -m 0755 "$here/standin" "$root/bin/$tool"
done
install -m 0755 "$here/standin" "$root/work/kill_all.sh"
# tar only ever writes where it is told, and the installer tells it sandbox paths.
ln -sf "$(command -v tar)" "$root/bin/tar"

# taskset pins tar to a core; machines with fewer cores refuse the pin, so the
# stand-in runs the command unpinned.
cat > "$root/standin/taskset.sh" <<'SH'
shift 2
"$@"
exit $?
SH

cat > "$root/etc/os-release" <<'OS'
NAME="Zelvor Linux"
SYS_VERSION="sandbox-1.0.0"
OS

if [ -n "$binary" ]; then
    ln -f "$binary" "$root/work/upgrader" 2>/dev/null || cp "$binary" "$root/work/upgrader"
fi
if [ -n "$translations" ]; then
    # A copy of its own, so that a test watching which translation the program
    # opens does not see the programs of tests running in parallel.
    rm -rf "$root/work/translations"
    cp -r "$translations" "$root/work/translations"
fi
