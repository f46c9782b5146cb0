#!/usr/bin/env python3
"""Draws the flat pictures of the front-end panels: icons and the three page
backgrounds (start, loading, main menu); and the HUD's aiming marks.

    tools/make_ui_pictures.py      # content/Pictures/UI
"""
import math
import os
import sys

from png_file import write_png

CLEAR = (0, 0, 0, 0)


def icon(shape, colour, size=96):
    """A white-on-clear icon drawn by `shape(u, v)` with u, v in -1..1 (v up)."""

    def pixel(x, y):
        u = (x + 0.5) / size * 2 - 1
        v = 1 - (y + 0.5) / size * 2
        return colour if shape(u, v) else CLEAR

    return pixel


def disc(u, v, r=0.9):
    return u * u + v * v <= r * r


def coin(u, v):
    return disc(u, v) and not (0.62 ** 2 <= u * u + v * v <= 0.72 ** 2)


def inside(poly, u, v):
    hit = False
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        if (y0 > v) != (y1 > v) and u < x0 + (v - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


BOLT = [(0.25, 0.95), (-0.45, -0.05), (0.0, -0.05), (-0.25, -0.95), (0.5, 0.15), (0.05, 0.15)]


def bolt(u, v):
    return inside(BOLT, u, v)


def gear(u, v):
    r = math.hypot(u, v)
    a = math.atan2(v, u)
    teeth = 0.72 + 0.18 * (1 if math.cos(8 * a) > 0.2 else 0)
    return 0.3 <= r <= teeth


def pause(u, v):
    return abs(v) <= 0.7 and (0.15 <= abs(u) <= 0.5)


def play(u, v):
    return -0.55 <= u <= 0.75 and abs(v) <= 0.75 * (0.75 - u) / 1.3


def home(u, v):
    roof = v >= 0.05 and abs(u) <= 0.85 - (v - 0.05) * 1.05 and v <= 0.85
    body = -0.8 <= v <= 0.1 and abs(u) <= 0.55 and not (abs(u) <= 0.17 and v <= -0.25)
    return roof or body


def replay(u, v):
    r = math.hypot(u, v)
    a = math.degrees(math.atan2(v, u))
    ring = 0.5 <= r <= 0.78 and not (50 <= a <= 100)
    head = 0.25 <= u <= 0.75 and 0.25 <= v <= 0.95 and (u - 0.25) + (0.95 - v) * 0.7 <= 0.55 and v >= 0.3
    return ring or head


def star(u, v):
    r = math.hypot(u, v)
    a = math.atan2(u, v) % (2 * math.pi / 5) - math.pi / 5
    t = abs(a) / (math.pi / 5)
    return r <= 0.38 + (0.92 - 0.38) * (1 - t) ** 1.6


def cross(u, v):
    return (abs(u - v) <= 0.22 or abs(u + v) <= 0.22) and abs(u) <= 0.75 and abs(v) <= 0.75


def plus(u, v):
    return (abs(u) <= 0.18 and abs(v) <= 0.7) or (abs(v) <= 0.18 and abs(u) <= 0.7)


def crosshair(u, v):
    """A thin ring with four ticks pointing in and a dot: the middle stays open to see through."""
    r = math.hypot(u, v)
    ring = 0.62 <= r <= 0.72
    ticks = (abs(u) <= 0.06 and 0.3 <= abs(v) <= 0.95) or (abs(v) <= 0.06 and 0.3 <= abs(u) <= 0.95)
    return ring or ticks or r <= 0.1


def hit_marker(u, v):
    """Four short diagonal strokes round the middle."""
    d = abs(abs(u) - abs(v))
    r = math.hypot(u, v)
    return d <= 0.12 and 0.35 <= r <= 0.95


def kill_marker(u, v):
    """A full, heavier cross: the blow that downed the target."""
    return abs(abs(u) - abs(v)) <= 0.2 and math.hypot(u, v) <= 0.95


def damage_cue(size=96):
    """A soft red glow, brightest in its middle."""

    def pixel(x, y):
        u = (x + 0.5) / size * 2 - 1
        v = 1 - (y + 0.5) / size * 2
        r = math.hypot(u, v)
        a = max(0.0, 1 - r) ** 1.5
        return (235, 40, 30, int(220 * a))

    return pixel


def page(top, bottom, lights, seed):
    """A dusk sky over a flat city skyline."""
    w, h = 640, 360
    import random

    rnd = random.Random(seed)
    towers = []
    x = 0
    while x < w:
        bw = rnd.randint(28, 70)
        towers.append((x, bw, rnd.randint(70, 230)))
        x += bw + rnd.randint(0, 6)

    def pixel(px, py):
        t = py / (h - 1)
        sky = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        ground = h - py
        for (x0, bw, th) in towers:
            if x0 <= px < x0 + bw and ground <= th:
                lit = (px - x0) % 10 in (3, 4, 5) and ground % 14 in (5, 6, 7, 8) and ground < th - 8
                if lit and (px * 7 + ground * 13 + seed) % 5 < 2:
                    return lights + (255,)
                return (22, 26, 40, 255)
        return sky + (255,)

    return w, h, pixel


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "content", "Pictures", "UI")
    white = (255, 255, 255, 255)
    icons = {
        "Coin": (coin, (250, 200, 40, 255)),
        "Stamina": (bolt, (90, 220, 110, 255)),
        "Gear": (gear, white),
        "Pause": (pause, white),
        "Play": (play, white),
        "Home": (home, white),
        "Replay": (replay, white),
        "Star": (star, (255, 205, 50, 255)),
        "Cross": (cross, white),
        "Plus": (plus, white),
    }
    for name, (shape, colour) in icons.items():
        write_png(os.path.join(out, name + ".png"), 96, 96, icon(shape, colour))
    # The aiming marks are tinted by the HUD, so they are drawn white.
    aim = {"Crosshair": crosshair, "HitMarker": hit_marker, "KillMarker": kill_marker}
    for name, shape in aim.items():
        write_png(os.path.join(out, name + ".png"), 96, 96, icon(shape, white))
    write_png(os.path.join(out, "DamageCue.png"), 96, 96, damage_cue())
    pages = {
        "StartPage": ((30, 40, 80), (230, 120, 70), (255, 220, 120), 1),
        "LoadPage": ((20, 30, 60), (90, 70, 140), (180, 220, 255), 2),
        "MenuPage": ((15, 25, 55), (200, 90, 60), (255, 200, 90), 3),
    }
    for name, (top, bottom, lights, seed) in pages.items():
        w, h, pixel = page(top, bottom, lights, seed)
        write_png(os.path.join(out, name + ".png"), w, h, pixel)
    return 0


if __name__ == "__main__":
    sys.exit(main())
