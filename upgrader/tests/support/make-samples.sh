#!/bin/bash
# Puts sample update files into an upgrader sandbox made by make-sandbox.sh:
#   make-samples.sh SANDBOX_ROOT BUILD_DIR
# BUILD_DIR is the CMake build folder that holds upgrader/tests/zvapkpack.
#
# Made here, all signed with a key pair generated for this sandbox:
#   media/app-1.1.0.zvapk                  a valid package, newer than the installed 1.0.0
#   media/app-0.9.0-older.zvapk            older than the installed version: refused
#   media/app-1.2.0-altered.zvapk          archive changed after signing: MD5 mismatch
#   media/app-1.3.0-postinst-fails.zvapk   post-install script fails: rolled back
#   media/hello_1.0_all.deb                a Debian package for the stand-in dpkg
# and the installed state: work/config/config.ini (version 1.0.0), the
# application tree in opt/zelvor, the public key in work/key/public.pem.
set -euo pipefail
# Host tools (openssl, tar, dpkg-deb), also when started from a sandboxed test.
export PATH=$PATH:/usr/local/bin:/usr/bin:/bin

root=${1:?usage: make-samples.sh SANDBOX_ROOT BUILD_DIR}
build=${2:?usage: make-samples.sh SANDBOX_ROOT BUILD_DIR}
root=$(cd "$root" && pwd)
pack=$(cd "$build" && pwd)/upgrader/tests/zvapkpack

[ -x "$pack" ] || { echo "make-samples: $pack not built" >&2; exit 1; }
[ -d "$root/work" ] && [ -d "$root/media" ] || { echo "make-samples: $root is no upgrader sandbox" >&2; exit 1; }

# The private key stays beside the sandbox's tree, out of the program's reach.
keys=$root/samples/keys
work=$root/samples/build
rm -rf "$root/samples"
mkdir -p "$keys" "$work" "$root/work/key" "$root/work/config" "$root/media"
openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$keys/private.pem"
openssl pkey -in "$keys/private.pem" -pubout -out "$root/work/key/public.pem"

# The installed application, version 1.0.0.
rm -rf "$root/opt/zelvor"
mkdir -p "$root/opt/zelvor/bin"
printf '#!/bin/sh\necho "zelvor printer application 1.0.0"\n' > "$root/opt/zelvor/bin/zelvor-app"
echo "1.0.0" > "$root/opt/zelvor/VERSION"
printf '[Version]\nmajor=1\nminor=0\npatch=0\n' > "$root/work/config/config.ini"

# app_tree VERSION: a small application tree of that version.
app_tree() {
    local dir=$work/app-$1
    mkdir -p "$dir/bin" "$dir/share"
    printf '#!/bin/sh\necho "zelvor printer application %s"\n' "$1" > "$dir/bin/zelvor-app"
    echo "$1" > "$dir/VERSION"
    echo "Release notes of $1: sample package made by make-samples.sh" > "$dir/share/NOTES.txt"
    echo "$dir"
}

cat > "$work/postinst-ok.sh" <<'SH'
#!/bin/sh
echo "postinst: application files in place"
SH
cat > "$work/postinst-fails.sh" <<'SH'
#!/bin/sh
echo "postinst: the new application does not start"
exit 1
SH

"$pack" --key "$keys/private.pem" --version 1.1.0 --post "$work/postinst-ok.sh" \
    --out "$root/media/app-1.1.0.zvapk" "$(app_tree 1.1.0)" > /dev/null
"$pack" --key "$keys/private.pem" --version 0.9.0 \
    --out "$root/media/app-0.9.0-older.zvapk" "$(app_tree 0.9.0)" > /dev/null
"$pack" --key "$keys/private.pem" --version 1.3.0 --post "$work/postinst-fails.sh" \
    --out "$root/media/app-1.3.0-postinst-fails.zvapk" "$(app_tree 1.3.0)" > /dev/null

# Signed as it was made, then one byte of the archive (its last block,
# which is tar padding) changed.
altered=$root/media/app-1.2.0-altered.zvapk
"$pack" --key "$keys/private.pem" --version 1.2.0 --out "$altered" "$(app_tree 1.2.0)" > /dev/null
size=$(stat -c %s "$altered")
printf 'X' | dd of="$altered" bs=1 seek=$((size - 100)) conv=notrunc status=none

# A Debian package; the sandbox's dpkg only says what it would install.
deb=$work/hello
mkdir -p "$deb/DEBIAN" "$deb/usr/share/doc/hello"
cat > "$deb/DEBIAN/control" <<'CONTROL'
Package: hello
Version: 1.0
Architecture: all
Maintainer: Zelvor service <service@zelvor.invalid>
Description: sample package for the upgrader sandbox
CONTROL
echo "A sample file installed by the hello package." > "$deb/usr/share/doc/hello/README"
dpkg-deb --root-owner-group --build "$deb" "$root/media/hello_1.0_all.deb" > /dev/null

# Sourced by the stand-in dpkg (standin/dpkg.sh). Its error output is what
# the log pane shows; it installs nothing.
cat > "$root/standin/dpkg.sh" <<'SH'
if [ "${1:-}" = "-i" ] && [ -f "${2:-}" ]; then
    what=$(dpkg-deb --show --showformat='${Package} ${Version}' "$2" 2>/dev/null || echo "an unreadable package")
    echo "dpkg (sandbox stand-in): would install $what from ${2##*/}; nothing was installed" >&2
else
    echo "dpkg (sandbox stand-in): cannot read ${2:-no package}" >&2
    exit 1
fi
SH

echo "Samples in $root/media:"
ls -1 "$root/media"
