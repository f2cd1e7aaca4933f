#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target, taken from the test fixtures.

    make_seeds.py SOURCE_DIR SEEDS_DIR

SEEDS_DIR/<target>/ is emptied and filled for each target below; a target added to
tests/fuzz/CMakeLists.txt gets its seeds here. What a run found goes into
tests/fuzz/found/<target>/, which scripts/fuzz.sh and the replay in ctest read beside these.
"""
import glob
import io
import os
import re
import shutil
import struct
import sys
import zipfile
import zlib


def files(root, *patterns):
    found = []
    for pattern in patterns:
        found += sorted(glob.glob(os.path.join(root, pattern), recursive=True))
    return [p for p in found if os.path.isfile(p)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- archives ----

def pack_members(root):
    folder = os.path.join(root, "tests/data/pack")
    members = []
    for path in files(folder, "**/*"):
        members.append((os.path.relpath(path, folder), read(path)))
    return members


def zip_with(members, method):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression=method) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()


def own_kind(members, letters, marker):
    """An archive of the engine's own kinds: a marker, then the ZIP records with the kind's
    letters in place of "PK" and the ZIP record byte."""
    out = bytearray(marker)
    central = bytearray()
    for index, (name, data) in enumerate(members):
        name = name.encode("utf-8")
        method = 8 if index % 2 == 0 else 0
        payload = zlib.compress(data)[2:-4] if method == 8 else data
        crc = zlib.crc32(data) & 0xFFFFFFFF
        offset = len(out)
        out += letters + b"\x04" + struct.pack("<HHHHHIIIHH", 20, 0, method, 0x5000, 0x5921, crc,
                                               len(payload), len(data), len(name), 0)
        out += name + payload
        central += letters + b"\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, method, 0x5000,
                                                   0x5921, crc, len(payload), len(data),
                                                   len(name), 0, 0, 0, 0, 0x20, offset)
        central += name
    start = len(out)
    out += central
    out += letters + b"\x06" + struct.pack("<HHHHIIH", 0, 0, len(members), len(members),
                                           len(central), start, 0)
    return bytes(out)


def archive_seeds(root):
    members = pack_members(root)
    japanese = [("台本/show.qorv3", read(os.path.join(root, "tests/data/pack/show.qorv3")))]
    return {
        "jar-made.jar": read(os.path.join(root, "tests/foundation/fixtures/archive/jar-made.jar")),
        "deflated.zip": zip_with(members, zipfile.ZIP_DEFLATED),
        "stored.zip": zip_with(members, zipfile.ZIP_STORED),
        "utf8-name.zip": zip_with(japanese, zipfile.ZIP_DEFLATED),
        "kind-bom.bin": own_kind(members, b"BOM", b"\x1E\x50\x05\x00"),
        "kind-qrz.bin": own_kind(members, b"QRZ", b"\x1F\x50\x05\x00"),
    }


# ---- scripts, XML, FIL ----

def script_seeds(root):
    paths = files(root, "tests/scripts/parser/*.qorv3", "tests/scripts/converter20/*.qorv",
                  "tests/scripts/converter20/*.txt", "tests/scripts/player/*.qorv3",
                  "tests/data/pack/show.qorv3", "tests/data/search/b/script.qorv")
    return {os.path.basename(p): read(p) for p in paths}


def dispatcher_seeds(root):
    # The script seeds, and a few that load the OBJ and the picture the target writes beside
    # the script through each of their commands.
    seeds = script_seeds(root)
    head = b"//! QORV Version 3.0, encoding=utf-8\n"
    roads = {
        "prop.qorv3": b"prop:openmodel(name=p,filename=box.obj)\nprop:move(name=p,x=1,wait=yes)\n",
        "set.qorv3": b"set:openmodel(name=s,filename=box.obj)\nset:change(name=s)\n",
        "plate.qorv3": b"prop:openimageplate(name=i,filename=picture.bmp)\n",
        "drawing.qorv3": b"drawing:openbase(name=b)\n"
                         b"drawing:setimage(name=d,parent=b,filename=picture.bmp)\n"
                         b"prop:opendrawingplate(name=q,drawing=b)\n"
                         b"drawing:move(name=b,x=20%,wait=yes)\n",
        "parts.qorv3": b"character:openparts(part=hat,filename=box.obj)\n",
        "super.qorv3": b"super:on(text=x,y=-2147483649%)\ntitle:on(text=t)\nwait(time=0.5)\n"
                       b"title:off()\nsuper:off()\n",
    }
    for name, body in roads.items():
        seeds["road-" + name] = head + body
    return seeds


def bounded_line_seeds(root):
    # The target reads a line count, a template number (two bytes) and a choice for each key of
    # the template: below 16 the template's default, below 48 a small number of three more
    # bytes (sign and unit, whole part, tenths), else one of its hostile values by the next
    # byte; then a byte for text after the ")" and one for a comment line before the line (224
    # and up: one of them). Every template, with every key from a few of the hostile values.
    with open(os.path.join(root, "lib/script/CommandTemplates.cpp"), encoding="utf-8") as f:
        templates = re.findall(r'X\("([^"]*)"\)', f.read())
    seeds = {}
    for index, template in enumerate(templates):
        keys = re.findall(r"([a-z0-9_]+)=", template)
        for hostile in (0, 3, 5, 9):
            data = bytes([0, index >> 8, index & 255])
            for key in keys:
                data += bytes([0]) if key == "wait" else bytes([200, hostile])
            seeds["%03d-%s-%d" % (index, template.split("(")[0].replace(":", "-"), hostile)] = data
    return seeds


def xml_seeds(root):
    paths = files(root, "tests/foundation/fixtures/xml/*.xml",
                  "tests/foundation/fixtures/config/*/*.xml", "lib/foundation/data/*.xml",
                  "tests/Plover/data/*.fil", "tests/data/fil/stub/*.fil")
    seeds = {p.replace(root, "").strip("/").replace("/", "_"): read(p) for p in paths}
    # A voice type and a font entry with numbers at and past the ends of a float.
    item = "<Item name='%s' type='float'>%s</Item>"
    seeds["numbers.xml"] = (
        "<VynCoreConfig><Group name='Voice'><Group name='man_ja'>"
        "<Item name='engineName' type='char'>OpenJTalk</Item>"
        "<Item name='voiceName' type='char'>mei</Item>" + item % ("adjustLevel", "3.4e38") +
        item % ("adjustLpf", "1e39") + item % ("speed", "-inf") + item % ("pitch", "nan") +
        "</Group></Group>"
        "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='1e39' ID='-1e20'/>"
        "</VynCoreConfig>").encode()
    return seeds


def qorvpl_xml_seeds(root):
    paths = files(root, "tests/Plover/data/*.fil", "tests/data/fil/stub/*.fil", "Plover/*.fil")
    seeds = {os.path.basename(p): read(p) for p in paths}
    seeds["version.xml"] = (b"<?xml version='1.0' encoding='UTF-8'?>\n<vynplayer><version>251"
                            b"</version><caption>a&amp;b&#33;</caption><url>https://x/</url>"
                            b"</vynplayer>\n")
    seeds["entity.xml"] = (b"<!DOCTYPE vynplayer [<!ENTITY e 'x'>]><vynplayer><version>&e;"
                           b"</version></vynplayer>")
    return seeds


def xml_differential_seeds(root):
    "The shipped XML files, the tests' fixtures and the hostile documents the readers refuse."
    seeds = xml_seeds(root)
    seeds.update(qorvpl_xml_seeds(root))
    late = b"<?xml version='1.0'" + b" " * 200
    seeds["hidden-bomb.xml"] = (b"<!DOCTYPE r [\n<!--> ' -->\n<!ENTITY l0 'lol'>\n"
                                b"<!ENTITY l1 '&l0;&l0;&l0;&l0;'>\n<!-- ' -->\n]><r>&l1;</r>")
    seeds["sjis-late.xml"] = (late + b"encoding='Shift_JIS'?>\n<!DOCTYPE r [\n"
                              b"<!ELEMENT \x83\x5D ANY>\n<!ENTITY e 'x'>\n]>\n<r>&e;</r>")
    seeds["utf7-late.xml"] = (late + b"encoding='UTF-7'?>\n<!DOCTYPE r [\n+ADw-!ENTITY e 'x'>\n"
                              b"]>\n<r>&e;</r>")
    seeds["nest-behind-quote.xml"] = (b"<!DOCTYPE r [<!--> ' -->]>\n<r>" + b"<g>" * 300)
    seeds["cdata-markup.xml"] = (b"<QorvXmlParseTemporaryTextRoot>Cap <![CDATA[a <b> & c]]> end"
                                 b"</QorvXmlParseTemporaryTextRoot>")
    seeds["utf16le.xml"] = b"\xff\xfe" + "<r>&amp;</r>".encode("utf-16-le")
    seeds["ms932.xml"] = b"<?xml version='1.0' encoding='MS932'?><r>\x8e\x9a</r>"
    return seeds


def font_table_patched(font, tag, offset, data):
    "The font with `data` written at `offset` of its table `tag`."
    font = bytearray(font)
    tables = struct.unpack(">H", font[4:6])[0]
    for i in range(tables):
        entry = 12 + 16 * i
        if bytes(font[entry:entry + 4]) == tag:
            at = struct.unpack(">I", font[entry + 8:entry + 12])[0] + offset
            font[at:at + len(data)] = data
    return bytes(font)


def font_seeds(root):
    # DejaVu Sans as installed, and copies whose tables lie: units per em of 16 (its glyphs
    # then reach hundreds of ems), a glyph box of the whole int16 range, no glyphs at all, and
    # units per em of 16 with a box that hides what the glyphs reach.
    sans = read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    return {
        "sans.ttf": sans,
        "em-16.ttf": font_table_patched(sans, b"head", 18, b"\x00\x10"),
        "box.ttf": font_table_patched(sans, b"head", 36, b"\x80\x00\x80\x00\x7f\xff\x7f\xff"),
        "no-glyphs.ttf": font_table_patched(sans, b"maxp", 4, b"\x00\x00"),
        "em-16-box-16.ttf": font_table_patched(
            font_table_patched(sans, b"head", 18, b"\x00\x10"), b"head", 36,
            b"\xff\xf0\xff\xf0\x00\x10\x00\x10"),
    }


def fil_text_seeds(root):
    # Each text twice: first byte 0 (no range), and 0x42 (from line 1 to line 3).
    seeds = {}
    for path in files(root, "tests/Plover/cases/*/input.fis", "tests/data/fil/in.fis"):
        name = os.path.basename(os.path.dirname(path)) + ".fis"
        seeds[name] = b"\x00" + read(path)
        seeds["range-" + name] = b"\x42" + read(path)
    return seeds


def fil_staging_seeds(root):
    # Model numbers at and past the ends of a float, besides the test descriptions.
    model = ('<model_for_char character="A" japanesename="J" englishname="E" default="yes" '
             'hiplevel="%s" speed="%s" pitch="-3.4e38">m</model_for_char>')
    seeds = {"ends.fil": ("<staging><numofchar>1</numofchar>" + model % ("3.4e38", "1e-45") +
                          "</staging>").encode(),
             "beyond.fil": ("<staging>" + model % ("1e39", "nan") + "</staging>").encode()}
    for path in files(root, "tests/Plover/data/*.fil"):
        text = read(path)
        begin = text.find(b"<staging")
        end = text.find(b"</staging>")
        if begin >= 0 and end > begin:
            seeds[os.path.basename(path)] = text[begin:end + len(b"</staging>")]
    return seeds


def riff_wave(chunks, pad=True):
    body = b"WAVE"
    for tag, data in chunks:
        body += tag + struct.pack("<I", len(data)) + data
        if pad and len(data) % 2:
            body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wave_fmt(channels, rate, bits, extra=b""):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits) + extra


def wave_seeds(root):
    seeds = {p.replace(root, "").strip("/").replace("/", "_"): read(p)
             for p in files(root, "tests/data/pack/search/sound/*.wav")}
    pcm = bytes(range(64))
    seeds["plain.wav"] = riff_wave([(b"fmt ", wave_fmt(1, 8000, 16)), (b"data", pcm)])
    seeds["list-fact.wav"] = riff_wave([(b"LIST", b"INFOabcd"), (b"fmt ", wave_fmt(2, 22050, 8)),
                                        (b"fact", b"1234"), (b"data", pcm)])
    seeds["fmt18.wav"] = riff_wave([(b"fmt ", wave_fmt(1, 44100, 16, b"\0\0")), (b"data", pcm)])
    seeds["odd-padded.wav"] = riff_wave([(b"fmt ", wave_fmt(1, 8000, 8)), (b"junk", b"abc"),
                                         (b"data", pcm)])
    seeds["odd-unpadded.wav"] = riff_wave([(b"fmt ", wave_fmt(1, 8000, 8)), (b"junk", b"abc"),
                                           (b"data", pcm)], pad=False)
    # Damaged chunks: a "fmt " id with a bad byte, a "fmt " length far past the end, no "data".
    seeds["fmt-id-damaged.wav"] = riff_wave([(b"fmt\xb2", wave_fmt(1, 8000, 16)),
                                             (b"data", pcm)])
    long_fmt = riff_wave([(b"fmt ", wave_fmt(1, 8000, 16)), (b"data", pcm)])
    seeds["fmt-length-past-end.wav"] = long_fmt[:16] + struct.pack("<I", 0x7ffffff0) + long_fmt[20:]
    seeds["no-data.wav"] = riff_wave([(b"fmt ", wave_fmt(1, 8000, 16)), (b"LIST", b"INFOabcd")])
    return seeds


def mp3_seeds(root):
    # Silent MPEG-1 Layer III frames (128 kbit/s, 44100 Hz, mono: 417 bytes each), with and
    # without the tags before and after them.
    frame = b"\xFF\xFB\x90\xC4" + bytes(413)
    frames = frame * 6
    id3 = b"ID3\x04\x00\x00" + bytes([0, 0, 0, 10]) + bytes(10)
    tag = b"TAG" + bytes(125)
    mpeg2 = b"\xFF\xF3\x90\xC4" + bytes(257)  # MPEG-2, 80 kbit/s, 22050 Hz: 261 bytes
    return {"frames.mp3": frames, "id3.mp3": id3 + frames, "tag.mp3": frames + tag,
            "mpeg2.mp3": mpeg2 * 4}


# ---- skin definitions ----

def skin_seeds(root):
    plain = (b"# seed\r\nQORV_DIALOG,back.bmp\r\nEDIT_DIALOG,300,375\r\n"
             b"QORV_PLAYER,0,0,500,375\r\nEDIT_AREA,10,10,280,320\r\nFILE_NAME,10,340\r\n"
             b"START_BUTTON,10,380,play.bmp\r\nMUTE_BUTTON,80,380,\"mute.bmp\"\r\n"
             b"CHANGE_MODE,200,340,fil.bmp,script.bmp\r\n")
    odd = (b"START_BUTTON,,,  12,x7,,\"\x83\x7b.bmp\"\nUNKNOWN,1\n#c\n\nVOL_BACK,-9999999999\n"
           b"VOL_SWITCH")
    return {"plain.def": plain, "odd.def": odd}


# ---- character files ----

def model_seeds(root):
    # Small character files of version 3.0 through every section and rule; "box.obj" is a mesh
    # the fuzz target puts beside them.
    bone = (b"BONE\npivot_hip 0 0.98 0\npivot_head 0 1.53 0 // head\nnode_hip bn_hip\n"
            b"translate_pivot_top 0 0 0\npivot_node_chest 1 2,5 x\n")
    model = (b"MODEL\nchracter_type separates\nt_pose true\ntransparent_alpha_channel True\n"
             b"facial_expression expression\nexpression_neutral 0 1 0 1 0 0\n"
             b"expression_happy 2 3\nanimation_type_mouth morph\nlipsync_object mouth\n"
             b"blink_object eye\nmodel_hip box.obj\nmodel_head box.obj\nmodel_mouth box.obj\n"
             b"model_mouth missing.obj\nmodel_mouth box.obj\n")
    animation = (b"ANIMATION\ntalk_default_voice man_en\ngesture_type swing++hand+arm\n"
                 b"walk_speed 1//2\nblink_switch\nspeed_all 1.5e0\n")
    seeds = {
        "full.bm": b"# sample\nVersion 3.0\n\n" + bone + model + animation,
        "crlf.bm": (b"Version 3.0\n" + model + animation).replace(b"\n", b"\r\n"),
        "skinned.bm": b"Version 3.0\nBONE\npivot_l_eye 0.04 1.6 0.1\nMODEL\n"
                      b"chracter_type skinned_mesh\nmodel_l_eye box.obj\nmodel_body box.obj\n",
        "pivots.bm": b"Version 3.0\n" + bone + model.replace(b"separates", b"separates_attached_to_pivots"),
        "old.bm": b"Version 1.2\nModelFile char.bmo\n",
        "long.bm": b"Version 3.0\nANIMATION\nwalk_speed " + b"7" * 1020 + b"\n",
        # Numbers at and past the ends of a float.
        "ends.bm": b"Version 3.0\nBONE\npivot_hip 3.4e38 -3.4e38 1e-45\n"
                   b"translate_head -3.4e38 0 0\nMODEL\nmodel_hip box.obj\nmodel_head box.obj\n"
                   b"ANIMATION\nspeed_all 3.4e38\nwalk_speed -3.4e38\n",
        "beyond.bm": b"Version 3.0\nBONE\npivot_hip 1e39 inf nan\nANIMATION\nwalk_speed 1e39\n",
    }
    return seeds


# ---- motion-capture files ----

def bvh_seeds(root):
    # A whole body in the usual layout (its left leg gives the hip height), a few frames, and
    # variants: CR LF lines, blank and short lines, a part body, a deep chain.
    body = [("Hips", 0, "0 0 0", None), ("LeftHip", 1, "0.1 -0.05 0", None),
            ("LeftKnee", 2, "0 -0.45 0", None), ("LeftAnkle", 3, "0 -0.4 0", "0 -0.08 0.1"),
            ("RightHip", 1, "-0.1 -0.05 0", None), ("RightKnee", 2, "0 -0.45 0", None),
            ("RightAnkle", 3, "0 -0.4 0", "0 -0.08 0.1"), ("Chest", 1, "0 0.2 0", None),
            ("LeftCollar", 2, "0.05 0.25 0", None), ("LeftShoulder", 3, "0.12 0 0", None),
            ("LeftElbow", 4, "0 -0.28 0", None), ("LeftWrist", 5, "0 -0.25 0", "0 -0.12 0"),
            ("Neck", 2, "0 0.25 0", None), ("Head", 3, "0 0.1 0", "0 0.22 0")]
    text = "HIERARCHY\n"
    for i, (name, depth, offset, end) in enumerate(body):
        text += ("ROOT " if depth == 0 else "JOINT ") + name + "\n{\nOFFSET " + offset + "\n"
        text += ("CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                 if depth == 0 else "CHANNELS 3 Zrotation Xrotation Yrotation\n")
        if end:
            text += "End Site\n{\nOFFSET " + end + "\n}\n"
        following = body[i + 1][1] if i + 1 < len(body) else 0
        text += "}\n" * (depth - following + 1) if depth >= following else ""
    values = len(body) * 3 + 3
    lines = [" ".join("%.4f" % (0.98 if k == 1 else (i * 7 + k) % 360 - 180)
                      for k in range(values)) for i in range(4)]
    whole = text + "MOTION\nFrames: 4\nFrame Time: 0.0333333\n" + "\n".join(lines) + "\n"
    part = ("HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 2 Yposition Yrotation\n"
            "JOINT LeftHip\n{\nOFFSET 0 -0.5 0\nCHANNELS 1 Xrotation\n"
            "JOINT LeftKnee\n{\nOFFSET 0 -0.25 0\nCHANNELS 1 Xrotation\n"
            "JOINT LeftAnkle\n{\nOFFSET 0 -0.2 0\nCHANNELS 1 Xrotation\n"
            "End Site\n{\nOFFSET 0 -0.05 0\n}\n}\n}\n}\n"
            "JOINT Head\n{\nOFFSET 0 0.8 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n"
            "End Site\n{\nOFFSET 0 0.1 0\n}\n}\n}\n"
            "MOTION\nFrames: 2\nFrame Time: 0.1\n1 2 3 4 5 10 20 30\n1 2\n")
    chain = ("HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 1 Yposition\n" +
             "JOINT J\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n" * 70)
    # Numbers at and past the ends of a float: a root position past it (the value that once
    # played as NaN), and finite ones whose differences and scaled values overflow.
    beyond = part.replace("1 2 3 4 5 10 20 30\n1 2\n",
                          "-1888888888888888888888888888888888888878.0 2 3 4 5 10 20 30\n1 2\n")
    ends = part.replace("1 2 3 4 5 10 20 30\n1 2\n",
                        "-3.4e38 3.4e38 inf nan 5 1e-45 20 30\n3.4e38 -3.4e38\n")
    return {"whole.bvh": whole.encode(),
            "crlf.bvh": whole.replace("\n", "\r\n").replace("Frames: 4", "Frames: 3").encode(),
            "blank.bvh": whole.replace("0.0333333\n", "0.0333333  \n\n \t\n").encode(),
            "part.bvh": part.encode(), "chain.bvh": chain.encode(),
            "beyond.bvh": beyond.encode(), "ends.bvh": ends.encode(),
            "ends-finite.bvh": ends.replace("inf nan", "0 0").encode()}


# ---- character files of versions 1.0 to 1.2 ----

def legacy_model_seeds(root):
    # Character file, a NUL, then the model file; "box.obj" is a mesh beside them.
    character = (b"# sample\nVersion 1.1\nModelFile input.bmo\nmodel_type separates\n"
                 b"hiplevel_stand 0.85\nthickness_foot 0.08\nwalkstopsit_speed 0.13\n"
                 b"watch_speed 0.2\ngesture_type stress+nothing\nexpression_happy 1 1 0 0 0 1\n"
                 b"length_thigh 0.1\nlength_legUpper 0.45\n   \ntalk_default_voice man_en\n")
    model = (b"face_animation expression_onin\ntype_mouth morph_mouth\nlip_sync mouth\n"
             b"legLU box.obj\nhead box.obj\nmouthC box.obj\nmouthC missing.obj\n"
             b"shoulderL_translate 0.12 0 0\nhip_translate 1\n  \n")
    return {
        "separates": character + b"\0" + model,
        "oneskin": b"ModelFile input.bmo\nmodel_type oneskin\n\0X-file box.x\nlegLU leg.x\n",
        "crlf": (character + b"\0" + model).replace(b"\n", b"\r\n"),
        "nofile": b"Version 1.0\nwalk_stride 1\n",
        "long": b"ModelFile input.bmo\n\0chest " + b"x" * 1030 + b".obj\n",
        # Numbers at and past the ends of a float, some scaled by the older units.
        "ends": b"ModelFile input.bmo\nhiplevel_stand 3.4e38\nthickness_foot 3.4e38\n"
                b"turn_speed 3.4e38\ntalk_lowjaw_degree -3.4e38\nlength_legUpper 3.4e38\n"
                b"initpose_LeftUpperArm_rotx -3.4e38\n\0legLU box.obj\n"
                b"shoulderL_translate 3.4e38 -3.4e38 0\n",
        "beyond": b"ModelFile input.bmo\nwalk_stride 1e39\n\0hip_translate inf 0 nan\n",
        # A hip level that fits but not once the character's scale of 2 takes it: it played
        # as a NaN height.
        "scaled": b"ModelFile input.bmo\nhiplevel_stand 3.4e38\nthickness_foot 3\n"
                  b"talk_lowjaw_degree -3.4e38\n\0legLU box.obj\n",
    }


# ---- the mesh form of the mesh loader helper ----

def mesh_form_seeds(root):
    import struct

    def text(t):
        return struct.pack("<I", len(t)) + t

    def material(texture=b""):
        m = struct.pack("<I4I4f", 0, 0xffffffff, 0xffffffff, 0, 0, 20.0, 0.0, 0.0, 1.0)
        m += struct.pack("<7BH", 1, 1, 15, 1, 0, 0, 1, (1 << 3) | (1 << 4) | (1 << 5) | (1 << 9))
        for layer in range(4):
            m += text(texture if layer == 0 else b"") + struct.pack("<5BbB", 0, 0, 1, 0, 0, 0, 0)
        return m

    def vertex(x, y, z):
        return struct.pack("<6fI2f", x, y, z, 0, 0, -1, 0xffffffff, x, y)

    def buffer(indices32=False, texture=b""):
        quad = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        b = struct.pack("<BBII", 0, 1 if indices32 else 0, 4, 6) + material(texture)
        b += struct.pack("<6f", 0, 0, 0, 1, 1, 0)
        b += b"".join(vertex(*v) for v in quad)
        b += struct.pack("<6I" if indices32 else "<6H", 0, 1, 2, 0, 2, 3)
        return b

    identity = struct.pack("<16f", *[1.0 if i % 5 == 0 else 0.0 for i in range(16)])

    def joint(name, parent, weights):
        j = text(name) + struct.pack("<i", parent) + identity + identity
        j += struct.pack("<I", 0)
        j += struct.pack("<I", 2) + struct.pack("<4f", 0, 0, 0, 0) + struct.pack("<4f", 10, 0, 1, 0)
        j += struct.pack("<I", 1) + struct.pack("<4f", 0, 1, 1, 1)
        j += struct.pack("<I", 1) + struct.pack("<5f", 5, 0, 0, 0, 1)
        j += struct.pack("<I", len(weights)) + b"".join(struct.pack("<HIf", 0, v, 1.0) for v in weights)
        return j

    static = b"QMF1" + struct.pack("<BIf", 0, 3, 25.0) + struct.pack("<I", 2)
    static += buffer(texture=b"/tmp/wall.png") + buffer(indices32=True)
    skinned = b"QMF1" + struct.pack("<BIf", 1, 11, 25.0) + struct.pack("<I", 1) + buffer() + identity
    skinned += struct.pack("<I", 2) + joint(b"root", -1, [0, 1]) + joint(b"arm", 0, [2, 3])

    def keyframed(kind, mesh_type, count):
        k = b"QMF1" + struct.pack("<BIf", 2, mesh_type, 40.0) + struct.pack("<BII", kind, count, 1)
        k += buffer()
        for frame in range(count):
            k += struct.pack("<6f", 0, 0, 0, 1, 1, frame) * 2
            for x, y in [(0, 0), (1, 0), (1, 1), (0, 1)]:
                k += struct.pack("<6f", x, y, frame, 0, 0, -1)
        if kind == 0:
            k += b"".join(struct.pack("<3i", 4 * i, 4 * i + 3, 28) for i in range(21))
            k += struct.pack("<I", 1) + text(b"wave") + struct.pack("<3i", 0, 4 * count - 1, 28)
        if kind == 1:
            k += struct.pack("<I", 2) + text(b"tag_head") + text(b"tag_weapon")
            k += struct.pack("<7f", 0, 1, 0, 0, 0, 0, 1) * (2 * count)
        return k

    return {"static.qmf": static, "skinned.qmf": skinned, "md2.qmf": keyframed(0, 1, 3),
            "md3.qmf": keyframed(1, 2, 2), "frames.qmf": keyframed(2, 10, 4)}


# ---- pictures ----

def mesh_indices_seeds(root):
    """Meshes of each format the index check reads, its first byte the name's choice ('o' an
    OBJ): small samples of assimp's models and faces naming past their lists."""
    seeds = {}
    models = "/usr/share/assimp/models/"
    for name in ["OBJ/box.obj", "OBJ/cube_usemtl.obj", "MS3D/twospheres.ms3d", "3DS/fels.3ds",
                 "X/test_cube_text.x", "X/test_cube_binary.x", "LWO/LWO2/boxuv.lwo",
                 "MD2/faerie.md2"]:
        path = os.path.join(models, name)
        if os.path.exists(path):
            data = read(path)
            if len(data) <= 256 * 1024:
                seeds[os.path.basename(path)] = (b"o" if name.endswith(".obj") else b"b") + data
    box = b"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n"
    for index, face in enumerate([b"f 1 2 0", b"f 1 2 4", b"f -4 -5 -6", b"f 1//5000000 2 3",
                                  b"f 1/2/1 2/1/1 3/1/1/4", b"f 1 2 " + b"9" * 30,
                                  b"f 1/1/1 2//1 -1/1/1"]):
        seeds["face-%d.obj" % index] = b"o" + box + face + b"\r\n"
    # A material list naming one past its materials, one naming a file's material, and skin
    # weights: the X lists the check reads besides faces.
    triangle = (b"Mesh tri {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n"
                b" 3;0,1,2;;\n")
    material = b"Material red {\n 1.0;0.0;0.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n}\n"
    seeds["materials.x"] = (b"bxof 0303txt 0032\n" + material + triangle +
                            b" MeshMaterialList {\n  2;\n  1;\n  1;;\n  {red}\n  " + material +
                            b" }\n SkinWeights {\n  \"bone\";\n  2;\n  0,3;\n  1.0,1.0;\n }\n}\n")
    return seeds


def picture_seeds(extension, variants):
    """Small pictures written by ImageMagick (a gradient with a transparent corner), one a
    variant, and the repository's pictures of that format."""
    def make(root):
        import subprocess
        import tempfile
        seeds = {}
        with tempfile.TemporaryDirectory() as folder:
            for index, options in enumerate(variants):
                out = os.path.join(folder, "%d.%s" % (index, extension))
                command = ["convert", "-size", "13x7", "gradient:red-blue", "-alpha", "set",
                           "-fill", "none", "-draw", "point 0,0"] + options + [out]
                if subprocess.run(command, capture_output=True).returncode == 0:
                    seeds["made-%d.%s" % (index, extension)] = read(out)
        for path in files(root, "tests/**/*." + extension, "samples/**/*." + extension):
            data = read(path)
            if len(data) <= 64 * 1024:
                seeds[os.path.basename(path)] = data
        return seeds
    return make


TARGETS = {
    "fuzz_mesh_form": mesh_form_seeds,
    "fuzz_mesh_indices": mesh_indices_seeds,
    "fuzz_bvh": bvh_seeds,
    "fuzz_model_file": model_seeds,
    "fuzz_legacy_model_file": legacy_model_seeds,
    "fuzz_parser_narrow": script_seeds,
    "fuzz_parser_wide": script_seeds,
    "fuzz_line_ledger": script_seeds,
    "fuzz_dispatcher": dispatcher_seeds,
    "fuzz_bounded_line": bounded_line_seeds,
    "fuzz_archive_memory": archive_seeds,
    "fuzz_archive_folder": archive_seeds,
    "fuzz_xml": xml_seeds,
    "fuzz_qorvpl_xml": qorvpl_xml_seeds,
    "fuzz_xml_differential": xml_differential_seeds,
    "fuzz_font": font_seeds,
    "fuzz_fil_text": fil_text_seeds,
    "fuzz_fil_staging": fil_staging_seeds,
    "fuzz_wave_data": wave_seeds,
    "fuzz_wave_file": wave_seeds,
    "fuzz_mp3": mp3_seeds,
    "fuzz_skin_def": skin_seeds,
    "fuzz_picture_png": picture_seeds("png", [[], ["-type", "Palette"], ["-colorspace", "Gray"],
                                              ["-interlace", "PNG"], ["-depth", "16"]]),
    "fuzz_picture_jpeg": picture_seeds("jpg", [[], ["-interlace", "JPEG"],
                                               ["-colorspace", "Gray"], ["-colorspace", "CMYK"]]),
    "fuzz_picture_bmp": picture_seeds("bmp", [[], ["-type", "Palette"], ["-compress", "RLE"],
                                              ["-type", "Bilevel"], ["-define", "bmp:format=bmp3"],
                                              ["-define", "bmp:subtype=RGB565"]]),
    "fuzz_picture_tga": picture_seeds("tga", [[], ["-compress", "RLE"], ["-type", "Palette"],
                                              ["-colorspace", "Gray"], ["-alpha", "off"]]),
    "fuzz_picture_gif": picture_seeds("gif", [[], ["-interlace", "GIF"]]),
}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, seeds = os.path.abspath(sys.argv[1]), sys.argv[2]
    for target, make in TARGETS.items():
        folder = os.path.join(seeds, target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        made = make(root)
        if not made:
            sys.exit("no seeds for " + target)
        for name, data in made.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
