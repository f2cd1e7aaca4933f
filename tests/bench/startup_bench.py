#!/usr/bin/env python3
"""Start-up and memory of the player against bare Irrlicht programs, one ratio a row. Not run by
CI; needs Xvfb, readelf and a C compiler.

  tests/bench/startup_bench.py [--runs N] [--rows 1234] BUILD [BUILD ...]

Each BUILD is a build folder (its bin/ holds qorvpl, qorv-trace and the data files); give the
folder of a build of main second to get before and after figures in one run. The references
(bench_bare_irrlicht and an empty main linked with Irrlicht) come from the first BUILD.

  1  qorvpl start until its player area shows the script's colour (Burning's, 500x375), against
     bench_bare_irrlicht clearing its window to that colour; XGetImage every 5 ms.
  2  an empty main with the same libraries as qorvpl, against an empty main with Irrlicht's.
  3  qorv-trace start and one frame (Burning's, 500x375), against bench_bare_irrlicht's device
     and one frame.
  4  peak RSS of qorvpl playing show.qorv3 for 12 s (Burning's, 500x375), with its mesh loader
     helper qorv-meshload (their peaks added), against
     bench_bare_irrlicht drawing the show's room and both characters' meshes.
Medians of the runs; each run times every build and its reference in turn."""

import argparse
import ctypes
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

RED_SCRIPT = "//! QORV Version 3.0\r\ncgenv:bgcolor(r=1, g=0, b=0)\r\nwait(time=600)\r\n"
PLAYER_TITLE = "Vyn Player"
BARE_TITLE = "bench_bare_irrlicht"
# The player pixel inside each window.
PLAYER_X, PLAYER_Y = 20, 40
SHOW_SECONDS = 12


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImageHead(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte))]


class Screen:
    """Reads single pixels of a display through Xlib."""
    IS_VIEWABLE = 2
    Z_PIXMAP = 2

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        self.x = x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_char_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                            ctypes.c_int, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XGetImage.restype = ctypes.POINTER(XImageHead)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # Windows vanish between the query and the read: their errors are answers, not ends.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda d, e: 0)
        x.XSetErrorHandler(self.handler)
        self.display = x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.display)

    def window(self, title):
        """Root position of the leftmost viewable top-level window titled `title`, or None."""
        x = self.x
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        for i in range(count.value):
            child = children[i]
            name = ctypes.c_char_p()
            if not x.XFetchName(self.display, child, ctypes.byref(name)) or not name.value:
                continue
            same = name.value.decode(errors="replace") == title
            x.XFree(name)
            attributes = XWindowAttributes()
            if not same or not x.XGetWindowAttributes(self.display, child,
                                                      ctypes.byref(attributes)):
                continue
            if attributes.map_state != self.IS_VIEWABLE:
                continue
            wx, wy, other = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
            x.XTranslateCoordinates(self.display, child, self.root, 0, 0, ctypes.byref(wx),
                                    ctypes.byref(wy), ctypes.byref(other))
            if found is None or wx.value < found[0]:
                found = (wx.value, wy.value)
        if children:
            x.XFree(children)
        return found

    def is_red(self, px, py):
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFFFF, self.Z_PIXMAP)
        self.x.XSync(self.display, 0)
        if not image:
            return False
        data = image.contents.data
        red = (data[2], data[1], data[0]) == (255, 0, 0)
        self.x.XFree(data)
        self.x.XFree(image)
        return red


class Xvfb:
    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()


class Build:
    """A build's bin/ and a private home and execution folder for its player."""

    def __init__(self, folder, temp, tag):
        self.bin = os.path.join(os.path.abspath(folder), "bin")
        self.tag = tag
        if not os.path.exists(os.path.join(self.bin, "qorvpl")):
            sys.exit("startup_bench: no qorvpl in " + self.bin)
        self.home = os.path.join(temp, tag, "home")
        self.execution = os.path.join(temp, tag, "execution")
        # The home is the socket folder too, which must be the user's own with no access for
        # others.
        os.makedirs(self.home, mode=0o700)
        os.chmod(self.home, 0o700)
        os.makedirs(self.execution)
        with open(os.path.join(self.bin, "VynConfig.xml"), encoding="utf-8") as f:
            config = f.read()
        config = set_item(config, "DriverType", "2")
        config = set_item(config, "VSync", "false")
        with open(os.path.join(self.execution, "VynConfig.xml"), "w", encoding="utf-8") as f:
            f.write(config)
        shutil.copy(os.path.join(self.bin, "Fonts.xml"), self.execution)
        os.symlink(os.path.join(self.bin, "Datafiles"),
                   os.path.join(self.execution, "Datafiles"))

    def player_env(self, display):
        env = dict(os.environ)
        env.update({"DISPLAY": display, "HOME": self.home, "XDG_RUNTIME_DIR": self.home,
                    "XDG_CONFIG_HOME": self.home + "/.config",
                    "XDG_DATA_HOME": self.home + "/.local/share",
                    "XDG_CACHE_HOME": self.home + "/.cache", "QORVPL_DIALOGS": self.home,
                    "QORV_EXECUTION_FOLDER": self.execution, "SDL_AUDIODRIVER": "dummy"})
        return env

    def player(self, script, display):
        return subprocess.Popen([os.path.join(self.bin, "qorvpl"), script],
                                env=self.player_env(display), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)


def set_item(xml, name, value):
    pattern = r'(<Item name="%s" type="[^"]*">)[^<]*(</Item>)' % name
    if not re.search(pattern, xml):
        sys.exit("startup_bench: VynConfig.xml has no item " + name)
    return re.sub(pattern, r"\g<1>%s\g<2>" % value, xml)


def ms_until_red(screen, launch, title):
    """Milliseconds from launch until `title`'s window shows red at the player pixel."""
    start = time.perf_counter()
    process = launch()
    ms = None
    while time.perf_counter() - start < 60:
        where = screen.window(title)
        if where and screen.is_red(where[0] + PLAYER_X, where[1] + PLAYER_Y):
            ms = (time.perf_counter() - start) * 1000
            break
        time.sleep(0.005)
    process.kill()
    process.wait()
    time.sleep(0.2)  # the next start must not find this one's windows
    return ms


def wall_ms(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)
    return (time.perf_counter() - start) * 1000


def descendants(pid):
    """The processes below `pid`, children first."""
    found = []
    for task in glob.glob("/proc/%d/task/*/children" % pid):
        try:
            with open(task) as listing:
                children = [int(child) for child in listing.read().split()]
        except OSError:
            continue
        for child in children:
            found += [child] + descendants(child)
    return found


def peak_kib(pid):
    """The peak resident memory of a live process (VmHWM), 0 when it has gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def peak_rss_mib(process, seconds):
    """The peaks of `process` and every process below it (the player's persistent mesh loader
    helper), added: what the work needed at the most, never less."""
    time.sleep(seconds)
    family = [process.pid] + descendants(process.pid)
    total = sum(peak_kib(pid) for pid in family)
    for pid in reversed(family):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    # Not reaped yet, so the pid is still this process's, ended or not.
    _, _, usage = os.wait4(process.pid, 0)
    process.returncode = 0
    return max(total, usage.ru_maxrss) / 1024


def needed(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                         check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def empty_main_like(program, folder, output):
    """An empty main with `program`'s libraries, found in `folder` first."""
    libraries = ["-l:" + name for name in needed(program)]
    subprocess.run(["cc", "-x", "c", "-", "-o", output, "-Wl,--no-as-needed", "-L" + folder,
                    "-Wl,-rpath," + folder] + libraries,
                   input=b"int main(void) { return 0; }\n", check=True)
    return output


def paired(builds, runs, ours, reference):
    """Each run times every build and its own reference in turn, so that a drift of the
    machine's speed reaches before and after alike."""
    mine = {build.tag: [] for build in builds}
    theirs = {build.tag: [] for build in builds}
    for _ in range(runs):
        for build in builds:
            mine[build.tag].append(ours(build))
            theirs[build.tag].append(reference())
    return mine, theirs


def row(label, build, ours, reference, unit):
    a, b = statistics.median(ours), statistics.median(reference)
    print("%-7s %-6s %10.1f %s  reference %8.1f %s  ratio %5.2f  (%d runs)"
          % (label, build.tag, a, unit, b, unit, a / b, len(ours)))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--rows", default="1234")
    parser.add_argument("--bare", help="bench_bare_irrlicht (default: the first build's)")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    temp = tempfile.mkdtemp(prefix="startup_bench.")
    try:
        builds = [Build(folder, temp, "after" if i == 0 else "before%s" % ("" if i == 1 else i))
                  for i, folder in enumerate(args.builds)]
        bare = args.bare or os.path.join(builds[0].bin, "bench_bare_irrlicht")
        if not os.path.exists(bare):
            sys.exit("startup_bench: build bench_bare_irrlicht first (" + bare + ")")
        red = os.path.join(temp, "red.qorv3")
        with open(red, "w", encoding="utf-8", newline="") as f:
            f.write(RED_SCRIPT)
        size = ["--size", "500x375"]
        with Xvfb() as xvfb:
            screen = Screen(xvfb.display)
            env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIODRIVER="dummy")
            bare_hold = lambda: subprocess.Popen([bare, "--seconds", "60"] + size, env=env)
            if "1" in args.rows:
                for build in builds:
                    # A first start outside the figures: the settings folder and samples.
                    ms_until_red(screen, lambda: build.player(red, xvfb.display), PLAYER_TITLE)
                ours, reference = paired(builds, args.runs, lambda build: ms_until_red(
                    screen, lambda: build.player(red, xvfb.display), PLAYER_TITLE),
                    lambda: ms_until_red(screen, bare_hold, BARE_TITLE))
                for build in builds:
                    if None in ours[build.tag] or None in reference[build.tag]:
                        print("1 first  %s: no picture within 60 s" % build.tag)
                    else:
                        row("1 first", build, ours[build.tag], reference[build.tag], "ms")
            if "2" in args.rows:
                empty_bare = empty_main_like(bare, builds[0].bin, os.path.join(temp, "empty_irr"))
                empty = {build.tag: empty_main_like(
                    os.path.join(build.bin, "qorvpl"), build.bin,
                    os.path.join(temp, build.tag + "_empty_qorvpl")) for build in builds}
                wall_ms([empty_bare])
                for build in builds:
                    wall_ms([empty[build.tag]])
                ours, reference = paired(builds, args.runs * 3,
                                         lambda build: wall_ms([empty[build.tag]], env),
                                         lambda: wall_ms([empty_bare], env))
                for build in builds:
                    row("2 empty", build, ours[build.tag], reference[build.tag], "ms")
            if "3" in args.rows:
                traced = [build for build in builds
                          if os.path.exists(os.path.join(build.bin, "qorv-trace"))]
                for build in builds:
                    if build not in traced:
                        print("3 trace  %s: no qorv-trace in %s" % (build.tag, build.bin))
                command = lambda build: [os.path.join(build.bin, "qorv-trace"), "--frames", "1",
                                         "--driver", "burning"] + size + [red]
                for build in traced:
                    wall_ms(command(build), env)
                ours, reference = paired(traced, args.runs,
                                         lambda build: wall_ms(command(build), env),
                                         lambda: wall_ms([bare, "--frames", "1"] + size, env))
                for build in traced:
                    row("3 trace", build, ours[build.tag], reference[build.tag], "ms")
            if "4" in args.rows:
                samples = os.path.join(builds[0].bin, "Datafiles", "samples")
                meshes = [os.path.join(samples, "sets", "room.obj")]
                for character in ("sep30", "skin30"):
                    folder = os.path.join(samples, "characters", character)
                    meshes += sorted(glob.glob(folder + "/*.obj") + glob.glob(folder + "/*.x"))
                runs = max(1, args.runs // 3)
                for build in builds:
                    show = os.path.join(build.bin, "Datafiles", "samples", "scripts", "show.qorv3")
                    ours, reference = [], []
                    for _ in range(runs):
                        ours.append(peak_rss_mib(build.player(show, xvfb.display), SHOW_SECONDS))
                        time.sleep(0.2)
                        drawn = subprocess.Popen([bare, "--seconds", "3"] + size + meshes,
                                                 env=env, stdout=subprocess.DEVNULL)
                        reference.append(peak_rss_mib(drawn, 5))
                    row("4 rss", build, ours, reference, "MiB")
    finally:
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    main()
