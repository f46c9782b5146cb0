"""Draws the page's home-screen icons (src/shell/web/page/icon-*.png): a gold crosshair over
a steel-blue city skyline on the game's night colour. Run from the repository root."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from png_file import write_png  # noqa: E402

NIGHT = (16, 20, 28)
STEEL = (70, 96, 130)
GOLD = (232, 184, 64)
TOWERS = [(0.08, 0.55), (0.2, 0.38), (0.32, 0.5), (0.44, 0.3), (0.58, 0.45), (0.7, 0.34), (0.82, 0.52)]


def pixel_for(size):
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        colour = NIGHT
        for left, top in TOWERS:
            if left <= u < left + 0.11 and v >= top + 0.2:
                colour = STEEL
        r = math.hypot(u - 0.5, v - 0.5)
        ring = abs(r - 0.27) < 0.025
        cross = (abs(u - 0.5) < 0.015 or abs(v - 0.5) < 0.015) and 0.08 < r < 0.36
        if ring or cross:
            colour = GOLD
        return (*colour, 255)

    return pixel


for size in (192, 512):
    write_png(f"src/shell/web/page/icon-{size}.png", size, size, pixel_for(size))
