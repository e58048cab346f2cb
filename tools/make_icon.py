#!/usr/bin/env python3
"""Packs the application icon for Windows: src/app/win32/corvane.ico, holding the icon drawn by
make_images.py at 16, 24, 32, 48 and 256 pixels (PNG entries, as Windows Vista and later read).

    python3 tools/make_icon.py            # writes src/app/win32/corvane.ico
    python3 tools/make_icon.py --check    # exits 1 if the stored file differs from a fresh run
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_images  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "app", "win32",
                   "corvane.ico")
SIZES = (16, 24, 32, 48, 256)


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
    data = ico_bytes()
    if "--check" in sys.argv[1:]:
        with open(OUT, "rb") as stored:
            if stored.read() != data:
                print("differs from a fresh run: " + os.path.relpath(OUT), file=sys.stderr)
                return 1
        return 0
    with open(OUT, "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
