#!/usr/bin/env python3
"""Writes the tap sound of the lucky-bag games (content/Sounds/FDBtn.wav): a
short bright knock, two quick tones, so a fast run of taps stays crisp.

    tools/make_chance_sounds.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sounds import tone, write_wav  # noqa: E402


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write_wav(os.path.join(root, "content", "Sounds", "FDBtn.wav"),
              tone(1320, 0.04, volume=0.45, decay=60) + tone(990, 0.07, volume=0.35, decay=45))
    return 0


if __name__ == "__main__":
    sys.exit(main())
