#!/usr/bin/python3
"""Checks qorv_bvhdump against an independent reading of the same BVH files.

    bvh_crosscheck.py QORV_BVHDUMP CHECK_BVH_PY SAMPLES_DIR ASSIMP REAL_BVH_DIR WORK_DIR

The sample motions (wave, walk): the tree, bound names, offsets, channels, hip height and every
frame value (root positions divided by the hip height) as the samples' own checker reads them,
and the node and frame counts as assimp reads them. The real motions of REAL_BVH_DIR: the three
files whose left leg ends in a toe joint are refused with the hip-height text; a copy of
Boxing_Toes whose toe joints become End Sites loads, and its pose at 1.5 frame times is the
midpoint of frames 1 and 2.
"""

import importlib.util
import os
import re
import subprocess
import sys

# File joint name -> character joint (index, name).
BOUND = ["root", "lhip", "lknee", "lankle", "rhip", "rknee", "rankle", "chest", "lcollar",
         "lshoulder", "lelbow", "lwrist", "rcollar", "rshoulder", "relbow", "rwrist", "neck",
         "head"]
FILE_NAMES = ["Hips", "LeftHip", "LeftKnee", "LeftAnkle", "RightHip", "RightKnee",
              "RightAnkle", "Chest", "LeftCollar", "LeftShoulder", "LeftElbow", "LeftWrist",
              "RightCollar", "RightShoulder", "RightElbow", "RightWrist", "Neck", "Head"]
HIP_TEXT = "The joints that lift the ROOT joint (the hips) are too few."

failures = []


def fail(message):
    failures.append(message)


def load_checker(path):
    spec = importlib.util.spec_from_file_location("check_bvh", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def dump(tool, path, *samples):
    args = [tool, path]
    for s in samples:
        args += ["--sample"] + [str(v) for v in s]
    run = subprocess.run(args, capture_output=True, timeout=600)
    return run.returncode, run.stdout.decode("utf-8")


def parse_dump(text):
    out = {"joints": [], "rows": [], "samples": []}
    for line in text.splitlines():
        words = line.split()
        if words[0] == "joint":
            channels = words[words.index("channels") + 1:]
            offset = [float(v) for v in words[words.index("offset") + 1:words.index("offset") + 4]]
            out["joints"].append((int(words[1]), words[2], words[3][len("bound="):], offset,
                                  channels))
        elif words[0] == "frame":
            out["rows"].append([None if w == "-" else float(w) for w in words[2:]])
        elif words[0] == "sample":
            out["samples"].append([float(w) for w in words[8:]])
        elif words[0] in ("mapped", "frames", "frametime", "hipheight", "result"):
            out[words[0]] = float(words[1])
    return out


def python_tree(checker, root):
    rows = []

    def walk(joint, depth):
        bound = BOUND[FILE_NAMES.index(joint.name)] if joint.name in FILE_NAMES else "-"
        rows.append((depth, joint.name, bound, list(joint.offset), list(joint.channels)))
        for child in joint.children:
            walk(child, depth + 1)
    walk(root, 0)
    return rows


def hip_height(root):
    h, current = 0.0, root
    for link in ("LeftHip", "LeftKnee", "LeftAnkle", "Site"):
        while True:
            match = [c for c in current.children if c.name == link]
            if match:
                current = match[0]
                h -= current.offset[1]
                break
            if link != "LeftHip" or not current.children:
                raise ValueError("no hip chain")
            current = current.children[0]
    return h


def expected_frames(checker, root, frame_lines, h):
    """Every channel value in file order, root positions divided by h."""
    order = [(j, c) for j in checker.walk_tree(root) for c in j.channels]
    frames = []
    for line in frame_lines:
        values = [float(w) for w in line.split()]
        row = []
        for (joint, channel), value in zip(order, values):
            if joint.name not in FILE_NAMES:
                row.append(None)
            elif joint is root and channel.endswith("position"):
                row.append(value / h)
            else:
                row.append(value)
        frames.append(row)
    return frames, order


def compare_tree(label, got, want):
    if len(got) != len(want):
        fail("%s: %d joints, expected %d" % (label, len(got), len(want)))
        return
    for g, w in zip(got, want):
        if g[:3] != w[:3] or g[4] != w[4] or any(abs(a - b) > 1e-6 for a, b in zip(g[3], w[3])):
            fail("%s: joint %s, expected %s" % (label, g, w))


def compare_frames(label, got, want, tolerance):
    if len(got) != len(want):
        fail("%s: %d frames, expected %d" % (label, len(got), len(want)))
        return
    for i, (g, w) in enumerate(zip(got, want)):
        if len(g) != len(w):
            fail("%s: frame %d has %d values, expected %d" % (label, i, len(g), len(w)))
            continue
        for k, (a, b) in enumerate(zip(g, w)):
            if (a is None) != (b is None) or (a is not None and abs(a - b) > tolerance):
                fail("%s: frame %d value %d = %s, expected %s" % (label, i, k, a, b))
                return


def assimp_counts(assimp, path, work):
    info = subprocess.run([assimp, "info", path], capture_output=True, timeout=600)
    nodes = re.search(rb"Nodes:\s+(\d+)", info.stdout)
    xml = os.path.join(work, os.path.basename(path) + ".xml")
    subprocess.run([assimp, "dump", path, xml, "-x"], capture_output=True, timeout=600,
                   check=True)
    with open(xml, "rb") as f:
        keys = re.search(rb'<PositionKeyList num="(\d+)"', f.read())
    return (int(nodes.group(1)) if nodes else None), (int(keys.group(1)) if keys else None)


def check_sample(tool, checker, assimp, path, work):
    label = os.path.basename(path)
    root, frames, frame_time, frame_lines, _ = checker.read(path)
    code, text = dump(tool, path)
    if code != 0:
        fail("%s: qorv_bvhdump failed: %s" % (label, text))
        return
    got = parse_dump(text)
    want_tree = python_tree(checker, root)
    compare_tree(label, got["joints"], want_tree)
    h = hip_height(root)
    if abs(h - 0.98) > 1e-6 or abs(got["hipheight"] - h) > 1e-6:
        fail("%s: hip height %s, expected %s (0.98)" % (label, got["hipheight"], h))
    if got["mapped"] != 18 or got["frames"] != frames:
        fail("%s: mapped %s frames %s" % (label, got["mapped"], got["frames"]))
    if abs(got["frametime"] - frame_time) > 1e-7:
        fail("%s: frame time %s" % (label, got["frametime"]))
    want_frames, _ = expected_frames(checker, root, frame_lines, h)
    compare_frames(label, got["rows"], want_frames, 1e-5)
    nodes, keys = assimp_counts(assimp, path, work)
    if nodes != len(want_tree) or keys != frames:
        fail("%s: assimp reads %s nodes and %s frames, qorv %d and %d" %
             (label, nodes, keys, len(got["joints"]), got["frames"]))


def check_refused(tool, path):
    code, text = dump(tool, path)
    if code != 1 or "result -1" not in text or not text.rstrip().endswith(HIP_TEXT):
        fail("%s: not refused with the hip-height text: %s" % (path, text[-300:]))


def toes_as_end_sites(checker, path, work):
    """A copy whose toe joints are End Sites at the toes' offsets, their columns removed."""
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    root = checker.Reader(text.partition("MOTION")[0])
    root.expect("HIERARCHY")
    root.expect("ROOT")
    tree = root.joint(root.next(), None)
    order = [(j.name, c) for j in checker.walk_tree(tree) for c in j.channels]
    keep = [i for i, (name, _) in enumerate(order) if not name.endswith("Toes")]
    pattern = re.compile(r"JOINT (?:Left|Right)Toes\s*\{\s*OFFSET([^\n]*)\n\s*CHANNELS[^\n]*\n"
                         r"\s*End Site\s*\{\s*OFFSET[^\n]*\n\s*\}\s*\}")
    header, count = pattern.subn(lambda m: "End Site\n{\nOFFSET%s\n}" % m.group(1),
                                 text.partition("MOTION")[0])
    if count != 2:
        raise ValueError("%d toe joints" % count)
    lines = text.partition("MOTION")[2].split("\n")
    out = [header + "MOTION", lines[1], lines[2]]
    for line in lines[3:]:
        if line.strip():
            words = line.split()
            out.append(" ".join(words[i] for i in keep))
    copy = os.path.join(work, "Boxing_NoToes.bvh")
    with open(copy, "w") as f:
        f.write("\n".join(out) + "\n")
    return copy


def check_real(tool, checker, real, work):
    for name in ("Boxing_Toes.bvh", "01_01.bvh", "01_03.bvh"):
        check_refused(tool, os.path.join(real, name))
    copy = toes_as_end_sites(checker, os.path.join(real, "Boxing_Toes.bvh"), work)
    root, frames, frame_time, frame_lines, _ = checker.read(copy)
    h = hip_height(root)
    t = 1.5 * frame_time
    code, text = dump(tool, copy, (repr(t), 0, frames - 1, 0))
    if code != 0:
        fail("Boxing_NoToes: refused: %s" % text[-300:])
        return
    got = parse_dump(text)
    if got["mapped"] != 18 or got["frames"] != frames:
        fail("Boxing_NoToes: mapped %s frames %s, header %d" % (got["mapped"], got["frames"],
                                                              frames))
    want_frames, order = expected_frames(checker, root, frame_lines[:3], h)
    compare_frames("Boxing_NoToes", got["rows"][:3], want_frames, 1e-4)
    # The midpoint of frames 1 and 2 for every bound joint; the root less frame 0's x and z.
    values = {}
    for i in (0, 1, 2):
        values[i] = {key: v for key, v in zip([(j.name, c) for j, c in order],
                                              [float(w) for w in frame_lines[i].split()])}
    sample = got["samples"][0]
    root_move = sample[0:3]
    mid = [(values[1][("Hips", axis + "position")] + values[2][("Hips", axis + "position")]) / 2
           for axis in "XYZ"]
    want_root = [(mid[0] - values[0][("Hips", "Xposition")]) / h, mid[1] / h,
                 (mid[2] - values[0][("Hips", "Zposition")]) / h]
    if any(abs(a - b) > 1e-4 for a, b in zip(root_move, want_root)):
        fail("Boxing_NoToes: root %s, expected %s" % (root_move, want_root))
    for index, name in enumerate(FILE_NAMES):
        a = [values[1][(name, axis + "rotation")] for axis in "XYZ"]
        b = [values[2][(name, axis + "rotation")] for axis in "XYZ"]
        want = [(x + y) / 2 for x, y in zip(a, b)] if all(abs(x - y) <= 179 for x, y in
                                                          zip(a, b)) else a
        got_angles = sample[3 + 3 * index:6 + 3 * index]
        if any(abs(x - y) > 1e-3 for x, y in zip(got_angles, want)):
            fail("Boxing_NoToes: %s angles %s, expected %s" % (name, got_angles, want))


def main(argv):
    if len(argv) != 7:
        sys.stderr.write(__doc__)
        return 2
    tool, checker_path, samples, assimp, real, work = argv[1:]
    checker = load_checker(checker_path)
    for name in ("wave", "walk"):
        check_sample(tool, checker, assimp, os.path.join(samples, "motions", name + ".bvh"), work)
    check_real(tool, checker, real, work)
    for f in failures:
        print(f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
