#!/usr/bin/python3
"""Writes the project's own sample content: characters, sets, props, motions, a sound, the
demo scripts and their README, the stage curtain and the watermark picture.

    samplegen.py --out DIR [--curtain FILE] [--watermark FILE]
                 [--boxsmith PATH] [--convert PATH] [--sox PATH]

DIR is written as a sibling temporary folder and renamed into place at the end, so a failed
run never leaves half a tree. The output depends on nothing but this file, the README and
the scripts beside it: names are sorted, numbers printed with fixed formats, lines end in
LF, zip members carry 1980-01-01, and no clock, locale or current folder is read.

Standard library only; the box meshes come from boxsmith, the JPEG from ImageMagick's
convert and the WAV from sox.
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.dirname(HERE)

# ---------------------------------------------------------------------------------------------
# One body, in metres: left +x, up +y, front +z, toes at y 0. Right side = left with x negated.

LEFT_JOINTS = {
    "hip": (0.0, 0.98, 0.0),
    "l_hip": (0.10, 0.93, 0.0),
    "l_knee": (0.10, 0.48, 0.0),
    "l_ankle": (0.10, 0.08, 0.0),
    "l_toe": (0.10, 0.0, 0.10),
    "chest": (0.0, 1.18, 0.0),
    "l_collar": (0.05, 1.43, 0.0),
    "l_shoulder": (0.17, 1.43, 0.0),
    "l_elbow": (0.17, 1.15, 0.0),
    "l_wrist": (0.17, 0.90, 0.0),
    "neck": (0.0, 1.43, 0.0),
    "head": (0.0, 1.53, 0.0),
    "top": (0.0, 1.75, 0.0),
}


def _body():
    joints = dict(LEFT_JOINTS)
    for name, (x, y, z) in LEFT_JOINTS.items():
        if name.startswith("l_"):
            joints["r_" + name[2:]] = (-x, y, z)
    return joints


BODY = _body()

# The twenty joint words of the skinned body, in lookup order, with their parents.
SKIN_JOINTS = [
    ("hip", None), ("l_hip", "hip"), ("l_knee", "l_hip"), ("l_ankle", "l_knee"),
    ("l_toe", "l_ankle"), ("r_hip", "hip"), ("r_knee", "r_hip"), ("r_ankle", "r_knee"),
    ("r_toe", "r_ankle"), ("chest", "hip"), ("l_collar", "chest"), ("l_shoulder", "l_collar"),
    ("l_elbow", "l_shoulder"), ("l_wrist", "l_elbow"), ("r_collar", "chest"),
    ("r_shoulder", "r_collar"), ("r_elbow", "r_shoulder"), ("r_wrist", "r_elbow"),
    ("neck", "chest"), ("head", "neck"),
]

# The seventeen joints of a separates skeleton (besides the hip).
SEPARATES_JOINTS = [
    "l_hip", "l_knee", "l_ankle", "r_hip", "r_knee", "r_ankle", "chest", "l_collar",
    "l_shoulder", "l_elbow", "l_wrist", "r_collar", "r_shoulder", "r_elbow", "r_wrist", "neck",
    "head",
]

# Eyes sit two thirds up the head, so that (top - head) x 0.66 is their height over the head.
EYE_Y = 1.675
EYES = {"l_eye": (0.04, EYE_Y, 0.10), "r_eye": (-0.04, EYE_Y, 0.10)}

# ---------------------------------------------------------------------------------------------
# Frames. Every mesh file is written in one of these frames; each maps a point of the body
# (model coordinates above) to the coordinates stored in the file. Why each file has its frame
# is told in samples/README.md ("Frames").

HEAD_Y = BODY["head"][1]


def frame_model(p, origin=None):
    return p


def frame_turned(p, origin=None):
    # Relative to the head joint, turned half about y.
    return (-p[0], p[1] - HEAD_Y, -p[2])


def frame_head(p, origin=None):
    # Relative to the head joint, not turned.
    return (p[0], p[1] - HEAD_Y, p[2])


def frame_model_turned(p, origin=None):
    # Model space turned half about y.
    return (-p[0], p[1], -p[2])


def frame_joint(p, origin):
    # Relative to the joint at which the part hangs.
    return (p[0] - origin[0], p[1] - origin[1], p[2] - origin[2])


def frame_skin(p, origin=None):
    # The skinned body: model space with the front along -z, the hip joint at the origin (the
    # character's root node carries the hip height, as it does for separate parts).
    return (p[0], p[1] - BODY["hip"][1], -p[2])


# ---------------------------------------------------------------------------------------------
# Boxes in model coordinates: (x0, x1), (y0, y1), (z0, z1), colour.

def mirror_box(box):
    (x0, x1), ys, zs, colour = box
    return ((-x1, -x0), ys, zs, colour)


LEFT_LIMBS = {
    "l_hip": ((0.04, 0.16), (0.48, 0.95), (-0.065, 0.065), "3060c0"),     # thigh
    "l_knee": ((0.05, 0.15), (0.08, 0.48), (-0.055, 0.055), "4070d0"),    # shin
    "l_ankle": ((0.05, 0.15), (0.0, 0.08), (-0.06, 0.10), "303030"),      # foot
    "l_toe": ((0.05, 0.15), (0.0, 0.05), (0.10, 0.16), "404040"),         # toes (skin only)
    "l_collar": ((0.02, 0.13), (1.37, 1.44), (-0.06, 0.06), "d07030"),    # collar (skin only)
    "l_shoulder": ((0.13, 0.21), (1.15, 1.43), (-0.045, 0.045), "e08040"),  # upper arm
    "l_elbow": ((0.135, 0.205), (0.90, 1.15), (-0.04, 0.04), "f0c0a0"),   # forearm
    "l_wrist": ((0.14, 0.20), (0.78, 0.90), (-0.03, 0.03), "f0d0b0"),     # hand
}

BODY_BOXES = {
    "hip": ((-0.16, 0.16), (0.88, 1.06), (-0.09, 0.09), "204080"),
    "chest": ((-0.16, 0.16), (1.06, 1.42), (-0.10, 0.10), "c06030"),
    "neck": ((-0.04, 0.04), (1.40, 1.54), (-0.04, 0.04), "f0c8a8"),
    # Only the skinned body has a head bone; it stays inside the head mesh.
    "head": ((-0.05, 0.05), (1.53, 1.60), (-0.05, 0.05), "f0c8a8"),
}
for _name, _box in LEFT_LIMBS.items():
    BODY_BOXES[_name] = _box
    # Left and right differ in shade, so that the sides can be told apart in a picture.
    _r = mirror_box(_box)
    _blue = int(_box[3][4:], 16) ^ 0x10
    BODY_BOXES["r_" + _name[2:]] = (_r[0], _r[1], _r[2], _box[3][:4] + "%02x" % _blue)

SEPARATES_BODY_PARTS = [
    "hip", "l_hip", "l_knee", "l_ankle", "r_hip", "r_knee", "r_ankle", "chest", "l_shoulder",
    "l_elbow", "l_wrist", "r_shoulder", "r_elbow", "r_wrist", "neck",
]

# Head parts. Groups of shapes keep the same cubes in the same order with the same colours.
HEAD = [
    ((-0.09, 0.09), (1.53, 1.75), (-0.10, 0.10), "f0c8a8"),
    ((-0.015, 0.015), (1.62, 1.66), (0.10, 0.13), "e0b090"),   # nose: marks the front
]


def mouth(width, upper, lower):
    return [
        ((-width, width), upper, (0.10, 0.115), "c04040"),
        ((-width, width), lower, (0.10, 0.115), "902828"),
    ]


MOUTHS = [  # neutral closed, neutral open, happy closed, happy open
    ("mouth_neutral_closed", mouth(0.035, (1.590, 1.600), (1.580, 1.590))),
    ("mouth_neutral_open", mouth(0.035, (1.595, 1.605), (1.565, 1.575))),
    ("mouth_happy_closed", mouth(0.045, (1.592, 1.602), (1.582, 1.592))),
    ("mouth_happy_open", mouth(0.045, (1.597, 1.607), (1.560, 1.572))),
]


def eye_cubes(side, y0, y1):
    x = EYES[side][0]
    # Each cube its own colour, also across the two eyes of one mesh.
    white, pupil = ("f8f8f8", "202060") if side == "l_eye" else ("f0f0f0", "182858")
    return [
        ((x - 0.015, x + 0.015), (y0, y1), (0.10, 0.112), white),
        ((x - 0.006, x + 0.006), (y0 + 0.002, y1 - 0.002), (0.112, 0.116), pupil),
    ]


def eyelid_cube(side, y0, colour):
    x = EYES[side][0]
    return ((x - 0.017, x + 0.017), (y0, 1.695), (0.116, 0.122), colour)


def eyebrow_cubes(y0):
    return [
        ((0.022, 0.058), (y0, y0 + 0.008), (0.10, 0.115), "503020"),
        ((-0.058, -0.022), (y0, y0 + 0.008), (0.10, 0.115), "603828"),
    ]


EYEBROWS = [("eyebrow_neutral", eyebrow_cubes(1.705)), ("eyebrow_happy", eyebrow_cubes(1.715))]

HAT = [
    ((-0.13, 0.13), (1.74, 1.76), (-0.14, 0.14), "403080"),
    ((-0.09, 0.09), (1.76, 1.87), (-0.10, 0.10), "5040a0"),
]

# Version 1.x extras, hung on the head.
JAW = [((-0.06, 0.06), (1.53, 1.57), (-0.06, 0.09), "e8c0a0")]
HAIR = [((-0.095, 0.095), (1.70, 1.77), (-0.105, 0.08), "302010")]
NOSE = [((-0.015, 0.015), (1.62, 1.66), (0.10, 0.13), "e0b090")]


def ear_cubes(y0):
    return [((0.09, 0.11), (y0, y0 + 0.05), (-0.02, 0.02), "e8b898")]


def ear_right(y0):
    return [mirror_box(b)[:3] + ("d8a888",) for b in ear_cubes(y0)]


# ---------------------------------------------------------------------------------------------
# Sets and props (their own frame: the file's +x is the left, +z the front, y up).

SETS = {
    "room": [
        ((-4.0, 4.0), (-0.02, 0.0), (-4.0, 4.0), "8a6a48"),      # floor
        ((-4.0, 4.0), (0.0, 3.0), (-4.1, -4.0), "d8d0b8"),       # back wall
        ((3.9, 4.0), (0.0, 3.0), (-4.0, 4.0), "c8c0a8"),         # left wall
        ((-4.0, -3.9), (0.0, 3.0), (-4.0, 4.0), "c0b8a0"),       # right wall
        ((-1.0, 1.0), (1.2, 2.2), (-4.0, -3.98), "90b0e0"),      # window
    ],
    "stage": [
        ((-5.0, 5.0), (0.0, 0.6), (-3.0, 3.0), "704020"),        # boards
        ((-5.0, 5.0), (0.6, 5.0), (-3.2, -3.0), "202040"),       # backdrop
        ((4.2, 5.0), (0.6, 5.0), (-3.0, 3.0), "801010"),         # left wing
        ((-5.0, -4.2), (0.6, 5.0), (-3.0, 3.0), "801012"),       # right wing
    ],
}

PROPS = {
    "table": [
        ((-0.6, 0.6), (0.70, 0.74), (-0.4, 0.4), "a06030"),
        ((0.52, 0.58), (0.0, 0.70), (0.32, 0.38), "804820"),
        ((-0.58, -0.52), (0.0, 0.70), (0.32, 0.38), "804822"),
        ((0.52, 0.58), (0.0, 0.70), (-0.38, -0.32), "804824"),
        ((-0.58, -0.52), (0.0, 0.70), (-0.38, -0.32), "804826"),
    ],
    "chair": [
        ((-0.22, 0.22), (0.43, 0.46), (-0.22, 0.22), "5070a0"),
        ((-0.22, 0.22), (0.46, 0.95), (-0.22, -0.19), "5070a2"),
        ((0.17, 0.21), (0.0, 0.43), (0.17, 0.21), "405080"),
        ((-0.21, -0.17), (0.0, 0.43), (0.17, 0.21), "405082"),
        ((0.17, 0.21), (0.0, 0.43), (-0.21, -0.17), "405084"),
        ((-0.21, -0.17), (0.0, 0.43), (-0.21, -0.17), "405086"),
    ],
    "crate": [((-0.2, 0.2), (0.0, 0.4), (-0.2, 0.2), "b09050")],
    "pointer": [
        ((-0.05, 0.05), (0.0, 0.10), (-0.05, 0.05), "f0f0f0"),   # body at the origin
        ((-0.02, 0.02), (0.03, 0.07), (0.05, 0.30), "e02020"),   # red arm: the front (+z)
        ((0.05, 0.20), (0.03, 0.07), (-0.02, 0.02), "20c020"),   # green arm: the left (+x)
    ],
}

# ---------------------------------------------------------------------------------------------
# Characters: every mesh file with its frame. One table, so that a frame fixed later is fixed
# in one place.

def _sep12_origin(part):
    # Version 1.x bodies hang at joints built from measures; the hip stands at the hip level
    # of the description (0.93), the other joints as in the body table.
    if part == "hip":
        return (0.0, 0.93, 0.0)
    return BODY[part]


def _character_meshes():
    meshes = []  # (path without extension, frame, origin, boxes)
    # skin30: head parts around the skinned body.
    d = "characters/skin30/"
    meshes.append((d + "head", frame_turned, None, HEAD))
    for name, boxes in MOUTHS:
        meshes.append((d + name, frame_head, None, boxes))
    for side in ("l_eye", "r_eye"):
        meshes.append((d + side, frame_turned, None, eye_cubes(side, 1.66, 1.69)))
    for side in ("l_eye", "r_eye"):
        lid = side[:2] + "eyelid"
        meshes.append((d + lid + "_closed", frame_turned, None,
                       [eyelid_cube(side, 1.655, "e0b898")]))
        meshes.append((d + lid + "_open", frame_turned, None,
                       [eyelid_cube(side, 1.686, "e0b898")]))
    for name, boxes in EYEBROWS:
        meshes.append((d + name, frame_turned, None, boxes))
    meshes.append((d + "hat", frame_turned, None, HAT))
    # sep30: every part in model space; the mouth turned half about y.
    d = "characters/sep30/"
    for part in SEPARATES_BODY_PARTS:
        meshes.append((d + part, frame_model, None, [BODY_BOXES[part]]))
    meshes.append((d + "head", frame_model, None, HEAD))
    for name, boxes in MOUTHS:
        meshes.append((d + name, frame_model_turned, None, boxes))
    meshes.append((d + "eye_closed", frame_model, None,
                   eye_cubes("l_eye", 1.671, 1.679) + eye_cubes("r_eye", 1.671, 1.679)))
    meshes.append((d + "eye_open", frame_model, None,
                   eye_cubes("l_eye", 1.66, 1.69) + eye_cubes("r_eye", 1.66, 1.69)))
    meshes.append((d + "eyelid_closed", frame_model, None,
                   [eyelid_cube("l_eye", 1.655, "e0b898"), eyelid_cube("r_eye", 1.655, "d8b090")]))
    meshes.append((d + "eyelid_open", frame_model, None,
                   [eyelid_cube("l_eye", 1.686, "e0b898"), eyelid_cube("r_eye", 1.686, "d8b090")]))
    for name, boxes in EYEBROWS:
        meshes.append((d + name, frame_model, None, boxes))
    # sep12: every part relative to its joint; head parts relative to the head joint.
    d = "characters/sep12/"
    for part in SEPARATES_BODY_PARTS:
        meshes.append((d + SEP12_WORDS[part], frame_joint, _sep12_origin(part),
                       [BODY_BOXES[part]]))
    head = BODY["head"]
    meshes.append((d + "head", frame_joint, head, HEAD[:1]))
    meshes.append((d + "jaw", frame_joint, head, JAW))
    meshes.append((d + "nose", frame_joint, head, NOSE))
    meshes.append((d + "hair", frame_joint, head, HAIR))
    meshes.append((d + "eye", frame_joint, head,
                   eye_cubes("l_eye", 1.66, 1.69) + eye_cubes("r_eye", 1.66, 1.69)))
    meshes.append((d + "mouthC_neutral", frame_joint, head, MOUTHS[0][1]))
    meshes.append((d + "mouthC_happy", frame_joint, head, MOUTHS[2][1]))
    meshes.append((d + "mouthO_neutral", frame_joint, head, MOUTHS[1][1]))
    meshes.append((d + "mouthO_happy", frame_joint, head, MOUTHS[3][1]))
    meshes.append((d + "earL_neutral", frame_joint, head, ear_cubes(1.61)))
    meshes.append((d + "earL_happy", frame_joint, head, ear_cubes(1.63)))
    meshes.append((d + "earR_neutral", frame_joint, head, ear_right(1.61)))
    meshes.append((d + "earR_happy", frame_joint, head, ear_right(1.63)))
    return meshes


# Version 1.x model file words of the body parts (the hip and the neck go by their own names).
SEP12_WORDS = {
    "hip": "hip", "l_hip": "legLU", "l_knee": "legLD", "l_ankle": "footL", "r_hip": "legRU",
    "r_knee": "legRD", "r_ankle": "footR", "chest": "chest", "l_shoulder": "armLU",
    "l_elbow": "armLD", "l_wrist": "handL", "r_shoulder": "armRU", "r_elbow": "armRD",
    "r_wrist": "handR", "neck": "neck",
}

# ---------------------------------------------------------------------------------------------
# Text helpers.

def num(value):
    text = "%.6f" % value
    return "0.000000" if text == "-0.000000" else text


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_text(path, text):
    write_bytes(path, text.encode("utf-8"))


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


def file_box(box, frame, origin):
    """The box in file coordinates: (x0, x1), (y0, y1), (z0, z1)."""
    (x0, x1), (y0, y1), (z0, z1), _ = box
    a = frame((x0, y0, z0), origin)
    b = frame((x1, y1, z1), origin)
    return tuple((min(a[i], b[i]), max(a[i], b[i])) for i in range(3))


def cube_line(box, frame, origin):
    (x0, x1), (y0, y1), (z0, z1) = file_box(box, frame, origin)
    # width height depth, x y z of the bottom face's centre, no turn, scale 1, colour
    values = [x1 - x0, y1 - y0, z1 - z0, (x0 + x1) / 2, y0, (z0 + z1) / 2, 0, 0, 0, 1]
    return " ".join(num(v) for v in values) + " " + box[3]


# ---------------------------------------------------------------------------------------------
# Box meshes through boxsmith.

def box_meshes():
    meshes = list(_character_meshes())
    for name, boxes in SETS.items():
        meshes.append(("sets/" + name, frame_model, None, boxes))
    for name, boxes in PROPS.items():
        meshes.append(("props/" + name, frame_model, None, boxes))
    return sorted(meshes, key=lambda m: m[0])


def run_boxsmith(boxsmith, root):
    lines = ["# Cube list written by samplegen.py", ""]
    for path, frame, origin, boxes in box_meshes():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        lines.append("file " + path)
        lines.extend(cube_line(b, frame, origin) for b in boxes)
        lines.append("")
    list_path = os.path.join(root, "blockparade.txt")
    write_text(list_path, "\n".join(lines))
    result = subprocess.run([boxsmith], cwd=root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    os.remove(list_path)
    if result.returncode != 0 or result.stdout:
        sys.stderr.write(result.stdout.decode("utf-8", "replace"))
        raise SystemExit("samplegen: boxsmith failed (exit %d)" % result.returncode)
    for path, _, _, _ in box_meshes():
        lit_from_ambient(os.path.join(root, path + ".mtl"))


def lit_from_ambient(mtl):
    """boxsmith writes every cube without ambient (Ka 0), so a cube that no light reaches at a
    good angle stays black; the samples take their ambient colour from the diffuse one, so the
    scene's ambient light shows every face of the sets, props and characters."""
    lines = read_text(mtl).split("\n")
    diffuse = None
    for i, line in enumerate(lines):
        if line.startswith("Kd "):
            diffuse = line[3:]
        elif line.startswith("Ka ") and diffuse is not None:
            lines[i] = "Ka " + diffuse
    write_text(mtl, "\n".join(lines))


# ---------------------------------------------------------------------------------------------
# The skinned body (DirectX text mesh).

def skin_offsets():
    """Joint word -> translation from its parent, in the skinned body's frame."""
    offsets = {}
    for name, parent in SKIN_JOINTS:
        p = frame_skin(BODY[name])
        q = frame_skin(BODY[parent]) if parent else (0.0, 0.0, 0.0)
        offsets[name] = tuple(round(p[i] - q[i], 6) for i in range(3))
    return offsets


def box_faces(lo, hi):
    """Six faces of an axis-aligned box as (normal, four corners), each face's corners
    clockwise seen from outside in a left-handed frame (the front faces of the engine)."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    faces = [
        ((0, 0, -1), [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)]),
        ((0, 0, 1), [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)]),
        ((-1, 0, 0), [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)]),
        ((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
        ((0, -1, 0), [(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)]),
        ((0, 1, 0), [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)]),
    ]
    return faces


def colour_floats(colour):
    return tuple(num(int(colour[i:i + 2], 16) / 255.0) for i in (0, 2, 4))


def body_x():
    offsets = skin_offsets()
    absolute = {name: frame_skin(BODY[name]) for name, _ in SKIN_JOINTS}
    children = {}
    for name, parent in SKIN_JOINTS:
        children.setdefault(parent, []).append(name)

    out = ["xof 0303txt 0032", ""]

    def matrix(t):
        m = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1]
        return ",".join(num(v) for v in m) + ";;"

    def frame(name, depth):
        pad = " " * depth
        out.append("%sFrame bn_%s {" % (pad, name))
        out.append("%s FrameTransformMatrix {" % pad)
        out.append("%s  %s" % (pad, matrix(offsets[name])))
        out.append("%s }" % pad)
        for child in children.get(name, []):
            frame(child, depth + 1)
        out.append("%s}" % pad)

    frame("hip", 0)
    out.append("")

    vertices, normals, faces, colours = [], [], [], []
    weights = []  # (joint, vertex indices)
    for name, _ in SKIN_JOINTS:
        box = BODY_BOXES[name]
        (x0, x1), (y0, y1), (z0, z1) = file_box(box, frame_skin, None)
        first = len(vertices)
        for normal, corners in box_faces((x0, y0, z0), (x1, y1, z1)):
            base = len(vertices)
            vertices.extend(corners)
            normals.extend([normal] * 4)
            faces.append((base, base + 1, base + 2))
            faces.append((base, base + 2, base + 3))
            colours.extend([box[3]] * 4)
        weights.append((name, list(range(first, len(vertices)))))

    def vec(v):
        return "%s;%s;%s;" % (num(v[0]), num(v[1]), num(v[2]))

    def listing(items, last=";;"):
        return [" " + item + ("," if i + 1 < len(items) else last) for i, item in enumerate(items)]

    out.append("Mesh body {")
    out.append(" %d;" % len(vertices))
    out.extend(listing([vec(v) for v in vertices], ";"))
    out.append(" %d;" % len(faces))
    out.extend(listing(["3;%d,%d,%d;" % f for f in faces], ";"))
    out.append(" MeshNormals {")
    out.append("  %d;" % len(normals))
    out.extend(listing([vec(n) for n in normals], ";"))
    out.append("  %d;" % len(faces))
    out.extend(listing(["3;%d,%d,%d;" % f for f in faces], ";"))
    out.append(" }")
    # The boxes differ by their vertex colours, which the accelerated drivers light; the
    # software renderer lights the material's colour only, so each colour is a material too.
    out.append(" MeshVertexColors {")
    out.append("  %d;" % len(vertices))
    out.extend(listing(["%d;%s;%s;%s;1.000000;;" % ((i,) + colour_floats(colours[i]))
                        for i in range(len(vertices))], ";"))
    out.append(" }")
    palette = sorted(set(colours))
    out.append(" MeshMaterialList {")
    out.append("  %d;" % len(palette))
    out.append("  %d;" % len(faces))
    out.extend(listing([str(palette.index(colours[f[0]])) for f in faces]))
    for colour in palette:
        out.append("  Material {")
        out.append("   %s;%s;%s;1.000000;;" % colour_floats(colour))
        out.append("   10.000000;")
        out.append("   0.000000;0.000000;0.000000;;")
        out.append("   0.000000;0.000000;0.000000;;")
        out.append("  }")
    out.append(" }")
    out.append(" XSkinMeshHeader {")
    out.append("  1;")
    out.append("  1;")
    out.append("  %d;" % len(SKIN_JOINTS))
    out.append(" }")
    for name, indices in weights:
        j = absolute[name]
        out.append(" SkinWeights {")
        out.append('  "bn_%s";' % name)
        out.append("  %d;" % len(indices))
        out.append("  " + ",".join("%d" % i for i in indices) + ";")
        out.append("  " + ",".join("1.000000" for _ in indices) + ";")
        out.append("  " + matrix((-j[0], -j[1], -j[2])))
        out.append(" }")
    out.append("}")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Character files.

EXPRESSION_ROWS_30 = [
    # mouth_close mouth_open eye_close eye_open eyebrow ear
    ("expression_neutral", (0, 1, 0, 1, 0, 0)),
    ("expression_happy", (2, 3, 0, 1, 1, 0)),
]

EXPRESSION_ROWS_12 = [
    ("expression_neutral", (0, 0, 0, 0, 0, 0)),
    ("expression_happy", (1, 1, 0, 0, 0, 1)),
]


def rows(table):
    return ["%s %s" % (key, " ".join("%d" % v for v in row)) for key, row in table]


def pivot_line(name, p):
    return "pivot_%s %s %s %s" % (name, num(p[0]), num(p[1]), num(p[2]))


def skin30_bm():
    lines = ["# A skinned body with separate head parts.", "Version 3.0", "", "BONE"]
    for name, _ in SKIN_JOINTS:
        lines.append("node_%s bn_%s" % (name, name))
    for side in ("l_eye", "r_eye"):
        lines.append(pivot_line(side, frame_turned(EYES[side])))
    lines.append(pivot_line("top", BODY["top"]))
    # With this line the eye height is taken from the top and the head.
    lines.append("translate_pivot_top 0.000000 0.000000 0.000000")
    lines += ["", "MODEL", "chracter_type skinned_mesh", "facial_expression expression",
              "animation_type_head none", "animation_type_eye none", "animation_type_mouth morph",
              "animation_type_eyelid morph", "animation_type_eyebrow morph"]
    lines += rows(EXPRESSION_ROWS_30)
    lines.append("model_body body.x")
    lines.append("model_head head.obj")
    lines += ["model_mouth %s.obj" % name for name, _ in MOUTHS]
    lines += ["model_l_eye l_eye.obj", "model_r_eye r_eye.obj"]
    for lid in ("l_eyelid", "r_eyelid"):
        lines += ["model_%s %s_closed.obj" % (lid, lid), "model_%s %s_open.obj" % (lid, lid)]
    lines += ["model_eyebrow %s.obj" % name for name, _ in EYEBROWS]
    lines.append("model_hat hat.obj")
    lines += ["", "ANIMATION", "talk_default_voice woman_en"]
    return "\n".join(lines) + "\n"


def sep30_bm(kind_word):
    lines = ["# Separate parts, every mesh in model space.", "Version 3.0", "", "BONE"]
    lines.append(pivot_line("hip", BODY["hip"]))
    lines += [pivot_line(name, BODY[name]) for name in SEPARATES_JOINTS]
    lines += [pivot_line(side, EYES[side]) for side in ("l_eye", "r_eye")]
    lines.append(pivot_line("top", BODY["top"]))
    lines += ["", "MODEL", "chracter_type " + kind_word, "facial_expression expression",
              "animation_type_head none", "animation_type_eye morph", "animation_type_mouth morph",
              "animation_type_eyelid morph", "animation_type_eyebrow morph"]
    lines += rows(EXPRESSION_ROWS_30)
    lines += ["model_%s %s.obj" % (part, part) for part in SEPARATES_BODY_PARTS]
    lines.append("model_head head.obj")
    lines += ["model_mouth %s.obj" % name for name, _ in MOUTHS]
    lines += ["model_eye eye_closed.obj", "model_eye eye_open.obj"]
    lines += ["model_eyelid eyelid_closed.obj", "model_eyelid eyelid_open.obj"]
    lines += ["model_eyebrow %s.obj" % name for name, _ in EYEBROWS]
    lines += ["", "ANIMATION", "talk_default_voice man_en"]
    return "\n".join(lines) + "\n"


# Version 1.2 parameters under their old names where there is one; the README lists what the
# reader makes of them.
SEP12_PARAMETERS = [
    ("hiplevel_stand", 0.85),
    ("thickness_foot", 0.08),
    ("length_thigh", 0.10),
    ("length_legUpper", 0.45),
    ("length_legLower", 0.40),
    ("length_hip", 0.25),
    ("length_body", 0.25),
    ("length_shoulder", 0.05),
    ("length_armUpper", 0.28),
    ("length_armLower", 0.25),
    ("length_neck", 0.10),
    ("walkstopsit_waistline", 0.8075),
    ("walkstopsit_speed", 0.13),
    ("watch_speed", 0.2),
    ("turn_speed", 0.3),
    ("shiver_degree", 1.8),
    ("angle_armLL_stand", 5.0),
]

# Every translation key of a version 1.x separates skeleton; only the shoulders move.
SEP12_TRANSLATES = [
    ("legLU", (0, 0, 0)), ("legLD", (0, 0, 0)), ("footL", (0, 0, 0)), ("legRU", (0, 0, 0)),
    ("legRD", (0, 0, 0)), ("footR", (0, 0, 0)), ("chest", (0, 0, 0)), ("armLU", (0, 0, 0)),
    ("shoulderL", (0.12, 0, 0)), ("armLD", (0, 0, 0)), ("handL", (0, 0, 0)),
    ("armRU", (0, 0, 0)), ("shoulderR", (-0.12, 0, 0)), ("armRD", (0, 0, 0)),
    ("handR", (0, 0, 0)), ("neck", (0, 0, 0)), ("head", (0, 0, 0)), ("jaw", (0, 0, 0)),
    ("hip", (0, 0, 0)), ("eyeL", (0, 0, 0)), ("eyeR", (0, 0, 0)), ("eyelidL", (0, 0, 0)),
    ("eyelidR", (0, 0, 0)), ("eyebrowL", (0, 0, 0)), ("eyebrowR", (0, 0, 0)),
]


def sep12_bm():
    lines = ["# Separate parts in the older two-file form.", "Version 1.2",
             "model_type separates", "ModelFile char.bmo", "talk_default_voice man_en"]
    lines += ["%s %s" % (key, num(value)) for key, value in SEP12_PARAMETERS]
    lines += rows(EXPRESSION_ROWS_12)
    return "\n".join(lines) + "\n"


def sep12_bmo():
    lines = ["# Parts of the older model: each box relative to the joint it hangs at.",
             "face_animation expression_onin", "type_head none", "type_eye none",
             "type_mouth morph_mouth", "type_ear morph"]
    lines += ["%s %s.obj" % (SEP12_WORDS[p], SEP12_WORDS[p]) for p in SEPARATES_BODY_PARTS]
    lines += ["head head.obj", "jaw jaw.obj", "nose nose.obj", "hair hair.obj", "eye eye.obj"]
    for group in ("mouthC", "mouthO", "earL", "earR"):
        lines += ["%s %s_neutral.obj" % (group, group), "%s %s_happy.obj" % (group, group)]
    lines += ["%s_translate %s %s %s" % (key, num(t[0]), num(t[1]), num(t[2]))
              for key, t in SEP12_TRANSLATES]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------------------------
# Motions.

BVH_JOINTS = [
    # name, parent, offset
    ("Hips", None, (0.0, 0.0, 0.0)),
    ("LeftHip", "Hips", None), ("LeftKnee", "LeftHip", None), ("LeftAnkle", "LeftKnee", None),
    ("RightHip", "Hips", None), ("RightKnee", "RightHip", None),
    ("RightAnkle", "RightKnee", None),
    ("Chest", "Hips", None), ("LeftCollar", "Chest", None), ("LeftShoulder", "LeftCollar", None),
    ("LeftElbow", "LeftShoulder", None), ("LeftWrist", "LeftElbow", None),
    ("RightCollar", "Chest", None), ("RightShoulder", "RightCollar", None),
    ("RightElbow", "RightShoulder", None), ("RightWrist", "RightElbow", None),
    ("Neck", "Chest", None), ("Head", "Neck", None),
]

BVH_BODY_NAMES = {
    "Hips": "hip", "LeftHip": "l_hip", "LeftKnee": "l_knee", "LeftAnkle": "l_ankle",
    "RightHip": "r_hip", "RightKnee": "r_knee", "RightAnkle": "r_ankle", "Chest": "chest",
    "LeftCollar": "l_collar", "LeftShoulder": "l_shoulder", "LeftElbow": "l_elbow",
    "LeftWrist": "l_wrist", "RightCollar": "r_collar", "RightShoulder": "r_shoulder",
    "RightElbow": "r_elbow", "RightWrist": "r_wrist", "Neck": "neck", "Head": "head",
}

# End Sites: the toes under the ankles, the finger tips under the wrists, the top of the head.
BVH_END_SITES = {
    "LeftAnkle": (0.0, -0.08, 0.10), "RightAnkle": (0.0, -0.08, 0.10),
    "LeftWrist": (0.0, -0.12, 0.0), "RightWrist": (0.0, -0.12, 0.0),
    "Head": (0.0, 0.22, 0.0),
}

ROTATIONS = ("Zrotation", "Xrotation", "Yrotation")
FPS = 30
MOTION_FRAMES = 60


def bvh_offset(name, parent):
    if parent is None:
        return (0.0, 0.0, 0.0)
    p = BODY[BVH_BODY_NAMES[name]]
    q = BODY[BVH_BODY_NAMES[parent]]
    return (p[0] - q[0], p[1] - q[1], p[2] - q[2])


def wave_values(t):
    """Channel values of the wave at time t (seconds): joint -> {channel: value}."""
    s = math.sin(math.pi * t / 2)
    return {
        "Hips": {"Xposition": 0.0, "Yposition": 0.98, "Zposition": 0.0},
        "RightShoulder": {"Zrotation": -150.0 * s},
        "RightElbow": {"Zrotation": 25.0 * math.sin(3 * math.pi * t) * s},
        "Head": {"Yrotation": 10.0 * math.sin(math.pi * t)},
    }


def walk_values(t):
    phi = 2 * math.pi * t
    s = math.sin(phi)
    return {
        "Hips": {"Xposition": 0.0, "Yposition": 0.965 + 0.015 * math.cos(2 * phi),
                 "Zposition": 0.6 * t, "Yrotation": 4.0 * s},
        "LeftHip": {"Xrotation": -25.0 * s},
        "RightHip": {"Xrotation": 25.0 * s},
        "LeftKnee": {"Xrotation": 15.0 * (1 + s)},
        "RightKnee": {"Xrotation": 15.0 * (1 - s)},
        "Chest": {"Yrotation": -4.0 * s},
        "LeftShoulder": {"Xrotation": 20.0 * s},
        "RightShoulder": {"Xrotation": -20.0 * s},
    }


def bvh(values_at):
    children = {}
    for name, parent, _ in BVH_JOINTS:
        children.setdefault(parent, []).append(name)
    out = ["HIERARCHY"]
    order = []

    def joint(name, parent, depth):
        pad = "\t" * depth
        off = bvh_offset(name, parent)
        out.append("%s%s %s" % (pad, "ROOT" if parent is None else "JOINT", name))
        out.append(pad + "{")
        out.append("%s\tOFFSET %s %s %s" % (pad, num(off[0]), num(off[1]), num(off[2])))
        channels = (("Xposition", "Yposition", "Zposition") if parent is None else ()) + ROTATIONS
        out.append("%s\tCHANNELS %d %s" % (pad, len(channels), " ".join(channels)))
        order.append((name, channels))
        if name in BVH_END_SITES:
            e = BVH_END_SITES[name]
            out.append(pad + "\tEnd Site")
            out.append(pad + "\t{")
            out.append("%s\t\tOFFSET %s %s %s" % (pad, num(e[0]), num(e[1]), num(e[2])))
            out.append(pad + "\t}")
        for child in children.get(name, []):
            joint(child, name, depth + 1)
        out.append(pad + "}")

    joint("Hips", None, 0)
    out.append("MOTION")
    out.append("Frames: %d" % MOTION_FRAMES)
    out.append("Frame Time: %.6f" % (1.0 / FPS))
    for i in range(MOTION_FRAMES):
        values = values_at(i / FPS)
        words = []
        for name, channels in order:
            joint_values = values.get(name, {})
            for channel in channels:
                v = joint_values.get(channel, 0.0)
                text = "%.4f" % v
                words.append("0.0000" if text == "-0.0000" else text)
        out.append(" ".join(words))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Pictures and sound.

def curtain_ppm():
    """A 640x480 stage curtain: red folds, a darker valance, a gold fringe, the boards."""
    w, h = 640, 480
    rows_out = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            if y < 60:  # valance with soft swags
                shade = 0.55 + 0.15 * math.cos(2 * math.pi * x / 160)
                r, g, b = 150 * shade, 20 * shade, 30 * shade
            elif y < 72:  # gold fringe
                r, g, b = (210, 170, 60) if (x // 4) % 2 == 0 else (180, 140, 40)
            elif y < 420:  # curtain folds, the gap closing at the middle
                fold = 0.5 + 0.5 * math.cos(2 * math.pi * x / 48)
                edge = 0.75 if abs(x - 320) < 3 else 1.0
                shade = (0.45 + 0.55 * fold) * edge * (1.0 - 0.25 * (y - 72) / 348)
                r, g, b = 200 * shade, 25 * shade, 35 * shade
            else:  # the boards
                plank = 0.85 if (y - 420) % 15 == 0 else 1.0
                r, g, b = 120 * plank, 80 * plank, 45 * plank
            row += bytes((int(r), int(g), int(b)))
        rows_out.append(bytes(row))
    return b"P6\n640 480\n255\n" + b"".join(rows_out)


# A 5x7 font for the few letters of the mark.
GLYPHS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
}


def watermark_bmp():
    """128x64, 24 bits, uncompressed: a mark in the top-left 85x45, pure black elsewhere."""
    w, h = 128, 64
    pixels = [[(0, 0, 0)] * w for _ in range(h)]  # top-down, (r, g, b)
    for y in range(45):
        for x in range(85):
            inside = 2 <= x < 83 and 2 <= y < 43
            # A dark blue plate with a light rim; no pixel of the mark is pure black.
            pixels[y][x] = (40, 56, 112) if inside else (200, 210, 240)
    for i, letter in enumerate("QORV"):
        for gy, bits in enumerate(GLYPHS[letter]):
            for gx, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(3):
                        for dx in range(3):
                            x = 6 + i * 19 + gx * 3 + dx
                            y = 12 + gy * 3 + dy
                            pixels[y][x] = (255, 255, 255)
    row_bytes = w * 3  # 384, a multiple of four: no padding
    data = bytearray()
    for y in range(h - 1, -1, -1):  # BMP rows run bottom-up
        for r, g, b in pixels[y]:
            data += bytes((b, g, r))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    assert row_bytes * h == len(data)
    return header + info + bytes(data)


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=dict(os.environ, LC_ALL="C", TZ="UTC"), **kwargs)
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode("utf-8", "replace"))
        raise SystemExit("samplegen: %s failed (exit %d)" % (command[0], result.returncode))


def make_jpeg(convert, path, scratch):
    ppm = os.path.join(scratch, "curtain.ppm")
    write_bytes(ppm, curtain_ppm())
    run([convert, ppm, "-strip", "-quality", "90", "JPEG:" + path])
    os.remove(ppm)


def make_chime(sox, path):
    # One second at 22,050 Hz, mono, 16 bits: two sine tones that fade out. -R: repeatable,
    # -D: no dither, so every run writes the same samples.
    run([sox, "-R", "-D", "-n", "-r", "22050", "-c", "1", "-b", "16", "-e", "signed-integer",
         path, "synth", "1", "sine", "880", "sine", "mix", "1320", "vol", "0.4",
         "fade", "q", "0.01", "1", "0.6"])


# ---------------------------------------------------------------------------------------------
# The archive: sep30 under chara/, stored the same way every run.

def make_zip(source, path):
    names = sorted(os.listdir(source))
    with zipfile.ZipFile(path, "w", allowZip64=False) as archive:
        for name in names:
            info = zipfile.ZipInfo("chara/" + name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            with open(os.path.join(source, name), "rb") as f:
                archive.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED,
                                 compresslevel=9)


# ---------------------------------------------------------------------------------------------

def generate(root, tools):
    run_boxsmith(tools.boxsmith, root)
    write_text(os.path.join(root, "characters/skin30/char.bm"), skin30_bm())
    write_text(os.path.join(root, "characters/skin30/body.x"), body_x())
    d = os.path.join(root, "characters/sep30/")
    write_text(d + "char.bm", sep30_bm("separates"))
    write_text(d + "char_shifted.bm", sep30_bm("separates_with_origin_shifted_parts"))
    write_text(d + "char_pivots.bm", sep30_bm("separates_attached_to_pivots"))
    write_text(os.path.join(root, "characters/sep12/char.bm"), sep12_bm())
    write_text(os.path.join(root, "characters/sep12/char.bmo"), sep12_bmo())
    make_zip(d, os.path.join(root, "characters/sep30.zip"))
    write_text(os.path.join(root, "motions/wave.bvh"), bvh(wave_values))
    write_text(os.path.join(root, "motions/walk.bvh"), bvh(walk_values))
    os.makedirs(os.path.join(root, "sounds"), exist_ok=True)
    make_chime(tools.sox, os.path.join(root, "sounds/chime.wav"))
    for name in ("show.qorv3", "tour.qorv3"):
        os.makedirs(os.path.join(root, "scripts"), exist_ok=True)
        shutil.copyfile(os.path.join(SAMPLES, "scripts", name), os.path.join(root, "scripts", name))
    for name in ("meeting-en.fis", "meeting-ja.fis"):
        os.makedirs(os.path.join(root, "fil"), exist_ok=True)
        shutil.copyfile(os.path.join(SAMPLES, "fil", name), os.path.join(root, "fil", name))
    shutil.copyfile(os.path.join(SAMPLES, "README.md"), os.path.join(root, "README.md"))


def replace_file(path, write):
    """Writes a file through a temporary sibling, then renames it into place."""
    path = os.path.abspath(path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".",
                                dir=os.path.dirname(path))
    os.close(fd)
    try:
        write(temp)
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        if os.path.exists(temp):
            os.remove(temp)
        raise


def main(argv):
    parser = argparse.ArgumentParser(description="Writes the sample content.")
    parser.add_argument("--out", required=True, help="folder of the samples (replaced)")
    parser.add_argument("--curtain", help="where the 640x480 curtain JPEG goes")
    parser.add_argument("--watermark", help="where the 128x64 watermark BMP goes")
    parser.add_argument("--boxsmith", default="boxsmith")
    parser.add_argument("--convert", default="/usr/bin/convert")
    parser.add_argument("--sox", default="/usr/bin/sox")
    tools = parser.parse_args(argv)
    tools.boxsmith = os.path.abspath(tools.boxsmith) if os.sep in tools.boxsmith \
        else shutil.which(tools.boxsmith) or tools.boxsmith

    out = os.path.abspath(tools.out)
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    temp = tempfile.mkdtemp(prefix="." + os.path.basename(out) + ".", dir=parent)
    try:
        os.chmod(temp, 0o755)
        generate(temp, tools)
        for folder, dirs, files in os.walk(temp):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
        if os.path.isdir(out):
            old = tempfile.mkdtemp(prefix="." + os.path.basename(out) + ".old.", dir=parent)
            os.rename(out, os.path.join(old, "tree"))
            os.rename(temp, out)
            shutil.rmtree(old)
        else:
            os.rename(temp, out)
    except BaseException:
        shutil.rmtree(temp, ignore_errors=True)
        raise

    if tools.curtain:
        def jpeg(path):
            with tempfile.TemporaryDirectory(dir=os.path.dirname(path)) as scratch:
                make_jpeg(tools.convert, path, scratch)
        replace_file(tools.curtain, jpeg)
    if tools.watermark:
        replace_file(tools.watermark, lambda path: write_bytes(path, watermark_bmp()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
