#!/usr/bin/env bash
# Fetches the Montserrat web font (SIL Open Font License) from the npm package
# @fontsource/montserrat and keeps the one WOFF file the font generator reads.
# Usage: fetch-montserrat.sh [destination directory]
set -euo pipefail

version=5.3.0
weight_file=montserrat-latin-500-normal.woff
dest=${1:-"$(cd "$(dirname "$0")/.." && pwd)/fonts/cache"}

if [[ -s "$dest/$weight_file" ]]; then
    exit 0
fi

mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@fontsource/montserrat@$version" >/dev/null)
tar -xzf "$work"/fontsource-montserrat-"$version".tgz -C "$work" \
    "package/files/$weight_file" package/LICENSE
cp "$work/package/files/$weight_file" "$dest/$weight_file.tmp"
cp "$work/package/LICENSE" "$dest/LICENSE"
mv "$dest/$weight_file.tmp" "$dest/$weight_file"
