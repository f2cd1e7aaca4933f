#!/usr/bin/python3
"""Prints FreeType's own bitmap metrics of characters, the reference of the font tests.

Usage: glyph_metrics.py FONT FACE_INDEX PIXELS CODEPOINT... [--coverage]
One line a code point: "cp index aa_width aa_rows aa_left aa_top mono_width mono_rows
mono_left mono_top" (index 0: the font lacks it). With --coverage, the anti-aliased grey
values follow each line as aa_rows lines of aa_width numbers, then the monochrome bits as
mono_rows lines of mono_width 0s and 1s.
"""
import sys

import freetype

LOAD_NO_BITMAP = 0x8
LOAD_NO_HINTING = 0x2
LOAD_RENDER = 0x4
LOAD_MONOCHROME = 0x1000


def main():
    args = [a for a in sys.argv[1:] if a != "--coverage"]
    coverage = "--coverage" in sys.argv
    face = freetype.Face(args[0], int(args[1]))
    pixels = int(args[2])
    for text in args[3:]:
        cp = int(text, 0)
        index = face.get_char_index(cp)
        if index == 0:
            print(cp, 0, 0, 0, 0, 0, 0, 0, 0, 0)
            continue
        face.set_pixel_sizes(0, pixels)
        face.load_glyph(index, LOAD_NO_BITMAP | LOAD_NO_HINTING)
        slot = face.glyph
        slot.render(freetype.FT_RENDER_MODE_NORMAL)
        bitmap = slot.bitmap
        aa = (bitmap.width, bitmap.rows, slot.bitmap_left, slot.bitmap_top)
        grey = []
        for y in range(bitmap.rows):
            row = bitmap.buffer[y * bitmap.pitch:y * bitmap.pitch + bitmap.width]
            grey.append(" ".join(str(v) for v in row))
        face.set_pixel_sizes(0, pixels)
        face.load_glyph(index, LOAD_RENDER | LOAD_NO_HINTING | LOAD_MONOCHROME)
        slot = face.glyph
        mono_bitmap = slot.bitmap
        mono = (mono_bitmap.width, mono_bitmap.rows, slot.bitmap_left, slot.bitmap_top)
        bits = []
        for y in range(mono_bitmap.rows):
            row = mono_bitmap.buffer[y * mono_bitmap.pitch:(y + 1) * mono_bitmap.pitch]
            bits.append(" ".join(str((row[x // 8] >> (7 - x % 8)) & 1)
                                 for x in range(mono_bitmap.width)))
        print(cp, index, *aa, *mono)
        if coverage:
            for line in grey + bits:
                print(line if line else "-")


if __name__ == "__main__":
    main()
