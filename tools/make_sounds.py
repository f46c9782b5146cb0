#!/usr/bin/env python3
"""Writes the game's synthesised sounds and the test fixtures' as 16-bit PCM WAV (22050 Hz, mono).

    tools/make_sounds.py            # content/Sounds and tests/platform/ui_content/Sounds

Plain Python, no packages. Every sound is drawn from a fixed random seed, so a run writes the same
bytes each time. Levels: one-shots peak near -3 dBFS (weapons) or -6 dBFS (the interface), engine
loops at -6 dBFS (the game turns them down and bends their pitch), music at -9 to -10 dBFS peak and
far lower in loudness. Loops repeat without a click: their tones have whole cycles in the loop and
their filters run round it twice.
"""
import math
import os
import random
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


# ---------------------------------------------------------------- building blocks

def samples(seconds):
    return int(round(seconds * RATE))


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


class Biquad:
    """The usual second-order filters (lowpass, highpass, bandpass), direct form I."""

    def __init__(self, kind, freq, q=0.707):
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0
        self.set(kind, freq, q)

    def set(self, kind, freq, q=0.707):
        w = 2 * math.pi * min(freq, RATE * 0.45) / RATE
        c, a = math.cos(w), math.sin(w) / (2 * q)
        if kind == "low":
            b = ((1 - c) / 2, 1 - c, (1 - c) / 2)
        elif kind == "high":
            b = ((1 + c) / 2, -(1 + c), (1 + c) / 2)
        else:  # band, 0 dB at the centre
            b = (a, 0.0, -a)
        a0 = 1 + a
        self.b = [v / a0 for v in b]
        self.a = (-2 * c / a0, (1 - a) / a0)

    def run(self, xs):
        b0, b1, b2 = self.b
        a1, a2 = self.a
        x1, x2, y1, y2 = self.x1, self.x2, self.y1, self.y2
        out = []
        for x in xs:
            y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, x, y1, y
            out.append(y)
        self.x1, self.x2, self.y1, self.y2 = x1, x2, y1, y2
        return out


def filt(xs, kind, freq, q=0.707, loop=False):
    """Filters a sound; a loop is filtered twice round so its end runs on into its start."""
    f = Biquad(kind, freq, q)
    if loop:
        f.run(xs)
    return f.run(xs)


def sweep_filter(xs, kind, f0, f1, q=1.0, block=128):
    """A filter whose corner glides exponentially from f0 to f1 over the sound."""
    f = Biquad(kind, f0, q)
    out = []
    n = len(xs)
    for i in range(0, n, block):
        f.set(kind, f0 * (f1 / f0) ** (i / max(1, n - 1)), q)
        out += f.run(xs[i:i + block])
    return out


def decay(n, tau, attack=0.002):
    """An envelope: a short linear rise, then an exponential fall with time constant tau."""
    a = max(1, samples(attack))
    return [min(1.0, i / a) * math.exp(-i / RATE / tau) for i in range(n)]


def glide(n, f0, f1, tau=None):
    """A sine gliding from f0 to f1 (exponentially with time constant tau, or linearly in pitch)."""
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        if tau:
            f = f1 + (f0 - f1) * math.exp(-t / tau)
        else:
            f = f0 * (f1 / f0) ** (i / max(1, n - 1))
        phase += 2 * math.pi * f / RATE
        out.append(math.sin(phase))
    return out


def table(harmonics, size=2048):
    """One cycle of a wave made of (harmonic, amplitude) pairs."""
    return [sum(a * math.sin(2 * math.pi * h * i / size) for h, a in harmonics) for i in range(size)]


SAW = table([(h, 1.0 / h) for h in range(1, 12)])
SQUARE = table([(h, 1.0 / h) for h in range(1, 12, 2)])
TRIANGLE = table([(1, 1.0), (3, -1 / 9), (5, 1 / 25), (7, -1 / 49)])
BELL = table([(1, 1.0), (2, 0.4), (3, 0.25), (5, 0.1)])


def osc(wave, freq, n, phase=0.0):
    size = len(wave)
    step = freq * size / RATE
    p = phase * size
    out = []
    for _ in range(n):
        out.append(wave[int(p) % size])
        p += step
    return out


def mul(a, b):
    return [x * y for x, y in zip(a, b)]


def scale(a, k):
    return [x * k for x in a]


def mix(*tracks):
    n = max(len(t) for t in tracks)
    out = [0.0] * n
    for t in tracks:
        for i, v in enumerate(t):
            out[i] += v
    return out


def add_at(buf, x, start, wrap=False):
    """Adds x into buf from sample start; in a loop the part past the end comes round to the start."""
    n = len(buf)
    for i, v in enumerate(x):
        j = start + i
        if j >= n:
            if not wrap:
                break
            j %= n
        buf[j] += v


def soft_clip(xs, drive=1.5):
    k = math.tanh(drive)
    return [math.tanh(drive * x) / k for x in xs]


def normalise(xs, peak_db):
    top = max(abs(x) for x in xs) or 1.0
    k = 10 ** (peak_db / 20) / top
    return [x * k for x in xs]


def fade_out(xs, ms=8):
    n = min(len(xs), samples(ms / 1000))
    out = list(xs)
    for i in range(n):
        out[len(xs) - n + i] *= 1 - (i + 1) / n
    return out


def note_freq(name):
    """"A4" -> 440 Hz; sharps as "C#4"."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]] + (1 if "#" in name else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12)


def hz_in_loop(freq, seconds):
    """The nearest frequency with whole cycles in a loop of this length."""
    return max(1, round(freq * seconds)) / seconds


# ---------------------------------------------------------------- interface sounds

def button():
    return tone(880, 0.12, decay=30)


def tap():
    n = samples(0.05)
    rng = random.Random(11)
    click = mul(filt(noise(n, rng), "high", 3000), decay(n, 0.003, 0.0005))
    blip = mul(glide(n, 2100, 1700), decay(n, 0.012, 0.001))
    return fade_out(mix(scale(click, 0.4), blip))


def wheel():
    """One tick of the prize wheel's highlight as it steps round."""
    n = samples(0.06)
    rng = random.Random(12)
    tick = mul(filt(noise(n, rng), "band", 3200, 3.0), decay(n, 0.006, 0.0005))
    ping = mul(osc(TRIANGLE, 1568, n), decay(n, 0.015, 0.001))
    return fade_out(mix(scale(tick, 1.5), scale(ping, 0.5)))


def coin():
    out = [0.0] * samples(0.45)
    for start, name, tau in ((0.0, "B5", 0.04), (0.07, "E6", 0.14)):
        n = len(out) - samples(start)
        add_at(out, mul(osc(SQUARE, note_freq(name), n), decay(n, tau, 0.002)), samples(start))
    return fade_out(filt(out, "low", 6000))


def reward():
    out = [0.0] * samples(1.1)
    for i, name in enumerate(("C5", "E5", "G5", "C6", "E6", "G6")):
        start = samples(0.06 * i)
        n = len(out) - start
        add_at(out, mul(osc(BELL, note_freq(name), n), decay(n, 0.25 if i == 5 else 0.12, 0.003)), start)
    rng = random.Random(13)
    n = len(out)
    sparkle = mul(filt(noise(n, rng), "high", 6000), [0.2 * math.exp(-i / RATE / 0.35) *
                                                      (0.5 + 0.5 * math.sin(2 * math.pi * 23 * i / RATE))
                                                      for i in range(n)])
    return fade_out(mix(out, sparkle), 30)


def game_win():
    out = [0.0] * samples(1.6)
    for start, name, length in ((0.0, "C5", 0.14), (0.14, "E5", 0.14), (0.28, "G5", 0.14), (0.42, "C6", 1.1)):
        n = samples(length)
        vib = [1.0 + 0.004 * math.sin(2 * math.pi * 6 * i / RATE) * min(1, i / RATE / 0.3) for i in range(n)]
        wave = osc(SQUARE, note_freq(name), n)
        env = [min(1.0, i / 60) * (math.exp(-i / RATE / 0.6) if length > 0.5 else 1.0) for i in range(n)]
        add_at(out, mul(mul(wave, env), vib), samples(start))
    for name in ("E4", "G4", "C5"):  # the chord under the last note
        n = samples(1.1)
        add_at(out, scale(mul(osc(TRIANGLE, note_freq(name), n), decay(n, 0.5, 0.02)), 0.5), samples(0.42))
    return fade_out(filt(out, "low", 5000), 40)


def game_lose():
    out = [0.0] * samples(1.9)
    for i, name in enumerate(("G4", "F#4", "F4")):
        n = samples(0.32)
        add_at(out, mul(osc(TRIANGLE, note_freq(name), n), decay(n, 0.3, 0.01)), samples(0.34 * i))
    n = samples(0.9)
    droop = []  # the last note sags and wobbles
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = note_freq("E4") * (1 - 0.06 * t) * (1 + 0.012 * math.sin(2 * math.pi * 5 * t))
        phase += f / RATE
        droop.append(TRIANGLE[int(phase * len(TRIANGLE)) % len(TRIANGLE)] * min(1, i / 200) * math.exp(-t / 0.5))
    add_at(out, droop, samples(1.02))
    return fade_out(filt(out, "low", 3000), 40)


def door_open():
    n = samples(0.55)
    rng = random.Random(21)
    latch = mul(filt(noise(samples(0.03), rng), "band", 2500, 2.0), decay(samples(0.03), 0.006, 0.0005))
    creak = []
    phase = 0.0
    for i in range(n - samples(0.05)):
        t = i / RATE
        f = 420 + 260 * t / 0.5 + 40 * math.sin(2 * math.pi * 13 * t)
        phase += f / RATE
        creak.append(SAW[int(phase * len(SAW)) % len(SAW)] * min(1, t / 0.05) * math.exp(-t / 0.25) * 0.25)
    out = [0.0] * n
    add_at(out, scale(latch, 1.2), 0)
    add_at(out, filt(creak, "band", 900, 1.2), samples(0.05))
    return fade_out(out, 20)


def door_close():
    n = samples(0.35)
    rng = random.Random(22)
    thunk = mul(glide(n, 140, 60, tau=0.05), decay(n, 0.06, 0.001))
    body = mul(filt(noise(n, rng), "low", 700), decay(n, 0.04, 0.001))
    latch = [0.0] * n
    add_at(latch, mul(filt(noise(samples(0.02), rng), "band", 3000, 2.0), decay(samples(0.02), 0.004, 0.0005)),
           samples(0.03))
    return fade_out(mix(thunk, scale(body, 0.8), scale(latch, 0.6)), 20)


# ---------------------------------------------------------------- weapons and hits

def gunshot(seed, length, crack_tau, body_tau, thump, tail_tau, crack_hz=1200, body_hz=1800):
    n = samples(length)
    rng = random.Random(seed)
    crack = mul(filt(noise(n, rng), "high", crack_hz), decay(n, crack_tau, 0.0003))
    body = mul(filt(noise(n, rng), "low", body_hz), decay(n, body_tau, 0.0005))
    boom = mul(glide(n, thump[0], thump[1], tau=0.03), decay(n, thump[2], 0.001))
    tail = mul(filt(noise(n, rng), "low", 600), decay(n, tail_tau, 0.01))
    return fade_out(soft_clip(mix(crack, scale(body, 0.9), scale(boom, 0.9), scale(tail, 0.25)), 1.2), 20)


def rifle_shot():
    return gunshot(31, 0.5, 0.012, 0.06, (120, 50, 0.08), 0.22)


def machine_gun_shot():
    return gunshot(32, 0.2, 0.008, 0.035, (150, 60, 0.04), 0.07)


def enemy_shot():
    # Thinner and higher than the player's guns, so the two sides sound apart.
    return gunshot(33, 0.4, 0.01, 0.04, (220, 110, 0.04), 0.15, crack_hz=2200, body_hz=3000)


def rocket_launch():
    n = samples(1.3)
    rng = random.Random(41)
    pop = gunshot(42, 0.3, 0.01, 0.05, (90, 40, 0.1), 0.1)
    env = [min(1.0, i / samples(0.06)) * (1 - i / n) ** 1.5 for i in range(n)]
    whoosh = mul(sweep_filter(noise(n, rng), "band", 350, 2600, q=3.0), env)
    hiss = mul(filt(noise(n, rng), "high", 4000), [0.05 * e for e in env])
    return fade_out(mix(scale(pop, 0.6), scale(whoosh, 3.5), hiss), 30)


def explosion():
    n = samples(2.2)
    rng = random.Random(51)
    boom = mul(glide(n, 75, 28, tau=0.25), decay(n, 0.4, 0.003))
    rumble = mul(filt(filt(noise(n, rng), "low", 450), "low", 450), decay(n, 0.55, 0.004))
    blast = mul(filt(noise(n, rng), "band", 1400, 0.8), decay(n, 0.1, 0.001))
    crackle = [0.0] * n
    for _ in range(60):  # debris settling over the first second
        t = rng.random() ** 1.6 * 1.2
        m = samples(0.012)
        add_at(crackle, mul(filt(noise(m, rng), "band", rng.uniform(1500, 4000), 2.0),
                            decay(m, 0.003, 0.0003)), samples(t))
    out = mix(scale(boom, 1.0), scale(rumble, 2.5), scale(blast, 0.9), scale(crackle, 0.5 * 1.2))
    return fade_out(soft_clip(out, 1.8), 60)


def bullet_impact():
    n = samples(0.25)
    rng = random.Random(61)
    thud = mul(glide(n, 200, 90, tau=0.02), decay(n, 0.03, 0.0005))
    crack = mul(filt(noise(n, rng), "high", 2500), decay(n, 0.008, 0.0002))
    debris = mul(filt(noise(n, rng), "band", 3200, 1.5), decay(n, 0.05, 0.002))
    ping = mul(glide(n, 2700, 2000), decay(n, 0.07, 0.005))
    return fade_out(mix(scale(thud, 0.8), crack, scale(debris, 0.7), scale(ping, 0.12)), 15)


# ---------------------------------------------------------------- engine loops

def harmonic_loop(seconds, f0, harmonics, wobble):
    """Whole-cycle harmonics of f0 with amplitude wobble [(rate, depth)], all periodic in the loop."""
    n = samples(seconds)
    f0 = hz_in_loop(f0, seconds)
    rates = [(hz_in_loop(r, seconds), d) for r, d in wobble]
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(a * math.sin(2 * math.pi * k * f0 * t + k * 0.7) for k, a in harmonics)
        for r, d in rates:
            v *= 1 + d * math.sin(2 * math.pi * r * t)
        out.append(v)
    return out


def looped_noise(seconds, rng, kind, freq, q=0.707):
    return filt(noise(samples(seconds), rng), kind, freq, q, loop=True)


def car_engine():
    L = 1.0
    rng = random.Random(71)
    tonal = harmonic_loop(L, 55, [(k, 1.0 / k ** 0.7) for k in range(1, 9)], [(27.5, 0.25), (3, 0.08)])
    grit = looped_noise(L, rng, "band", 330, 1.0)
    grit = [g * (0.6 + 0.4 * math.sin(2 * math.pi * 55 * i / RATE)) for i, g in enumerate(grit)]
    return filt(mix(tonal, scale(grit, 2.0)), "low", 1400, loop=True)


def car_idle():
    L = 1.0
    rng = random.Random(72)
    tonal = harmonic_loop(L, 30, [(k, 1.0 / k) for k in range(1, 7)], [(15, 0.35), (2, 0.15)])
    grit = looped_noise(L, rng, "low", 250)
    return filt(mix(tonal, scale(grit, 1.5)), "low", 700, loop=True)


def tank_engine():
    L = 2.0
    rng = random.Random(73)
    f0 = hz_in_loop(24, L)
    n = samples(L)
    # A diesel beat: narrow pulses at the firing rate, softened.
    pulses = [math.exp(-((i / RATE * f0) % 1.0) * 9) - 0.2 for i in range(n)]
    diesel = filt(filt(pulses, "low", 380, loop=True), "low", 380, loop=True)
    rumble = looped_noise(L, rng, "low", 140)
    clank = [0.0] * n
    for k in range(int(6 * L)):  # track links striking, six a second
        m = samples(0.03)
        burst = mul(filt(noise(m, rng), "band", rng.uniform(1800, 2600), 2.5), decay(m, 0.006, 0.0005))
        add_at(clank, burst, samples(k / 6 + rng.uniform(-0.01, 0.01)), wrap=True)
    return mix(scale(diesel, 3.0), scale(rumble, 2.5), scale(clank, 0.35))


def heli_rotor():
    L = 1.0
    rng = random.Random(74)
    n = samples(L)
    chop = [0.0] * n
    for k in range(6):  # blade slaps, six a second
        m = samples(0.14)
        slap = mul(filt(noise(m, rng), "band", 420, 0.9), decay(m, 0.045, 0.004))
        thump = mul(glide(m, 90, 70), decay(m, 0.05, 0.003))
        add_at(chop, mix(scale(slap, 2.0), scale(thump, 0.8)), samples(k / 6), wrap=True)
    whine = harmonic_loop(L, 1180, [(1, 0.05), (2, 0.02)], [(6, 0.3)])
    wash = looped_noise(L, rng, "low", 900)
    return mix(filt(mix(chop, scale(wash, 0.5)), "low", 2200, loop=True), whine)


# ---------------------------------------------------------------- music

def render_song(bpm, bars, parts):
    """parts: functions (buffer, seconds per beat) that add their notes; the buffer is one loop."""
    beat = 60.0 / bpm
    buf = [0.0] * samples(beat * 4 * bars)
    for part in parts:
        part(buf, beat)
    return filt(buf, "low", 7000, loop=True)


def kick(buf, at, level=1.0):
    n = samples(0.3)
    add_at(buf, scale(mul(glide(n, 130, 45, tau=0.03), decay(n, 0.12, 0.001)), level), samples(at), wrap=True)


def snare(buf, at, rng, level=1.0):
    n = samples(0.2)
    body = mul(glide(n, 200, 160), decay(n, 0.04, 0.001))
    rattle = mul(filt(noise(n, rng), "band", 2500, 0.7), decay(n, 0.06, 0.001))
    add_at(buf, scale(mix(scale(body, 0.5), rattle), level), samples(at), wrap=True)


def hat(buf, at, rng, level=1.0, tau=0.02):
    n = samples(0.08)
    add_at(buf, scale(mul(filt(noise(n, rng), "high", 7000), decay(n, tau, 0.0005)), level), samples(at),
           wrap=True)


def pluck(buf, at, freq, length, wave, level, tau, cutoff=None):
    n = samples(length)
    x = mul(osc(wave, freq, n), decay(n, tau, 0.004))
    x = fade_out(x, 10)
    if cutoff:
        x = filt(x, "low", cutoff)
    add_at(buf, scale(x, level), samples(at), wrap=True)


def pad(buf, at, names, length, level):
    n = samples(length)
    rel = samples(0.4)
    env = [min(1.0, i / samples(0.25)) * min(1.0, (n - i) / rel) for i in range(n)]
    for name in names:
        f = note_freq(name)
        for detune in (0.997, 1.003):
            add_at(buf, scale(mul(osc(TRIANGLE, f * detune, n), env), level), samples(at), wrap=True)


def city_music():
    """A driving loop in A minor, eight bars at 120 beats a minute."""
    chords = [("A2", ("A3", "C4", "E4")), ("F2", ("F3", "A3", "C4")), ("C3", ("G3", "C4", "E4")),
              ("G2", ("G3", "B3", "D4"))]
    rng = random.Random(81)

    def drums(buf, beat):
        for bar in range(8):
            t0 = bar * 4 * beat
            for b in range(4):
                if b in (0, 2):
                    kick(buf, t0 + b * beat)
                else:
                    snare(buf, t0 + b * beat, rng, 0.6)
                for half in (0, 0.5):
                    hat(buf, t0 + (b + half) * beat, rng, 0.25 if half else 0.15)
            kick(buf, t0 + 2.5 * beat, 0.6)

    def bass(buf, beat):
        for bar in range(8):
            root = note_freq(chords[bar // 2][0])
            for e in range(8):
                f = root * (2 if e % 4 == 3 else 1)
                pluck(buf, (bar * 4 + e * 0.5) * beat, f, 0.45 * beat, SAW, 0.35, 0.12, cutoff=900)

    def chords_part(buf, beat):
        for bar in range(0, 8, 2):
            pad(buf, bar * 4 * beat, chords[bar // 2][1], 8 * beat, 0.05)

    def arp(buf, beat):
        for bar in range(4, 8):  # the second half lifts with an arpeggio
            notes = chords[bar // 2][1]
            for s in range(16):
                f = note_freq(notes[s % 3]) * 2
                pluck(buf, (bar * 4 + s * 0.25) * beat, f, 0.22 * beat, SQUARE, 0.05, 0.06, cutoff=3500)

    return render_song(120, 8, [drums, bass, chords_part, arp])


def menu_music():
    """A calm loop in C major, four bars at 96 beats a minute."""
    chords = [("C3", ("C4", "E4", "G4", "B4")), ("A2", ("A3", "C4", "E4", "G4")),
              ("F2", ("F3", "A3", "C4", "E4")), ("G2", ("G3", "B3", "D4", "F4"))]
    rng = random.Random(82)

    def soft_beat(buf, beat):
        for bar in range(4):
            kick(buf, bar * 4 * beat, 0.5)
            kick(buf, (bar * 4 + 2.5) * beat, 0.3)
            for e in range(8):
                hat(buf, (bar * 4 + e * 0.5) * beat, rng, 0.08 if e % 2 else 0.12, tau=0.03)

    def harmony(buf, beat):
        for bar in range(4):
            pad(buf, bar * 4 * beat, chords[bar][1], 4 * beat, 0.035)
            pluck(buf, bar * 4 * beat, note_freq(chords[bar][0]), 3.5 * beat, TRIANGLE, 0.3, 0.8, cutoff=600)

    def bells(buf, beat):
        pattern = (0, 2, 1, 3, 2, 1, 3, 2)
        for bar in range(4):
            notes = chords[bar][1]
            for e, k in enumerate(pattern):
                pluck(buf, (bar * 4 + e * 0.5) * beat, note_freq(notes[k]) * 2, 0.9 * beat, BELL, 0.09, 0.25)

    return render_song(96, 4, [soft_beat, harmony, bells])


# name: (maker, peak dBFS, loops)
SOUNDS = {
    "Button": (button, None, False),  # kept as first made: the tests' copies match it
    "Tap": (tap, -9, False),
    "Wheel": (wheel, -8, False),
    "Coin": (coin, -6, False),
    "Reward": (reward, -5, False),
    "GameWin": (game_win, -4, False),
    "GameLose": (game_lose, -4, False),
    "DoorOpen": (door_open, -6, False),
    "DoorClose": (door_close, -5, False),
    "RifleShot": (rifle_shot, -3, False),
    "MachineGunShot": (machine_gun_shot, -3, False),
    "EnemyShot": (enemy_shot, -5, False),
    "RocketLaunch": (rocket_launch, -3, False),
    "Explosion": (explosion, -3, False),
    "BulletImpact": (bullet_impact, -5, False),
    "CarEngine": (car_engine, -6, True),
    "CarIdle": (car_idle, -7, True),
    "TankEngine": (tank_engine, -6, True),
    "HeliRotor": (heli_rotor, -6, True),
    "CityMusic": (city_music, -9, True),
    "MenuMusic": (menu_music, -10, True),
}


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    game = os.path.join(root, "content", "Sounds")
    tests = os.path.join(root, "tests", "platform", "ui_content", "Sounds")
    only = set(argv) or set(SOUNDS)
    unknown = only - set(SOUNDS)
    if unknown:
        print("make_sounds: no such sound: " + ", ".join(sorted(unknown)), file=sys.stderr)
        return 1
    for name, (make, peak, _) in SOUNDS.items():
        if name not in only:
            continue
        s = make()
        if peak is not None:
            s = normalise(s, peak)
        write_wav(os.path.join(game, name + ".wav"), s)
    # Fixtures: a short blip, a half-second hum and a one-second loop.
    write_wav(os.path.join(tests, "Button.wav"), tone(880, 0.12, decay=30))
    write_wav(os.path.join(tests, "Hum.wav"), tone(220, 0.5, decay=1))
    write_wav(os.path.join(tests, "Engine.wav"), tone(110, 1.0, decay=0, volume=0.3))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
