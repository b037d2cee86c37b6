#!/usr/bin/env python3
"""Draws the browser's artwork and writes it as Windows bitmap, icon and cursor files.

    python3 make_art.py OUTDIR

Everything is drawn here from simple shapes, so the pictures can be changed and made again.
"""
import math
import os
import struct
import sys

MASK = (255, 0, 255)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def set(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            if len(c) == 3:
                c = (*c, 255)
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(steps + 1):
            t = i / steps
            self.set(round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t), c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c, width=1.0):
        for y in range(int(cy - r - 2), int(cy + r + 3)):
            for x in range(int(cx - r - 2), int(cx + r + 3)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - width <= d <= r:
                    self.set(x, y, c)

    def polygon(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(round(a)), int(round(b))):
                    self.set(x, y, c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y][x]
                if c[3]:
                    self.set(ox + x, oy + y, c)


# ---------------------------------------------------------------- file writers

def bmp24(canvas, background):
    rows = []
    for y in range(canvas.h - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.w):
            r, g, b, a = canvas.px[y][x]
            if a == 0:
                r, g, b = background
            row += bytes((b, g, r))
        while len(row) % 4:
            row.append(0)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 54) + header + data


def dib32(canvas):
    """The image part of an icon entry: 32-bit colour with alpha, then the AND mask."""
    xor = bytearray()
    for y in range(canvas.h - 1, -1, -1):
        for x in range(canvas.w):
            r, g, b, a = canvas.px[y][x]
            xor += bytes((b, g, r, a))
    stride = ((canvas.w + 31) // 32) * 4
    mask = bytearray()
    for y in range(canvas.h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(canvas.w):
            if canvas.px[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def icon_file(canvases, kind=1, hotspots=None):
    entries, blobs = [], []
    offset = 6 + 16 * len(canvases)
    for i, c in enumerate(canvases):
        blob = dib32(c)
        if kind == 1:
            planes, bits = 1, 32
        else:
            planes, bits = hotspots[i]
        entries.append(struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, planes, bits, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, kind, len(canvases)) + b"".join(entries) + b"".join(blobs)


# ---------------------------------------------------------------- pictures

NAVY = (20, 40, 110)
BLUE = (40, 100, 200)
SKY = (110, 170, 240)
SEA = (30, 140, 170)
GOLD = (240, 180, 40)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
LIGHT = (200, 200, 200)
RED = (200, 30, 30)
GREEN = (40, 150, 60)


def globe(size, phase=0.0):
    c = Canvas(size, size)
    r = size * 0.40
    cx = cy = size / 2
    c.disc(cx, cy, r, BLUE)
    # Land masses as lighter blobs that move with the phase, clipped to the disc.
    for (ax, ay, ar) in ((-0.35, -0.2, 0.28), (0.25, 0.25, 0.22), (0.45, -0.35, 0.15)):
        x = ((ax + phase + 1.0) % 2.0 - 1.0) * r + cx
        y = ay * r + cy
        for yy in range(size):
            for xx in range(size):
                if (xx + 0.5 - x) ** 2 + (yy + 0.5 - y) ** 2 <= (ar * r) ** 2 and \
                        (xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2 <= r * r:
                    c.set(xx, yy, SEA)
    c.ring(cx, cy, r, NAVY, max(1.0, size / 24))
    # A wave orbit across the globe.
    for i in range(size * 4):
        t = i / (size * 4)
        x = t * size
        y = cy + math.sin(t * math.pi * 2 + phase * math.pi) * size * 0.10 + size * 0.05
        c.disc(x, y, max(0.6, size / 28), GOLD)
    return c


def app_icon(size):
    return globe(size)


def small_overlay():
    c = Canvas(16, 16)
    c.disc(8, 8, 6, GREEN)
    c.ring(8, 8, 6, (10, 80, 20), 1)
    for (x, y) in ((5, 8), (6, 9), (7, 10), (8, 9), (9, 8), (10, 7), (11, 6)):
        c.set(x, y, WHITE)
        c.set(x, y - 1, WHITE)
    return c


def page(c, x0=3, y0=1, x1=12, y1=14, corner=3):
    c.polygon([(x0, y0), (x1 - corner, y0), (x1 + 1, y0 + corner + 1), (x1 + 1, y1 + 1), (x0, y1 + 1)], WHITE)
    c.line(x0, y0, x1 - corner, y0, BLACK)
    c.line(x0, y0, x0, y1, BLACK)
    c.line(x0, y1, x1, y1, BLACK)
    c.line(x1, y0 + corner, x1, y1, BLACK)
    c.line(x1 - corner, y0, x1, y0 + corner, BLACK)
    c.line(x1 - corner, y0, x1 - corner, y0 + corner, GREY)
    c.line(x1 - corner, y0 + corner, x1, y0 + corner, GREY)


def folder(c):
    c.polygon([(1, 4), (6, 4), (7, 5), (14, 5), (14, 13), (1, 13)], GOLD)
    c.frame(1, 5, 14, 13, (120, 80, 0))
    c.line(1, 4, 6, 4, (120, 80, 0))


def magnifier(c, ox=0):
    c.ring(6 + ox, 6, 4.5, BLACK, 1.4)
    c.disc(6 + ox, 6, 3.2, SKY)
    for i in range(4):
        c.line(9 + ox + i, 9 + i, 10 + ox + i, 9 + i, (90, 60, 20))
        c.line(9 + ox + i, 10 + i, 10 + ox + i, 10 + i, (90, 60, 20))


def arrow(c, direction, colour=GREEN):
    if direction < 0:
        pts = [(1, 8), (7, 2), (7, 5), (14, 5), (14, 11), (7, 11), (7, 14)]
    else:
        pts = [(15, 8), (9, 2), (9, 5), (2, 5), (2, 11), (9, 11), (9, 14)]
    c.polygon(pts, colour)
    for i in range(len(pts)):
        (a, b), (d, e) = pts[i], pts[(i + 1) % len(pts)]
        c.line(a, b, d, e, (10, 70, 20))


def button_images():
    images = []

    c = Canvas(16, 16); page(c); c.line(5, 10, 9, 10, GREY); images.append(c)          # New
    c = Canvas(16, 16); folder(c); images.append(c)                                        # Open
    c = Canvas(16, 16)                                                                     # Save
    c.rect(1, 1, 14, 14, NAVY); c.rect(4, 2, 11, 7, WHITE); c.rect(5, 10, 10, 14, LIGHT); c.rect(6, 11, 7, 13, NAVY)
    images.append(c)
    c = Canvas(16, 16)                                                                     # Print
    c.rect(4, 1, 11, 6, WHITE); c.frame(4, 1, 11, 6, BLACK); c.rect(1, 6, 14, 11, LIGHT); c.frame(1, 6, 14, 11, BLACK)
    c.rect(4, 10, 11, 14, WHITE); c.frame(4, 10, 11, 14, BLACK); c.set(12, 8, GREEN); images.append(c)
    c = Canvas(16, 16); page(c, 1, 1, 9, 11, 2); page(c, 6, 4, 14, 14, 2); images.append(c)  # Copy
    c = Canvas(16, 16); magnifier(c); images.append(c)                                     # Find
    c = Canvas(16, 16); magnifier(c, -1)                                                   # Find Next
    c.polygon([(10, 1), (15, 4), (10, 7)], GREEN); images.append(c)
    c = Canvas(16, 16); page(c)                                                            # Properties
    for y in (5, 8, 11):
        c.line(5, y, 10, y, BLUE)
    images.append(c)
    c = Canvas(16, 16); arrow(c, -1); images.append(c)                                     # Previous Page
    c = Canvas(16, 16); arrow(c, 1); images.append(c)                                      # Next Page
    c = Canvas(16, 16)                                                                     # Context help
    c.polygon([(1, 1), (1, 12), (4, 9), (6, 14), (8, 13), (6, 8), (10, 8)], WHITE)
    c.line(1, 1, 1, 12, BLACK); c.line(1, 1, 10, 8, BLACK); c.line(1, 12, 4, 9, BLACK)
    c.line(4, 9, 6, 14, BLACK); c.line(6, 14, 8, 13, BLACK); c.line(8, 13, 6, 8, BLACK); c.line(6, 8, 10, 8, BLACK)
    c.ring(12.5, 4.5, 3, BLUE, 1.3); c.rect(12, 8, 13, 9, BLUE); c.rect(12, 11, 13, 12, BLUE)
    images.append(c)
    c = Canvas(16, 16)                                                                     # Send
    c.rect(1, 4, 14, 12, WHITE); c.frame(1, 4, 14, 12, BLACK); c.line(1, 4, 7, 9, BLACK); c.line(14, 4, 8, 9, BLACK)
    images.append(c)
    c = Canvas(16, 16)                                                                     # Select All
    c.rect(2, 2, 13, 13, SKY)
    for i in range(2, 14, 2):
        c.set(i, 2, BLACK); c.set(i, 13, BLACK); c.set(2, i, BLACK); c.set(13, i, BLACK)
    images.append(c)
    c = Canvas(16, 16)                                                                     # Stop
    octagon = [(5, 1), (10, 1), (14, 5), (14, 10), (10, 14), (5, 14), (1, 10), (1, 5)]
    c.polygon(octagon, RED)
    for i in range(8):
        c.line(*octagon[i], *octagon[(i + 1) % 8], (110, 0, 0))
    c.rect(4, 7, 11, 8, WHITE); images.append(c)
    c = Canvas(16, 16); folder(c)                                                          # Open Download Folder
    c.polygon([(5, 6), (10, 6), (10, 9), (12, 9), (7.5, 13.5), (3, 9), (5, 9)], GREEN); images.append(c)
    c = Canvas(16, 16)                                                                     # Refresh
    for i in range(0, 300, 3):
        a = math.radians(i - 60)
        c.disc(8 + math.cos(a) * 5, 8 + math.sin(a) * 5, 1.1, GREEN)
    c.polygon([(9, 0), (14, 3), (9, 6)], GREEN)
    images.append(c)
    return images


def toolbar_strip():
    strip = Canvas(16 * 16, 16, (*MASK, 0))
    for i, image in enumerate(button_images()):
        strip.blit(image, i * 16, 0)
    return strip


def animation_strip(frames=8, size=32):
    strip = Canvas(size * frames, size, (*LIGHT, 255))
    for i in range(frames):
        strip.blit(globe(size, phase=i * 2.0 / frames), i * size, 0)
    return strip


def about_picture():
    w, h = 310, 155
    c = Canvas(w, h)
    for y in range(h):
        t = y / (h - 1)
        col = tuple(int(SKY[k] * (1 - t) + NAVY[k] * t) for k in range(3))
        for x in range(w):
            c.set(x, y, col)
    for band in range(4):
        for x in range(w):
            y = h * 0.62 + band * 11 + math.sin(x / 23.0 + band) * 6
            c.disc(x, y, 1.6, (200, 230, 255) if band % 2 == 0 else GOLD)
    c.blit(globe(96), w - 120, 14)
    return c


def hand_cursor():
    c = Canvas(32, 32)
    outline = [(9, 1), (12, 1), (12, 10), (14, 9), (17, 10), (19, 9), (22, 10), (24, 10), (25, 12), (25, 20),
               (23, 26), (22, 30), (11, 30), (10, 27), (5, 20), (3, 16), (4, 14), (6, 14), (9, 17), (9, 1)]
    c.polygon(outline, WHITE)
    for i in range(len(outline) - 1):
        c.line(*outline[i], *outline[i + 1], BLACK)
    for x in (14, 17, 20):
        c.line(x, 11, x, 17, BLACK)
    return c


def mark_incomplete(size):
    """A broken-off page corner: the transfer did not finish."""
    c = Canvas(size, size)
    k = size / 16
    c.disc(4.5 * k, size - 4.5 * k, 4.2 * k, (230, 150, 20))
    c.ring(4.5 * k, size - 4.5 * k, 4.2 * k, (120, 70, 0), max(1.0, k))
    c.rect(int(4 * k), int(size - 8 * k), int(5 * k), int(size - 4.5 * k), WHITE)
    c.rect(int(4 * k), int(size - 3.5 * k), int(5 * k), int(size - 2.5 * k), WHITE)
    return c


def mark_infected(size):
    """A red cross: the virus scan reported a finding."""
    c = Canvas(size, size)
    k = size / 16
    c.disc(size - 4.5 * k, size - 4.5 * k, 4.2 * k, RED)
    c.ring(size - 4.5 * k, size - 4.5 * k, 4.2 * k, (110, 0, 0), max(1.0, k))
    for t in range(int(5 * k) + 1):
        for w in range(int(max(1, k))):
            x0, y0 = size - 7 * k + t, size - 7 * k + t
            c.set(x0 + w, y0, WHITE)
            c.set(size - 2 * k - t - w, y0, WHITE)
    return c


def generic_file(size):
    c = Canvas(size, size)
    k = size / 16
    page(c, int(3 * k), int(1 * k), int(12 * k) + (1 if k > 1 else 0), size - 2, int(3 * k))
    for y in (5, 8, 11):
        c.line(int(5 * k), int(y * k), int(10 * k), int(y * k), GREY)
    return c


def main(out):
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    write("web.ico", icon_file([app_icon(32), app_icon(16)]))
    write("toolbar.bmp", bmp24(toolbar_strip(), MASK))
    write("animation.bmp", bmp24(animation_strip(), LIGHT))
    write("about.bmp", bmp24(about_picture(), NAVY))
    write("overlay.ico", icon_file([small_overlay()]))
    write("mark_incomplete.ico", icon_file([mark_incomplete(32), mark_incomplete(16)]))
    write("mark_infected.ico", icon_file([mark_infected(32), mark_infected(16)]))
    write("generic_file.ico", icon_file([generic_file(32), generic_file(16)]))
    # Cursor entries hold the hot spot where an icon has planes and bit count.
    write("hand.cur", icon_file([hand_cursor()], kind=2, hotspots=[(10, 1)]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
