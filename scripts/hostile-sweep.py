#!/usr/bin/env python3
"""Hostile content sweep (not part of the test suite or CI).

Makes damaged content files (the tests' hostile set of tests/hostile/, and cut, flipped and
random variants of a good sample of each format, with crafted headers), writes one script per
(file, loading command) and plays each through qorv-trace of every given build on every given
driver. A run passes when it exits 0 within the deadline with no sanitizer report; the trace's
last frame must also show the play ended and the prop loaded before still visible.

    scripts/with-xvfb python3 scripts/hostile-sweep.py [--build DIR]... [--driver null|burning]...
        [--jobs N] [--deadline S] [--keep DIR] [--only TEXT]

--build defaults to build/ (give build-san/ for the sanitizer build); --driver defaults to both.
Burning's driver needs a display: run under scripts/with-xvfb. Prints one line per failed run
and the counts; exits 1 when a run failed.
"""
import argparse
import concurrent.futures
import gzip
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "hostile"))
import hostile_files  # noqa: E402  (the tests' hostile set, made the same way)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
ASSIMP = "/usr/share/assimp/models/"
MEDIA = "/usr/share/doc/libirrlicht-dev/media/"
SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|"
                       r"runtime error:|ThreadSanitizer")


def box_obj(mtl=None):
    head = "mtllib %s\nusemtl m\n" % mtl if mtl else ""
    return (head + "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            "f 1/1 2/2 3/3 4/4\n").encode()


def read(path):
    try:
        if path.endswith(".gz"):
            with gzip.open(path, "rb") as f:
                return f.read()
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def made(command, path):
    """Runs a tool that writes `path`; its bytes, or b"" when it could not."""
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = read(path)
    if os.path.exists(path):
        os.remove(path)
    return data


def variants(name, data):
    """Cut, flipped and random variants of a good sample, the same bytes every run."""
    ext = name.rsplit(".", 1)[1]
    out = {}
    if not data:
        return out
    out["half." + ext] = data[:len(data) // 2]
    out["cut872." + ext] = data[:872] if len(data) > 872 else data[:len(data) // 3]
    flipped = bytearray(data)
    rnd = random.Random(7)
    for _ in range(len(data) // 100 + 1):
        flipped[rnd.randrange(len(data))] ^= rnd.randrange(1, 256)
    out["flipped." + ext] = bytes(flipped)
    rnd = random.Random(11)
    out["random." + ext] = bytes(rnd.randrange(256) for _ in range(min(len(data), 200000)))
    return out


def png_header(width, height):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6,
                                                              0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def meshes(work):
    samples = {
        "obj": box_obj(),
        "b3d": read(ASSIMP + "B3D/WusonBlitz.b3d"),
        "ms3d": read(ASSIMP + "MS3D/Wuson.ms3d"),
        "md2": read(MEDIA + "sydney.md2.gz"),
        "ply": read(ASSIMP + "PLY/Wuson.ply"),
        "x": read(MEDIA + "earth.x.gz"),
        "3ds": read(MEDIA + "room.3ds.gz"),
        "csm": read(ASSIMP + "CSM/ThomasFechten.csm"),
        "dae": read(ASSIMP + "Collada/duck.dae"),
        "irrmesh": read(ASSIMP + "IRRMesh/spider.irrmesh"),
    }
    files = {}
    for ext, data in samples.items():
        files.update(variants("m." + ext, data))
    box = b"v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    rnd = random.Random(5)
    noise = bytes(rnd.randrange(256) for _ in range(3000))
    files.update({
        "hugeindex.obj": box + b"f 2000000000 1 2\n",
        "negative.obj": box + b"f -7 1 2\n",
        "zero.obj": box + b"f 0 1 2\n",
        "empty.ply": b"",
        "word.ply": b"ply\n",
        "chunk0.3ds": b"\x4d\x4d\x00\x00\x00\x00",
        "nested.x": b"xof 0302txt 0064\n" + b"{" * 200000,
        "counts.ply": b"ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\n"
                      b"property float x\nelement face 2000000000\n"
                      b"property list uchar int vertex_indices\nend_header\n",
        "counts.md2": b"IDP2" + struct.pack("<16i", 8, 64, 64, 40, 1 << 20, 1 << 20, 1 << 20,
                                            1 << 20, 1 << 20, 0, 68, 68, 68, 68, 68, 68),
        "counts.md3": b"IDP3" + struct.pack("<i", 15) + b"\0" * 64 +
                      struct.pack("<9i", 0, 1 << 24, 1 << 24, 1 << 24, 0, 108, 108, 108, 108),
    })
    for ext in ("smf", "oct", "md3", "lmts", "my3d", "stl", "dmf", "lwo", "csm", "irrmesh",
                "dae", "bsp", "b3d", "ms3d", "md2", "x", "3ds", "obj", "ply"):
        files["noise." + ext] = noise
    return files


def pictures(work):
    files = {}
    for ext in ("png", "jpg", "bmp", "tga", "gif"):
        path = os.path.join(work, "sample." + ext)
        data = made(["convert", "-size", "64x48", "gradient:red-blue", path], path)
        files.update(variants("p." + ext, data))
    files.update({
        "cut5.jpg": b"\xff\xd8\xff\xe0\x00",
        "huge.png": png_header(30000, 30000),
        "wide.png": png_header(100000, 1),
        "huge.bmp": b"BM" + struct.pack("<IHHI", 310, 0, 0, 54) +
                    struct.pack("<IiiHHIIiiII", 40, 40000, 40000, 1, 32, 0, 0, 0, 0, 0, 0) +
                    b"\0" * 256,
        "huge.tga": struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 30000, 30000, 32, 0) +
                    b"\0" * 64,
        "huge.gif": b"GIF89a" + struct.pack("<HHBBB", 30000, 30000, 0, 0, 0) +
                    b",\0\0\0\0" + struct.pack("<HHB", 30000, 30000, 0) + b"\x08\x02\x4c\x01\0;",
        "empty.png": b"",
    })
    return files


def ffmpeg_variants(work, prefix, source, extensions):
    """Variants of samples FFmpeg makes from a lavfi source, one a container."""
    files = {}
    for ext in extensions:
        path = os.path.join(work, "sample." + ext)
        data = made(["ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", source, path], path)
        files.update(variants(prefix + "." + ext, data))
    return files


def sounds(work):
    files = ffmpeg_variants(work, "s", "sine=frequency=440:duration=0.5", ("wav", "mp3"))
    files["huge.wav"] = (b"RIFF" + struct.pack("<I", 0xfffffff0) + b"WAVEfmt " +
                         struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) +
                         b"data" + struct.pack("<I", 0xffffff00) + b"\0" * 64)
    files["empty.mp3"] = b""
    return files


def movies(work):
    files = ffmpeg_variants(work, "v", "testsrc=size=64x48:rate=10:duration=1", ("avi", "mp4"))
    files["empty.avi"] = b""
    return files


def bvhs(work):
    files = variants("b.bvh", read(ASSIMP + "BVH/01_01.bvh")[:60000])
    files["channels.bvh"] = (b"HIERARCHY\nROOT hip\n{\nOFFSET 0 0 0\nCHANNELS 2000000000 "
                             b"Xposition\n}\nMOTION\nFrames: 2000000000\nFrame Time: 0\n")
    return files


def characters(work):
    good = (b"Version 3.0\nBONE\npivot_head 0 1.5 0\nMODEL\nmodel_head before.obj\n"
            b"ANIMATION\nwalk_speed 3\n")
    files = variants("c.bm", good)
    files["long.bm"] = b"Version 3.0\nMODEL\nmodel_head " + b"a" * 100000 + b"\n"
    return files


def archives(work, meshes_, pictures_):
    files = {}
    for name, data in (("m.obj", box_obj()), ("p.png", pictures_.get("p.png", b""))):
        path = os.path.join(work, "sample.zip")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(name, data)
        files.update({k.replace(".zip", "-" + name.split(".")[1] + ".zip"): v
                      for k, v in variants("a.zip", read(path)).items()})
        os.remove(path)
    return files


# The loading commands of each kind of file: (road name, lines, extra files).
def roads(kind, name):
    if kind == "mesh":
        return [
            ("prop", "prop:openmodel(name=x,filename=%s)\n" % name, {}),
            ("set", "set:openmodel(name=x,filename=%s)\nset:change(name=x)\n" % name, {}),
            ("parts", "character:openparts(part=x,filename=%s)\n" % name, {}),
            ("charfile", "character:openmodel(model=m,filename=c-%s.bm)\n"
                         "character:casting(name=a,model=m)\n" % name,
             {"c-%s.bm" % name: ("Version 3.0\nBONE\npivot_head 0 1.5 0\nMODEL\n"
                                 "model_head %s\nmodel_body before.obj\n" % name).encode()}),
            ("zip", "prop:openmodel(name=x,filename=z-%s.zip)\n" % name, {"zip": name}),
        ]
    if kind == "picture":
        return [
            ("drawing", "drawing:openbase(name=b)\n"
                        "drawing:setimage(name=d,parent=b,filename=%s)\n" % name, {}),
            ("plate", "prop:openimageplate(name=x,filename=%s)\n" % name, {}),
            ("drawingplate", "drawing:openbase(name=b)\n"
                             "drawing:setimage(name=d,parent=b,filename=%s)\n"
                             "prop:opendrawingplate(name=x,drawing=b)\n" % name, {}),
            ("mtl", "prop:openmodel(name=x,filename=t-%s.obj)\n" % name,
             {"t-%s.obj" % name: box_obj("t-%s.mtl" % name),
              "t-%s.mtl" % name: ("newmtl m\nKd 1 1 1\nmap_Kd %s\n" % name).encode()}),
            ("zip", "prop:openimageplate(name=x,filename=z-%s.zip)\n" % name, {"zip": name}),
        ]
    if kind == "sound":
        return [
            ("open", "sound:open(name=x,filename=%s)\nsound:play(name=x)\n" % name, {}),
            ("playfile", "sound:playfile(filename=%s)\n" % name, {}),
            ("talkfile", "character:openmodel(model=m,filename=before.bm)\n"
                         "character:casting(name=a,model=m)\n"
                         "character:talkfile(name=a,filename=%s,wait=no)\n" % name, {}),
        ]
    if kind == "movie":
        return [
            ("open", "movie:open(name=x,filename=%s)\nmovie:play(name=x)\n" % name, {}),
            ("playfile", "movie:playfile(filename=%s)\n" % name, {}),
            ("plate", "movie:open(name=x,filename=%s)\n"
                      "prop:openmovieplate(name=y,moviename=x)\nmovie:play(name=x)\n" % name, {}),
        ]
    if kind == "bvh":
        return [("mocap", "character:openmocap(motion=x,filename=%s)\n"
                          "character:mocap(name=a,motion=x,wait=no)\n" % name, {})]
    if kind == "character":
        return [("openmodel", "character:openmodel(model=m,filename=%s)\n"
                              "character:casting(name=a,model=m)\n" % name, {})]
    if kind == "archive":
        return [
            ("prop", "prop:openmodel(name=x,filename=%s)\n" % name, {}),
            ("plate", "prop:openimageplate(name=x,filename=%s)\n" % name, {}),
            ("character", "character:openmodel(model=m,filename=%s)\n"
                          "character:casting(name=a,model=m)\n" % name, {}),
        ]
    return []


SCRIPT = ("//! QORV Version 3.0, encoding=\"utf-8\"\n"
          "prop:openmodel(name=before,filename=before.obj)\n"
          "%s"
          "wait(time=0.3)\n"
          "prop:position(name=before,x=0.5)\n")


def naming(work):
    """Files that name other files (playlists, a concat list, a manifest): the targets they name
    lie in work/targets, a FIFO among them, so that a reader that follows a name holds its run
    past the deadline. Each goes through every road of every kind as a file of that kind."""
    targets = os.path.join(work, "targets")
    os.makedirs(targets, exist_ok=True)
    movie = os.path.join(targets, "movie.avi")
    made(["ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i",
          "testsrc=size=64x48:rate=10:duration=1", movie], movie)
    fifo = os.path.join(targets, "pipe.ts")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    head = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"

    def segments(names):
        return (head + "".join("#EXTINF:1.0,\n%s\n" % n for n in names) +
                "#EXT-X-ENDLIST\n").encode()
    return {
        "descriptors.m3u8": ("#EXTM3U\n" + "".join(
            "#EXT-X-STREAM-INF:BANDWIDTH=1\n%d\n" % fd for fd in range(3, 41))).encode(),
        "stdin.ffconcat": b"ffconcat version 1.0\nfile 0\n",
        "fifo.m3u8": segments([fifo]),
        "absolute.m3u8": segments([movie]),
        "file.m3u8": segments(["file:" + movie]),
        "climbing.m3u8": segments(["../" * 12 + movie.lstrip("/")]),
        "many.m3u8": segments(["%s/s%d.ts" % (targets, i) for i in range(200000)]),
    }


def make_cases(work, only, curtain):
    kinds = {
        "mesh": meshes(work),
        "picture": pictures(work),
        "sound": sounds(work),
        "movie": movies(work),
        "bvh": bvhs(work),
        "character": characters(work),
    }
    kinds["archive"] = archives(work, kinds["mesh"], kinds["picture"])
    # Each file that names others as a file of every kind (a movie's reader is the one that knows
    # these forms; every other reader must not follow their names either).
    for name, data in naming(work).items():
        for kind in kinds:
            kinds[kind]["naming-" + name] = data
    made = hostile_files.files(read(curtain), read(ASSIMP + "B3D/WusonBlitz.b3d"))
    for name, data in made.items():
        kind = "picture" if name.endswith((".jpg", ".bmp")) else "mesh"
        kinds[kind]["hostile-" + name] = data
    files = os.path.join(work, "files")
    os.makedirs(files, exist_ok=True)
    with open(os.path.join(files, "before.obj"), "wb") as f:
        f.write(box_obj())
    with open(os.path.join(files, "before.bm"), "wb") as f:
        f.write(b"Version 3.0\nBONE\npivot_head 0 1.5 0\nMODEL\nmodel_head before.obj\n")
    cases = []
    for kind, table in kinds.items():
        for name, data in sorted(table.items()):
            name = kind[0] + "-" + name
            with open(os.path.join(files, name), "wb") as f:
                f.write(data)
            for road, lines, extra in roads(kind, name):
                for extra_name, extra_data in extra.items():
                    if extra_name == "zip":
                        with zipfile.ZipFile(os.path.join(files, "z-%s.zip" % name), "w") as z:
                            z.writestr(name, data)
                        continue
                    with open(os.path.join(files, extra_name), "wb") as f:
                        f.write(extra_data)
                case = "%s.%s" % (name, road)
                if only and only not in case:
                    continue
                script = os.path.join(files, case + ".qorv3")
                with open(script, "w") as f:
                    f.write(SCRIPT % lines)
                cases.append((case, script, name))
    return cases


def play(trace, driver, case, script, name, deadline, work):
    log = os.path.join(work, "logs", "%s.%s.%s.log" %
                       (case, driver, os.path.basename(os.path.dirname(os.path.dirname(trace)))))
    command = [trace, "--driver", driver, "--frames", "60", "--ms-per-frame", "50",
               "--watch", "prop:before", "--log", log, script]
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    lsan = os.path.join(ROOT, "tests", "support", "lsan.supp")
    env.setdefault("LSAN_OPTIONS", "suppressions=%s:print_suppressions=0" % lsan)
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    # A player that could not open the display made no device before it read a byte of the
    # file (a busy X server refuses a connection now and then): that run is tried again.
    for attempt in range(3):
        start = time.monotonic()
        try:
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=deadline, env=env, cwd=os.path.dirname(script))
        except subprocess.TimeoutExpired:
            return "timeout", deadline, ""
        seconds = time.monotonic() - start
        out = done.stdout.decode("utf-8", "replace")
        err = done.stderr.decode("utf-8", "replace")
        if (attempt == 2 or done.returncode != 1 or
                "qorv-trace: the player made no device" not in err):
            break
        print("RETRY %s %s: the player made no device (%s)" %
              (driver, case, next((l.strip() for l in read(log).decode("utf-8", "replace")
                                   .splitlines() if "display" in l), "see its log")), flush=True)
        time.sleep(1)
    if SANITIZER.search(err):
        first = next((l for l in err.splitlines() if SANITIZER.search(l)), "")
        return "sanitizer", seconds, first.strip()
    if done.returncode != 0:
        return "exit %d" % done.returncode, seconds, err.strip()[-300:]
    frames = [l for l in out.splitlines() if re.match(r"^\d+ ", l)]
    watches = [l for l in out.splitlines() if l.startswith("  prop:before")]
    if not frames or "end=1" not in frames[-1]:
        return "no end", seconds, frames[-1] if frames else ""
    # The prop loaded before is still shown, and the line after the load moved it.
    if not watches or "visible=1" not in watches[-1] or "pos=(0.500," not in watches[-1]:
        return "before lost", seconds, watches[-1].strip() if watches else "no watch"
    # Whether an error or warning line names the file (a file that loads has none).
    lines = read(log).decode("utf-8", "replace").splitlines()
    named = any(name in l and ("[ERROR" in l or "[WARNING" in l) for l in lines)
    return "ok", seconds, "logged" if named else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", action="append")
    parser.add_argument("--driver", action="append", choices=["null", "burning"])
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--deadline", type=float, default=60.0)
    parser.add_argument("--keep")
    parser.add_argument("--only")
    args = parser.parse_args()
    builds = args.build or [os.path.join(ROOT, "build")]
    drivers = args.driver or ["null", "burning"]
    if "burning" in drivers and not os.environ.get("DISPLAY"):
        sys.exit("Burning's driver needs a display: run under scripts/with-xvfb")
    traces = []
    for build in builds:
        trace = os.path.join(os.path.abspath(build), "bin", "qorv-trace")
        if not os.access(trace, os.X_OK):
            sys.exit("no %s: build the qorv-trace target first" % trace)
        traces.append(trace)
    work = args.keep or tempfile.mkdtemp(prefix="qorv-sweep-")
    os.makedirs(os.path.join(work, "logs"), exist_ok=True)
    # The hostile set is cut from the first build's curtain picture, as the tests' is.
    cases = make_cases(work, args.only, os.path.join(os.path.abspath(builds[0]), "bin",
                                                     "default.jpg"))
    runs = [(t, d, c) for t in traces for d in drivers for c in cases]
    print("%d scripts, %d runs (%d builds x %d drivers), %d at a time" %
          (len(cases), len(runs), len(traces), len(drivers), args.jobs), flush=True)
    failures = []
    logged = 0
    slowest = (0.0, "")
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(play, t, d, c[0], c[1], c[2], args.deadline, work): (t, d, c[0])
                   for t, d, c in runs}
        for future in concurrent.futures.as_completed(futures):
            trace, driver, case = futures[future]
            verdict, seconds, detail = future.result()
            build = os.path.basename(os.path.dirname(os.path.dirname(trace)))
            if seconds > slowest[0]:
                slowest = (seconds, "%s %s %s" % (build, driver, case))
            if verdict == "ok":
                logged += detail == "logged"
                continue
            failures.append((build, driver, case, verdict))
            print("FAIL %s %s %s: %s (%.1f s) %s" % (build, driver, case, verdict, seconds,
                                                       detail), flush=True)
    print("\n%d runs, %d failed; %d runs whose log names the file; slowest %.1f s (%s)" %
          (len(runs), len(failures), logged, slowest[0], slowest[1]))
    kinds = {}
    for f in failures:
        kinds[f[3].split(" ")[0]] = kinds.get(f[3].split(" ")[0], 0) + 1
    for k, n in sorted(kinds.items()):
        print("  %s: %d" % (k, n))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("files, scripts and logs in " + work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
