#!/usr/bin/env python3
"""Fails when a quoted #include in lib/, platform/ or a front end points where it may not.

The engine's layers and the layers right below each come from lib/CMakeLists.txt (the
QORV_LAYER_BELOW_* lists), which the build enforces as well; a layer may include its own folder
and every layer it stands on. platform/ is below every layer, and the front ends (qorvpl/,
vynplayerax/) are above them all, on their shared code (frontend/); neither front end includes
the other. The exported headers at lib's top belong to the layer that holds their code.

An include is judged by the folder it names in any spelling ("player/…", "lib/player/…"); one
that climbs out of its own folder with "../" is refused whatever it reaches, since no include
path can stop it. The build runs this check before it compiles anything.
"""
import os
import re
import sys

ENGINE_LAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lib",
                             "CMakeLists.txt")
FRONT_ENDS = ["qorvpl", "vynplayerax"]
# The front ends' shared code, above the engine and below both front ends.
FRONT_SHARED = "frontend"

# Exported headers at lib's top, by the folder that holds their code.
TOP_HEADERS = {
    "UnZip.h": "foundation",
    "QorvDialogs.h": "foundation",
    "FilProcess.h": "foundation",
    "QorvApiTypes.h": "foundation",
    "QorvApiExport.h": "foundation",
    "CollectContents.h": "script",
    "QorvPlayer.h": "player",
}


def read_layers(path):
    """Each engine layer with the layers right below it, from the build's own lists."""
    below = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            match = re.match(r"\s*set\(QORV_LAYER_BELOW_(\w+)((?:\s+\w+)*)\s*\)", line)
            if match:
                below[match.group(1)] = match.group(2).split()
    return below


def reach_of(below):
    """Every folder each folder may include, itself included."""
    reach = {}

    def closure(layer):
        if layer not in reach:
            found = {layer, "platform"}
            for lower in below.get(layer, []):
                found |= closure(lower)
            reach[layer] = found
        return reach[layer]

    for layer in below:
        closure(layer)
    reach["platform"] = {"platform"}
    reach[FRONT_SHARED] = set(below) | {"platform", FRONT_SHARED}
    for front in FRONT_ENDS:
        reach[front] = reach[FRONT_SHARED] | {front}
    return reach


LAYERS = reach_of(read_layers(ENGINE_LAYERS))

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of_source(root, path):
    """The layer folder a source file belongs to, or None when it has no layer."""
    rel = os.path.relpath(path, root).split(os.sep)
    if rel[0] == "lib":
        if len(rel) == 2:
            return TOP_HEADERS.get(rel[1])
        return rel[1] if rel[1] in LAYERS else None
    return rel[0] if rel[0] in LAYERS else None


def own_folder(root, path):
    """The folder a source may not climb out of: its layer's folder (lib's top for the
    exported headers there)."""
    rel = os.path.relpath(path, root).split(os.sep)
    if rel[0] == "lib":
        return os.path.join(root, "lib", *rel[1:2]) if len(rel) > 2 else os.path.join(root, "lib")
    return os.path.join(root, rel[0])


def climbs_out(root, source, name):
    """Whether a relative include leaves the source's own folder (an absolute one always
    does)."""
    if ".." not in name.split("/") and not os.path.isabs(name):
        return False
    reached = os.path.normpath(os.path.join(os.path.dirname(source), name))
    folder = own_folder(root, source)
    return os.path.commonpath([reached, folder]) != folder


def folder_of_include(root, source, name):
    """The layer folder an include names, or None when it names nothing of ours."""
    parts = name.split("/")
    if len(parts) > 1 and parts[0] == "lib":
        # Spelled from the source root: the layer is the next folder, or a top header.
        parts = parts[1:]
        if len(parts) == 1:
            return TOP_HEADERS.get(parts[0])
        name = "/".join(parts)
    first = parts[0]
    if "/" in name and first in LAYERS:
        return first
    if "/" not in name:
        if os.path.exists(os.path.join(os.path.dirname(source), name)):
            return folder_of_source(root, source)
        if name in TOP_HEADERS:
            return TOP_HEADERS[name]
    return None


def sources(root):
    for top in ["lib", "platform", FRONT_SHARED] + FRONT_ENDS:
        base = os.path.join(root, top)
        for folder, folders, files in os.walk(base):
            folders.sort()
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".cpp", ".cc", ".c")):
                    yield os.path.join(folder, name)


def main():
    if len(sys.argv) != 2:
        print("usage: check_layering.py SOURCE_ROOT", file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    if not os.path.isdir(os.path.join(root, "lib")):
        print(f"{root}: no lib folder", file=sys.stderr)
        return 2
    checked = 0
    upward = 0
    for path in sources(root):
        own = folder_of_source(root, path)
        if own is None:
            continue
        checked += 1
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                rel = os.path.relpath(path, root)
                if climbs_out(root, path, name):
                    upward += 1
                    folder = os.path.relpath(own_folder(root, path), root)
                    print(f"{rel}:{number}: include of \"{name}\" climbs out of {folder}/")
                    continue
                target = folder_of_include(root, path, name)
                if target is not None and target not in LAYERS[own]:
                    upward += 1
                    print(f"{rel}:{number}: include of \"{name}\" refused "
                          f"({own} may not include {target})")
    print(f"{checked} files checked, {upward} includes refused")
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main())
