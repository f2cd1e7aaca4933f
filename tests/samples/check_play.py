#!/usr/bin/python3
"""Plays the two sample scripts headless and checks the trace.

    check_play.py SAMPLES_DIR QORV_TRACE

Each script runs on the NULL driver at 20 ms a frame with a fake voice of 20 ms a character,
so one character of talk text holds one frame, and with the sound device playing on the
trace's clock, so a sound of 1 s holds 50 frames (in real time the trace would outrun it).
Both scripts must end: the first frame on the line after the last command has end=1, lies
after the timed holds before it (waits, talk and sounds) and within those plus 200 frames
(4 s) for each held motion (camera moves, walks, turns, bows, props, motions, expressions).
No watched value may be NaN, and the player's log may hold no ERROR line of the character,
model, motion-capture or body-part messages.
"""

import os
import re
import subprocess
import sys
import tempfile

# script, watched characters, target line, whether the script ends there, floor and bound.
# show (41 commands, two the skipscript lines around the staging): waits 2 x 3 s = 300
#   frames; talk 35+43+30+18+30+32 = 188 characters; 8 held motions (2 camera moves,
#   2 closeups, a twoshot, B's walk, turn and bow).
# tour (54 commands, two the skipscript lines around the staging): talk 16+23+17 = 56
#   characters; the chime (line 49) 1 s = 50 frames; wait 2 s = 100 frames; 10 held motions
#   (prop move and throw, 2 motions, walk, turn, sit, stand, 2 expressions).
CASES = [
    ("show.qorv3", ["A", "B"], 42, True, 300 + 188, 300 + 188 + 8 * 200),
    ("tour.qorv3", ["C", "D"], 55, True, 56 + 50 + 100, 56 + 50 + 100 + 10 * 200),
]

# The message classes whose ERROR lines fail a play: each of their texts starts with its name.
ERROR_LINE = re.compile(r"^\[[^]]*\] \[ERROR  \] \[ *\d+\] \[ *\d+\] "
                        r"(Character|Model|MotionCapture|Parts): ")

FRAME = re.compile(r"^(\d+) \S+ line=(\d+) .* end=(\d)$")


def main():
    samples, trace = sys.argv[1], sys.argv[2]
    failures = []
    for script, cast, target, ends, floor, bound in CASES:
        log = tempfile.NamedTemporaryFile(prefix="check_play", suffix=".log", delete=False)
        log.close()
        command = [trace, "--frames", str(bound), "--ms-per-frame", "20", "--fake-voice", "20",
                   "--sound-clock", "--log", log.name]
        for name in cast:
            command += ["--watch", "character:" + name]
        command += ["--watch", "camera:cam", os.path.join(samples, "scripts", script)]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, timeout=240)
        with open(log.name, "rb") as f:
            lines = f.read().decode("cp932", errors="replace").splitlines()
        os.unlink(log.name)
        for line in lines:
            if ERROR_LINE.match(line):
                failures.append(f"{script}: {line}")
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
