#!/usr/bin/env python3
"""One frame of the demo show against bare Irrlicht drawing the show's meshes.

qorv-trace plays samples/scripts/show.qorv3 (fake voice, the shipped configuration) at 640x480
and reports the median wall and CPU time of a rendered frame's Draw; bench_bare_irrlicht draws
the show's room and both characters' meshes at the same size and reports the same of its
frames. Runs alternate, RUNS times a driver (OpenGL through Mesa's software rasteriser, and
Burning's); the medians of the runs and their ratios are printed. The CPU ratio is the one to
trust on a busy machine (give LP_NUM_THREADS=0 to keep Mesa's rasteriser on the drawing
thread). Runs on a private Xvfb. Not run by CI.

bench_bare_irrlicht draws the meshes where they load (the parts of sep30 piled at the origin)
under Irrlicht's own field of view, so its picture is not the show's. qorv-trace --bare-ms also
draws each frame's own scene again with Irrlicht alone (begin, drawAll, end): the "same scene"
lines give the show's frame over that, the player's own cost on the very meshes it shows.

    tests/bench/frame_bench.py [--runs N] [--drivers opengl,burning] [build folder]
"""
import argparse
import glob
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZE = "640x480"
# The whole show at 60 frames a second with a 40 ms a character fake voice.
FRAMES = 2600


def median_ms(command, label="frame"):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    pattern = r"(?m)^%s ms: median ([0-9.]+) over (\d+) frames, cpu ms: median ([0-9.]+)"
    found = re.search(pattern % label, result.stderr)
    bare = re.search(pattern % "bare frame", result.stderr)
    if result.returncode != 0 or not found:
        sys.exit("frame_bench: %s failed (%d): %s" % (command[0], result.returncode,
                                                       result.stderr[-2000:]))
    same = (float(bare.group(1)), float(bare.group(3))) if bare else None
    return float(found.group(1)), float(found.group(3)), int(found.group(2)), same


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
    bare = os.path.join(bin_dir, "bench_bare_irrlicht")
    for program in (trace, bare):
        if not os.access(program, os.X_OK):
            sys.exit("frame_bench: build %s first" % program)
    samples = os.path.join(bin_dir, "Datafiles", "samples")
    meshes = [os.path.join(samples, "sets", "room.obj")]
    for character in ("sep30", "skin30"):
        folder = os.path.join(samples, "characters", character)
        meshes += sorted(glob.glob(folder + "/*.obj") + glob.glob(folder + "/*.x"))
    show = os.path.join(samples, "scripts", "show.qorv3")
    for driver in options.drivers.split(","):
        ours, theirs, same = [], [], []
        frames = 0
        for _ in range(options.runs):
            wall, cpu, frames, bare_scene = median_ms(
                [trace, "--driver", driver, "--size", SIZE, "--frames", str(FRAMES), "--fake-voice",
                 "40", "--config", os.path.join(bin_dir, "VynConfig.xml"), "--frame-ms",
                 "--bare-ms", show])
            ours.append((wall, cpu))
            if bare_scene:
                same.append(bare_scene)
            wall, cpu, _, _ = median_ms([bare, "--driver", driver, "--size", SIZE, "--frames",
                                         "600", "--frame-ms"] + meshes)
            theirs.append((wall, cpu))
        for kind, index in (("wall", 0), ("cpu", 1)):
            a = statistics.median(v[index] for v in ours)
            b = statistics.median(v[index] for v in theirs)
            print("%-8s %-4s show.qorv3 %.3f ms a frame (%d frames; runs %s)" %
                  (driver, kind, a, frames, " ".join("%.3f" % v[index] for v in ours)))
            print("%-8s %-4s bare meshes %.3f ms a frame (runs %s)" %
                  (driver, kind, b, " ".join("%.3f" % v[index] for v in theirs)))
            print("%-8s %-4s ratio: %.2f" % (driver, kind, a / b))
            if same:
                c = statistics.median(v[index] for v in same)
                print("%-8s %-4s same scene drawn bare %.3f ms a frame (runs %s)" %
                      (driver, kind, c, " ".join("%.3f" % v[index] for v in same)))
                print("%-8s %-4s ratio to the same scene: %.2f" % (driver, kind, a / c))


if __name__ == "__main__":
    main()
