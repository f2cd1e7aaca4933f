#!/usr/bin/env python3
"""Writes the player program's own skins: skin.def and its 24-bit BMP images.

    skingen.py --out DIR

DIR gets "Default(500x375)" and "Small(320x240)", each written as a sibling temporary folder
and renamed into place, so a failed run never leaves half a skin. The output depends on nothing
but this file: no clock, locale or current folder is read.

Every key of the skin table is present. A button image is a strip of five state pictures
(normal, mouse over, pressed, disabled, focused), each a solid colour of its own with a simple
glyph. Pure blue (0, 0, 255) is the transparent colour: the thumbs, the title and the mode
images have pure-blue areas through which the main window's background shows.

Standard library only.
"""

import argparse
import os
import shutil
import struct
import sys
import tempfile

BLUE = (0, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# The five state colours of every button strip, top to bottom.
STATE_COLOURS = [
    (96, 128, 176),   # normal
    (128, 176, 224),  # mouse over
    (48, 72, 112),    # pressed or toggled on
    (160, 160, 160),  # disabled
    (96, 176, 128),   # focused
]


class Image:
    """A 24-bit picture as rows of (r, g, b) tuples, top row first."""

    def __init__(self, width, height, colour=BLACK):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def fill(self, x, y, w, h, colour):
        for row in range(max(0, y), min(self.height, y + h)):
            for col in range(max(0, x), min(self.width, x + w)):
                self.rows[row][col] = colour

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def paste(self, other, x, y):
        for row in range(other.height):
            for col in range(other.width):
                self.put(x + col, y + row, other.rows[row][col])

    def bmp(self):
        stride = (self.width * 3 + 3) & ~3
        pixels = bytearray()
        for row in reversed(self.rows):
            line = bytearray()
            for r, g, b in row:
                line += bytes((b, g, r))
            line += b"\0" * (stride - len(line))
            pixels += line
        header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(pixels),
                           2835, 2835, 0, 0)
        return header + info + bytes(pixels)


# ---- glyphs: small shapes drawn in the middle of a picture ----

def glyph_play(img, cx, cy, s, colour):
    for i in range(s):
        half = (s - i) // 2
        for j in range(-half, half + 1):
            img.put(cx - s // 2 + i, cy + j, colour)


def glyph_pause(img, cx, cy, s, colour):
    img.fill(cx - s // 2, cy - s // 2, max(2, s // 3), s, colour)
    img.fill(cx + s // 2 - max(2, s // 3) + 1, cy - s // 2, max(2, s // 3), s, colour)


def glyph_stop(img, cx, cy, s, colour):
    img.fill(cx - s // 2, cy - s // 2, s, s, colour)


def glyph_mute(img, cx, cy, s, colour):
    img.fill(cx - s // 2, cy - s // 4, s // 3 + 1, s // 2 + 1, colour)
    for i in range(s // 2):
        img.fill(cx - s // 2 + s // 3 + i, cy - s // 4 - i, 1, s // 2 + 1 + 2 * i, colour)


def glyph_lines(img, cx, cy, s, colour):
    for k in range(3):
        img.fill(cx - s // 2, cy - s // 2 + k * (s // 2), s, max(1, s // 6), colour)


def glyph_minus(img, cx, cy, s, colour):
    img.fill(cx - s // 2, cy, s, max(1, s // 5), colour)


def glyph_cross(img, cx, cy, s, colour):
    for i in range(s):
        img.put(cx - s // 2 + i, cy - s // 2 + i, colour)
        img.put(cx - s // 2 + i + 1, cy - s // 2 + i, colour)
        img.put(cx + s // 2 - i, cy - s // 2 + i, colour)
        img.put(cx + s // 2 - i - 1, cy - s // 2 + i, colour)


def glyph_swap(img, cx, cy, s, colour):
    img.fill(cx - s // 2, cy - s // 3, s, max(1, s // 6), colour)
    img.fill(cx - s // 2, cy + s // 3, s, max(1, s // 6), colour)
    img.fill(cx + s // 2 - 1, cy - s // 2, 2, s // 3, colour)
    img.fill(cx - s // 2, cy + s // 6, 2, s // 3, colour)


def glyph_funnel(img, cx, cy, s, colour):
    for i in range(s // 2):
        img.fill(cx - s // 2 + i, cy - s // 2 + i, s - 2 * i, 1, colour)
    img.fill(cx - 1, cy, 2, s // 2, colour)


def glyph_question(img, cx, cy, s, colour):
    img.fill(cx - s // 3, cy - s // 2, 2 * (s // 3), max(1, s // 6), colour)
    img.fill(cx + s // 3 - 1, cy - s // 2, max(1, s // 6), s // 3, colour)
    img.fill(cx - 1, cy - s // 6, max(2, s // 6), s // 3, colour)
    img.fill(cx - 1, cy + s // 3, max(2, s // 6), max(2, s // 6), colour)


GLYPHS = {
    "play": glyph_play, "pause": glyph_pause, "stop": glyph_stop, "mute": glyph_mute,
    "edit": glyph_lines, "menu": glyph_lines, "min": glyph_minus, "close": glyph_cross,
    "change": glyph_swap, "fil": glyph_funnel, "question": glyph_question,
}


def button_strip(width, height, glyph):
    """Five pictures of width x height stacked: solid state colour, a frame and the glyph."""
    img = Image(width, height * 5)
    for state, colour in enumerate(STATE_COLOURS):
        top = state * height
        img.fill(0, top, width, height, colour)
        img.fill(0, top, width, 1, BLACK)
        img.fill(0, top + height - 1, width, 1, BLACK)
        img.fill(0, top, 1, height, BLACK)
        img.fill(width - 1, top, 1, height, BLACK)
        ink = (200, 200, 200) if state == 3 else WHITE
        GLYPHS[glyph](img, width // 2, top + height // 2, min(width, height) // 2, ink)
    return img


def background(width, height, player):
    """The main window: a pattern that differs from place to place, so that any slice shows
    where it came from; the player's rectangle black."""
    img = Image(width, height)
    for y in range(height):
        row = img.rows[y]
        for x in range(width):
            row[x] = (40 + (x * 7) % 120, 60 + (y * 5) % 110, 90 + ((x + y) * 3) % 100)
    px, py, pw, ph = player
    img.fill(px, py, pw, ph, BLACK)
    return img


def track(width, height):
    img = Image(width, height, (30, 30, 30))
    img.fill(1, height // 2 - 1, width - 2, 2, (220, 200, 80))
    return img


def thumb(width, height):
    """A knob with pure-blue rows above and below it and blue corners."""
    img = Image(width, height, BLUE)
    band = height // 4
    img.fill(0, band, width, height - 2 * band, (240, 240, 240))
    img.fill(1, band + 1, width - 2, height - 2 * band - 2, (200, 60, 60))
    for x, y in ((0, band), (width - 1, band), (0, height - band - 1),
                 (width - 1, height - band - 1)):
        img.put(x, y, BLUE)
    return img


def title(width, height):
    """Block letters on pure blue."""
    img = Image(width, height, BLUE)
    step = max(6, height // 2)
    x = 4
    while x + step <= width - 4:
        img.fill(x, height // 4, step - 2, height // 2, (250, 230, 120))
        img.fill(x + 1, height // 4 + 1, step - 4, height // 2 - 2, (200, 120, 40))
        x += step
    return img


def mode(width, height, lit):
    """A lamp on pure blue: lit for a script of the language, dark for a FIL script."""
    img = Image(width, height, BLUE)
    img.fill(2, 2, width - 4, height - 4, BLACK)
    img.fill(3, 3, width - 6, height - 6, (60, 220, 90) if lit else (220, 120, 40))
    img.fill(width // 3, height // 2 - 1, width // 3, 2, WHITE if lit else BLACK)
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
    files["title.bmp"] = title(tw, th).bmp()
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
