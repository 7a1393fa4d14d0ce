"""Usage: draw_skin.py FILE

Draws the notice's skin, a Windows bitmap: a pale card, tinted at the top, with a badge beside the title.
"""

import math
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 181, 116
TINT_HEIGHT = 64
BADGE_X, BADGE_Y, BADGE_RADIUS = 17, 17, 7.5

INK = (0, 64, 128)
FRAME = (110, 148, 190)
TINT = (200, 221, 245)
PAPER = (247, 250, 254)


def blend(under, over, share):
    share = min(max(share, 0), 1)
    return tuple(round(a + (b - a) * share) for a, b in zip(under, over))


def colour_at(x, y):
    if x in (0, WIDTH - 1) or y in (0, HEIGHT - 1):
        return FRAME
    across, down = x + 0.5 - BADGE_X, y + 0.5 - BADGE_Y
    if abs(across) < 1 and (-5 < down < 1 or 3 < down < 5):  # An exclamation mark
        return PAPER
    return blend(blend(TINT, PAPER, y / TINT_HEIGHT), INK, BADGE_RADIUS + 0.5 - math.hypot(across, down))


def bitmap():
    """24 bits a pixel: blue first, the bottom row first, and each row padded to a multiple of four bytes."""
    rows = (b"".join(bytes(colour_at(x, y)[::-1]) for x in range(WIDTH)) for y in reversed(range(HEIGHT)))
    pixels = b"".join(row + bytes(-len(row) % 4) for row in rows)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    start = 14 + len(info)
    return struct.pack("<2sIHHI", b"BM", start + len(pixels), 0, 0, start) + info + pixels


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    skin = Path(sys.argv[1])
    skin.parent.mkdir(parents=True, exist_ok=True)
    skin.write_bytes(bitmap())
