#!/usr/bin/env python3
"""One frame of the demo show against the same scene drawn by Irrlicht alone.

qorv-trace plays samples/scripts/show.qorv3 (fake voice, the shipped configuration) at 640x480
and reports the median wall and CPU time of a rendered frame's Draw; with --bare-ms it also draws
each frame's own scene again with Irrlicht alone (begin, drawAll, end) and reports the same of
those: the reference, the very picture the show draws, so that the ratio is the player's own cost
on the meshes it shows. RUNS runs a driver (OpenGL through Mesa's software rasteriser, and
Burning's); the medians of the runs and their ratios are printed. The CPU ratio is the one to
trust on a busy machine (give LP_NUM_THREADS=0 to keep Mesa's rasteriser on the drawing
thread). Runs on a private Xvfb. Not run by CI.

    tests/bench/frame_bench.py [--runs N] [--drivers opengl,burning] [build folder]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZE = "640x480"
# The whole show at 60 frames a second with a 40 ms a character fake voice.
FRAMES = 2600


def medians_ms(command):
    """The show's frame and the same scene drawn bare: (wall, cpu) each, and the frame count."""
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    pattern = r"(?m)^%s ms: median ([0-9.]+) over (\d+) frames, cpu ms: median ([0-9.]+)"
    found = re.search(pattern % "frame", result.stderr)
    bare = re.search(pattern % "bare frame", result.stderr)
    if result.returncode != 0 or not found or not bare:
        sys.exit("frame_bench: %s failed (%d): %s" % (command[0], result.returncode,
                                                       result.stderr[-2000:]))
    return ((float(found.group(1)), float(found.group(3))),
            (float(bare.group(1)), float(bare.group(3))), int(found.group(2)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--drivers", default="opengl,burning")
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    options = parser.parse_args()
    if not os.environ.get("FRAME_BENCH_DISPLAY"):
        # Again, on a private display.
        env = dict(os.environ, FRAME_BENCH_DISPLAY="1")
        sys.exit(subprocess.call([os.path.join(ROOT, "scripts", "with-xvfb"), sys.executable]
                                 + sys.argv, env=env))
    bin_dir = os.path.join(os.path.abspath(options.build), "bin")
    trace = os.path.join(bin_dir, "qorv-trace")
    if not os.access(trace, os.X_OK):
        sys.exit("frame_bench: build %s first" % trace)
    show = os.path.join(bin_dir, "Datafiles", "samples", "scripts", "show.qorv3")
    for driver in options.drivers.split(","):
        ours, same = [], []
        frames = 0
        for _ in range(options.runs):
            frame, bare, frames = medians_ms(
                [trace, "--driver", driver, "--size", SIZE, "--frames", str(FRAMES), "--fake-voice",
                 "40", "--config", os.path.join(bin_dir, "VynConfig.xml"), "--frame-ms",
                 "--bare-ms", show])
            ours.append(frame)
            same.append(bare)
        for kind, index in (("wall", 0), ("cpu", 1)):
            a = statistics.median(v[index] for v in ours)
            c = statistics.median(v[index] for v in same)
            print("%-8s %-4s show.qorv3 %.3f ms a frame (%d frames; runs %s)" %
                  (driver, kind, a, frames, " ".join("%.3f" % v[index] for v in ours)))
            print("%-8s %-4s same scene drawn bare %.3f ms a frame (runs %s)" %
                  (driver, kind, c, " ".join("%.3f" % v[index] for v in same)))
            print("%-8s %-4s ratio: %.2f" % (driver, kind, a / c))


if __name__ == "__main__":
    main()
