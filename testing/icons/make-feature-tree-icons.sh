#!/usr/bin/env bash
# Draws the feature tree widget's icons (favourites, moving them, refresh) with ImageMagick
# into Host/GUI/VeldoQtApps/VeldoQtWidgets/Resources. Run once after changing the artwork and
# commit the PNGs; the build only compiles them in.
set -euo pipefail
out=$(cd "$(dirname "$0")/../.." && pwd)/Host/GUI/VeldoQtApps/VeldoQtWidgets/Resources
mkdir -p "$out"

icon() {  # file draw-arguments...
    local file=$1
    shift
    convert -size 32x32 xc:none "$@" -strip "$out/$file"
}
star='polygon 16,2 20,12 30,12 22,18 25,29 16,22 7,29 10,18 2,12 12,12'
icon Favorite_plus.png -fill '#f0b020' -stroke '#a07010' -draw "$star" \
    -stroke none -fill '#30a040' -draw 'rectangle 20,24 31,27' -draw 'rectangle 24,20 27,31'
icon Favorite_minus.png -fill '#f0b020' -stroke '#a07010' -draw "$star" \
    -stroke none -fill '#d04040' -draw 'rectangle 18,23 31,28'
icon Move_Up.png -fill '#3a78c8' -draw 'polygon 16,3 29,17 21,17 21,29 11,29 11,17 3,17'
icon Move_Down.png -fill '#3a78c8' -draw 'polygon 16,29 29,15 21,15 21,3 11,3 11,15 3,15'
icon refresh.png -fill none -stroke '#30a040' -strokewidth 4 -draw 'arc 5,5 27,27 -60,230' \
    -stroke none -fill '#30a040' -draw 'polygon 20,2 31,9 19,14'
