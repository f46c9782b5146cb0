#!/usr/bin/env python3
"""Draws the pictures of the desktop app's test scene.

    tools/make_desktop_pictures.py      # tests/shell/desktop_content/Pictures
"""
import math
import os
import sys

from png_file import write_png


def badge(x, y, size=128):
    # A gold five-pointed star on a dark red disc with a light rim; clear outside.
    cx = cy = (size - 1) / 2
    dx, dy = x - cx, cy - y
    r = math.hypot(dx, dy) / (size / 2)
    if r > 1:
        return (0, 0, 0, 0)
    if r > 0.9:
        return (235, 225, 200, 255)
    a = math.atan2(dx, dy) % (2 * math.pi / 5) - math.pi / 5
    # The star's edge, distance from the centre at this angle.
    inner, outer = 0.32, 0.78
    t = abs(a) / (math.pi / 5)
    edge = inner + (outer - inner) * (1 - t) ** 1.6
    if r < edge:
        shade = int(40 * (1 - r))
        return (250, 200 + shade // 2, 40, 255)
    return (150, 30, 35, 255)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "tests", "shell", "desktop_content", "Pictures")
    write_png(os.path.join(out, "Badge.png"), 128, 128, badge)
    return 0


if __name__ == "__main__":
    sys.exit(main())
