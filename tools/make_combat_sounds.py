#!/usr/bin/env python3
"""Writes the sounds of the fights (shots, rockets, impacts, the enemy helicopter) as 16-bit PCM WAV.

    tools/make_combat_sounds.py     # content/Sounds
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sounds import RATE, tone, write_wav  # noqa: E402


def noise(seconds, volume=0.6, decay=20.0, lowpass=0.5, seed=1):
    """White noise through a one-pole low-pass, fading out: shots and blasts."""
    rng = random.Random(seed)
    n = int(RATE * seconds)
    out, y = [], 0.0
    for i in range(n):
        t = i / RATE
        y += lowpass * (rng.uniform(-1, 1) - y)
        out.append(volume * y * math.exp(-decay * t) * min(1.0, i / 16))
    return out


def mix(*parts):
    n = max(len(p) for p in parts)
    return [max(-1.0, min(1.0, sum(p[i] for p in parts if i < len(p)))) for i in range(n)]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "content", "Sounds")
    write_wav(os.path.join(out, "RifleShot.wav"), mix(noise(0.25, 0.9, 22, 0.6, 1), tone(140, 0.15, 0.4, 30)))
    write_wav(os.path.join(out, "MachineGunShot.wav"), mix(noise(0.12, 0.8, 40, 0.7, 2), tone(180, 0.08, 0.3, 50)))
    write_wav(os.path.join(out, "EnemyShot.wav"), mix(noise(0.2, 0.7, 26, 0.4, 3), tone(120, 0.12, 0.3, 35)))
    write_wav(os.path.join(out, "RocketLaunch.wav"), mix(noise(0.8, 0.5, 4, 0.15, 4), tone(220, 0.8, 0.2, 3, sweep=-1.5)))
    write_wav(os.path.join(out, "Explosion.wav"), mix(noise(1.2, 1.0, 4, 0.08, 5), tone(55, 1.0, 0.5, 4, sweep=-0.5)))
    write_wav(os.path.join(out, "BulletImpact.wav"), mix(noise(0.08, 0.6, 60, 0.9, 6), tone(900, 0.05, 0.2, 80)))
    rotor = []
    for i in range(int(RATE * 1.0)):  # a looping thump: 12 beats a second
        t = i / RATE
        beat = 0.5 + 0.5 * math.cos(2 * math.pi * 12 * t)
        rotor.append(0.35 * beat * math.sin(2 * math.pi * 70 * t))
    write_wav(os.path.join(out, "HeliRotor.wav"), mix(rotor, noise(1.0, 0.15, 0, 0.2, 7)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
