"""Reading a terminal's 80x25 text screen back from its pixels."""

# The 16 PC text colours; the terminals under test get this palette too.
VGA = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
# Terminal defaults, chosen unlike any PC colour so that a cell left in them shows.
DEFAULT_BG = (0x20, 0x40, 0x80)
DEFAULT_FG = (0xD0, 0xD0, 0xD0)
CURSOR = (0x00, 0xFF, 0x00)


def hex_colour(c):
    return "#%02x%02x%02x" % tuple(c)


def is_black(p):
    return max(p) <= 40


def is_cursor(p):
    return p[1] >= 200 and p[0] <= 50 and p[2] <= 50


def ink_of(p, fg):
    """How much of `fg` pixel `p` is (0..1), or None if it is some other colour."""
    ff = sum(c * c for c in fg)
    t = max(0.0, min(1.0, sum(a * b for a, b in zip(p, fg)) / ff))
    if max(abs(a - t * b) for a, b in zip(p, fg)) > 56:
        return None
    return t


class Grid:
    """Cell geometry: origin and cell size in pixels, rows and columns 1-based."""

    def __init__(self, x0, y0, cell_w, cell_h):
        self.x0, self.y0, self.cw, self.ch = x0, y0, cell_w, cell_h

    def cell(self, image, row, col):
        return image.region(self.x0 + (col - 1) * self.cw, self.y0 + (row - 1) * self.ch,
                            self.cw, self.ch)

    def mask(self, image, row, col, count):
        """Ink pattern of `count` cells: pixels clearly brighter than black."""
        bits = []
        for c in range(col, col + count):
            bits.extend(max(p) > 90 for p in self.cell(image, row, c))
        return bits


def mask_difference(a, b):
    """Share of differing pixels among those inked in either mask (0 same, 1 disjoint)."""
    union = sum(1 for x, y in zip(a, b) if x or y)
    if union == 0:
        return 1.0
    return sum(1 for x, y in zip(a, b) if x != y) / union


def has_cursor(pixels):
    return sum(1 for p in pixels if is_cursor(p)) >= 3
