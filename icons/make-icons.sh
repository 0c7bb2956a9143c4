#!/bin/sh
# Renders the icon set from icon.svg. The results are committed, so a build needs none of
# these tools; run this after changing icon.svg (Debian: librsvg2-bin icoutils icnsutils).
# Usage: icons/make-icons.sh [output directory, default: the directory of this script]
set -eu

src_dir=$(cd "$(dirname "$0")" && pwd)
out_dir=${1:-$src_dir}
mkdir -p "$out_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 24 32 48 64 128 256 512; do
    rsvg-convert --format=png --width="$size" --height="$size" \
        --output="$work/$size.png" "$src_dir/icon.svg"
done

cp "$work/32.png" "$out_dir/32x32.png"
cp "$work/48.png" "$out_dir/48x48.png"
cp "$work/128.png" "$out_dir/128x128.png"
cp "$work/256.png" "$out_dir/128x128@2x.png"

# Windows icon: PNG-compressed 32-bit images, in the order the program's resource expects.
icotool --create --output="$out_dir/icon.ico" \
    --raw="$work/32.png" --raw="$work/16.png" --raw="$work/24.png" \
    --raw="$work/48.png" --raw="$work/64.png" --raw="$work/256.png"

png2icns "$out_dir/icon.icns" \
    "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" "$work/256.png" "$work/512.png" >/dev/null
