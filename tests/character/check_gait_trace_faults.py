#!/usr/bin/python3
"""Shows that check_gait_trace.py finds broken gaits: plays the walk script once, checks that
the trace passes, then plants one fault at a time into a copy of it and checks that the
checker reports that fault.

    check_gait_trace_faults.py QORV_TRACE SCRIPT
"""

import copy
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_gait_trace as gait  # noqa: E402


def mid_step(frames, first_walk):
    """A frame well inside a step of the first walk: one foot in the air before and after."""
    for i in range(first_walk + 10, len(frames) - 1):
        if all(frames[k]["char"] and gait.stance_of(frames[k]["char"]) for k in (i - 1, i, i + 1)):
            return i
    raise RuntimeError("no frame inside a step")


def slip(frames, i):
    frames[i]["char"]["pos"][2] += 0.004


def sink(frames, i):
    frames[i]["char"]["pos"][1] -= 0.01


def knee_backwards(frames, i):
    # The chain still closes: hip = -(knee + ankle).
    hip, knee, ankle = frames[i]["char"]["left"]
    knee[0] = -knee[0]
    hip[0] = -(knee[0] + ankle[0])


def long_way(frames, i):
    # A frame of the first walk's steering turns away from the target.
    char, before = frames[i]["char"], frames[i - 1]["char"]
    char["rot"][1] = before["rot"][1] - (char["rot"][1] - before["rot"][1])


def miss(frames, i):
    # Every frame from the end of the first walk until the second starts stands 5 cm aside.
    j = i
    while frames[j]["dispatched"] != "character:walk" or j == i:
        frames[j]["char"]["pos"][0] += 0.05
        j += 1


def main(argv):
    tool, script_path = argv
    command = [tool, "--frames", "1200", "--ms-per-frame", "20", "--fake-voice", "100",
               "--watch", "character:A", script_path]
    trace = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           timeout=240, check=True).stdout
    with open(script_path, encoding="utf-8") as f:
        walks = gait.parse_walks(f.read(), "A")
    frames = gait.parse_trace(trace, "A")
    failures = []
    clean = gait.check(frames, walks)
    if clean:
        failures.append("the unbroken trace fails: " + clean[0])
    starts = [i for i, f in enumerate(frames) if f["dispatched"] == "character:walk"]
    inside = mid_step(frames, starts[1])
    turning = next(i for i in range(starts[1] + 1, len(frames))
                   if abs(frames[i]["char"]["rot"][1] - frames[i - 1]["char"]["rot"][1]) > 1.0)
    # The last frame of the first walk: the frame before the second one's line.
    ended = starts[1] - 1
    plants = [
        ("a stance foot slipping 4 mm", slip, inside, "stance foot slipped"),
        ("the root 1 cm too low", sink, inside, "off the floor"),
        ("a knee bent backwards", knee_backwards, inside, "knee bends the wrong way"),
        ("a turn away from the target", long_way, turning, "with the target"),
        ("a walk ending 5 cm off its point", miss, ended, "from the target"),
    ]
    for name, plant, index, expected in plants:
        broken = copy.deepcopy(frames)
        plant(broken, index)
        found = gait.check(broken, walks)
        if not any(expected in failure for failure in found):
            failures.append(f"{name} at frame {frames[index]['n']} is not found "
                            f"(reported: {found[:3]})")
        else:
            print(f"{name} at frame {frames[index]['n']}: found")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
