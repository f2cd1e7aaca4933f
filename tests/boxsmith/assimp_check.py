#!/usr/bin/env python3
"""Runs boxsmith on a small list and reads its models with assimp.

Usage: assimp_check.py info|export BOXSMITH
       assimp_check.py info BOXSMITH LIST

info:   `assimp info` reports, for each model, Meshes and Materials equal to its cubes and
        24 vertices and 12 (triangle) faces per cube.
export: `assimp export` to .assxml; each material, looked up by name (assimp adds a
        DefaultMaterial of its own), has the diffuse colour of its cube.
A model in a folder is among them: its material library must be found beside it.
With a LIST, boxsmith runs on that list instead and each model's cubes are counted from its
usemtl lines (its cubes need colours of their own: assimp merges equal materials).
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

LIST = """# three models, one of them in a folder
file box
2 3 4 10 20 30 0 0 0 1 ff8000
file three
1 1 1 0 0 0 0 0 0 1 ff0000
1 1 1 5 0 0 30 45 60 2 00FF00
1 1 1 0 0 -3 0 0 90 1 0000ff
file sub/box
2 3 4 10 20 30 0 90 0 1 336699
"""
MODELS = {  # model: diffuse colour of cube0, cube1, ... as assimp prints them
    "box": ["1.000000 0.502000 0.000000"],
    "three": ["1.000000 0.000000 0.000000", "0.000000 1.000000 0.000000",
              "0.000000 0.000000 1.000000"],
    "sub/box": ["0.200000 0.400000 0.600000"],
}


def assimp(*args):
    run = subprocess.run(["assimp", *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         universal_newlines=True)
    if run.returncode != 0:
        raise SystemExit("assimp %s failed:\n%s" % (" ".join(args), run.stdout))
    return run.stdout


def check_info(folder, model, colours):
    out = assimp("info", os.path.join(folder, model + ".obj"))
    cubes = len(colours)
    problems = []
    for key, want in (("Meshes", cubes), ("Materials", cubes), ("Vertices", 24 * cubes),
                      ("Faces", 12 * cubes)):
        found = re.search(r"^%s:\s+(\d+)\s*$" % key, out, re.M)
        if not found or int(found.group(1)) != want:
            problems.append("%s: %s %s, expected %d" %
                            (model, key, found.group(1) if found else "missing", want))
    meshes = re.findall(r"^\s+\d+ \(.*\): \[(\d+) / \d+ / (\d+) \| triangle\]$", out, re.M)
    if meshes != [("24", "12")] * cubes:
        problems.append("%s: meshes %r, expected %d of 24 vertices and 12 faces"
                        % (model, meshes, cubes))
    return problems


def check_export(folder, model, colours):
    out = os.path.join(folder, "export.assxml")
    assimp("export", os.path.join(folder, model + ".obj"), out)
    diffuse = {}
    for material in ET.parse(out).getroot().iter("Material"):
        props = {p.get("key"): (p.text or "").strip() for p in material.iter("MatProperty")}
        diffuse[props.get("?mat.name", "").strip('"')] = props.get("$clr.diffuse")
    problems = []
    for n, colour in enumerate(colours):
        got = diffuse.get("cube%d" % n)
        if got != colour:
            problems.append("%s: cube%d diffuse %r, expected %r" % (model, n, got, colour))
    return problems


def cubes_in(path):
    with open(path, encoding="utf-8") as f:
        return sum(1 for line in f if line.startswith("usemtl "))


def main():
    args = sys.argv[1:]
    if not (len(args) == 2 and args[0] in ("info", "export") or len(args) == 3 and args[0] == "info"):
        sys.stderr.write(__doc__)
        return 2
    check = check_info if args[0] == "info" else check_export
    boxsmith = os.path.abspath(args[1])
    with tempfile.TemporaryDirectory(prefix="boxsmith-assimp-") as folder:
        if len(args) == 3:
            with open(args[2], encoding="utf-8") as f:
                text = f.read()
        else:
            text = LIST
            os.mkdir(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "blockparade.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        run = subprocess.run([boxsmith], cwd=folder, stdout=subprocess.PIPE)
        if run.returncode != 0 or run.stdout:
            print("boxsmith: exit %d, output %r" % (run.returncode, run.stdout))
            return 1
        if len(args) == 3:
            models = {name[:-4]: [None] * cubes_in(os.path.join(folder, name))
                      for name in sorted(os.listdir(folder)) if name.endswith(".obj")}
        else:
            models = MODELS
        problems = [] if models else ["no model written"]
        for model, colours in models.items():
            problems += check(folder, model, colours)
    for p in problems:
        print(p)
    print("%d models checked, %d problems" % (len(models), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
