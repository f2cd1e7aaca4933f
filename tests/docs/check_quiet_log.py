#!/usr/bin/python3
"""Correct input logs nothing at WARNING or above.

    check_quiet_log.py SOURCE_DIR QORV_TRACE CONFIG

Plays the shipped sample scripts (samples/scripts) and every complete script of the guides
(a code block of docs/*.md whose first line is a script header) through qorv-trace with the
shipped configuration CONFIG (its voice types, fonts and lighting; the null driver and the fake
voice, 20 ms a frame), the log at every level. A play fails on any WARNING or ERROR line, on a
trace that fails and on a script whose end is not reached within the frames: a quiet log of a
play that stopped early would prove nothing.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

from check_guides import code_blocks

# 6000 frames of 20 ms: two minutes of show, far more than any example holds.
FRAMES = 6000

LOUD_LINE = re.compile(r"^\[[^]]*\] \[(WARNING|ERROR  )\] ")
FRAME = re.compile(r"^(\d+) \S+ line=\d+ .* end=(\d)$")


def play(trace, config, script, label, failures):
    with tempfile.TemporaryDirectory(prefix="check_quiet_log") as folder:
        log = os.path.join(folder, "player.log")
        result = subprocess.run(
            [trace, "--frames", str(FRAMES), "--ms-per-frame", "20", "--fake-voice", "20",
             "--sound-clock", "--config", config, "--log", log, script],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600, cwd=folder)
        lines = []
        if os.path.exists(log):
            with open(log, "rb") as f:
                lines = f.read().decode("cp932", errors="replace").splitlines()
    if not lines:
        failures.append("%s: no log was written" % label)
    for line in lines:
        if LOUD_LINE.match(line):
            failures.append("%s: %s" % (label, line))
    if result.returncode != 0:
        failures.append("%s: qorv-trace exit %d: %s"
                        % (label, result.returncode, result.stderr.strip()))
        return
    if not any(m and m.group(2) == "1" for m in map(FRAME.match, result.stdout.splitlines())):
        failures.append("%s: the end is not reached within %d frames" % (label, FRAMES))


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, trace, config = [os.path.abspath(a) for a in argv[1:]]
    failures = []
    scripts = sorted(glob.glob(os.path.join(source, "samples", "scripts", "*.qorv3")))
    for script in scripts:
        play(trace, config, script, os.path.basename(script), failures)
    examples = 0
    with tempfile.TemporaryDirectory(prefix="check_quiet_log") as folder:
        for path in sorted(glob.glob(os.path.join(source, "docs", "*.md"))):
            name = os.path.basename(path)
            with open(path, encoding="utf-8") as f:
                blocks = code_blocks(f.read())
            for number, block in enumerate(blocks, 1):
                if not block or not block[0].startswith("//! QORV"):
                    continue
                examples += 1
                script = os.path.join(folder, "%s-%d.qorv3" % (name[:-3], number))
                with open(script, "w", encoding="utf-8") as f:
                    f.write("\n".join(block) + "\n")
                play(trace, config, script, "%s, code block %d" % (name, number), failures)
    if len(scripts) < 2 or examples == 0:
        failures.append("%d sample scripts and %d guide examples found" % (len(scripts), examples))
    for failure in failures:
        print(failure)
    print("%d sample scripts and %d guide examples played, %d failures"
          % (len(scripts), examples, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
