#!/usr/bin/python3
"""Makes docs/stage-axes.png: a shot of the sample room by the player on Burning's renderer,
with the stage's axes and the sign of a turn drawn over it where the camera sees them.

    make-axes-picture.py BUILD_BIN_DIR OUT.png

Needs Xvfb, ImageMagick's convert and the DejaVu fonts. The axes are placed by projecting stage points with the
shot's own camera (its pose read back with qorv-trace --watch), not by hand.
"""
import math
import os
import re
import subprocess
import sys
import tempfile
import time

W, H = 640, 480
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SCRIPT = """//! QORV Version 3.0
skipscript(switch=on)
set:openmodel(name=room, filename=samples/sets/room.obj)
set:change(name=room)
light:flat(name=sun, r=0.8, g=0.8, b=0.75, vx=-0.3, vy=1.0, vz=0.8)
light:ambient(name=sun, r=0.45, g=0.45, b=0.45)
character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)
character:casting(name=A, model=sep30)
camera:position(name=cam, x=3.0, y=2.2, z=4.5, rx=20.0, ry=34.0, vangle=45.0)
camera:switch(name=cam)
skipscript(switch=off)
wait(time=2.0)
"""


def projector(pose):
    """Stage point -> picture point for a camera (x, y, z, rx, ry, rz, vangle): ry 0 looks
    toward -z, a positive ry turns the view left, a positive rx tilts it down."""
    x, y, z, rx, ry, _, vangle = pose
    rx, ry = math.radians(rx), math.radians(ry)
    forward = (-math.sin(ry) * math.cos(rx), -math.sin(rx), -math.cos(ry) * math.cos(rx))
    right = (math.cos(ry), 0.0, -math.sin(ry))
    up = (right[1] * forward[2] - right[2] * forward[1],
          right[2] * forward[0] - right[0] * forward[2],
          right[0] * forward[1] - right[1] * forward[0])
    scale = (H / 2) / math.tan(math.radians(vangle) / 2)

    def project(point):
        d = [point[i] - (x, y, z)[i] for i in range(3)]
        depth = sum(a * b for a, b in zip(d, forward))
        return (W / 2 + sum(a * b for a, b in zip(d, right)) / depth * scale,
                H / 2 - sum(a * b for a, b in zip(d, up)) / depth * scale)
    return project


def arrow(draw, a, b, colour):
    angle = math.atan2(b[1] - a[1], b[0] - a[0])
    wings = [(b[0] - 14 * math.cos(angle + s), b[1] - 14 * math.sin(angle + s)) for s in (0.4, -0.4)]
    draw += ["-stroke", colour, "-strokewidth", "4", "-draw",
             "line %.1f,%.1f %.1f,%.1f" % (a[0], a[1], b[0], b[1]),
             "-fill", colour, "-draw", "polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f"
             % (b[0], b[1], wings[0][0], wings[0][1], wings[1][0], wings[1][1])]


def label(draw, at, text, colour):
    draw += ["-font", FONT, "-stroke", "black", "-strokewidth", "3", "-fill", colour,
             "-pointsize", "18",
             "-draw", "text %d,%d '%s'" % (at[0], at[1], text),
             "-stroke", "none", "-draw", "text %d,%d '%s'" % (at[0], at[1], text)]


def main(bin_dir, out):
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "axes.qorv3")
        with open(script, "w") as f:
            f.write(SCRIPT)
        shot = os.path.join(folder, "shot.png")
        xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(1)
            env = dict(os.environ, DISPLAY=":97", SDL_AUDIODRIVER="dummy")
            trace = subprocess.run(
                [os.path.join(bin_dir, "qorv-trace"), "--driver", "burning", "--size",
                 "%dx%d" % (W, H), "--frames", "40", "--fake-voice", "20", "--shot",
                 "30:" + shot, "--watch", "camera:cam", script],
                env=env, stdout=subprocess.PIPE, text=True, check=True).stdout
        finally:
            xvfb.terminate()
            xvfb.wait()
        pose = re.findall(r"camera:cam \(([^)]*)\)", trace)[-1]
        project = projector([float(v) for v in pose.split(",")])
        origin = project((0, 0, 0))
        draw = []
        arrow(draw, origin, project((1.6, 0, 0)), "#ff4040")
        arrow(draw, origin, project((0, 2.1, 0)), "#40ff40")
        arrow(draw, origin, project((0, 0, 1.6)), "#4080ff")
        ends = {"+x": (1.75, 0, 0), "+y": (0, 2.2, 0), "+z": (0, 0, 1.8)}
        colours = {"+x": "#ff4040", "+y": "#40ff40", "+z": "#4080ff"}
        for name, point in ends.items():
            p = project(point)
            label(draw, (p[0] - 10, p[1] + 6), name, colours[name])
        # A positive ry turns +z toward +x: an arc on the floor from one to the other.
        arc = [project((0.9 * math.sin(math.radians(a)), 0, 0.9 * math.cos(math.radians(a))))
               for a in range(15, 76, 5)]
        draw += ["-stroke", "#ffff40", "-strokewidth", "3", "-fill", "none", "-draw",
                 "polyline " + " ".join("%.1f,%.1f" % p for p in arc)]
        arrow(draw, arc[-2], arc[-1], "#ffff40")
        label(draw, (arc[len(arc) // 2][0] - 10, arc[len(arc) // 2][1] + 26), "+ry", "#ffff40")
        label(draw, (12, 440), "metres: x right, y up, z toward the audience", "white")
        label(draw, (12, 466), "camera: x=3 y=2.2 z=4.5, rx=+20 (down), ry=+34 (left)",
              "white")
        subprocess.run(["/usr/bin/convert", shot] + draw + [out], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
