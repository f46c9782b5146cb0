#!/usr/bin/env python3
"""Draws the pictures of the games of chance: the four lucky-bag looks (bag,
gift box, balloon, shaker), the rain's red packet, the nine-cell cover and the
wheel's highlight frame.

    tools/make_chance_pictures.py      # content/Pictures/UI
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_pictures import CLEAR, inside, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "Pictures", "UI")

RED = (214, 48, 49, 255)
DARK_RED = (150, 24, 30, 255)
GOLD = (245, 190, 40, 255)
WHITE = (255, 255, 255, 255)
BLUE = (60, 140, 240, 255)
PURPLE = (150, 90, 220, 255)
GREY = (120, 130, 150, 255)


def layered(layers, size=192):
    """Pixels from a list of (shape(u, v), colour), later layers on top; u, v in -1..1, v up."""

    def pixel(x, y):
        u = (x + 0.5) / size * 2 - 1
        v = 1 - (y + 0.5) / size * 2
        out = CLEAR
        for shape, colour in layers:
            if shape(u, v):
                out = colour
        return out

    return pixel


def ellipse(cx, cy, rx, ry):
    return lambda u, v: ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 <= 1


def box(x0, y0, x1, y1):
    return lambda u, v: x0 <= u <= x1 and y0 <= v <= y1


def poly(points):
    return lambda u, v: inside(points, u, v)


def main():
    pics = {
        # A round sack tied with a gold cord, its neck flaring above.
        "Bag": [(ellipse(0, -0.25, 0.75, 0.62), RED), (poly([(-0.3, 0.3), (0.3, 0.3), (0.5, 0.8), (-0.5, 0.8)]), RED),
                (box(-0.35, 0.25, 0.35, 0.38), GOLD), (ellipse(0, -0.25, 0.28, 0.28), GOLD),
                (ellipse(0, -0.25, 0.18, 0.18), RED)],
        # A box with a lid and a cross of ribbon.
        "GiftBox": [(box(-0.7, -0.85, 0.7, 0.25), PURPLE), (box(-0.8, 0.25, 0.8, 0.5), (120, 60, 200, 255)),
                    (box(-0.12, -0.85, 0.12, 0.5), GOLD), (ellipse(-0.25, 0.62, 0.25, 0.14), GOLD),
                    (ellipse(0.25, 0.62, 0.25, 0.14), GOLD)],
        # A balloon on a string.
        "Balloon": [(box(-0.02, -0.95, 0.02, -0.35), GREY), (ellipse(0, 0.2, 0.6, 0.72), BLUE),
                    (poly([(-0.1, -0.55), (0.1, -0.55), (0, -0.45)]), BLUE), (ellipse(-0.22, 0.45, 0.12, 0.2), WHITE)],
        # A shaker cup with a cap and a star.
        "Shaker": [(poly([(-0.5, -0.85), (0.5, -0.85), (0.6, 0.45), (-0.6, 0.45)]), (40, 170, 110, 255)),
                   (box(-0.65, 0.45, 0.65, 0.62), GOLD), (box(-0.25, 0.62, 0.25, 0.8), GOLD),
                   (poly([(0, 0.2), (0.1, -0.05), (0.35, -0.08), (0.15, -0.25), (0.22, -0.5), (0, -0.35),
                          (-0.22, -0.5), (-0.15, -0.25), (-0.35, -0.08), (-0.1, -0.05)]), WHITE)],
        # The rain's red packet with its gold seal.
        "RedPacket": [(box(-0.6, -0.9, 0.6, 0.9), RED), (poly([(-0.6, 0.9), (0.6, 0.9), (0.6, 0.35), (0, 0.05),
                                                              (-0.6, 0.35)]), DARK_RED),
                      (ellipse(0, 0.05, 0.25, 0.25), GOLD)],
        # The cover of a nine-cell prize: a card with a question mark.
        "Cover": [(box(-0.92, -0.92, 0.92, 0.92), (70, 90, 160, 255)), (box(-0.8, -0.8, 0.8, 0.8), (90, 115, 200, 255)),
                  (lambda u, v: 0.09 <= u * u + (v - 0.3) ** 2 <= 0.16 and not (u < 0 and v < 0.3), GOLD),
                  (box(-0.08, -0.25, 0.08, 0.0), GOLD), (ellipse(0, -0.5, 0.1, 0.1), GOLD)],
        # The wheel's highlight: a hollow gold frame.
        "Frame": [(lambda u, v: max(abs(u), abs(v)) <= 1 and max(abs(u), abs(v)) >= 0.86, GOLD)],
    }
    # The older wheel: eight sectors, sector 1 at the top and the rest clockwise.
    import math
    colours = [(232, 80, 60, 255), (250, 200, 60, 255)] * 4

    def sector(k):
        def hit(u, v):
            r = u * u + v * v
            if r > 0.96 ** 2:
                return False
            clockwise_from_top = (math.degrees(math.atan2(u, v)) + 22.5) % 360
            return int(clockwise_from_top // 45) == k
        return hit

    pics["Wheel8"] = ([(lambda u, v: u * u + v * v <= 1, GOLD)] + [(sector(k), colours[k]) for k in range(8)] +
                      [(lambda u, v: u * u + v * v <= 0.12 ** 2, WHITE)])
    pics["Pointer"] = [(poly([(-0.45, 0.9), (0.45, 0.9), (0, -0.8)]), WHITE),
                       (poly([(-0.3, 0.78), (0.3, 0.78), (0, -0.5)]), RED)]
    for name, layers in pics.items():
        write_png(os.path.join(OUT, name + ".png"), 192, 192, layered(layers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
