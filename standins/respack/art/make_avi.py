#!/usr/bin/env python3
"""Draws the two animations of the download dialogs and writes them as silent, uncompressed
8-bit AVI files: a sheet that travels from one folder to another, and a lens that passes over a
sheet while a file is checked.

    python3 make_avi.py OUTDIR
"""
import math
import os
import struct
import sys

W, H, FRAMES, FPS = 64, 32, 8, 8

# Palette: index 0 is the background, which the dialog shows through.
PALETTE = [
    (192, 192, 192),  # 0 background
    (0, 0, 0),        # 1 outline
    (255, 255, 255),  # 2 paper
    (232, 192, 64),   # 3 folder
    (168, 128, 32),   # 4 folder shade
    (64, 96, 200),    # 5 lens rim
    (176, 208, 255),  # 6 glass
    (128, 128, 128),  # 7 text lines
]


def blank():
    return [[0] * W for _ in range(H)]


def rect(px, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1 + 1)):
        for x in range(max(0, x0), min(W, x1 + 1)):
            px[y][x] = c


def frame_rect(px, x0, y0, x1, y1, fill, edge=1):
    rect(px, x0, y0, x1, y1, edge)
    rect(px, x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)


def folder(px, x, y):
    frame_rect(px, x, y + 3, x + 15, y + 14, 3)
    frame_rect(px, x + 1, y, x + 7, y + 4, 4)
    rect(px, x + 1, y + 5, x + 14, y + 5, 4)


def sheet(px, x, y):
    frame_rect(px, x, y, x + 8, y + 11, 2)
    for row in (3, 5, 7, 9):
        rect(px, x + 2, y + row, x + 6, y + row, 7)


def lens(px, cx, cy, r):
    for y in range(H):
        for x in range(W):
            d = math.hypot(x - cx, y - cy)
            if d <= r - 1:
                px[y][x] = 6
            elif d <= r + 0.5:
                px[y][x] = 5
    for i in range(5):
        rect(px, int(cx + r * 0.7) + i, int(cy + r * 0.7) + i, int(cx + r * 0.7) + i + 1,
             int(cy + r * 0.7) + i + 1, 1)


def transfer_frames():
    frames = []
    for f in range(FRAMES):
        px = blank()
        folder(px, 2, 14)
        folder(px, 46, 14)
        t = f / (FRAMES - 1)
        x = int(10 + t * 36)
        y = int(14 - math.sin(t * math.pi) * 12)
        sheet(px, x, y)
        frames.append(px)
    return frames


def scan_frames():
    frames = []
    for f in range(FRAMES):
        px = blank()
        for i, x in enumerate((14, 28, 42)):
            sheet(px, x, 10)
        t = f / (FRAMES - 1)
        lens(px, 14 + t * 34, 15, 6)
        frames.append(px)
    return frames


def chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, fourcc, body):
    return kind + struct.pack("<I", len(body) + 4) + fourcc + body


def avi(frames, palette=PALETTE):
    """The AVI file of the frames, rows of palette indices, W by H at FPS frames a second."""
    size = W * H
    main = struct.pack("<10I4I", 1000000 // FPS, size * FPS, 0, 0x10, len(frames), 0, 1, size, W, H, 0, 0, 0, 0)
    # Quality -1 is the default; the sample size 0 means one frame per chunk.
    stream = struct.pack("<4s4sIHHIIIIIIiI4h", b"vids", b"DIB ", 0, 0, 0, 0, 1, FPS, 0, len(frames), size,
                         -1, 0, 0, 0, W, H)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, size, 0, 0, len(palette), len(palette))
    info += b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
    strl = riff_list(b"LIST", b"strl", chunk(b"strh", stream) + chunk(b"strf", info))
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", main) + strl)
    movi_body = b""
    index = b""
    for px in frames:
        data = b"".join(bytes(px[y]) for y in range(H - 1, -1, -1))  # bottom-up rows
        index += struct.pack("<4sIII", b"00db", 0x10, len(movi_body) + 4, len(data))
        movi_body += chunk(b"00db", data)
    movi = riff_list(b"LIST", b"movi", movi_body)
    return riff_list(b"RIFF", b"AVI ", hdrl + movi + chunk(b"idx1", index))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(out, "transfer.avi"), "wb") as f:
        f.write(avi(transfer_frames()))
    with open(os.path.join(out, "scanning.avi"), "wb") as f:
        f.write(avi(scan_frames()))


if __name__ == "__main__":
    main()
