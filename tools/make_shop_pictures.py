#!/usr/bin/env python3
"""Draws the flat pictures of the shops and reward panels: ammunition packs,
skins (a figure in the skin's colours), guns (side views), and the small lock,
video and tick icons.

    tools/make_shop_pictures.py      # content/Pictures/Shop
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_pictures import CLEAR, inside, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "Pictures", "Shop")


def draw(size, layers):
    """layers: (shape(u, v) -> bool, rgba) drawn in order; u, v in -1..1, v up."""

    def pixel(x, y):
        u = (x + 0.5) / size * 2 - 1
        v = 1 - (y + 0.5) / size * 2
        for shape, colour in reversed(layers):
            if shape(u, v):
                return colour
        return CLEAR

    return pixel


def box(x0, y0, x1, y1):
    return lambda u, v: x0 <= u <= x1 and y0 <= v <= y1


def ellipse(cx, cy, rx, ry):
    return lambda u, v: ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 <= 1


def poly(points):
    return lambda u, v: inside(points, u, v)


def rgba(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5)) + (255,)


def figure(shirt, trousers, skin="#E8B890", hair="#2A2018", extra=None):
    layers = [
        (box(-0.34, -0.9, -0.06, -0.1), rgba(trousers)),   # legs
        (box(0.06, -0.9, 0.34, -0.1), rgba(trousers)),
        (box(-0.4, -0.15, 0.4, 0.45), rgba(shirt)),          # body
        (box(-0.62, -0.05, -0.42, 0.42), rgba(shirt)),       # arms
        (box(0.42, -0.05, 0.62, 0.42), rgba(shirt)),
        (ellipse(0, 0.66, 0.2, 0.22), rgba(skin)),           # head
        (box(-0.2, 0.74, 0.2, 0.9), rgba(hair)),
    ]
    if extra:
        layers += extra
    return layers


def gun(body, barrel_len, stock, mag, scope=False, colour="#3A4150"):
    c = rgba(colour)
    layers = [
        (box(-0.55, -0.05, 0.25, 0.18), c),                              # receiver
        (box(0.25, 0.02, 0.25 + barrel_len, 0.1), c),                    # barrel
        (poly([(-0.55, 0.15), (-0.55 - stock, 0.1), (-0.55 - stock, -0.2), (-0.55, -0.02)]), c),
        (poly([(-0.25, -0.05), (-0.1, -0.05), (-0.15, -0.4), (-0.3, -0.4)]), c),    # grip
        (box(0.0, -0.05 - mag, 0.16, -0.05), rgba("#55607A")),           # magazine
    ]
    if scope:
        layers.append((box(-0.3, 0.22, 0.15, 0.34), rgba("#202530")))
    if body:
        layers.append((box(-0.5, 0.05, 0.2, 0.1), rgba(body)))
    return layers


def ammo(colour, tip, count):
    layers = [(box(-0.85, -0.75, 0.85, -0.45), rgba("#6B5A3A"))]  # crate lid
    w = 1.5 / count
    for i in range(count):
        x = -0.75 + i * w
        layers.append((box(x + w * 0.2, -0.45, x + w * 0.8, 0.35), rgba(colour)))
        layers.append((ellipse(x + w * 0.5, 0.35, w * 0.3, 0.28), rgba(tip)))
    return layers


def tick(u, v):
    return poly([(-0.75, 0.05), (-0.45, 0.3), (-0.2, 0.0), (0.5, 0.7), (0.8, 0.42), (-0.2, -0.6)])(u, v)


def lock(u, v):
    body = box(-0.55, -0.8, 0.55, 0.1)(u, v)
    r = (u * u + (v - 0.1) ** 2) ** 0.5
    shackle = 0.3 <= r <= 0.45 and v >= 0.1
    hole = ellipse(0, -0.3, 0.12, 0.15)(u, v)
    return (body or shackle) and not hole


def video(u, v):
    frame = box(-0.85, -0.55, 0.5, 0.55)(u, v)
    lens = poly([(0.5, 0.0), (0.9, 0.4), (0.9, -0.4)])(u, v)
    return frame or lens


def main():
    size = 128
    white = (255, 255, 255, 255)
    pictures = {
        "AmmoRifle": ammo("#C8A040", "#B87333", 5),
        "AmmoRocket": ammo("#5A7040", "#C03830", 2),
        "AmmoMachineGun": ammo("#D0B050", "#A0A0A0", 8),
        "Skin0": figure("#3A6EA5", "#2B2F3A"),
        "Skin1": figure("#C8A46A", "#8A7048", hair="#6A5030"),
        "Skin2": figure("#1E2430", "#14171F", extra=[(box(-0.2, 0.62, 0.2, 0.7), rgba("#30D070"))]),
        "Skin3": figure("#E8B830", "#B08820", hair="#E8B830"),
        "VideoSkin0": figure("#6E8A50", "#4A5A38"),
        "VideoSkin1": figure("#D04030", "#303030", extra=[(box(-0.28, 0.82, 0.28, 0.95), rgba("#E8C020"))]),
        "VideoSkin2": figure("#F4F5F8", "#2F7DF6", extra=[(box(-0.4, 0.1, 0.4, 0.2), rgba("#D0483C"))]),
        "Gun0": gun(None, 0.3, 0.25, 0.25),
        "Gun1": gun("#6A7A50", 0.45, 0.3, 0.35),
        "Gun2": gun(None, 0.7, 0.35, 0.15, scope=True, colour="#4A4030"),
        "Gun3": gun("#2A2E38", 0.55, 0.2, 0.45, colour="#252830"),
    }
    for name, layers in pictures.items():
        write_png(os.path.join(OUT, name + ".png"), size, size, draw(size, layers))
    for name, shape in {"Lock": lock, "Video": video, "Tick": tick}.items():
        write_png(os.path.join(OUT, name + ".png"), 64, 64, draw(64, [(shape, white)]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
