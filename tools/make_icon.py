#!/usr/bin/env python3
"""Packs the application icon for Windows: src/app/win32/corvane.ico, holding the icon drawn by
make_images.py at 16, 24, 32, 48 and 256 pixels (PNG entries, as Windows Vista and later read),
and draws the installer's side picture from it: packaging/windows/installer/side.bmp (164 x 314,
the size the installer's welcome and finish pages show).

    python3 tools/make_icon.py            # writes both files
    python3 tools/make_icon.py --check    # exits 1 if a stored file differs from a fresh run
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_images  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "app", "win32",
                   "corvane.ico")
SIZES = (16, 24, 32, 48, 256)
SIDE_PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging",
                            "windows", "installer", "side.bmp")


def side_picture():
    """The icon at 128 pixels on the banner's dark fractal, a third of the way down."""
    width, height, size = 164, 314, 128
    canvas = make_images.fractal(width, height, (-0.16, 1.0405), 0.03, brightness=0.35)
    icon, alpha = make_images.icon(size)
    left, top = (width - size) // 2, 72
    for y in range(size):
        for x in range(size):
            canvas.blend(left + x, top + y, icon.get(x, y), alpha[y * size + x])
    return canvas


def ico_bytes():
    images = []
    for size in SIZES:
        canvas, alpha = make_images.icon(size)
        images.append(make_images.png_bytes(canvas, alpha))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in zip(SIZES, images):
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(images)


def main():
    # make_images writes, or in --check compares, and lists what differs.
    make_images.write_file(OUT, ico_bytes())
    make_images.write_bmp(SIDE_PICTURE, side_picture())
    for path in make_images.MISMATCHES:
        print("differs from a fresh run: " + os.path.relpath(path), file=sys.stderr)
    return 1 if make_images.MISMATCHES else 0


if __name__ == "__main__":
    sys.exit(main())
