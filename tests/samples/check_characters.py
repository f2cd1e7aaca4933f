#!/usr/bin/python3
"""Reads the sample character files by the readers' line rules and checks what the casting
will look up: keys, joint names of the skinned body, mesh files, pivots, expression rows.

    check_characters.py SAMPLES_DIR
"""

import os
import re
import sys

JOINT_WORDS = ["hip", "l_hip", "l_knee", "l_ankle", "l_toe", "r_hip", "r_knee", "r_ankle",
               "r_toe", "chest", "l_collar", "l_shoulder", "l_elbow", "l_wrist", "r_collar",
               "r_shoulder", "r_elbow", "r_wrist", "neck", "head"]
COLUMNS = ["mouth_close", "mouth_open", "eye_close", "eye_open", "eyebrow", "ear"]

# The README's body table (left side; the right side negates x).
LEFT = {"hip": (0, 0.98, 0), "l_hip": (0.10, 0.93, 0), "l_knee": (0.10, 0.48, 0),
        "l_ankle": (0.10, 0.08, 0), "chest": (0, 1.18, 0), "l_collar": (0.05, 1.43, 0),
        "l_shoulder": (0.17, 1.43, 0), "l_elbow": (0.17, 1.15, 0), "l_wrist": (0.17, 0.90, 0),
        "neck": (0, 1.43, 0), "head": (0, 1.53, 0), "top": (0, 1.75, 0),
        "l_eye": (0.04, 1.675, 0.10)}
SEP30_PIVOTS = dict(LEFT)
for _k, (_x, _y, _z) in LEFT.items():
    if _k.startswith("l_"):
        SEP30_PIVOTS["r_" + _k[2:]] = (-_x, _y, _z)
# skin30's eye pivots are in its head files' frame: head joint at the origin, turned half.
SKIN30_PIVOTS = {"l_eye": (-0.04, 0.145, -0.10), "r_eye": (0.04, 0.145, -0.10),
                 "top": (0, 1.75, 0)}

# Mesh files each part must have (a list: a group, in file order).
SKIN30_MESHES = {
    "body": ["body.x"], "head": ["head.obj"], "hat": ["hat.obj"],
    "mouth": ["mouth_neutral_closed.obj", "mouth_neutral_open.obj", "mouth_happy_closed.obj",
              "mouth_happy_open.obj"],
    "l_eye": ["l_eye.obj"], "r_eye": ["r_eye.obj"],
    "l_eyelid": ["l_eyelid_closed.obj", "l_eyelid_open.obj"],
    "r_eyelid": ["r_eyelid_closed.obj", "r_eyelid_open.obj"],
    "eyebrow": ["eyebrow_neutral.obj", "eyebrow_happy.obj"],
}
SEP30_BODY = ["hip", "l_hip", "l_knee", "l_ankle", "r_hip", "r_knee", "r_ankle", "chest",
              "l_shoulder", "l_elbow", "l_wrist", "r_shoulder", "r_elbow", "r_wrist", "neck"]
SEP30_MESHES = {p: [p + ".obj"] for p in SEP30_BODY}
SEP30_MESHES.update({
    "head": ["head.obj"], "mouth": SKIN30_MESHES["mouth"],
    "eye": ["eye_closed.obj", "eye_open.obj"], "eyelid": ["eyelid_closed.obj", "eyelid_open.obj"],
    "eyebrow": ["eyebrow_neutral.obj", "eyebrow_happy.obj"],
})
ROWS_30 = {"expression_neutral": [0, 1, 0, 1, 0, 0], "expression_happy": [2, 3, 0, 1, 1, 0]}
ROWS_12 = {"expression_neutral": [0, 0, 0, 0, 0, 0], "expression_happy": [1, 1, 0, 0, 0, 1]}

# The older model file: words of the parts and the translation keys of the separates skeleton.
SEP12_WORDS = ["hip", "legLU", "legLD", "footL", "legRU", "legRD", "footR", "chest", "armLU",
               "armLD", "handL", "armRU", "armRD", "handR", "neck", "head", "jaw", "nose",
               "hair", "eye"]
SEP12_GROUPS = ["mouthC", "mouthO", "earL", "earR"]
TRANSLATE_KEYS = ["legLU", "legLD", "footL", "legRU", "legRD", "footR", "chest", "armLU",
                  "shoulderL", "armLD", "handL", "armRU", "shoulderR", "armRD", "handR",
                  "neck", "head", "jaw", "hip", "eyeL", "eyeR", "eyelidL", "eyelidR",
                  "eyebrowL", "eyebrowR"]
# Older names and what the reader makes of them (after adding length_foot where it does).
SEP12_EXPECTED = {"initpose_hiplevel": 0.93, "length_foot": 0.08, "length_chest": 0.25,
                  "walk_waistlevel": 0.8875, "walk_speed": 1.0, "watch_speed": 1.0,
                  "turn_speed": 1.0, "shake_degree": 1.0, "initpose_l_elbow_rotx": -5.0,
                  "length_thigh": 0.10, "length_legUpper": 0.45, "length_legLower": 0.40,
                  "length_hip": 0.25, "length_shoulder": 0.05, "length_armUpper": 0.28,
                  "length_armLower": 0.25, "length_neck": 0.10}
OLD_NAMES = {"length_body": ("length_chest", 1), "hiplevel_stand": ("initpose_hiplevel", 1),
             "thickness_foot": ("length_foot", 1), "angle_armLL_stand":
             ("initpose_l_elbow_rotx", -1), "shiver_degree": ("shake_degree", 1 / 1.8),
             "walkstopsit_speed": ("walk_speed", 1 / 0.13), "walkstopsit_waistline":
             ("walk_waistlevel", 1), "watch_speed": ("watch_speed", 1 / 0.2),
             "turn_speed": ("turn_speed", 1 / 0.3)}

failures = []


def fail(where, message):
    failures.append("%s: %s" % (where, message))


def raw_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    if b"\r" in data:
        fail(path, "CR in file")
    lines = data.decode("ascii").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if len(line) > 1024:
            fail(path, "line %d longer than 1024" % number)
    return lines


def read30(path):
    """Version 3.0: sections, "//" cut, trimmed, "#" comments, two persistent words."""
    record = {"BONE": [], "MODEL": [], "ANIMATION": []}
    section, key, value, version = None, "", "", None
    for line in raw_lines(path):
        line = line.split("//", 1)[0].strip()
        if not line or line.startswith("#"):
            continue
        if line in record:
            section = line
            continue
        words = line.split()
        if section is None:
            if words[0] == "Version":
                version = words[1]
            continue
        key = words[0]
        if len(words) >= 2:
            value = words[1]
        elif key != "blink_switch":
            fail(path, "one-word line %s reuses the value %s" % (key, value))
        record[section].append((key, value, words))
    return version, record


def numbers(words, count, kind):
    out = []
    for w in words[1:1 + count]:
        try:
            out.append(kind(w))
        except ValueError:
            break
    return out


def body_frames(path):
    text = open(path, encoding="ascii").read()
    return re.findall(r"^\s*Frame\s+(\S+)\s*\{", text, re.M)


def check30(path, kind_word, pivots, meshes, eye_groups, skinned):
    version, record = read30(path)
    folder = os.path.dirname(path)
    if version != "3.0":
        fail(path, "version %s" % version)
    model = {}
    files = {}
    rows = {}
    for key, value, words in record["MODEL"]:
        if key.startswith("model_"):
            files.setdefault(key[6:], []).append(value)
        elif key.startswith("expression_"):
            rows[key] = numbers(words, 6, int)
        else:
            model[key] = value
    want = {"chracter_type": kind_word, "facial_expression": "expression",
            "animation_type_head": "none", "animation_type_mouth": "morph",
            "animation_type_eye": "none" if skinned else "morph",
            "animation_type_eyelid": "morph", "animation_type_eyebrow": "morph"}
    for key, value in want.items():
        if model.get(key) != value:
            fail(path, "%s = %s, wanted %s" % (key, model.get(key), value))
    if files != meshes:
        fail(path, "mesh files %s" % sorted(files.items()))
    for part, names in files.items():
        for name in names:
            if not os.path.isfile(os.path.join(folder, name)):
                fail(path, "mesh file %s missing" % name)
    if rows != ROWS_30:
        fail(path, "rows %s" % rows)
    for key, row in rows.items():
        for column, index in zip(COLUMNS, row):
            group = {"mouth_close": "mouth", "mouth_open": "mouth", "eyebrow": "eyebrow"}.get(
                column)
            groups = [group] if group else eye_groups if column.startswith("eye") else []
            for g in groups:
                if not 0 <= index < len(files.get(g, [])):
                    fail(path, "%s %s = %d outside group %s" % (key, column, index, g))
    found = {}
    translates = set()
    nodes = {}
    for key, value, words in record["BONE"]:
        if key.startswith("pivot_"):
            found[key[6:]] = numbers(words, 3, float)
        elif key.startswith("node_"):
            nodes[key[5:]] = value
        elif key.startswith("translate_"):
            translates.add(key[10:])
    if set(found) != set(pivots):
        fail(path, "pivots %s" % sorted(found))
    for name, p in pivots.items():
        got = found.get(name, [])
        if len(got) != 3 or any(abs(a - b) > 1e-6 for a, b in zip(got, p)):
            fail(path, "pivot %s = %s, README %s" % (name, got, p))
    if skinned:
        frames = body_frames(os.path.join(folder, "body.x"))
        if list(nodes) != JOINT_WORDS:
            fail(path, "node_ words %s" % list(nodes))
        for word, name in nodes.items():
            if name not in frames:
                fail(path, "node_%s names %s, not a frame of body.x" % (word, name))
            if name == word:
                fail(path, "node_%s names a frame called like the joint word" % word)
        if len(frames) != 20 or len(set(frames)) != 20:
            fail(path, "body.x frames %s" % frames)
        if translates != {"pivot_top"}:
            fail(path, "translate_ lines %s" % translates)
    elif nodes or translates:
        fail(path, "node_/translate_ lines in a separates file")
    animation = {k: v for k, v, _ in record["ANIMATION"]}
    if animation.get("talk_default_voice") not in ("man_en", "woman_en"):
        fail(path, "talk_default_voice %s" % animation.get("talk_default_voice"))


def read1x(path):
    """Versions 1.x: no trimming, "#" comments, two persistent words."""
    entries = []
    for line in raw_lines(path):
        if not line or line.startswith("#"):
            continue
        if line != line.strip():
            fail(path, "line with blanks around it: %r" % line)
        words = line.split()
        if len(words) < 2:
            fail(path, "line without a value: %r" % line)
            continue
        entries.append((words[0], words[1], words))
    return entries


def check12(folder):
    bm = os.path.join(folder, "char.bm")
    entries = read1x(bm)
    keys = {k: v for k, v, _ in entries}
    for key, value in (("Version", "1.2"), ("model_type", "separates"),
                       ("ModelFile", "char.bmo")):
        if keys.get(key) != value:
            fail(bm, "%s = %s, wanted %s" % (key, keys.get(key), value))
    for old in OLD_NAMES:
        if old not in keys:
            fail(bm, "older name %s missing" % old)
    parameters = {}
    rows = {}
    for key, value, words in entries:
        if key in ("Version", "model_type", "ModelFile", "talk_default_voice", "t_pose",
                   "gesture_type"):
            continue
        if key.startswith("expression_"):
            rows[key] = numbers(words, 6, int)
            continue
        stored, factor = OLD_NAMES.get(key, (key, 1))
        parameters[stored] = float(value) * factor
    parameters["initpose_hiplevel"] = parameters.get("initpose_hiplevel", 0) + parameters.get(
        "length_foot", 0)
    parameters["walk_waistlevel"] = parameters.get("walk_waistlevel", 0) + parameters.get(
        "length_foot", 0)
    for key, value in SEP12_EXPECTED.items():
        if abs(parameters.get(key, float("nan")) - value) > 1e-5:
            fail(bm, "%s = %s after mapping, README %s" % (key, parameters.get(key), value))
    if rows != ROWS_12:
        fail(bm, "rows %s" % rows)

    bmo = os.path.join(folder, "char.bmo")
    entries = read1x(bmo)
    keys = {}
    files = {}
    translates = {}
    for key, value, words in entries:
        if key.endswith("_translate"):
            translates[key[:-10]] = numbers(words, 3, float)
        elif value.endswith(".obj"):
            files.setdefault(key, []).append(value)
        else:
            keys[key] = value
    want = {"face_animation": "expression_onin", "type_head": "none", "type_eye": "none",
            "type_mouth": "morph_mouth", "type_ear": "morph"}
    if keys != want:
        fail(bmo, "keys %s" % keys)
    if sorted(files) != sorted(SEP12_WORDS + SEP12_GROUPS):
        fail(bmo, "mesh parts %s" % sorted(files))
    for word in SEP12_WORDS:
        if len(files.get(word, [])) != 1:
            fail(bmo, "%s should be one file" % word)
    for group in SEP12_GROUPS:
        if len(files.get(group, [])) != 2:
            fail(bmo, "%s should be a group of two" % group)
    for names in files.values():
        for name in names:
            if not os.path.isfile(os.path.join(folder, name)):
                fail(bmo, "mesh file %s missing" % name)
    if list(translates) != TRANSLATE_KEYS:
        fail(bmo, "translate keys %s" % list(translates))
    for key, t in translates.items():
        want_t = {"shoulderL": [0.12, 0, 0], "shoulderR": [-0.12, 0, 0]}.get(key, [0, 0, 0])
        if len(t) != 3 or any(abs(a - b) > 1e-6 for a, b in zip(t, want_t)):
            fail(bmo, "%s_translate = %s" % (key, t))
    for key, row in rows.items():
        for column, index in zip(COLUMNS, row):
            groups = {"mouth_close": ["mouthC"], "mouth_open": ["mouthO"],
                      "ear": ["earL", "earR"]}.get(column, [])
            for g in groups:
                if not 0 <= index < len(files.get(g, [])):
                    fail(bmo, "%s %s = %d outside %s" % (key, column, index, g))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    root = os.path.join(argv[1], "characters")
    try:
        check30(os.path.join(root, "skin30/char.bm"), "skinned_mesh", SKIN30_PIVOTS,
                SKIN30_MESHES, ["l_eyelid", "r_eyelid"], True)
        sep = os.path.join(root, "sep30")
        for name, kind in (("char.bm", "separates"),
                           ("char_shifted.bm", "separates_with_origin_shifted_parts"),
                           ("char_pivots.bm", "separates_attached_to_pivots")):
            check30(os.path.join(sep, name), kind, SEP30_PIVOTS, SEP30_MESHES,
                    ["eye", "eyelid"], False)
        base = raw_lines(os.path.join(sep, "char.bm"))
        for name in ("char_shifted.bm", "char_pivots.bm"):
            other = raw_lines(os.path.join(sep, name))
            differ = [a for a, b in zip(base, other) if a != b]
            if len(base) != len(other) or len(differ) != 1 or \
                    not differ[0].startswith("chracter_type "):
                fail(name, "differs from char.bm in more than chracter_type")
        check12(os.path.join(root, "sep12"))
    except (OSError, ValueError, IndexError, UnicodeDecodeError) as e:
        fail("characters", repr(e))
    for f in failures:
        print(f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
