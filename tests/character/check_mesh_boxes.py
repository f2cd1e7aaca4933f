#!/usr/bin/python3
"""Checks the mesh boxes that qorv_modeldump prints against `assimp info` of the same files.

usage: check_mesh_boxes.py <qorv_modeldump> <character file> ...

For every OBJ part of each model: the box that assimp reports for the file, mirrored in x as
the engine's OBJ loader reads it, then moved as a version 3.0 character file says (separates:
singles by their own pivot, else the pivot "head"; kind 0 also groups by "head"; kind 4 only
l_eye and r_eye; kind 1 nothing; a move by a pivot p is (p.x, -p.y, -p.z)), must equal the
dump's box within 1e-5. Exit status 0 when every box matches.
"""
import os
import re
import subprocess
import sys

TOLERANCE = 1e-5


def assimp_box(path):
    out = subprocess.run(["assimp", "info", path], capture_output=True, text=True, check=True).stdout
    found = {}
    for key in ("Minimum", "Maximum"):
        match = re.search(key + r" point\s+\(([^)]*)\)", out)
        if not match:
            raise RuntimeError("assimp gave no %s point for %s" % (key.lower(), path))
        found[key] = [float(v) for v in match.group(1).split()]
    return found["Minimum"], found["Maximum"]


def check(dump_tool, character_file):
    dump = subprocess.run([dump_tool, character_file], capture_output=True, text=True,
                          check=True).stdout.splitlines()
    folder = os.path.dirname(character_file)
    kind = None
    pivots = {}
    parts = []  # (part, is_group, file, preloaded, box)
    for line in dump:
        words = line.split()
        if words[0] == "kind":
            kind = int(words[1])
        elif words[0] == "pivot":
            pivots[words[1]] = [float(v) for v in words[2:5]]
        elif words[0] == "mesh":
            parts.append((words[1], False, words[2], words[4], words[5:]))
        elif words[0] == "group":
            parts.append((words[1], True, words[3], words[5], words[6:]))
    failures = 0
    checked = 0
    for part, is_group, name, preloaded, box in parts:
        if not name.lower().endswith(".obj"):
            continue
        label = "%s %s %s" % (os.path.basename(character_file), part, name)
        if preloaded != "0" or box[0] != "static":
            print("FAIL %s: expected a fresh static mesh, got preloaded %s %s" % (label, preloaded, box[0]))
            failures += 1
            continue
        low, high = assimp_box(os.path.join(folder, name))
        # The loader mirrors x.
        low, high = [-high[0], low[1], low[2]], [-low[0], high[1], high[2]]
        pivot = None
        if kind in (0, 2) and not is_group or kind == 4 and not is_group and part in ("l_eye", "r_eye"):
            pivot = pivots.get(part, pivots.get("head", [0.0, 0.0, 0.0]))
        elif kind == 0 and is_group:
            pivot = pivots.get("head", [0.0, 0.0, 0.0])
        if pivot:
            move = [pivot[0], -pivot[1], -pivot[2]]
            low = [low[i] + move[i] for i in range(3)]
            high = [high[i] + move[i] for i in range(3)]
        got = [float(v) for v in box[1:7]]
        expected = low + high
        if any(abs(got[i] - expected[i]) > TOLERANCE for i in range(6)):
            print("FAIL %s: dump %s, expected %s" % (label, got, expected))
            failures += 1
        checked += 1
    print("%s: kind %s, %d OBJ boxes checked" % (character_file, kind, checked))
    return failures, checked


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    failures = 0
    for character_file in sys.argv[2:]:
        failed, checked = check(sys.argv[1], character_file)
        failures += failed
        if checked == 0:
            print("FAIL %s: no OBJ part" % character_file)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
