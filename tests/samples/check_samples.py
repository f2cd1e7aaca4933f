#!/usr/bin/python3
"""Checks the generated sample content with independent tools.

    check_samples.py assimp   SAMPLES_DIR
    check_samples.py archives SAMPLES_DIR QORV_ARCHIVE
    check_samples.py pictures SAMPLES_DIR CURTAIN_JPEG WATERMARK_BMP
    check_samples.py scripts  SAMPLES_DIR QORV_PARSE_DUMP
    check_samples.py readme   SAMPLES_DIR
    check_samples.py repeat   SAMPLES_DIR GENERATOR BOXSMITH CONVERT SOX

SAMPLES_DIR is bin/Datafiles/samples; the data folder is its parent.
"""

import concurrent.futures
import filecmp
import os
import re
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)


def tool(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=dict(os.environ, LC_ALL="C"), **kwargs)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def files_under(root):
    out = []
    for folder, _, names in os.walk(root):
        for name in names:
            out.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(out)


def info_field(text, field):
    m = re.search(r"^%s:\s+(\S+)" % re.escape(field), text, re.M)
    return m.group(1) if m else None


def hierarchy(text):
    """(depth, name) for every line of assimp's node hierarchy."""
    nodes = []
    part = text.split("Node hierarchy:", 1)
    if len(part) < 2:
        return nodes
    for line in part[1].splitlines():
        m = re.match(r"^([\s│]*)(?:[├└]╴)?(\S+)", line)
        if not line.strip() or not m:
            continue
        if nodes and not re.match(r"^[\s│├└╴]", line) and nodes[-1][0] > 0:
            break
        nodes.append((len(m.group(1)) // 2 + (1 if re.search(r"[├└]╴", line) else 0),
                      m.group(2)))
    return nodes


def check_assimp(samples):
    meshes = [f for f in files_under(samples) if f.endswith((".obj", ".x", ".bvh"))]
    if len(meshes) < 70:
        fail("only %d mesh and motion files" % len(meshes))
    paths = [os.path.join(samples, name) for name in meshes]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda p: tool(["assimp", "info", p]), paths))
    for name, path, (code, out) in zip(meshes, paths, results):
        if code != 0:
            fail("%s: assimp info exit %d" % (name, code))
            continue
        if name.endswith(".obj"):
            with open(path, encoding="ascii") as f:
                cubes = sum(1 for line in f if line.startswith("usemtl "))
            vertices, faces = info_field(out, "Vertices"), info_field(out, "Faces")
            if cubes == 0 or vertices != str(24 * cubes) or faces != str(12 * cubes):
                fail("%s: %s vertices, %s faces for %d cubes" % (name, vertices, faces, cubes))
        elif name.endswith(".x"):
            # One material per body colour (lit software drawing ignores vertex colours), so
            # assimp splits the skin into one mesh per material.
            with open(path, encoding="ascii") as f:
                materials = sum(1 for line in f if line.lstrip().startswith("Material "))
            if (materials == 0 or info_field(out, "Meshes") != str(materials)
                    or info_field(out, "Materials") != str(materials)
                    or info_field(out, "Bones") != "20"):
                fail("%s: Meshes %s, Materials %s (%d in the file), Bones %s" % (
                    name, info_field(out, "Meshes"), info_field(out, "Materials"), materials,
                    info_field(out, "Bones")))
            names = {n for _, n in hierarchy(out)}
            joints = ["hip", "l_hip", "l_knee", "l_ankle", "l_toe", "r_hip", "r_knee",
                      "r_ankle", "r_toe", "chest", "l_collar", "l_shoulder", "l_elbow",
                      "l_wrist", "r_collar", "r_shoulder", "r_elbow", "r_wrist", "neck", "head"]
            missing = [j for j in joints if "bn_" + j not in names]
            if missing:
                fail("%s: frames missing from the hierarchy: %s" % (name, missing))
        else:
            if info_field(out, "Nodes") != "23" or info_field(out, "Animation Channels") != "18":
                fail("%s: Nodes %s, Animation Channels %s" % (
                    name, info_field(out, "Nodes"), info_field(out, "Animation Channels")))
            tree = hierarchy(out)
            ok = False
            for i, (depth, node) in enumerate(tree):
                if node == "EndSite_LeftAnkle":
                    parents = [n for d, n in tree[:i] if d == depth - 1]
                    ok = bool(parents) and parents[-1] == "LeftAnkle"
            if not ok:
                fail("%s: EndSite_LeftAnkle is not under LeftAnkle" % name)


def check_archives(samples, qorv_archive):
    archive = os.path.join(samples, "characters", "sep30.zip")
    code, out = tool(["unzip", "-t", archive])
    if code != 0 or "No errors detected" not in out:
        fail("unzip -t: %s" % out)
    code, out = tool(["zipinfo", "-1", archive])
    members = out.split()
    if code != 0 or "chara/char.bm" not in members:
        fail("zipinfo -1: %s" % out)
    folder = os.path.join(samples, "characters", "sep30")
    if sorted(members) != sorted("chara/" + f for f in os.listdir(folder)):
        fail("the archive does not hold exactly sep30/: %s" % members)
    code, out = tool(["zipinfo", "-v", archive])
    if "Zip64" in out or "zip64" in out:
        fail("zip64 records in the archive")
    with tempfile.TemporaryDirectory() as scratch:
        code, out = tool([qorv_archive, "extract", archive, scratch, "--keep-sub-folder"])
        if code != 0:
            fail("qorv_archive extract exit %d: %s" % (code, out))
        # The reader unpacks under a sub-folder of its own; the members keep their chara/.
        found = [os.path.dirname(os.path.join(scratch, f)) for f in files_under(scratch)
                 if f.endswith("/chara/char.bm") or f == "chara/char.bm"]
        extracted = found[0] if found else os.path.join(scratch, "chara")
        if not os.path.isdir(extracted):
            found = [f for f in files_under(scratch)]
            fail("qorv_archive put no chara/ folder: %s" % found[:5])
            return
        compare = filecmp.dircmp(folder, extracted)
        if compare.left_only or compare.right_only or compare.diff_files or compare.funny_files:
            fail("extracted chara/ differs from sep30/: %s %s %s" % (
                compare.left_only, compare.right_only, compare.diff_files))
        _, mismatch, errors = filecmp.cmpfiles(folder, extracted, os.listdir(folder),
                                               shallow=False)
        if mismatch or errors:
            fail("extracted files differ: %s %s" % (mismatch, errors))


def check_pictures(samples, curtain, watermark):
    for path, want in ((curtain, "JPEG 640 480"), (watermark, "BMP3 128 64")):
        code, out = tool(["identify", "-format", "%m %w %h", path])
        if code != 0 or out.strip() != want:
            fail("%s: identify says %r, wanted %r" % (path, out.strip(), want))
    with open(watermark, "rb") as f:
        data = f.read()
    if len(data) != 24630:
        fail("watermark has %d bytes" % len(data))
    else:
        offset = int.from_bytes(data[10:14], "little")
        bits = int.from_bytes(data[28:30], "little")
        compression = int.from_bytes(data[30:34], "little")
        if offset != 54 or bits != 24 or compression != 0:
            fail("watermark header: offset %d, %d bits, compression %d" % (offset, bits,
                                                                          compression))
        pixels = data[54:]
        mark_black, mark_pixels = 0, 0
        for row in range(64):
            y = 63 - row  # rows are stored bottom-up
            for x in range(128):
                bgr = pixels[row * 384 + 3 * x:row * 384 + 3 * x + 3]
                if x < 85 and y < 45:
                    mark_pixels += 1
                    mark_black += bgr == b"\0\0\0"
                elif bgr != b"\0\0\0":
                    fail("watermark pixel (%d, %d) outside the mark is not black" % (x, y))
                    return
        if mark_black:
            fail("the mark holds %d pure black pixels" % mark_black)
    chime = os.path.join(samples, "sounds", "chime.wav")
    for option, want in (("-r", "22050"), ("-c", "1"), ("-s", "22050"), ("-b", "16")):
        code, out = tool(["soxi", option, chime])
        if code != 0 or out.strip() != want:
            fail("soxi %s chime.wav: %r, wanted %s" % (option, out.strip(), want))


def check_scripts(samples, parse_dump):
    data = os.path.dirname(os.path.normpath(samples))
    for name in ("show.qorv3", "tour.qorv3"):
        path = os.path.join(samples, "scripts", name)
        code, out = tool([parse_dump, "--file", path])
        if code != 0:
            fail("%s: qorv_parse_dump exit %d" % (name, code))
        errors = [line for line in out.splitlines() if line.startswith("[ERROR")]
        if errors:
            fail("%s: %s" % (name, errors))
        if not re.search(r"^header version=3\.0 encoding=1 ", out, re.M):
            fail("%s: header not read as version 3.0, UTF-8" % name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        statements = [l for l in text.splitlines() if l.strip() and not l.startswith("//")]
        head = re.search(r"^head statements=(\d+)", out, re.M)
        if not head or int(head.group(1)) != len(statements):
            fail("%s: %s statements parsed, %d written" % (
                name, head.group(1) if head else "no", len(statements)))
        named = re.findall(r"filename=([^,)\s]+)", text)
        if not named:
            fail("%s names no file" % name)
        for file_name in named:
            if not os.path.isfile(os.path.join(data, file_name)):
                fail("%s: %s is not in the data folder" % (name, file_name))


def check_readme(samples):
    with open(os.path.join(samples, "README.md"), encoding="utf-8") as f:
        text = f.read()
    listed = re.findall(r"^- `([^`]+)`$", text.split("\n## Files\n", 1)[-1], re.M)
    if len(listed) != len(set(listed)):
        fail("README lists a file twice")
    present = files_under(samples)
    for name in sorted(set(present) - set(listed)):
        fail("README does not name %s" % name)
    for name in sorted(set(listed) - set(present)):
        fail("README names %s, which is not generated" % name)


def differences(left, right):
    """Files that differ between two trees, or that only one of them has."""
    a, b = files_under(left), files_under(right)
    out = sorted(set(a) ^ set(b))
    for name in sorted(set(a) & set(b)):
        if not filecmp.cmp(os.path.join(left, name), os.path.join(right, name), shallow=False):
            out.append(name)
    return out


def check_repeat(samples, generator, boxsmith, convert, sox):
    # Two more runs, from other folders, under another locale and time zone, give the very
    # tree the build wrote.
    with tempfile.TemporaryDirectory() as scratch:
        runs = [("C", "UTC", scratch), ("de_DE.UTF-8", "Asia/Tokyo", "/")]
        for i, (locale, zone, cwd) in enumerate(runs):
            out = os.path.join(scratch, "run%d" % i, "samples")
            env = dict(os.environ, LC_ALL=locale, TZ=zone)
            result = subprocess.run(
                ["/usr/bin/python3", generator, "--out", out, "--boxsmith", boxsmith,
                 "--convert", convert, "--sox", sox], cwd=cwd, env=env,
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if result.returncode != 0:
                fail("run %d: exit %d: %s" % (i, result.returncode, result.stdout))
                return
            for name in differences(samples, out):
                fail("run %d (LC_ALL=%s TZ=%s) differs in %s" % (i, locale, zone, name))
            leftovers = [f for f in os.listdir(os.path.dirname(out)) if f != "samples"]
            if leftovers:
                fail("run %d left %s beside its output" % (i, leftovers))


def main(argv):
    checks = {"assimp": (check_assimp, 1), "archives": (check_archives, 2),
              "pictures": (check_pictures, 3), "scripts": (check_scripts, 2),
              "readme": (check_readme, 1), "repeat": (check_repeat, 5)}
    if len(argv) < 2 or argv[1] not in checks or len(argv) != 2 + checks[argv[1]][1]:
        sys.stderr.write(__doc__)
        return 2
    check, _ = checks[argv[1]]
    check(*argv[2:])
    for f in failures:
        print(f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
