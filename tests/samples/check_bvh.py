#!/usr/bin/python3
"""Reads the sample motions by the BVH grammar the engine accepts and checks them against the
README: structure, names, channels, hip height, frame count and every value.

    check_bvh.py SAMPLES_DIR
"""

import math
import sys

BINDING = ["Hips", "LeftHip", "LeftKnee", "LeftAnkle", "RightHip", "RightKnee", "RightAnkle",
           "Chest", "LeftCollar", "LeftShoulder", "LeftElbow", "LeftWrist", "RightCollar",
           "RightShoulder", "RightElbow", "RightWrist", "Neck", "Head"]
CHANNEL_NAMES = {"Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation", "Zrotation"}

# Parent of each joint as the README's body gives it, and the joints that end in an End Site.
PARENTS = {
    "LeftHip": "Hips", "LeftKnee": "LeftHip", "LeftAnkle": "LeftKnee", "RightHip": "Hips",
    "RightKnee": "RightHip", "RightAnkle": "RightKnee", "Chest": "Hips",
    "LeftCollar": "Chest", "LeftShoulder": "LeftCollar", "LeftElbow": "LeftShoulder",
    "LeftWrist": "LeftElbow", "RightCollar": "Chest", "RightShoulder": "RightCollar",
    "RightElbow": "RightShoulder", "RightWrist": "RightElbow", "Neck": "Chest", "Head": "Neck",
}
END_SITES = {"LeftAnkle", "RightAnkle", "LeftWrist", "RightWrist", "Head"}

# Offsets from the README's body table (metres).
OFFSETS = {
    "Hips": (0, 0, 0), "LeftHip": (0.10, -0.05, 0), "LeftKnee": (0, -0.45, 0),
    "LeftAnkle": (0, -0.40, 0), "RightHip": (-0.10, -0.05, 0), "RightKnee": (0, -0.45, 0),
    "RightAnkle": (0, -0.40, 0), "Chest": (0, 0.20, 0), "LeftCollar": (0.05, 0.25, 0),
    "LeftShoulder": (0.12, 0, 0), "LeftElbow": (0, -0.28, 0), "LeftWrist": (0, -0.25, 0),
    "RightCollar": (-0.05, 0.25, 0), "RightShoulder": (-0.12, 0, 0),
    "RightElbow": (0, -0.28, 0), "RightWrist": (0, -0.25, 0), "Neck": (0, 0.25, 0),
    "Head": (0, 0.10, 0),
}
END_OFFSETS = {"LeftAnkle": (0, -0.08, 0.10), "RightAnkle": (0, -0.08, 0.10),
               "LeftWrist": (0, -0.12, 0), "RightWrist": (0, -0.12, 0), "Head": (0, 0.22, 0)}


# The README's curves, t in seconds.
def wave(t):
    s = math.sin(math.pi * t / 2)
    return {("Hips", "Yposition"): 0.98,
            ("RightShoulder", "Zrotation"): -150 * s,
            ("RightElbow", "Zrotation"): 25 * math.sin(3 * math.pi * t) * s,
            ("Head", "Yrotation"): 10 * math.sin(math.pi * t)}


def walk(t):
    p = 2 * math.pi * t
    return {("Hips", "Yposition"): 0.965 + 0.015 * math.cos(2 * p),
            ("Hips", "Zposition"): 0.6 * t,
            ("Hips", "Yrotation"): 4 * math.sin(p),
            ("LeftHip", "Xrotation"): -25 * math.sin(p),
            ("RightHip", "Xrotation"): 25 * math.sin(p),
            ("LeftKnee", "Xrotation"): 15 * (1 + math.sin(p)),
            ("RightKnee", "Xrotation"): 15 * (1 - math.sin(p)),
            ("Chest", "Yrotation"): -4 * math.sin(p),
            ("LeftShoulder", "Xrotation"): 20 * math.sin(p),
            ("RightShoulder", "Xrotation"): -20 * math.sin(p)}


class BvhError(Exception):
    pass


class Joint:
    def __init__(self, name, parent):
        self.name, self.parent = name, parent
        self.offset, self.channels, self.children = None, [], []


class Reader:
    def __init__(self, text):
        self.words = text.split()
        self.pos = 0

    def next(self):
        if self.pos >= len(self.words):
            raise BvhError("unexpected end of file")
        self.pos += 1
        return self.words[self.pos - 1]

    def expect(self, word):
        got = self.next()
        if got != word:
            raise BvhError("expected %s, found %s" % (word, got))

    def number(self, kind):
        word = self.next()
        try:
            return kind(word)
        except ValueError:
            raise BvhError("not a number: %s" % word)

    def offset(self):
        self.expect("OFFSET")
        return tuple(self.number(float) for _ in range(3))

    def channels(self):
        self.expect("CHANNELS")
        n = self.number(int)
        if not 1 <= n <= 6:
            raise BvhError("channel count %d" % n)
        names = [self.next() for _ in range(n)]
        if any(c not in CHANNEL_NAMES for c in names) or len(set(names)) != n:
            raise BvhError("channels %s" % names)
        return names

    def joint(self, name, parent):
        if name in ("{", "}"):
            raise BvhError("joint without name")
        joint = Joint(name, parent)
        self.expect("{")
        joint.offset = self.offset()
        joint.channels = self.channels()
        while True:
            word = self.next()
            if word == "}":
                break
            if word == "JOINT":
                joint.children.append(self.joint(self.next(), joint))
            elif word == "End":
                if joint.children:
                    raise BvhError("End after a JOINT in %s" % name)
                end = Joint(self.next(), joint)
                self.expect("{")
                end.offset = self.offset()
                self.expect("}")
                self.expect("}")
                joint.children.append(end)
                break
            else:
                raise BvhError("unexpected %s in %s" % (word, name))
        if not joint.children:
            raise BvhError("%s has no child" % name)
        return joint


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("ascii")
    header, _, motion = text.partition("MOTION")
    if not motion:
        raise BvhError("no MOTION")
    reader = Reader(header)
    reader.expect("HIERARCHY")
    reader.expect("ROOT")
    root = reader.joint(reader.next(), None)
    if reader.pos != len(reader.words):
        raise BvhError("words after the hierarchy")
    lines = [line for line in motion.split("\n") if line.strip()]
    frames_line, time_line, frame_lines = lines[0].split(), lines[1].split(), lines[2:]
    if frames_line[0] != "Frames:" or len(frames_line) != 2:
        raise BvhError("Frames line: %s" % lines[0])
    if time_line[:2] != ["Frame", "Time:"] or len(time_line) != 3:
        raise BvhError("Frame Time line: %s" % lines[1])
    return root, int(frames_line[1]), float(time_line[2]), frame_lines, data


def walk_tree(joint):
    yield joint
    for child in joint.children:
        yield from walk_tree(child)


def check(path, curves):
    failures = []

    def fail(message):
        failures.append("%s: %s" % (path, message))

    root, frames, frame_time, frame_lines, data = read(path)
    if b"\r" in data:
        fail("CR in file")
    joints = [j for j in walk_tree(root) if j.channels]
    names = [j.name for j in joints]
    if sorted(names) != sorted(BINDING) or len(set(names)) != 18:
        fail("joint names %s" % names)
    if root.name != "Hips" or root.channels != ["Xposition", "Yposition", "Zposition",
                                                 "Zrotation", "Xrotation", "Yrotation"]:
        fail("root %s %s" % (root.name, root.channels))
    for j in joints[1:]:
        if j.channels != ["Zrotation", "Xrotation", "Yrotation"]:
            fail("%s channels %s" % (j.name, j.channels))
        if j.parent.name != PARENTS.get(j.name):
            fail("%s under %s" % (j.name, j.parent.name))
    for j in joints:
        if any(abs(a - b) > 1e-6 for a, b in zip(j.offset, OFFSETS[j.name])):
            fail("%s offset %s" % (j.name, j.offset))
        ends = [c for c in j.children if not c.channels]
        if (j.name in END_SITES) != bool(ends):
            fail("%s End Site %s" % (j.name, [c.name for c in ends]))
        if ends:
            if ends[0].name != "Site" or len(j.children) != 1:
                fail("%s end %s" % (j.name, ends[0].name))
            if any(abs(a - b) > 1e-6 for a, b in zip(ends[0].offset, END_OFFSETS[j.name])):
                fail("%s End Site offset %s" % (j.name, ends[0].offset))

    # Hip height as the engine finds it: LeftHip -> LeftKnee -> LeftAnkle -> Site.
    height, current = 0.0, root
    for link in ("LeftHip", "LeftKnee", "LeftAnkle", "Site"):
        match = [c for c in current.children if c.name == link]
        if not match:
            fail("hip chain broken at %s" % link)
            break
        current = match[0]
        height -= current.offset[1]
    if abs(height - 0.98) > 1e-6:
        fail("hip height %f" % height)

    if abs(frame_time - 1 / 30) > 1e-6:
        fail("frame time %f" % frame_time)
    if frames != 60 or len(frame_lines) != frames:
        fail("Frames: %d, lines %d" % (frames, len(frame_lines)))
    order = [(j.name, c) for j in joints for c in j.channels]
    if len(order) != 57:
        fail("%d channels" % len(order))
    previous = None
    for i, line in enumerate(frame_lines):
        words = line.split()
        if len(words) != len(order):
            fail("frame %d has %d values" % (i, len(words)))
            continue
        expected = curves(i / 30)
        values = [float(w) for w in words]
        for (name, channel), word, value in zip(order, words, values):
            if "." not in word or len(word.split(".")[1]) != 4:
                fail("frame %d %s %s printed as %s" % (i, name, channel, word))
            want = expected.get((name, channel), 0.0)
            if abs(value - want) > 5e-5:
                fail("frame %d %s %s = %s, README %.6f" % (i, name, channel, word, want))
        if previous is not None:
            for (name, channel), a, b in zip(order, previous, values):
                if channel.endswith("rotation") and abs(a - b) > 179:
                    fail("frame %d %s %s wraps" % (i, name, channel))
        previous = values
    return failures


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    failures = []
    for name, curves in (("wave", wave), ("walk", walk)):
        try:
            failures += check("%s/motions/%s.bvh" % (argv[1], name), curves)
        except (BvhError, OSError, ValueError, IndexError) as e:
            failures.append("%s.bvh: %s" % (name, e))
    for f in failures:
        print(f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
