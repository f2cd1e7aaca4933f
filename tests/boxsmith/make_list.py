#!/usr/bin/env python3
"""Prints a cube list for boxsmith: COUNT cubes with sizes, positions, rotations, scales and
colours from a fixed pseudo-random sequence, PER_MODEL cubes to a model (default: one model).

Usage: make_list.py COUNT [PER_MODEL] > blockparade.txt
"""
import random
import sys


def main(argv):
    if len(argv) not in (2, 3) or not argv[1].isdigit():
        sys.stderr.write(__doc__)
        return 2
    count = int(argv[1])
    per_model = int(argv[2]) if len(argv) == 3 else max(count, 1)
    if per_model < 1:
        sys.stderr.write("PER_MODEL must be at least 1\n")
        return 2
    rng = random.Random(20261212)
    out = ["# %d cubes, %d to a model\n" % (count, per_model)]
    for i in range(count):
        if i % per_model == 0:
            out.append("file parade%d\n" % (i // per_model))
        size = [rng.uniform(0.1, 5.0) for _ in range(3)]
        position = [rng.uniform(-100.0, 100.0) for _ in range(3)]
        rotation = [rng.choice((0, 0, 15, 30, 45, 90, 180, -60, 270)) for _ in range(3)]
        scale = rng.choice((1, 1, 0.5, 2, 1.25))
        colour = "%06x" % rng.randrange(0x1000000)
        numbers = size + position + rotation + [scale]
        out.append(" ".join("%g" % v for v in numbers) + " " + colour + "\n")
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
