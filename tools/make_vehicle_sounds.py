#!/usr/bin/env python3
"""Writes the vehicles' synthesised sounds into content/Sounds as 16-bit PCM WAV.

    tools/make_vehicle_sounds.py
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sounds import RATE, tone, write_wav  # noqa: E402


def engine(base, seconds, volume=0.35, harmonics=(1.0, 0.5, 0.25), wobble=0.0):
    """A loopable engine hum: whole cycles of a base note and its harmonics, with an optional throb."""
    cycles = max(1, round(base * seconds))
    n = int(RATE * cycles / base)
    out = []
    for i in range(n):
        t = i / RATE
        s = sum(a * math.sin(2 * math.pi * base * (k + 1) * t) for k, a in enumerate(harmonics))
        throb = 1.0 - wobble * 0.5 * (1 + math.sin(2 * math.pi * base / 8 * t))
        out.append(volume * throb * s / sum(harmonics))
    return out


def chop(rate_hz, seconds, volume=0.4, seed=3):
    """Rotor blades: bursts of filtered noise at the blade rate, loopable."""
    rnd = random.Random(seed)
    n = int(RATE * seconds)
    period = RATE / rate_hz
    out, low = [], 0.0
    for i in range(n):
        low += 0.08 * (rnd.uniform(-1, 1) - low)
        phase = (i % period) / period
        env = math.exp(-6 * phase)
        out.append(volume * env * low * 4 + 0.1 * volume * math.sin(2 * math.pi * 55 * i / RATE))
    return out


def burst(seconds, volume=0.6, decay=10.0, seed=5):
    rnd = random.Random(seed)
    n = int(RATE * seconds)
    return [volume * math.exp(-decay * i / RATE) * rnd.uniform(-1, 1) for i in range(n)]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    game = os.path.join(root, "content", "Sounds")
    write_wav(os.path.join(game, "CarEngine.wav"), engine(90, 1.0))
    write_wav(os.path.join(game, "CarIdle.wav"), engine(45, 1.0, volume=0.25, wobble=0.4))
    write_wav(os.path.join(game, "TankEngine.wav"), engine(40, 1.0, volume=0.45, harmonics=(1.0, 0.8, 0.6, 0.4)))
    write_wav(os.path.join(game, "HeliRotor.wav"), chop(12, 1.0))
    # A door: a click and a thud; the gun and the rocket pods of the helicopter.
    write_wav(os.path.join(game, "DoorOpen.wav"), tone(600, 0.08, decay=40) + tone(300, 0.1, decay=30))
    write_wav(os.path.join(game, "DoorClose.wav"), tone(140, 0.25, decay=18, volume=0.7))
    write_wav(os.path.join(game, "HeliGun.wav"), burst(0.08, decay=40))
    write_wav(os.path.join(game, "HeliRocket.wav"), burst(0.6, decay=5) )
    return 0


if __name__ == "__main__":
    sys.exit(main())
