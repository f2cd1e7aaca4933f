#!/usr/bin/python3
"""Plays the two sample scripts headless and checks the trace.

    check_play.py SAMPLES_DIR QORV_TRACE

Each script runs on the NULL driver at 20 ms a frame with a fake voice of 20 ms a character,
so one character of talk text holds one frame. The first frame on the target line must lie
after the timed holds before it (waits and talk) and within those plus 200 frames (4 s) for
each held motion (camera moves, walks, turns, bows, props, motions, expressions). No watched
value may be NaN.

show.qorv3 must end: the target is the line after its last command, with end=1. The tour's
chime (sound:playfile, wait=yes) is held by the sound device's own clock, not the stepped
one, so how many frames it holds depends on the machine; the tour is followed up to it.
"""

import os
import re
import subprocess
import sys

# script, watched characters, target line, whether the script ends there, floor and bound.
# show (39 commands): waits 2 x 3 s = 300 frames; talk 35+43+30+18+30+32 = 188 characters;
#   8 held motions (2 camera moves, 2 closeups, a twoshot, B's walk, turn and bow).
# tour up to the chime on line 47: talk 16+23 = 39 characters; 10 held motions (prop move and
#   throw, 2 motions, walk, turn, sit, stand, 2 expressions).
CASES = [
    ("show.qorv3", ["A", "B"], 40, True, 300 + 188, 300 + 188 + 8 * 200),
    ("tour.qorv3", ["C", "D"], 47, False, 39, 39 + 10 * 200),
]

FRAME = re.compile(r"^(\d+) \S+ line=(\d+) .* end=(\d)$")


def main():
    samples, trace = sys.argv[1], sys.argv[2]
    failures = []
    for script, cast, target, ends, floor, bound in CASES:
        command = [trace, "--frames", str(bound), "--ms-per-frame", "20", "--fake-voice", "20"]
        for name in cast:
            command += ["--watch", "character:" + name]
        command += ["--watch", "camera:cam", os.path.join(samples, "scripts", script)]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, timeout=240)
        if result.returncode != 0:
            failures.append(f"{script}: qorv-trace exit {result.returncode}")
            continue
        ended = None
        frames = 0
        for row in result.stdout.splitlines():
            if "nan" in row.lower():
                failures.append(f"{script}: NaN in {row.strip()[:120]}")
                break
            match = FRAME.match(row)
            if not match:
                continue
            frames += 1
            if ended is None and int(match.group(2)) == target:
                ended = (int(match.group(1)), match.group(3) == "1")
        if frames != bound:
            failures.append(f"{script}: {frames} frames traced, not {bound}")
        if ended is None:
            failures.append(f"{script}: line {target} not reached within {bound} frames")
            continue
        frame, at_end = ended
        if at_end != ends:
            failures.append(f"{script}: end={int(at_end)} on line {target}")
        if frame <= floor:
            failures.append(f"{script}: line {target} at frame {frame}, before the holds' {floor}")
        print(f"{script}: line {target} at frame {frame} (floor {floor}, bound {bound})")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
