#!/usr/bin/env python3
"""Draws the window's pictures: the banner, the CRYPT and DECRYPT button faces (24-bit BMP) and
the application icon (PNG, 48, 128 and 256 pixels).

Everything is computed here from fixed numbers (no fonts, no randomness from the system), so a
rerun gives the same bytes:

    python3 tools/make_images.py            # writes src/app/images/
    python3 tools/make_images.py --check    # exits 1 if the stored files differ from a fresh run
"""

import math
import os
import struct
import sys
import zlib

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "app", "images")


# ---------------------------------------------------------------------------------------------
# A canvas of floating-point RGB pixels, y downwards.


class Canvas:
    def __init__(self, width, height, colour=(0.0, 0.0, 0.0)):
        self.width = width
        self.height = height
        self.pixels = [list(colour) for _ in range(width * height)]

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def blend(self, x, y, colour, alpha):
        if alpha <= 0.0:
            return
        alpha = min(alpha, 1.0)
        p = self.pixels[y * self.width + x]
        for i in range(3):
            p[i] = p[i] * (1.0 - alpha) + colour[i] * alpha

    def rgb_bytes(self, x, y):
        return tuple(max(0, min(255, int(round(c * 255.0)))) for c in self.get(x, y))


def write_bmp(path, canvas):
    """24-bit BMP, bottom-up rows padded to 4 bytes."""
    row_size = (canvas.width * 3 + 3) & ~3
    image_size = row_size * canvas.height
    header = b"BM" + struct.pack("<IHHI", 14 + 40 + image_size, 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, image_size,
                       3780, 3780, 0, 0)
    rows = []
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b = canvas.rgb_bytes(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    return write_file(path, header + info + b"".join(rows))


def png_bytes(canvas, alpha):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)
        for x in range(canvas.width):
            r, g, b = canvas.rgb_bytes(x, y)
            a = max(0, min(255, int(round(alpha[y * canvas.width + x] * 255.0))))
            raw += bytes((r, g, b, a))
    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


CHECK_ONLY = "--check" in sys.argv
MISMATCHES = []


def write_file(path, data):
    if CHECK_ONLY:
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    return
        except OSError:
            pass
        MISMATCHES.append(path)
        return
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------------
# Strokes: paths of cubic Bezier segments, drawn by stamping a pen along them.


def bezier_points(p0, p1, p2, p3, step):
    """Points along one cubic segment, about `step` apart."""
    length = sum(math.dist(a, b) for a, b in ((p0, p1), (p1, p2), (p2, p3)))
    n = max(2, int(length / step) + 1)
    points = []
    for i in range(n + 1):
        t = i / n
        u = 1.0 - t
        x = u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0]
        y = u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]
        points.append((x, y))
    return points


def line(a, b):
    """A straight piece written as a cubic segment."""
    return (a, (a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3),
            (a[0] + 2 * (b[0] - a[0]) / 3, a[1] + 2 * (b[1] - a[1]) / 3), b)


def stamp_coverage(width, height, points, pen):
    """Coverage (0..1) of a pen stamped at every point. `pen` is (a, b, angle): an ellipse with
    half-axes a and b turned by angle; a == b gives a round pen."""
    a, b, angle = pen
    cos_t, sin_t = math.cos(angle), math.sin(angle)
    reach = max(a, b) + 1.5
    cover = [0.0] * (width * height)
    for (px, py) in points:
        x0, x1 = max(0, int(px - reach)), min(width - 1, int(px + reach) + 1)
        y0, y1 = max(0, int(py - reach)), min(height - 1, int(py + reach) + 1)
        for y in range(y0, y1 + 1):
            dy = y + 0.5 - py
            for x in range(x0, x1 + 1):
                dx = x + 0.5 - px
                u = dx * cos_t + dy * sin_t
                v = -dx * sin_t + dy * cos_t
                rho = math.sqrt((u / a) ** 2 + (v / b) ** 2)
                if rho < 1e-9:
                    c = 1.0
                else:
                    grad = math.sqrt((u / (a * a)) ** 2 + (v / (b * b)) ** 2) / rho
                    c = 0.5 - (rho - 1.0) / grad
                if c > 0.0:
                    i = y * width + x
                    if c > cover[i]:
                        cover[i] = min(c, 1.0)
    return cover


def layout(glyphs, text, origin, scale, slant, step, gap=0.05):
    """Points of a word: glyph paths placed one after another in units (y up), slanted, scaled
    and moved to pixels (y down). A connecting stroke joins the end of a glyph to the start of the
    next when `gap` is None-free and the glyph asks for it."""
    points = []
    pen_x = 0.0
    previous_end = None
    for ch in text:
        advance, joins, segments = glyphs[ch]
        placed = [tuple((x + pen_x, y) for (x, y) in seg) for seg in segments]
        if previous_end is not None and joins:
            start = placed[0][0]
            placed.insert(0, ((previous_end), (previous_end[0] + 0.15, previous_end[1] + 0.1),
                              (start[0] - 0.1, start[1] - 0.05), start))
        for seg in placed:
            for (x, y) in bezier_points(*seg, step=step / scale):
                points.append((origin[0] + (x + slant * y) * scale, origin[1] - y * scale))
        previous_end = placed[-1][-1]
        pen_x += advance + gap
    return points


def word_width(glyphs, text, gap=0.05):
    return sum(glyphs[ch][0] for ch in text) + gap * (len(text) - 1)


# Script letters for the product name. Units: x-height 1, baseline 0, y up. Each entry is
# (advance, joins the previous letter, segments).
SCRIPT = {
    "C": (1.15, False, [
        ((1.05, 1.35), (0.95, 1.72), (0.35, 1.75), (0.15, 1.05)),
        ((0.15, 1.05), (0.0, 0.45), (0.3, -0.06), (0.7, 0.0)),
        ((0.7, 0.0), (0.9, 0.03), (1.0, 0.15), (1.12, 0.32)),
    ]),
    "o": (0.95, True, [
        ((0.5, 0.95), (0.18, 0.97), (0.02, 0.5), (0.12, 0.18)),
        ((0.12, 0.18), (0.22, -0.08), (0.62, -0.06), (0.72, 0.35)),
        ((0.72, 0.35), (0.8, 0.7), (0.68, 0.98), (0.5, 0.95)),
        ((0.5, 0.95), (0.62, 0.92), (0.78, 0.82), (0.95, 0.8)),
    ]),
    "r": (0.8, True, [
        ((0.0, 0.45), (0.05, 0.7), (0.1, 0.9), (0.14, 1.0)),
        line((0.14, 1.0), (0.12, 0.0)),
        ((0.12, 0.0), (0.16, 0.55), (0.32, 1.0), (0.56, 0.96)),
        ((0.56, 0.96), (0.64, 0.94), (0.7, 0.86), (0.76, 0.8)),
    ]),
    "v": (1.0, True, [
        ((0.0, 0.6), (0.1, 0.9), (0.22, 1.02), (0.26, 0.9)),
        ((0.26, 0.9), (0.3, 0.5), (0.38, 0.05), (0.46, 0.0)),
        ((0.46, 0.0), (0.6, 0.3), (0.72, 0.85), (0.8, 1.0)),
        ((0.8, 1.0), (0.82, 0.88), (0.86, 0.8), (1.0, 0.8)),
    ]),
    "a": (1.0, True, [
        ((0.72, 0.8), (0.55, 1.02), (0.12, 0.96), (0.06, 0.42)),
        ((0.06, 0.42), (0.02, 0.02), (0.5, -0.05), (0.68, 0.5)),
        line((0.68, 0.5), (0.74, 0.98)),
        ((0.74, 0.98), (0.7, 0.6), (0.62, 0.08), (0.8, 0.04)),
        ((0.8, 0.04), (0.9, 0.04), (0.95, 0.2), (1.0, 0.35)),
    ]),
    "n": (1.0, True, [
        ((0.0, 0.4), (0.06, 0.7), (0.1, 0.9), (0.16, 1.0)),
        ((0.16, 1.0), (0.16, 0.6), (0.13, 0.3), (0.13, 0.0)),
        ((0.13, 0.0), (0.17, 0.6), (0.32, 1.0), (0.52, 0.98)),
        ((0.52, 0.98), (0.72, 0.95), (0.6, 0.3), (0.66, 0.08)),
        ((0.66, 0.08), (0.72, -0.02), (0.86, 0.1), (0.96, 0.35)),
    ]),
    "e": (1.25, True, [
        ((0.0, 0.35), (0.3, 0.4), (0.62, 0.6), (0.56, 0.86)),
        ((0.56, 0.86), (0.5, 1.06), (0.1, 0.96), (0.08, 0.5)),
        ((0.08, 0.5), (0.06, 0.08), (0.42, -0.06), (0.76, 0.2)),
        ((0.76, 0.2), (0.92, 0.32), (1.08, 0.5), (1.22, 0.62)),
    ]),
}

# Block capitals for the button faces. Units: height 1, baseline 0, y up; round pen.
BLOCK = {
    "C": (0.78, False, [
        ((0.74, 0.82), (0.6, 1.04), (0.06, 1.06), (0.04, 0.5)),
        ((0.04, 0.5), (0.06, -0.06), (0.6, -0.04), (0.74, 0.18)),
    ]),
    "R": (0.74, False, [
        line((0.06, 0.0), (0.06, 1.0)),
        line((0.06, 1.0), (0.42, 1.0)),
        ((0.42, 1.0), (0.76, 1.0), (0.76, 0.5), (0.42, 0.5)),
        line((0.42, 0.5), (0.06, 0.5)),
        line((0.36, 0.5), (0.72, 0.0)),
    ]),
    "Y": (0.76, False, [
        line((0.02, 1.0), (0.38, 0.5)),
        line((0.38, 0.5), (0.74, 1.0)),
        line((0.38, 0.5), (0.38, 0.0)),
    ]),
    "P": (0.7, False, [
        line((0.06, 0.0), (0.06, 1.0)),
        line((0.06, 1.0), (0.4, 1.0)),
        ((0.4, 1.0), (0.74, 1.0), (0.74, 0.46), (0.4, 0.46)),
        line((0.4, 0.46), (0.06, 0.46)),
    ]),
    "T": (0.74, False, [
        line((0.0, 1.0), (0.74, 1.0)),
        line((0.37, 1.0), (0.37, 0.0)),
    ]),
    "D": (0.76, False, [
        line((0.06, 0.0), (0.06, 1.0)),
        line((0.06, 1.0), (0.32, 1.0)),
        ((0.32, 1.0), (0.86, 1.0), (0.86, 0.0), (0.32, 0.0)),
        line((0.32, 0.0), (0.06, 0.0)),
    ]),
    "E": (0.64, False, [
        line((0.62, 1.0), (0.06, 1.0)),
        line((0.06, 1.0), (0.06, 0.0)),
        line((0.06, 0.0), (0.62, 0.0)),
        line((0.06, 0.5), (0.5, 0.5)),
    ]),
}


# ---------------------------------------------------------------------------------------------
# Backgrounds.


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def palette(stops, t):
    t = max(0.0, min(1.0, t))
    for i in range(len(stops) - 1):
        t0, c0 = stops[i]
        t1, c1 = stops[i + 1]
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0.0)
    return stops[-1][1]


FRACTAL_STOPS = [
    (0.0, (0.01, 0.01, 0.04)),
    (0.25, (0.03, 0.05, 0.16)),
    (0.5, (0.10, 0.06, 0.26)),
    (0.72, (0.04, 0.22, 0.30)),
    (0.88, (0.30, 0.40, 0.55)),
    (1.0, (0.02, 0.02, 0.06)),
]


def fractal(width, height, centre, span, iterations=160, brightness=0.8):
    """A dark view of the Mandelbrot set's edge, smoothly coloured."""
    canvas = Canvas(width, height)
    step = span / width
    for y in range(height):
        ci = centre[1] + (y - height / 2) * step
        for x in range(width):
            cr = centre[0] + (x - width / 2) * step
            zr = zi = 0.0
            n = 0
            while n < iterations and zr * zr + zi * zi < 256.0:
                zr, zi = zr * zr - zi * zi + cr, 2 * zr * zi + ci
                n += 1
            if n >= iterations:
                colour = FRACTAL_STOPS[0][1]
            else:
                smooth = n + 1 - math.log(math.log(math.sqrt(zr * zr + zi * zi))) / math.log(2)
                t = (math.sqrt(max(smooth, 0.0)) / math.sqrt(iterations) * 2.2) % 1.0
                colour = palette(FRACTAL_STOPS, t)
            canvas.pixels[y * width + x] = [c * brightness for c in colour]
    return canvas


class Lcg:
    """A small fixed generator, so the digits are the same on every run."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, bound):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 16) % bound


DIGITS_5X7 = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
}


def digit_field(width, height, seed):
    """Rows of purple digits on a dark purple ground, brighter towards the middle."""
    canvas = Canvas(width, height, (0.09, 0.02, 0.14))
    rng = Lcg(seed)
    cell_w, cell_h = 7, 9
    for row in range(-1, height // cell_h + 1):
        offset = rng.next(cell_w)
        for col in range(-1, width // cell_w + 1):
            digit = str(rng.next(10))
            shade = 0.35 + rng.next(65) / 100.0
            x0, y0 = col * cell_w + offset, row * cell_h + 1
            for gy, bits in enumerate(DIGITS_5X7[digit]):
                for gx, bit in enumerate(bits):
                    x, y = x0 + gx, y0 + gy
                    if bit == "1" and 0 <= x < width and 0 <= y < height:
                        centre = 1.0 - abs(x - width / 2) / (width / 2) * 0.45
                        colour = (0.50 * shade * centre, 0.16 * shade * centre, 0.72 * shade * centre)
                        canvas.pixels[y * width + x] = list(colour)
    return canvas


def paint(canvas, cover, colour_at, strength=1.0):
    for y in range(canvas.height):
        for x in range(canvas.width):
            c = cover[y * canvas.width + x]
            if c > 0.0:
                canvas.blend(x, y, colour_at(x, y), c * strength)


def shifted(cover, width, height, dx, dy):
    out = [0.0] * (width * height)
    for y in range(height):
        for x in range(width):
            sx, sy = x - dx, y - dy
            if 0 <= sx < width and 0 <= sy < height:
                out[y * width + x] = cover[sy * width + sx]
    return out


def blurred(cover, width, height, radius):
    """A box blur in both directions."""
    def pass_1d(src, horizontal):
        out = [0.0] * (width * height)
        for y in range(height):
            for x in range(width):
                total = 0.0
                for k in range(-radius, radius + 1):
                    sx, sy = (x + k, y) if horizontal else (x, y + k)
                    if 0 <= sx < width and 0 <= sy < height:
                        total += src[sy * width + sx]
                out[y * width + x] = total / (2 * radius + 1)
        return out
    return pass_1d(pass_1d(cover, True), False)


# ---------------------------------------------------------------------------------------------
# The pictures.

NIB = (2.6, 0.75, math.radians(-40))


def script_word(canvas, text, x_height, baseline, nib=NIB, slant=0.28):
    width = word_width(SCRIPT, text) * x_height + slant * 1.7 * x_height
    origin = ((canvas.width - width) / 2, baseline)
    points = layout(SCRIPT, text, origin, x_height, slant, step=0.35)
    w, h = canvas.width, canvas.height
    body = stamp_coverage(w, h, points, nib)
    outline = stamp_coverage(w, h, points, (nib[0] + 1.4, nib[1] + 1.4, nib[2]))
    glow = blurred(outline, w, h, 3)
    paint(canvas, glow, lambda x, y: (0.20, 0.75, 0.25), 0.55)
    paint(canvas, shifted(outline, w, h, 2, 2), lambda x, y: (0.0, 0.0, 0.0), 0.8)
    paint(canvas, outline, lambda x, y: (0.0, 0.16, 0.04))
    top, bottom = baseline - 1.75 * x_height, baseline + 0.1 * x_height

    def green(x, y):
        t = (y - top) / (bottom - top)
        return palette([(0.0, (0.80, 1.0, 0.55)), (0.45, (0.30, 0.92, 0.30)),
                        (1.0, (0.04, 0.50, 0.14))], t)
    paint(canvas, body, green)


def banner():
    canvas = fractal(728, 53, (-0.16, 1.0405), 0.03, brightness=0.55)
    script_word(canvas, "Corvane", x_height=19.0, baseline=42.0)
    return canvas


def face(word, seed):
    width, height = 352, 72
    canvas = digit_field(width, height, seed)
    letter_h = 46.0
    gap = 0.16
    text_w = word_width(BLOCK, word, gap) * letter_h
    origin = ((width - text_w) / 2, (height + letter_h) / 2)
    points = layout(BLOCK, word, origin, letter_h, 0.0, step=0.5, gap=gap)
    body = stamp_coverage(width, height, points, (3.6, 3.6, 0.0))
    outline = stamp_coverage(width, height, points, (5.6, 5.6, 0.0))
    paint(canvas, shifted(outline, width, height, 2, 2), lambda x, y: (0.0, 0.0, 0.0), 0.7)
    paint(canvas, outline, lambda x, y: (0.20, 0.08, 0.0))
    top = origin[1] - letter_h

    def yellow(x, y):
        t = (y - top) / letter_h
        return palette([(0.0, (1.0, 0.97, 0.55)), (0.5, (1.0, 0.86, 0.10)),
                        (1.0, (0.90, 0.58, 0.02))], t)
    paint(canvas, body, yellow)
    return canvas


def icon(size):
    canvas = fractal(size, size, (-0.7453, 0.1127), 0.03, iterations=120)
    x_height = size * 0.36
    nib = (max(1.0, size * 0.05), max(0.6, size * 0.016), math.radians(-40))
    points = layout(SCRIPT, "C", (size * 0.16, size * 0.78), x_height, 0.22, step=0.35)
    body = stamp_coverage(size, size, points, nib)
    outline = stamp_coverage(size, size, points, (nib[0] + size * 0.02, nib[1] + size * 0.02,
                                                  nib[2]))
    paint(canvas, outline, lambda x, y: (0.0, 0.12, 0.03))
    paint(canvas, body, lambda x, y: mix((0.75, 1.0, 0.5), (0.1, 0.6, 0.18), y / size))
    # Rounded corners through the alpha channel.
    radius = size * 0.18
    alpha = []
    for y in range(size):
        for x in range(size):
            cx = min(max(x + 0.5, radius), size - radius)
            cy = min(max(y + 0.5, radius), size - radius)
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            alpha.append(max(0.0, min(1.0, radius - d + 0.5)))
    return canvas, alpha


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    write_bmp(os.path.join(OUT_DIR, "banner.bmp"), banner())
    write_bmp(os.path.join(OUT_DIR, "crypt.bmp"), face("CRYPT", 1))
    write_bmp(os.path.join(OUT_DIR, "decrypt.bmp"), face("DECRYPT", 2))
    for size in (48, 128, 256):
        canvas, alpha = icon(size)
        write_file(os.path.join(OUT_DIR, "icon_%d.png" % size), png_bytes(canvas, alpha))
    if CHECK_ONLY and MISMATCHES:
        for path in MISMATCHES:
            print("differs from a fresh run: " + os.path.relpath(path), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
