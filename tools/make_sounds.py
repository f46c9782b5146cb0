#!/usr/bin/env python3
"""Writes the game's synthesised sounds and the test fixtures' as 16-bit PCM WAV.

    tools/make_sounds.py            # content/Sounds and tests/platform/ui_content/Sounds
"""
import math
import os
import struct
import sys

RATE = 22050


def tone(freq, seconds, volume=0.5, decay=8.0, sweep=0.0):
    """A sine with an exponential fade; `sweep` bends the pitch over the sound (octaves)."""
    n = int(RATE * seconds)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq * (2.0 ** (sweep * t / seconds))
        phase += 2 * math.pi * f / RATE
        env = math.exp(-decay * t) * min(1.0, i / 64)  # a short attack avoids a click
        out.append(volume * env * math.sin(phase))
    return out


def write_wav(path, samples, channels=1):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, RATE, RATE * 2 * channels, 2 * channels, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    game = os.path.join(root, "content", "Sounds")
    tests = os.path.join(root, "tests", "platform", "ui_content", "Sounds")
    write_wav(os.path.join(game, "Button.wav"), tone(880, 0.12, decay=30))
    # Mission play: a rising win, a falling loss and a quiet city loop.
    write_wav(os.path.join(game, "GameWin.wav"), tone(523, 0.15, decay=6) + tone(659, 0.15, decay=6) + tone(784, 0.4, decay=4))
    write_wav(os.path.join(game, "GameLose.wav"), tone(392, 0.8, decay=3, sweep=-1.0))
    write_wav(os.path.join(game, "CityMusic.wav"), tone(110, 2.0, decay=0, volume=0.2))
    # Fixtures: a short blip, a half-second hum and a one-second loop.
    write_wav(os.path.join(tests, "Button.wav"), tone(880, 0.12, decay=30))
    write_wav(os.path.join(tests, "Hum.wav"), tone(220, 0.5, decay=1))
    write_wav(os.path.join(tests, "Engine.wav"), tone(110, 1.0, decay=0, volume=0.3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
