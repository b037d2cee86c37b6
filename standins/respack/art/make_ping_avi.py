#!/usr/bin/env python3
"""Draws the Ping Site animation, a pulse that travels from one computer to another and back, and
writes it as a silent, uncompressed 8-bit AVI file.

    python3 make_ping_avi.py OUTDIR
"""
import os
import sys

from make_avi import H, W, avi

FRAMES = 12
PALETTE = [(192, 192, 192), (0, 0, 0), (0, 128, 128), (255, 255, 255), (0, 160, 0)]


def box(px, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1 + 1)):
        for x in range(max(0, x0), min(W, x1 + 1)):
            px[y][x] = c


def computer(px, x):
    box(px, x, 6, x + 13, 17, 1)
    box(px, x + 1, 7, x + 12, 16, 2)
    box(px, x + 5, 18, x + 8, 20, 1)
    box(px, x + 1, 21, x + 12, 23, 1)


def frames():
    out = []
    for f in range(FRAMES):
        px = [[0] * W for _ in range(H)]
        computer(px, 1)
        computer(px, W - 15)
        box(px, 15, 12, W - 16, 12, 3)
        half = FRAMES // 2
        t = f / half if f < half else (FRAMES - f) / half
        x = int(16 + t * (W - 36))
        box(px, x, 10, x + 3, 14, 4)
        out.append(px)
    return out


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(out, "ping.avi"), "wb") as f:
        f.write(avi(frames(), PALETTE))
