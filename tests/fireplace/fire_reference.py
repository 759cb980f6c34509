#!/usr/bin/env python3
"""Independent float32 model of the fire synthesizer, written from its description.

Usage: fire_reference.py FRAMES OUT [SEED] [SAMPLE_RATE]

Writes to OUT, little-endian: the first 16 draws of the generator for SEED as
uint32, then FRAMES stereo frames as float32 pairs (left, right), then the crackle
count as int64. Every value is rounded to float32 after every operation, as the C++
does; exp, sin and log come from the C library's float functions, the same ones the
C++ build calls, so both sides round those alike.
"""
import ctypes
import ctypes.util
import struct
import sys

import numpy as np

F = np.float32
MASK = (1 << 64) - 1
libm = ctypes.CDLL(ctypes.util.find_library("m"))
for name in ("expf", "sinf", "logf"):
    fn = getattr(libm, name)
    fn.restype = ctypes.c_float
    fn.argtypes = [ctypes.c_float]


def expf(x): return F(libm.expf(float(x)))
def sinf(x): return F(libm.sinf(float(x)))
def logf(x): return F(libm.logf(float(x)))


class Rng:
    def __init__(self, seed):
        self.x = seed

    def draw24(self):
        x = self.x
        x ^= x >> 12
        x ^= (x << 25) & MASK
        x ^= x >> 27
        self.x = x
        return ((x * 0x2545F4914F6CDD1D) & MASK) >> 40

    def u(self):
        return F(self.draw24()) * F(2.0 ** -24)


class Synth:
    def __init__(self, sample_rate, seed):
        self.sr = F(sample_rate)
        self.rng = Rng(seed)
        # amp, decay, low, band, f, damp, panL, panR
        self.voices = [[F(0)] * 6 + [F(0.7), F(0.7)] for _ in range(16)]
        self.bed = [F(0)] * 4  # L1, L2, R1, R2
        self.sizzle = F(0.3)
        self.sizzle_target = F(0.3)
        self.sizzle_timer = 0
        self.next_crackle = 2000
        self.burst_left = 0
        self.bed_coef = F(1) - expf(F(-1068.1415) / self.sr)
        self.crackles = 0

    def start_voice(self, crackle):
        u = self.rng.u
        best, lowest = 0, F(10)
        for i, v in enumerate(self.voices):
            if v[0] < lowest:
                best, lowest = i, v[0]
        if not crackle:
            u1, u2, u3 = u(), u(), u()
            a, tau, d, fc = F(0.025) + F(0.07) * u3, F(0.0004) + F(0.0012) * u2, F(0.4), F(3400) + F(3000) * u1
        elif u() < F(0.08):
            u1, u2, u3 = u(), u(), u()
            a, tau, d, fc = F(0.55) + F(0.4) * u3, F(0.012) + F(0.03) * u2, F(0.5), F(420) + F(900) * u1
            self.crackles += 1
        else:
            u1, u2, u3, u4, u5 = u(), u(), u(), u(), u()
            a = F(0.09) + F(0.8) * u1 * u1 * u1
            tau = F(0.0012) + F(0.006) * u4
            d = F(0.28) + F(0.3) * u5
            fc = F(1500) + F(4500) * u2 * u3
            self.crackles += 1
        p = F(0.15) + F(0.7) * u()
        sr = self.sr
        self.voices[best] = [a, expf(F(-1) / (tau * sr)), F(0), F(0),
                             F(2) * sinf(min(fc, F(6500)) * F(3.1415925) / sr), d,
                             np.sqrt(F(1) - p), np.sqrt(p)]

    def render(self, frames):
        u, sr, c = self.rng.u, self.sr, self.bed_coef
        k = F(75) / sr
        out = np.empty((frames, 2), dtype=np.float32)
        for i in range(frames):
            nl, nr = F(2) * u() - F(1), F(2) * u() - F(1)
            l1, l2, r1, r2 = self.bed
            l1 = l1 + (nl - l1) * c
            r1 = r1 + (nr - r1) * c
            l2 = l2 + (l1 - l2) * c
            r2 = r2 + (r1 - r2) * c
            self.bed = [l1, l2, r1, r2]
            ol, orr = F(0.42) * l2, F(0.42) * r2

            self.sizzle_timer -= 1
            if self.sizzle_timer <= 0:
                self.sizzle_timer = int((F(0.4) + F(1.6) * u()) * sr)
                t = u()
                self.sizzle_target = t * t
            self.sizzle = self.sizzle + (self.sizzle_target - self.sizzle) * F(0.0003)

            tick = u()
            self.next_crackle -= 1
            if self.next_crackle > 0:
                if tick < (self.sizzle + F(0.12)) * k:
                    self.start_voice(False)
            elif self.burst_left > 0:
                self.burst_left -= 1
                self.next_crackle = int((F(0.008) + F(0.07) * u()) * sr)
                self.start_voice(True)
            else:
                if u() < F(0.3):
                    self.burst_left = int(F(4) * u()) + 1
                g = max(u(), F(0.0001))
                self.next_crackle = int((-logf(g) / F(6.5) + F(0.03)) * sr)
                self.start_voice(True)

            for v in self.voices:
                if not v[0] > F(0.0004):
                    continue
                x = (F(2) * u() - F(1)) * v[0]
                v[2] = v[2] + v[4] * v[3]
                high = x - v[2] - v[5] * v[3]
                v[3] = v[3] + v[4] * high
                v[0] = v[0] * v[1]
                ol = ol + v[3] * v[6]
                orr = orr + v[3] * v[7]

            for ch, s in ((0, ol), (1, orr)):
                cc = min(max(s, F(-1)), F(1))
                out[i, ch] = (F(1.5) - F(0.5) * cc * cc) * cc * F(0.9)
        return out


def main():
    frames, path = int(sys.argv[1]), sys.argv[2]
    seed = int(sys.argv[3], 0) if len(sys.argv) > 3 else 0x1234ABCD5678EF01
    rate = float(sys.argv[4]) if len(sys.argv) > 4 else 44100.0
    probe = Rng(seed)
    draws = [probe.draw24() for _ in range(16)]
    synth = Synth(rate, seed)
    samples = synth.render(frames)
    with open(path, "wb") as f:
        f.write(struct.pack("<16I", *draws))
        f.write(samples.astype("<f4").tobytes())
        f.write(struct.pack("<q", synth.crackles))


if __name__ == "__main__":
    main()
