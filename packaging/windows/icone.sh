#!/usr/bin/env bash
# Draws kvnetw8.ico, the program's mark as the tray shows it (white "Kv" on a blue rounded
# square), at the sizes Windows asks for. Run again only to change the mark; the .ico is kept.
# Needs ImageMagick (convert) and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for t in 16 24 32 48 64 256; do
    r=$((t * 6 / 32))
    convert -size "${t}x${t}" xc:none -fill 'rgb(0,64,128)' \
        -draw "roundrectangle 0,0 $((t - 1)),$((t - 1)) $r,$r" \
        -font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf -pointsize $((t * 15 / 32 + 1)) \
        -fill white -gravity center -annotate +0+0 Kv "PNG32:$tmp/$t.png"
done
convert "$tmp"/{16,24,32,48,64,256}.png kvnetw8.ico
