#!/usr/bin/python3
# Finds, in a screenshot, the largest area of one saturated colour (the colour depth map of
# a flat wall is one colour of its ramp, every other window of the viewer shows grey or
# varied colours) and prints its centre and size: "X Y WIDTH HEIGHT". Prints nothing and
# exits 1 when no such area covers at least MIN_PIXELS pixels and most of its bounding box.
#
#   uniform-region.py SCREENSHOT.png [MIN_PIXELS]
import sys

from PIL import Image, ImageChops

MIN_SATURATION = 64  # the ramp's colours have one channel at 255 and one at 0
MIN_FILL = 0.9       # share of the bounding box the colour covers


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: uniform-region.py SCREENSHOT.png [MIN_PIXELS]", file=sys.stderr)
        return 2
    min_pixels = int(sys.argv[2]) if len(sys.argv) == 3 else 20000
    image = Image.open(sys.argv[1]).convert("RGB")
    colours = image.getcolors(maxcolors=image.width * image.height) or []
    saturated = [(count, colour) for count, colour in colours
                 if max(colour) - min(colour) >= MIN_SATURATION and count >= min_pixels]
    if not saturated:
        return 1
    count, colour = max(saturated)
    # Pixels of exactly that colour are 0 in the difference; make them the mask.
    difference = ImageChops.difference(image, Image.new("RGB", image.size, colour)).convert("L")
    box = difference.point(lambda value: 255 if value == 0 else 0).getbbox()
    if box is None:
        return 1
    left, top, right, bottom = box
    if count < MIN_FILL * (right - left) * (bottom - top):
        return 1
    print((left + right) // 2, (top + bottom) // 2, right - left, bottom - top)
    return 0


if __name__ == "__main__":
    sys.exit(main())
