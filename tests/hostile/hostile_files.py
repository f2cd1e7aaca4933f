#!/usr/bin/env python3
"""Writes the hostile content files (README.md tells what each is and why it is here).

    hostile_files.py --out DIR --jpeg GOOD.jpg --b3d GOOD.b3d

The build writes them into bin/hostile for the tests; scripts/hostile-sweep.py imports files().
The cut files are made from a good JPEG and a good B3D, cut where the loaders once failed.
"""
import argparse
import os
import struct
import sys

# Where a cut of WusonBlitz.b3d once kept the B3D loader spinning for ever.
B3D_CUT = 872


def huge_bmp():
    """310 bytes: a 32-bit BMP whose header claims 40000x40000 pixels, over 256 bytes of them."""
    pixels = b"\x7f" * 256
    info = struct.pack("<IiiHHIIiiII", 40, 40000, 40000, 1, 32, 0, 0, 2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def files(jpeg, b3d):
    """Name -> bytes of each hostile file, made from a good JPEG's and a good B3D's bytes."""
    if not jpeg.startswith(b"\xff\xd8\xff"):
        raise ValueError("the good JPEG does not start with a JPEG marker")
    if not b3d.startswith(b"BB3D") or len(b3d) <= B3D_CUT:
        raise ValueError("the good B3D is not a B3D of more than %d bytes" % B3D_CUT)
    return {
        # The start marker and the first bytes of the next segment's header, nothing more.
        "cut.jpg": jpeg[:5],
        "hugeindex.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 2000000000 1 2\n",
        "huge32.bmp": huge_bmp(),
        "empty.ply": b"",
        "cut.b3d": b3d[:B3D_CUT],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--jpeg", required=True)
    parser.add_argument("--b3d", required=True)
    args = parser.parse_args()
    with open(args.jpeg, "rb") as f:
        jpeg = f.read()
    with open(args.b3d, "rb") as f:
        b3d = f.read()
    try:
        made = files(jpeg, b3d)
    except ValueError as error:
        sys.exit("hostile_files.py: %s" % error)
    os.makedirs(args.out, exist_ok=True)
    for name, data in made.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
