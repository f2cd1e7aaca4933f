#!/usr/bin/env python3
"""Checks OBJ models as boxsmith writes them, with their MTL material libraries.

Usage: check_obj.py [--mirrored cube0,cube3] [--skip-winding cube1] MODEL.obj...

For each model: only mtllib, v, vn, usemtl and f lines; every index in range; every usemtl
names a newmtl of the library (found, as OBJ readers do, beside the .obj); every normal of
unit length; every face has one normal for its four corners; the face's winding normal (the
cross product of its first two edges) points along that normal; and that normal points out of
its cube (from the centre of the cube's corners towards the face), or into it for the
materials given with --mirrored (cubes with a negative scale: the point reflection moves every
face to the opposite side but changes neither cross products nor the normals). --skip-winding
names materials whose faces are not checked for direction at all (a negative width mirrors
one axis only, so some faces wind against their normals). Exit code 0 when all hold.
"""
import argparse
import math
import os
import sys


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def length(a):
    return math.sqrt(dot(a, a))


def material_names(path, problems):
    try:
        with open(path, "r", encoding="utf-8", newline="") as f:
            text = f.read()
    except OSError as e:
        problems.append("material library %s cannot be read: %s" % (path, e))
        return set()
    return {line.split(None, 1)[1] for line in text.split("\n") if line.startswith("newmtl ")}


def check(path, mirrored, skip_winding):
    problems = []
    vertices, normals, faces, used = [], [], [], []
    libraries = []
    material = None
    with open(path, "r", encoding="utf-8", newline="") as f:
        text = f.read()
    if "\r" in text:
        problems.append("CR in line ends")
    lines = text.split("\n")
    if lines[-1] != "":
        problems.append("last line has no line end")
    for number, line in enumerate(lines[:-1], 1):
        words = line.split(" ")
        key, args = words[0], words[1:]
        try:
            if key == "mtllib" and len(args) == 1:
                libraries.append(args[0])
            elif key in ("v", "vn") and len(args) == 3:
                (vertices if key == "v" else normals).append(tuple(float(a) for a in args))
            elif key == "usemtl" and len(args) == 1:
                material = args[0]
                used.append((number, material))
            elif key == "f" and len(args) == 4:
                corners = []
                for a in args:
                    v, empty, n = a.split("/")
                    if empty != "":
                        raise ValueError(a)
                    corners.append((int(v), int(n)))
                faces.append((number, material, corners))
            else:
                problems.append("line %d: unexpected %r" % (number, line))
        except ValueError:
            problems.append("line %d: does not read: %r" % (number, line))

    if len(libraries) != 1:
        problems.append("%d mtllib lines, expected 1" % len(libraries))
    else:
        lib = os.path.join(os.path.dirname(path), libraries[0])
        names = material_names(lib, problems)
        for number, name in used:
            if name not in names:
                problems.append("line %d: usemtl %s has no newmtl in %s" % (number, name, lib))

    for i, n in enumerate(normals, 1):
        if abs(length(n) - 1.0) > 1e-5:
            problems.append("normal %d %r is not of unit length" % (i, n))

    cube_corners = {}  # material: vertex indices of its faces
    for number, name, corners in faces:
        cube_corners.setdefault(name, set()).update(c[0] for c in corners)

    for number, name, corners in faces:
        if name is None:
            problems.append("line %d: face before any usemtl" % number)
        bad = [c for c in corners if not (1 <= c[0] <= len(vertices) and 1 <= c[1] <= len(normals))]
        if bad:
            problems.append("line %d: index out of range %r" % (number, bad))
            continue
        if len({c[1] for c in corners}) != 1:
            problems.append("line %d: corners with different normals" % number)
            continue
        if name in skip_winding:
            continue
        p = [vertices[c[0] - 1] for c in corners]
        normal = normals[corners[0][1] - 1]
        winding = cross(sub(p[1], p[0]), sub(p[2], p[1]))
        if length(winding) == 0.0:
            problems.append("line %d: degenerate face" % number)
            continue
        cosine = dot(winding, normal) / length(winding)
        if cosine < 0.999:
            problems.append("line %d: winding normal not along its vn (cosine %.6f)"
                            % (number, cosine))
        cube = [vertices[i - 1] for i in cube_corners[name] if 1 <= i <= len(vertices)]
        centre = tuple(sum(v[k] for v in cube) / len(cube) for k in range(3))
        face_centre = tuple(sum(v[k] for v in p) / 4 for k in range(3))
        outward = sub(face_centre, centre)
        inward_wanted = name in mirrored
        side = dot(outward, normal)
        if (side > 0) == inward_wanted or side == 0:
            problems.append("line %d: vn points %s the cube, expected %s"
                            % (number, "out of" if side > 0 else "into",
                               "into" if inward_wanted else "out of"))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--mirrored", default="", help="comma-separated material names")
    parser.add_argument("--skip-winding", default="", help="comma-separated material names")
    parser.add_argument("models", nargs="+")
    options = parser.parse_args()
    mirrored = {m for m in options.mirrored.split(",") if m}
    skip_winding = {m for m in options.skip_winding.split(",") if m}
    failed = False
    for model in options.models:
        for problem in check(model, mirrored, skip_winding):
            print("%s: %s" % (model, problem))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
