#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sandboxed run need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtquickcontrols2-5-dev
    qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-controls
    qml-module-qtquick-layouts qml-module-qtquick-window2 qml-module-qtquick-dialogs
    qml-module-qtgraphicaleffects qml-module-qtquick-templates2 qml-module-qt-labs-folderlistmodel
    qml-module-qttest qtdeclarative5-dev-tools
    libqt5serialport5-dev libqt5sql5-sqlite qttools5-dev qttools5-dev-tools
    libspdlog-dev libfmt-dev libssl-dev openssl
    libhidapi-dev libudev-dev libsdl2-dev libfreetype-dev
    xvfb xauth x11-utils xdotool psmisc inotify-tools libx11-dev imagemagick socat sqlite3 tar strace time
    libgl1-mesa-dri libglx-mesa0 mesa-utils
    fonts-wqy-microhei fontconfig
    googletest
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# npm fetches the dispdemo font; any installed npm will do (Debian's package otherwise).
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Montserrat font that dispdemo's graphics layer rasterizes at build time
# (npm package @fontsource/montserrat, kept in dispdemo/lvgl/fonts/cache).
"$(dirname "$0")/../dispdemo/lvgl/scripts/fetch-montserrat.sh"

# The upgrader's interface asks for the font family "Microsoft YaHei", which
# Debian does not ship. WenQuanYi Micro Hei (fonts-wqy-microhei) is drawn as
# its look-alike and covers the Chinese and Japanese translations; map the
# name to it in the machine's local fontconfig file.
fontconf=/etc/fonts/local.conf
yahei_alias='    <alias binding="same">
        <family>Microsoft YaHei</family>
        <prefer><family>WenQuanYi Micro Hei</family></prefer>
    </alias>'
if ! grep -qs "Microsoft YaHei" "$fontconf"; then
    if [[ -f $fontconf ]] && grep -q "</fontconfig>" "$fontconf"; then
        tmp=$(mktemp)
        awk -v alias="$yahei_alias" '/<\/fontconfig>/ { print alias } { print }' "$fontconf" >"$tmp"
        cat "$tmp" >"$fontconf"
        rm -f "$tmp"
    else
        printf '%s\n' '<?xml version="1.0"?>' '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">' \
            '<fontconfig>' "$yahei_alias" '</fontconfig>' >"$fontconf"
    fi
    fc-cache -f >/dev/null
fi
