#!/usr/bin/python3
"""Checks what must hold of a walking character in a qorv-trace run, from outside.

    check_gait_trace.py [--ms-per-frame MS] QORV_TRACE SCRIPT [NAME]
                                    plays SCRIPT (20 ms a frame by default) and checks the trace
    check_gait_trace.py --trace FILE SCRIPT [NAME]    checks a trace made before

The script casts the sample separates character (sep30) as NAME (A by default), standing on
the floor, and gives only walks to points, each with wait. The trace must watch the character
("--watch character:NAME"). The checks use only the root's place and heading and the six leg
joints of each frame, with sep30's measures from the samples' README:

- Leg chain: the hip turns by minus the sum of knee and ankle, the knee bends one way only,
  each hip leans against its own ankle and the two hips lean against each other.
- Floor: the lower ankle stands a foot's length above the floor: the hip stands over it (by
  the leg's angles) as high as the root's height puts the hip joint above that point.
- Foot lock: between two frames of one step the stance ankle stays where it is, seen in the
  heading of the later frame (the root moves exactly as the hip moves over the stance foot,
  turned by the frame's heading). A step changes over only in a frame where both feet are on
  the floor; the foot that lands then has moved no more than the hip does in one frame.
- Steering: the heading turns only towards the target and never past it, and not at all in a
  frame that starts within one stride of the target.
- Arrival: when the wait lets the next line go, the character stands (legs straight, root at
  the standing height) on the target, no farther from it than the root travels in one frame of
  a step of that walk; a walk whose target lies within one stride does not turn at all.
- The script ends.
"""

import math
import re
import subprocess
import sys

# sep30 (samples README, "Measures").
THIGH = 0.45          # length_legUpper
SHIN = 0.40           # length_legLower
FOOT = 0.08           # length_foot
ROOT_LEVEL = 0.98     # root_level
HIP_LEVEL = 0.93      # initpose_hiplevel
STRIDE = 0.85         # walk_stride
# The root's height less the stance hip's height over its ankle: the root sits this far above
# the hip joint, and the stance ankle a foot above the floor.
ROOT_OVER_ANKLE = ROOT_LEVEL - HIP_LEVEL + FOOT

# The trace prints millimetres and thousandths of a degree.
MM = 0.001
TOLERANCE = 1.5 * MM        # two rounded positions and the angles behind them
DOUBLE_SUPPORT = 0.1 * MM   # both ankles at one height: both feet down
ANGLE = 0.0025              # degrees: three rounded angles

FRAME = re.compile(r"^(\d+) \S+ line=(\d+) prog=\d+ (\S+) .* end=(\d)$")
NUMBER = r"(-?\d+\.\d+|-?nan|-?inf)"
TRIPLE = r"\(" + NUMBER + "," + NUMBER + "," + NUMBER + r"\)"
WALK = re.compile(r"^\s*character:walk\((.*)\)")


def parse_trace(text, name):
    """Frames as dicts: number, line, dispatched, end, and the character's root and legs."""
    frames = []
    watch = re.compile(r"^  character:" + re.escape(name) + r" root=" + TRIPLE + TRIPLE +
                       r" j1=" + TRIPLE + r" j2=" + TRIPLE + r" j3=" + TRIPLE + r" j4=" + TRIPLE +
                       r" j5=" + TRIPLE + r" j6=" + TRIPLE + r" ")
    for row in text.splitlines():
        match = FRAME.match(row)
        if match:
            frames.append({"n": int(match.group(1)), "line": int(match.group(2)),
                           "dispatched": match.group(3), "end": match.group(4) == "1",
                           "char": None})
            continue
        match = watch.match(row)
        if match and frames:
            v = [float(x) for x in match.groups()]
            frames[-1]["char"] = {"pos": v[0:3], "rot": v[3:6],
                                  "left": [v[6:9], v[9:12], v[12:15]],
                                  "right": [v[15:18], v[18:21], v[21:24]]}
    return frames


def parse_walks(script, name):
    """The (x, z) targets of the script's walks of `name`, in order."""
    walks = []
    for row in script.splitlines():
        match = WALK.match(row)
        if not match:
            continue
        words = dict(part.split("=", 1) for part in
                     (p.strip() for p in match.group(1).split(",")) if "=" in part)
        if words.get("name") == name:
            walks.append((float(words.get("x", "0")), float(words.get("z", "10"))))
    return walks


def leg(joints):
    """(forward, up) of the hip over the ankle: the shin leans by the ankle's rx from the
    vertical, the thigh by the ankle's plus the knee's."""
    theta = math.radians(joints[2][0])
    kappa = math.radians(joints[1][0])
    forward = -SHIN * math.sin(theta) - THIGH * math.sin(theta + kappa)
    up = SHIN * math.cos(theta) + THIGH * math.cos(theta + kappa)
    return forward, up


def axes(heading):
    """Forward and sideways unit vectors (x, z) of a heading in degrees."""
    h = math.radians(heading)
    return (math.sin(h), math.cos(h)), (math.cos(h), -math.sin(h))


def anchor(char, side_name, heading):
    """Where the stance ankle of `side_name` is, seen in `heading`: the root less the hip's
    forward and sideways offset over that ankle."""
    joints = char[side_name]
    forward, up = leg(joints)
    # The stance hip leans by minus the sideways lean atan(S / h).
    side = up * math.tan(math.radians(-joints[0][2]))
    f, s = axes(heading)
    x = char["pos"][0] - f[0] * forward - s[0] * side
    z = char["pos"][2] - f[1] * forward - s[1] * side
    return x, z


def distance(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


def wrap(angle):
    """An angle difference into (-180, 180]."""
    angle = math.fmod(angle, 360.0)
    if angle > 180.0:
        angle -= 360.0
    elif angle <= -180.0:
        angle += 360.0
    return angle


def check_legs(frame, failures):
    char = frame["char"]
    n = frame["n"]
    for side_name in ("left", "right"):
        hip, knee, ankle = char[side_name]
        if abs(hip[0] + knee[0] + ankle[0]) > ANGLE:
            failures.append(f"frame {n}: {side_name} hip rx {hip[0]} is not minus knee plus "
                            f"ankle ({knee[0]} + {ankle[0]})")
        if knee[0] < -ANGLE or knee[0] > 180.0 + ANGLE:
            failures.append(f"frame {n}: {side_name} knee bends the wrong way ({knee[0]})")
        if abs(hip[2] + ankle[2]) > ANGLE:
            failures.append(f"frame {n}: {side_name} ankle rz {ankle[2]} does not undo the hip's "
                            f"{hip[2]}")
        if abs(hip[1]) > ANGLE or abs(ankle[1]) > ANGLE:
            failures.append(f"frame {n}: {side_name} leg turned about y")
    if abs(char["left"][0][2] + char["right"][0][2]) > ANGLE:
        failures.append(f"frame {n}: the hips lean {char['left'][0][2]} and "
                        f"{char['right'][0][2]}, not against each other")
    up_left = leg(char["left"])[1]
    up_right = leg(char["right"])[1]
    floor = char["pos"][1] - ROOT_OVER_ANKLE
    if abs(max(up_left, up_right) - floor) > TOLERANCE:
        failures.append(f"frame {n}: the stance ankle is {max(up_left, up_right) - floor:+.4f} "
                        f"off the floor (hip over ankle {max(up_left, up_right):.4f}, root "
                        f"{char['pos'][1]})")


def stance_of(char):
    """"left" or "right" for the lower ankle, None with both feet down."""
    up_left = leg(char["left"])[1]
    up_right = leg(char["right"])[1]
    if abs(up_left - up_right) <= DOUBLE_SUPPORT:
        return None
    return "left" if up_left > up_right else "right"


def check_walk(frames, target, failures, label):
    """One walk: `frames` from the frame before its line ran (the place it starts from) up to
    the last frame before the next line ran."""
    start = frames[0]["char"]
    d0 = distance((start["pos"][0], start["pos"][2]), target)
    single = d0 <= STRIDE
    travel = 0.0
    for before, after in zip(frames, frames[1:]):
        a, b = before["char"], after["char"]
        n = after["n"]
        heading = b["rot"][1]
        here = (a["pos"][0], a["pos"][2])
        stance_a, stance_b = stance_of(a), stance_of(b)
        if stance_a is not None and stance_b is not None:
            # The hip's travel in a frame of a step with one foot in the air.
            travel = max(travel, distance(here, (b["pos"][0], b["pos"][2])))
        # Steering, from the place at the start of the frame.
        direction = math.degrees(math.atan2(target[0] - here[0], target[1] - here[1]))
        turn = wrap(heading - a["rot"][1])
        if distance(here, target) <= STRIDE or single:
            if abs(turn) > ANGLE:
                failures.append(f"{label} frame {n}: turned {turn:.3f} within a stride of the "
                                f"target")
        elif abs(turn) > ANGLE:
            wanted = wrap(direction - a["rot"][1])
            # The direction from rounded places is known to within a millimetre's angle.
            slack = ANGLE + math.degrees(MM / distance(here, target))
            if turn * wanted < -slack * abs(turn) or abs(turn) > abs(wanted) + slack:
                failures.append(f"{label} frame {n}: turned {turn:.3f} with the target "
                                f"{wanted:.3f} away")
        # Foot lock.
        if stance_b is not None and stance_a is not None and stance_a != stance_b:
            failures.append(f"{label} frame {n}: the legs changed over with a foot in the air")
            continue
        if stance_b is not None and stance_a is not None:
            slip = distance(anchor(b, stance_b, heading), anchor(a, stance_b, heading))
            if slip > TOLERANCE:
                failures.append(f"{label} frame {n}: the {stance_b} stance foot slipped "
                                f"{slip * 1000:.1f} mm")
            continue
        # A frame with both feet down: one of them stays; the landing one by no more than the
        # hip's travel of a frame.
        slips = [distance(anchor(b, s, heading), anchor(a, s, heading))
                 for s in ("left", "right")]
        limit = TOLERANCE if stance_a is None and stance_b is None else travel + TOLERANCE
        if min(slips) > limit:
            failures.append(f"{label} frame {n}: both feet moved ({slips[0] * 1000:.1f} and "
                            f"{slips[1] * 1000:.1f} mm)")
    end = frames[-1]["char"]
    place = (end["pos"][0], end["pos"][2])
    off = distance(place, target)
    if off > travel + TOLERANCE:
        failures.append(f"{label}: ended at ({place[0]:.3f}, {place[1]:.3f}), {off * 1000:.1f} mm "
                        f"from the target, more than a frame's travel {travel * 1000:.1f} mm")
    if abs(end["pos"][1] - ROOT_LEVEL) > TOLERANCE / 2:
        failures.append(f"{label}: ended with the root at {end['pos'][1]}, not standing")
    for side_name in ("left", "right"):
        forward, up = leg(end[side_name])
        if abs(up - (HIP_LEVEL - FOOT)) > TOLERANCE or abs(forward) > TOLERANCE:
            failures.append(f"{label}: ended with the {side_name} leg bent")
    if single and abs(wrap(end["rot"][1] - start["rot"][1])) > ANGLE:
        failures.append(f"{label}: a walk within one stride turned")
    return off


def check(frames, walks, name="A"):
    """The failures found in the parsed trace."""
    failures = []
    if not frames:
        return ["no frames in the trace"]
    for frame in frames:
        char = frame["char"]
        if char is None:
            continue
        values = char["pos"] + char["rot"] + [x for j in char["left"] + char["right"] for x in j]
        if any(math.isnan(v) or math.isinf(v) for v in values):
            failures.append(f"frame {frame['n']}: a value is not a number")
            return failures
        check_legs(frame, failures)
    starts = [i for i, f in enumerate(frames) if f["dispatched"] == "character:walk"]
    if len(starts) != len(walks):
        failures.append(f"{len(starts)} walks ran, the script has {len(walks)}")
        return failures
    for k, (i, target) in enumerate(zip(starts, walks)):
        # The walk holds the sequencer: the next line runs once it has ended.
        j = i + 1
        while j < len(frames) and frames[j]["line"] == frames[i]["line"]:
            j += 1
        if j >= len(frames):
            failures.append(f"walk {k + 1} to {target} never ended")
            break
        if any(f["char"] is None for f in frames[i - 1:j]):
            failures.append(f"walk {k + 1}: {name} is not in every frame")
            continue
        # The frame before the walk's line gives the place it starts from.
        off = check_walk(frames[i - 1:j], target, failures, f"walk {k + 1} to {target}")
        print(f"walk {k + 1} to {target}: frames {frames[i]['n']}..{frames[j - 1]['n']}, "
              f"ended {off * 1000:.1f} mm from the target")
    if not frames[-1]["end"]:
        failures.append("the script did not end")
    return failures


def main(argv):
    name = "A"
    ms = "20"
    if len(argv) >= 2 and argv[0] == "--ms-per-frame":
        ms = argv[1]
        argv = argv[2:]
    if len(argv) >= 3 and argv[0] == "--trace":
        with open(argv[1], encoding="utf-8") as f:
            text = f.read()
        script_path = argv[2]
        name = argv[3] if len(argv) > 3 else name
    elif len(argv) >= 2:
        script_path = argv[1]
        name = argv[2] if len(argv) > 2 else name
        # Enough frames for the walk script at 12 frames a second.
        command = [argv[0], "--frames", "2400", "--ms-per-frame", ms, "--fake-voice", "100",
                   "--watch", "character:" + name, script_path]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, timeout=240)
        if result.returncode != 0:
            print(f"qorv-trace exit {result.returncode}")
            return 1
        text = result.stdout
    else:
        print(__doc__)
        return 2
    with open(script_path, encoding="utf-8") as f:
        walks = parse_walks(f.read(), name)
    failures = check(parse_trace(text, name), walks, name)
    for failure in failures[:40]:
        print(failure)
    if len(failures) > 40:
        print(f"... {len(failures) - 40} more")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
