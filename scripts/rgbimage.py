"""A 24-bit picture in memory and its two file forms, for the build's picture generators
(qorvpl/skins/skingen.py, vynplayerax/images/pnggen.py). Standard library only."""

import struct
import zlib

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
# The transparent colour of the skin and control pictures.
BLUE = (0, 0, 255)


class Image:
    """A 24-bit picture as rows of (r, g, b) tuples, top row first."""

    def __init__(self, width, height, colour=BLACK):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def fill(self, x, y, w, h, colour):
        for row in range(max(0, y), min(self.height, y + h)):
            for col in range(max(0, x), min(self.width, x + w)):
                self.rows[row][col] = colour

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def bmp(self):
        """A bottom-up 24-bit BMP with rows padded to four bytes."""
        stride = (self.width * 3 + 3) & ~3
        pixels = bytearray()
        for row in reversed(self.rows):
            line = bytearray()
            for r, g, b in row:
                line += bytes((b, g, r))
            line += b"\0" * (stride - len(line))
            pixels += line
        header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(pixels),
                           2835, 2835, 0, 0)
        return header + info + bytes(pixels)

    def png(self):
        """An 8-bit RGB PNG, unfiltered, at the highest compression."""
        raw = bytearray()
        for row in self.rows:
            raw.append(0)  # no filter
            for r, g, b in row:
                raw += bytes((r, g, b))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
