#!/usr/bin/env python3
"""Writes the control's own pictures, and the C++ table that embeds them in the module.

    pnggen.py --out DIR
        DIR gets one PNG a role, named by its resource number (214.png ...), and 221.bmp,
        the 16 x 15, 16-colour toolbox picture.
    pnggen.py --table FILE --images DIR [--omit ID]...
        FILE defines vynplayerax::ControlResources(): every picture of DIR as a resource
        {type, number, bytes}, PNGs of type "png" and the bitmap of type "bitmap"; the numbers
        given with --omit are left out (a test module without one).

A button picture is a strip of five 19 x 19 state pictures, top to bottom in the button class's
order (normal, mouse over, pressed or on, disabled, focused). In the bar and overlay pictures
pure blue (0, 0, 255) is the transparent colour. The output depends on nothing but this file.

Standard library and scripts/rgbimage.py.
"""

import argparse
import os
import struct
import sys

# The picture class the build's generators share; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from rgbimage import BLACK, BLUE, WHITE, Image  # noqa: E402

STATE_COLOURS = [
    (70, 110, 170),   # normal
    (110, 160, 215),  # mouse over
    (40, 60, 100),    # pressed or on
    (165, 165, 165),  # disabled
    (70, 160, 120),   # focused
]


def triangle(img, left, top, width, height, colour):
    """A play sign: a triangle pointing right inside the box."""
    for row in range(height):
        # Half the height from the middle row decides how far the row reaches.
        distance = abs(2 * row + 1 - height) / height
        span = int(round(width * (1.0 - distance)))
        img.fill(left, top + row, span, 1, colour)


def glyph_play(img, top):
    triangle(img, 6, top + 4, 8, 11, WHITE)


def glyph_pause(img, top):
    img.fill(5, top + 4, 3, 11, WHITE)
    img.fill(11, top + 4, 3, 11, WHITE)


def glyph_stop(img, top):
    img.fill(5, top + 5, 9, 9, WHITE)


def button_strip(glyph):
    img = Image(19, 95)
    for state, colour in enumerate(STATE_COLOURS):
        top = state * 19
        img.fill(0, top, 19, 19, BLACK)
        img.fill(1, top + 1, 17, 17, colour)
        glyph(img, top)
    return img


def seek_track():
    img = Image(135, 3, (90, 90, 90))
    img.fill(0, 1, 135, 1, (150, 150, 150))
    return img


def seek_thumb():
    img = Image(9, 17, BLUE)
    img.fill(1, 0, 7, 17, (60, 60, 60))
    img.fill(2, 1, 5, 15, (200, 200, 200))
    return img


def volume_track():
    # A wedge that grows to the right, on blue.
    img = Image(61, 12, BLUE)
    for col in range(61):
        height = 1 + col * 11 // 60
        img.fill(col, 12 - height, 1, height, (120, 120, 120))
    return img


def volume_thumb():
    img = Image(18, 15, BLUE)
    img.fill(6, 0, 6, 15, (60, 60, 60))
    img.fill(7, 1, 4, 13, (210, 210, 210))
    return img


def overlay():
    img = Image(100, 75, BLUE)
    triangle(img, 35, 20, 35, 35, WHITE)
    return img


def toolbox_bmp():
    """16 x 15, 4 bits a pixel with a 16-colour palette: a small screen with a play sign."""
    width, height = 16, 15
    palette = [BLACK, (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
               (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
               (255, 255, 0), BLUE, (255, 0, 255), (0, 255, 255), WHITE]
    pixels = [[7] * width for _ in range(height)]
    for y in range(1, 13):
        for x in range(1, 15):
            pixels[y][x] = 0 if y in (1, 12) or x in (1, 14) else 4
    for y in range(4, 10):
        for x in range(6, 6 + min(y - 3, 10 - y) + 1):
            pixels[y][x] = 15
    stride = ((width * 4 + 31) // 32) * 4
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for x in range(0, width, 2):
            line.append((row[x] << 4) | row[x + 1])
        line += b"\0" * (stride - len(line))
        data += line
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(data), 2835, 2835, 16, 16)
    return header + info + table + bytes(data)


PICTURES = {
    214: lambda: button_strip(glyph_play),
    213: lambda: button_strip(glyph_pause),
    217: lambda: button_strip(glyph_stop),
    215: seek_track,
    216: seek_thumb,
    219: volume_track,
    220: volume_thumb,
    222: overlay,
}
TOOLBOX_ID = 221


def write_file(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def write_images(out):
    os.makedirs(out, exist_ok=True)
    for number, make in sorted(PICTURES.items()):
        write_file(os.path.join(out, "%d.png" % number), make().png())
    write_file(os.path.join(out, "%d.bmp" % TOOLBOX_ID), toolbox_bmp())


def write_table(path, images, omit):
    entries = []
    arrays = []
    names = sorted(os.listdir(images))
    for name in names:
        stem, ext = os.path.splitext(name)
        if ext not in (".png", ".bmp") or not stem.isdigit() or int(stem) in omit:
            continue
        with open(os.path.join(images, name), "rb") as f:
            data = f.read()
        kind = "png" if ext == ".png" else "bitmap"
        array = "k%s%s" % (kind.capitalize(), stem)
        lines = []
        for i in range(0, len(data), 16):
            lines.append("    " + " ".join("0x%02x," % b for b in data[i:i + 16]))
        arrays.append("const unsigned char %s[%d] = {\n%s\n};\n" % (array, len(data),
                                                                     "\n".join(lines)))
        entries.append('    {"%s", %su, %s, sizeof %s},' % (kind, stem, array, array))
    text = ("// Generated at build time by pnggen.py; not a source to edit.\n"
            "#include \"platform/ModuleResource.h\"\n\n"
            "namespace vynplayerax {\n\nnamespace {\n\n" + "\n".join(arrays) +
            "\nconst qorv::platform::ModuleResource kResources[] = {\n" + "\n".join(entries) +
            "\n};\n\n} // namespace\n\n"
            "const qorv::platform::ModuleResourceTable &ControlResources() {\n"
            "    static const qorv::platform::ModuleResourceTable table = {\n"
            "        kResources, sizeof kResources / sizeof kResources[0]};\n"
            "    return table;\n}\n\n} // namespace vynplayerax\n")
    write_file(path, text.encode("utf-8"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out")
    parser.add_argument("--table")
    parser.add_argument("--images")
    parser.add_argument("--omit", type=int, action="append", default=[])
    args = parser.parse_args()
    if args.out:
        write_images(args.out)
    elif args.table and args.images:
        write_table(args.table, args.images, set(args.omit))
    else:
        parser.print_usage(sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
