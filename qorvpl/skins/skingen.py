#!/usr/bin/env python3
"""Writes the player program's own skins: skin.def and its 24-bit BMP images.

    skingen.py --out DIR

DIR gets "Default(500x375)" and "Small(320x240)", each written as a sibling temporary folder
and renamed into place, so a failed run never leaves half a skin. The output depends on this
file, the DejaVu Sans Bold font and ImageMagick's text drawing only: no clock, locale or
current folder is read.

Every key of the skin table is present. The main window is a calm vertical gradient with the
player's name in its title area. A button image is a strip of five state pictures (normal,
mouse over, pressed, disabled, focused), each a soft gradient of its own with an antialiased
glyph. Pure blue (0, 0, 255) is the transparent colour: the thumbs, the title and the mode
images have pure-blue areas through which what lies beneath shows, and their antialiased edges
are blended with that beneath (the gradient, or the editor's white) instead.

Standard library and scripts/rgbimage.py, plus ImageMagick's convert for the text.
"""

import argparse
import functools
import math
import os
import shutil
import subprocess
import sys
import tempfile

# The picture class the build's generators share; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from rgbimage import BLACK, BLUE, WHITE, Image  # noqa: E402

# The five state colours of every button strip, top to bottom, and the frame around them.
STATE_COLOURS = [
    (78, 104, 150),   # normal
    (104, 140, 196),  # mouse over
    (38, 52, 84),     # pressed or toggled on
    (96, 100, 110),   # disabled
    (64, 128, 112),   # focused
]
FRAME = (14, 17, 26)


# ---- colours and shading ----

def mix(a, b, t):
    """`a` moved toward `b` by t (0 keeps a, 1 gives b)."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def shade(colour, amount):
    """Lighter for a positive amount, darker for a negative one."""
    return mix(colour, WHITE if amount > 0 else BLACK, abs(amount))


# The main window: a slate gradient from top to bottom, a lit top edge and a dark bottom edge.
BACK_TOP = (62, 74, 100)
BACK_BOTTOM = (28, 34, 48)
INK = (238, 242, 248)
ACCENT = (240, 170, 60)
# The name in the title area, the same as the main window's title.
PLAYER_NAME = "Vyn Player"


def back_colour(y, height):
    return mix(BACK_TOP, BACK_BOTTOM, y / max(1, height - 1))


# ---- antialiased shapes: a shape is a test inside(u, v) on the square -1..1 ----

SUBSAMPLES = 4


def draw_shape(img, cx, cy, size, inside, colour):
    """Draws `inside` scaled to a size x size square centred on (cx, cy), each pixel blended
    with what it held by the share of its 4 x 4 samples that fall inside."""
    half = size / 2.0
    left, top = int(math.floor(cx - half)), int(math.floor(cy - half))
    for y in range(top, top + size + 2):
        for x in range(left, left + size + 2):
            hits = 0
            for sy in range(SUBSAMPLES):
                v = ((y + (sy + 0.5) / SUBSAMPLES) - cy) / half
                for sx in range(SUBSAMPLES):
                    u = ((x + (sx + 0.5) / SUBSAMPLES) - cx) / half
                    hits += inside(u, v)
            if hits and 0 <= x < img.width and 0 <= y < img.height:
                img.rows[y][x] = mix(img.rows[y][x], colour, hits / SUBSAMPLES ** 2)


def in_box(u, v, left, top, right, bottom):
    return left <= u <= right and top <= v <= bottom


def in_polygon(u, v, points):
    """Inside a convex polygon given clockwise on screen (v grows downward)."""
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (x1 - x0) * (v - y0) - (y1 - y0) * (u - x0) < 0:
            return False
    return True


def shape_play(u, v):
    return in_polygon(u, v, [(-0.55, -0.8), (0.8, 0.0), (-0.55, 0.8)])


def shape_pause(u, v):
    return in_box(u, v, -0.65, -0.75, -0.2, 0.75) or in_box(u, v, 0.2, -0.75, 0.65, 0.75)


def shape_stop(u, v):
    return in_box(u, v, -0.65, -0.65, 0.65, 0.65)


def shape_mute(u, v):
    """A loudspeaker with two sound waves."""
    if in_box(u, v, -0.9, -0.28, -0.5, 0.28):
        return True
    if in_polygon(u, v, [(-0.5, -0.28), (-0.05, -0.75), (-0.05, 0.75), (-0.5, 0.28)]):
        return True
    r = math.hypot(u + 0.05, v)
    facing = u > 0.1 and abs(v) < 0.8 * (u + 0.05)
    return facing and (0.3 <= r <= 0.48 or 0.66 <= r <= 0.84)


def shape_pencil(u, v):
    along = (u - v) / math.sqrt(2)   # from the lower left to the upper right
    across = (u + v) / math.sqrt(2)
    if -0.5 <= along <= 0.95 and abs(across) <= 0.22:
        return along < 0.72 or along > 0.8  # a line where the cap meets the body
    return -0.95 <= along < -0.5 and abs(across) <= 0.22 * (along + 0.95) / 0.45


def shape_lines(u, v):
    return any(in_box(u, v, -0.8, top, 0.8, top + 0.2) for top in (-0.8, -0.2, 0.4))


def shape_minus(u, v):
    return in_box(u, v, -0.8, 0.4, 0.8, 0.8)


def shape_cross(u, v):
    if abs(u) > 0.7 or abs(v) > 0.7:
        return False
    return abs(u - v) / math.sqrt(2) <= 0.15 or abs(u + v) / math.sqrt(2) <= 0.15


def shape_swap(u, v):
    """Two arrows, the upper to the right and the lower to the left."""
    return (in_box(u, v, -0.85, -0.52, 0.3, -0.32) or
            in_polygon(u, v, [(0.3, -0.82), (0.85, -0.42), (0.3, -0.02)]) or
            in_box(u, v, -0.3, 0.32, 0.85, 0.52) or
            in_polygon(u, v, [(-0.3, 0.02), (-0.3, 0.82), (-0.85, 0.42)]))


def shape_funnel(u, v):
    if -0.8 <= v <= 0.05:
        return abs(u) <= 0.85 - 0.7 * (v + 0.8) / 0.85
    return in_box(u, v, -0.15, 0.0, 0.15, 0.8)


# ---- text: drawn by ImageMagick from a real font, read back as a grey coverage map ----

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


@functools.lru_cache(maxsize=None)
def text_coverage(text, pixels):
    """Coverage of `text` in DejaVu Sans Bold at `pixels` size, as rows of 0..1, trimmed to
    the ink."""
    if not os.path.isfile(FONT):
        raise SystemExit("skingen.py: the font %s is missing (package fonts-dejavu-core)" % FONT)
    convert = shutil.which("convert")
    if not convert:
        raise SystemExit("skingen.py: ImageMagick's convert is missing (package imagemagick)")
    pgm = subprocess.run([convert, "-background", "black", "-fill", "white", "-font", FONT,
                          "-pointsize", str(pixels), "label:" + text, "-trim", "+repage",
                          "-depth", "8", "pgm:-"],
                         check=True, stdout=subprocess.PIPE).stdout
    # P5 header: magic, width, height, maximum, each ended by white space; the last by one byte.
    fields, at = [], 0
    while len(fields) < 4:
        while pgm[at:at + 1].isspace():
            at += 1
        end = at
        while not pgm[end:end + 1].isspace():
            end += 1
        fields.append(pgm[at:end])
        at = end
    at += 1
    if fields[0] != b"P5" or fields[3] != b"255":
        raise SystemExit("skingen.py: convert gave no 8-bit grey map for %r" % text)
    width, height = int(fields[1]), int(fields[2])
    data = pgm[at:at + width * height]
    return [[data[y * width + x] / 255.0 for x in range(width)] for y in range(height)]


def draw_text(img, coverage, left, top, colour):
    for y, row in enumerate(coverage):
        for x, share in enumerate(row):
            if share > 0 and 0 <= left + x < img.width and 0 <= top + y < img.height:
                img.rows[top + y][left + x] = mix(img.rows[top + y][left + x], colour, share)


def text_glyph(text):
    """A glyph drawn from the font: the character fitted into the glyph's square."""
    def draw(img, cx, cy, size, colour):
        coverage = text_coverage(text, max(6, int(size * 1.25)))
        height, width = len(coverage), len(coverage[0])
        draw_text(img, coverage, cx - width // 2, cy - height // 2, colour)
    return draw


def shape_glyph(inside):
    return lambda img, cx, cy, size, colour: draw_shape(img, cx, cy, size, inside, colour)


GLYPHS = {
    "play": shape_glyph(shape_play), "pause": shape_glyph(shape_pause),
    "stop": shape_glyph(shape_stop), "mute": shape_glyph(shape_mute),
    "edit": shape_glyph(shape_pencil), "menu": shape_glyph(shape_lines),
    "min": shape_glyph(shape_minus), "close": shape_glyph(shape_cross),
    "change": shape_glyph(shape_swap), "fil": shape_glyph(shape_funnel),
    "question": text_glyph("?"),
}


# ---- the pictures ----

def button_strip(width, height, glyph):
    """Five pictures of width x height stacked: a soft gradient in the state's colour, a dark
    frame with a lit inner top line, and the glyph."""
    img = Image(width, height * 5)
    # An even size puts the square's edges, and so the straight strokes, on pixel edges.
    size = max(8, int(min(width, height) * 0.3) * 2)
    for state, colour in enumerate(STATE_COLOURS):
        top = state * height
        for row in range(height):
            img.fill(0, top + row, width, 1, shade(colour, 0.12 - 0.24 * row / max(1, height - 1)))
        img.fill(1, top + 1, width - 2, 1, shade(colour, 0.3))
        img.fill(0, top, width, 1, FRAME)
        img.fill(0, top + height - 1, width, 1, FRAME)
        img.fill(0, top, 1, height, FRAME)
        img.fill(width - 1, top, 1, height, FRAME)
        ink = (150, 155, 165) if state == 3 else INK
        GLYPHS[glyph](img, width // 2, top + height // 2, size, ink)
    return img


def background(width, height, player):
    """The main window: the gradient, lit and dark edges, and the player's rectangle black in a
    thin inset frame."""
    img = Image(width, height)
    for y in range(height):
        img.fill(0, y, width, 1, back_colour(y, height))
    img.fill(0, 0, width, 1, shade(BACK_TOP, 0.25))
    img.fill(0, 0, 1, height, shade(BACK_TOP, 0.15))
    img.fill(0, height - 1, width, 1, shade(BACK_BOTTOM, -0.5))
    img.fill(width - 1, 0, 1, height, shade(BACK_BOTTOM, -0.5))
    px, py, pw, ph = player
    img.fill(px - 1, py - 1, pw + 2, ph + 2, FRAME)
    img.fill(px, py + ph, pw + 1, 1, shade(back_colour(py + ph, height), 0.25))
    img.fill(px + pw, py, 1, ph + 1, shade(back_colour(py + ph, height), 0.25))
    img.fill(px, py, pw, ph, BLACK)
    return img


def track(width, height):
    """A sunken groove: dark, shadowed at the top, lit at the bottom."""
    img = Image(width, height, (20, 24, 34))
    img.fill(0, 0, width, 1, (8, 10, 16))
    img.fill(0, height - 1, width, 1, (96, 108, 134))
    img.fill(2, height // 2 - 1 + height % 2, width - 4, 1, (66, 78, 104))
    return img


def thumb(width, height):
    """A light knob with pure-blue rows above and below it and blue corners."""
    img = Image(width, height, BLUE)
    band = height // 4
    knob = height - 2 * band
    img.fill(0, band, width, knob, FRAME)
    for row in range(1, knob - 1):
        img.fill(1, band + row, width - 2, 1, mix((246, 248, 252), (190, 198, 212), row / knob))
    img.fill(width // 2 - 1, band + 2, 2, knob - 4, ACCENT)
    for x, y in ((0, band), (width - 1, band), (0, height - band - 1),
                 (width - 1, height - band - 1)):
        img.put(x, y, BLUE)
    return img


def title(width, height, top, back_height, text):
    """The player's name in the font on pure blue, after a small play mark; the text's edges
    are blended with the gradient that shows around them."""
    img = Image(width, height, BLUE)
    under = Image(width, height)
    for y in range(height):
        under.fill(0, y, width, 1, back_colour(top + y, back_height))
    mark = height - 6
    draw_shape(under, 4 + mark // 2, height // 2, mark,
               lambda u, v: in_polygon(u, v, [(-0.7, -0.9), (0.9, 0.0), (-0.7, 0.9)]), ACCENT)
    coverage = text_coverage(text, int(height * 0.75))
    text_top = (height - len(coverage)) // 2
    draw_text(under, [[0.6 * s for s in row] for row in coverage], 4 + mark + 7, text_top + 1,
              (8, 10, 16))
    draw_text(under, coverage, 4 + mark + 6, text_top, INK)
    for y in range(height):
        for x in range(width):
            if under.rows[y][x] != back_colour(top + y, back_height):
                img.rows[y][x] = under.rows[y][x]
    return img


def mode(width, height, lit):
    """A lamp on the editor's white, its corners pure blue: a green "QORV" for a script of the
    language, an amber "FIL" for a FIL script."""
    img = Image(width, height, WHITE)
    colour = (46, 150, 86) if lit else (196, 120, 36)
    radius = (height - 4) / 2.0
    half = (width - 4) / 2.0

    # A square of the pill's height fits in the shape's square, so draw in two halves.
    for cx in (2 + radius, width - 2 - radius):
        draw_shape(img, cx, height / 2.0, int(height - 4), lambda u, v: math.hypot(u, v) <= 1.0,
                   colour)
    img.fill(int(2 + radius), 2, int(width - 4 - 2 * radius) + 1, height - 4, colour)
    coverage = text_coverage("QORV" if lit else "FIL", int(height * 0.5))
    draw_text(img, coverage, (width - len(coverage[0])) // 2, (height - len(coverage)) // 2, INK)
    for y in range(height):
        for x in range(width):
            if img.rows[y][x] == WHITE:
                img.rows[y][x] = BLUE
    return img

# ---- the two skins ----

def layout(big):
    """Places and sizes of one skin; everything in pixels."""
    if big:
        pw, ph, bw, bh, gap = 500, 375, 36, 24, 6
    else:
        pw, ph, bw, bh, gap = 320, 240, 28, 20, 4
    margin = 10
    top = 30
    width = pw + 2 * margin
    progress_y = top + ph + 8
    buttons_y = progress_y + 22
    height = buttons_y + bh + margin
    small = 16
    vol_w = 100 if big else 70
    return {
        "width": width, "height": height, "player": (margin, top, pw, ph),
        "button": (bw, bh), "gap": gap, "small": small,
        "title": (margin, 5, 200 if big else 140, 20),
        "progress": (margin, progress_y, pw, 10), "thumb": (12, 16),
        "buttons_y": buttons_y,
        "volume": (width - margin - vol_w, buttons_y + bh // 2 - 4, vol_w, 8),
        "edit": (300 if big else 220, height),
    }


def make_skin(big):
    """The files of one skin as {name: bytes}."""
    lay = layout(big)
    files = {}
    px, py, pw, ph = lay["player"]
    files["back.bmp"] = background(lay["width"], lay["height"], lay["player"]).bmp()
    bw, bh = lay["button"]
    small = lay["small"]
    for name in ("play", "pause", "stop", "mute", "edit"):
        files[name + ".bmp"] = button_strip(bw, bh, name).bmp()
    for name in ("menu", "min", "close"):
        files[name + ".bmp"] = button_strip(small, small, name).bmp()
    ew = lay["edit"][0] - 20
    for name in ("change", "fil", "question"):
        files[name + ".bmp"] = button_strip(bw + 8, bh, name).bmp()
    tx, ty, tw, th = lay["title"]
    files["title.bmp"] = title(tw, th, ty, lay["height"], PLAYER_NAME).bmp()
    gx, gy, gw, gh = lay["progress"]
    thw, thh = lay["thumb"]
    files["progress.bmp"] = track(gw, gh).bmp()
    files["progress_knob.bmp"] = thumb(thw, thh).bmp()
    vx, vy, vw, vh = lay["volume"]
    files["volume.bmp"] = track(vw, vh).bmp()
    files["volume_knob.bmp"] = thumb(10, 14).bmp()
    files["mode_script.bmp"] = mode(60, bh, True).bmp()
    files["mode_fil.bmp"] = mode(60, bh, False).bmp()

    y = lay["buttons_y"]
    step = bw + lay["gap"]
    right = lay["width"] - 10
    edit_w, edit_h = lay["edit"]
    area_h = ph
    lines = [
        "# %s skin of the player program, written by skingen.py" % ("Default" if big else "Small"),
        "QORV_DIALOG,back.bmp",
        "EDIT_DIALOG,%d,%d" % (edit_w, edit_h),
        "QORV_PLAYER,%d,%d,%d,%d" % (px, py, pw, ph),
        "EDIT_AREA,10,%d,%d,%d" % (py, ew, area_h),
        "FILE_NAME,10,%d" % (py + area_h + 4),
        "TITLE_IMAGE,%d,%d,title.bmp" % (tx, ty),
        "PROGRESS_SWITCH,%d,%d,progress_knob.bmp" % (gx, gy - (thh - gh) // 2),
        "PROGRESS_BACK,%d,%d,progress.bmp" % (gx, gy),
        "VOL_SWITCH,%d,%d,volume_knob.bmp" % (vx, vy - 3),
        "VOL_BACK,%d,%d,volume.bmp" % (vx, vy),
        "START_BUTTON,%d,%d,play.bmp" % (10, y),
        "PAUSE_BUTTON,%d,%d,pause.bmp" % (10 + step, y),
        "STOP_BUTTON,%d,%d,stop.bmp" % (10 + 2 * step, y),
        "MUTE_BUTTON,%d,%d,mute.bmp" % (10 + 3 * step, y),
        "EDIT_BUTTON,%d,%d,edit.bmp" % (10 + 4 * step, y),
        "MENU_BUTTON,%d,5,menu.bmp" % (right - 3 * small - 4),
        "MIN_BUTTON,%d,5,min.bmp" % (right - 2 * small - 2),
        "CLOSE_BUTTON,%d,5,close.bmp" % (right - small),
        "CHANGE_BUTTON,10,%d,change.bmp" % y,
        "FIL_BUTTON,%d,%d,fil.bmp" % (10 + bw + 8 + lay["gap"], y),
        "QUESTION_BUTTON,%d,%d,question.bmp" % (10 + 2 * (bw + 8 + lay["gap"]), y),
        "CHANGE_MODE,%d,%d,mode_script.bmp,mode_fil.bmp" % (edit_w - 70, y),
    ]
    # ASCII only, so the text is the same in code page 932.
    files["skin.def"] = ("\r\n".join(lines) + "\r\n").encode("cp932")
    return files


SKINS = [("Default(500x375)", True), ("Small(320x240)", False)]


def write_skin(out, name, files):
    final = os.path.join(out, name)
    temp = tempfile.mkdtemp(prefix="." + name + "-", dir=out)
    try:
        for file_name in sorted(files):
            with open(os.path.join(temp, file_name), "wb") as f:
                f.write(files[file_name])
        if os.path.isdir(final):
            shutil.rmtree(final)
        os.rename(temp, final)
    except BaseException:
        shutil.rmtree(temp, ignore_errors=True)
        raise


def main():
    parser = argparse.ArgumentParser(description="Writes the player program's skins.")
    parser.add_argument("--out", required=True, help="folder that gets one folder per skin")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, big in SKINS:
        write_skin(args.out, name, make_skin(big))
    return 0


if __name__ == "__main__":
    sys.exit(main())
