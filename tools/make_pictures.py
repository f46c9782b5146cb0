#!/usr/bin/env python3
"""Writes small flat-colour PNG pictures for the test fixtures.

    tools/make_pictures.py          # tests/platform/ui_content/Pictures
"""
import os
import sys

from png_file import write_png


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "tests", "platform", "ui_content", "Pictures")
    write_png(os.path.join(out, "Coin.png"), 48, 32, lambda x, y: (250, 200, 40, 255))
    write_png(os.path.join(out, "Stamina.png"), 24, 40, lambda x, y: (60, 200, 90, 255))
    return 0


if __name__ == "__main__":
    sys.exit(main())
