#!/usr/bin/env bash
# Draws the viewer's own icons (application icon in its sizes, tool-bar icons) with
# ImageMagick into Host/GUI/Viewer/PresentationLayer/Resources. Run once after changing the
# artwork and commit the PNGs; the build only compiles them in.
set -euo pipefail
out=$(cd "$(dirname "$0")/../.." && pwd)/Host/GUI/Viewer/PresentationLayer/Resources
mkdir -p "$out"

# The application icon: a dark rounded square with a cyan lens ring and a depth dot.
app_icon() {  # size file
    local s=$1 r=$(( $1 / 6 )) c=$(( $1 / 2 ))
    convert -size "${s}x${s}" xc:none \
        -fill '#20303c' -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $r,$r" \
        -fill none -stroke '#3ec8e0' -strokewidth $(( s / 10 > 0 ? s / 10 : 1 )) \
        -draw "circle $c,$c $c,$(( s / 5 ))" \
        -stroke none -fill '#f0a030' -draw "circle $c,$c $c,$(( c - s / 10 ))" \
        -strip "$out/$2"
}
for size in 16 32 48 64 128 256; do
    app_icon "$size" "nivra_${size}x${size}.png"
done
for size in 16 32 64 128 256; do
    app_icon $(( size * 2 )) "nivra_${size}x${size}@2x.png"
done

# Tool icons, 64 x 64 on transparent ground.
tool() {  # file draw-arguments...
    local file=$1
    shift
    convert -size 64x64 xc:none "$@" -strip "$out/$file"
}
tool save_64.png -fill '#3a78c8' -draw 'roundrectangle 6,6 57,57 6,6' \
    -fill '#e8eef4' -draw 'rectangle 16,8 47,26' -fill '#20303c' -draw 'rectangle 18,38 45,57'
tool connect.png -stroke '#40c060' -strokewidth 6 -fill none -draw 'line 8,32 56,32' \
    -stroke none -fill '#40c060' -draw 'rectangle 20,18 30,46' -draw 'rectangle 34,18 44,46'
tool disconnect.png -stroke '#d04040' -strokewidth 6 -fill none -draw 'line 4,32 22,32' -draw 'line 42,32 60,32' \
    -stroke none -fill '#d04040' -draw 'rectangle 16,18 24,46' -draw 'rectangle 40,18 48,46'
tool media-playback-start.png -fill '#40c060' -draw 'polygon 16,8 56,32 16,56'
tool media-playback-stop.png -fill '#d04040' -draw 'rectangle 12,12 51,51'
tool autoimageadjustment_64.png -fill '#f0a030' -draw 'circle 32,32 32,14' \
    -fill '#20303c' -draw 'polygon 32,18 46,32 32,46' -fill '#e8eef4' -draw 'polygon 32,18 18,32 32,46'
tool refresh.png -fill none -stroke '#3ec8e0' -strokewidth 7 -draw 'arc 10,10 54,54 30,320' \
    -stroke none -fill '#3ec8e0' -draw 'polygon 44,4 60,20 40,24'
