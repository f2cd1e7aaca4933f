#!/usr/bin/env python3
"""Single-precision reference for a boxsmith cube: prints its eight "v" and six "vn" lines.

Usage: rotation_reference.py W H D X Y Z RX RY RZ SCALE [--order yxz]

The corner is scaled, then turned about one axis after the other in the given order (the
tool's order is y, then x, then z), then moved to the position. Every operation is rounded to
single precision; the angle is degrees times the single-precision factor 0.017453288659453392,
its sine and cosine are taken in double precision and rounded. Normals are turned only.
Unlike the tool, this turns the point axis by axis instead of composing one matrix, so the
two agree to within a few units in the last place, not bit for bit.
"""
import argparse
import math
import struct


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


DEGREE = f32(0.017453288659453392)
assert DEGREE == 0.017453288659453392  # the factor is itself a single-precision value


def turn(point, axis, degrees):
    radians = f32(f32(degrees) * DEGREE)
    s, c = f32(math.sin(radians)), f32(math.cos(radians))
    x, y, z = point
    if axis == "x":
        return (x, f32(f32(c * y) - f32(s * z)), f32(f32(s * y) + f32(c * z)))
    if axis == "y":
        return (f32(f32(c * x) + f32(s * z)), y, f32(f32(c * z) - f32(s * x)))
    return (f32(f32(c * x) - f32(s * y)), f32(f32(s * x) + f32(c * y)), z)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("numbers", nargs=10, type=float)
    parser.add_argument("--order", default="yxz", choices=["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"])
    options = parser.parse_args()
    w, h, d, px, py, pz, rx, ry, rz, scale = (f32(v) for v in options.numbers)
    angles = {"x": rx, "y": ry, "z": rz}

    def rotate(p):
        for axis in options.order:
            p = turn(p, axis, angles[axis])
        return p

    hw, hd = f32(w / 2), f32(d / 2)
    corners = [(-hw, 0, -hd), (hw, 0, -hd), (-hw, h, -hd), (hw, h, -hd),
               (-hw, 0, hd), (hw, 0, hd), (-hw, h, hd), (hw, h, hd)]
    for corner in corners:
        p = rotate(tuple(f32(scale * c) for c in corner))
        print("v %r %r %r" % (f32(p[0] + px), f32(p[1] + py), f32(p[2] + pz)))
    for normal in [(0, 0, -1), (-1, 0, 0), (1, 0, 0), (0, -1, 0), (0, 1, 0), (0, 0, 1)]:
        print("vn %r %r %r" % rotate(tuple(float(c) for c in normal)))


if __name__ == "__main__":
    main()
