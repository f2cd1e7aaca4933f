#!/usr/bin/python3
"""Makes the FIL guide's pictures from one FIL text played with the default staging:
docs/fil-shots.png (the shot kinds, with a super, a right super under the logo and a
caption, in the upshot one of two lines) and docs/fil-lights.png (the long shot by day, at
night, by candlelight, light off).

    make-fil-pictures.py BUILD_BIN_DIR DOCS_DIR

Needs Xvfb with GLX, ImageMagick's convert and montage and the DejaVu fonts. The frames are
chosen by the captions the trace reports, not by hand.
"""
import os
import re
import subprocess
import sys
import tempfile

W, H = 320, 240
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
TEXT = """A: Hello there.
super: Kyoto (yellow)
rightsuper: Right super
leftsuper: Left super
B: This is the twoshot.
(upshot of A)
A: This upshot of A has a caption long enough for two lines.
(super off)
(left super off)
(right super off)
(longshot)
B: This is the long shot by day.
(night)
A: And this is night.
(candlelight)
B: Now by candlelight.
(light off)
A: And now the light is off.
"""
# Caption -> label, in the order of the two pictures.
SHOTS = [("This is the twoshot.", "(twoshot) and supers"),
         ("This upshot of A has a caption long enough for two lines.", "(upshot of A)"),
         ("This is the long shot by day.", "(longshot)")]
LIGHTS = [("This is the long shot by day.", "(daylight)"),
          ("And this is night.", "(night)"),
          ("Now by candlelight.", "(candlelight)"),
          ("And now the light is off.", "(light off)")]


def run(bin_dir, folder, script, args, env=None):
    return subprocess.run([os.path.join(bin_dir, "qorv-trace"), "--size", "%dx%d" % (W, H),
                           "--frames", "420", "--ms-per-frame", "40", "--fake-voice", "40",
                           "--sound-clock", "--from-fil"] + args + [script],
                          env=env, cwd=folder, stdout=subprocess.PIPE, text=True,
                          check=True).stdout


def main(bin_dir, docs):
    bin_dir, docs = os.path.abspath(bin_dir), os.path.abspath(docs)
    plugins = os.path.join(bin_dir, "plugins", "filter", "Plover")
    with tempfile.TemporaryDirectory() as folder:
        fil = os.path.join(folder, "pictures.fis")
        with open(fil, "w") as f:
            f.write(TEXT)
        script = os.path.join(folder, "pictures.qorv3")
        subprocess.run([os.path.join(bin_dir, "plover-convert"), "--plugin",
                        os.path.join(plugins, "libPlover.so"), "--fil",
                        os.path.join(plugins, "defaultFil.fil"), "--in", fil, "--out", script],
                       check=True)
        trace = run(bin_dir, folder, script, ["--driver", "null", "--watch",
                                              "drawing:SuperCaption"])
        first = {}
        frame = -1
        for line in trace.splitlines():
            m = re.match(r"(\d+) ", line)
            if m:
                frame = int(m.group(1))
            m = re.search(r'drawing:SuperCaption .* text="([^"]*)"', line)
            if m and m.group(1) and m.group(1) not in first:
                first[m.group(1)] = frame
        wanted = sorted({first[c] + 8 for c, _ in SHOTS + LIGHTS})
        args = ["--driver", "opengl"]
        for f in wanted:
            args += ["--shot", "%d:%s" % (f, os.path.join(folder, "f%d.png" % f))]
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24 +extension GLX",
                        os.path.join(bin_dir, "qorv-trace"), "--size", "%dx%d" % (W, H),
                        "--frames", str(wanted[-1] + 2), "--ms-per-frame", "40",
                        "--fake-voice", "40", "--sound-clock", "--from-fil"] + args + [script],
                       cwd=folder, stdout=subprocess.DEVNULL, check=True)
        for name, rows in (("fil-shots.png", SHOTS), ("fil-lights.png", LIGHTS)):
            tiles = []
            for caption, text in rows:
                tile = os.path.join(folder, "t%d.png" % len(tiles))
                subprocess.run(["convert", os.path.join(folder, "f%d.png" % (first[caption] + 8)),
                                "-gravity", "north", "-background", "white", "-splice", "0x22",
                                "-font", FONT, "-pointsize", "15", "-fill", "black",
                                "-annotate", "+0+3", text, tile], check=True)
                tiles.append(tile)
            subprocess.run(["montage"] + tiles + ["-tile", "%dx1" % len(tiles), "-geometry",
                                                  "+4+0", "+dither", "-colors", "160",
                                                  os.path.join(docs, name)], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
