#!/usr/bin/env python3
"""Fails when a quoted #include in lib/ or platform/ points to a higher layer.

Layers, highest first: front ends (qorvpl/, vynplayerax/) -> lib/player -> lib/scene,
lib/character, lib/audio (one layer; they may include each other) -> lib/script ->
lib/foundation -> platform/. The exported headers at lib's top belong to the layer that
holds their code.
"""
import os
import re
import sys

RANKS = {
    "platform": 0,
    "foundation": 1,
    "script": 2,
    "scene": 3,
    "character": 3,
    "audio": 3,
    "player": 4,
    "qorvpl": 5,
    "vynplayerax": 5,
}

# Exported headers at lib's top, by the folder that holds their code.
TOP_HEADERS = {
    "UnZip.h": "foundation",
    "QorvDialogs.h": "foundation",
    "FilProcess.h": "foundation",
    "CollectContents.h": "script",
    "QorvPlayer.h": "player",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of_source(root, path):
    """The layer folder a source file belongs to, or None when it has no layer."""
    rel = os.path.relpath(path, root).split(os.sep)
    if rel[0] == "lib":
        if len(rel) == 2:
            return TOP_HEADERS.get(rel[1])
        return rel[1] if rel[1] in RANKS else None
    return rel[0] if rel[0] in RANKS else None


def folder_of_include(root, source, name):
    """The layer folder an include names, or None when it names nothing of ours."""
    first = name.split("/")[0]
    if "/" in name and first in RANKS:
        return first
    if "/" not in name:
        if os.path.exists(os.path.join(os.path.dirname(source), name)):
            return folder_of_source(root, source)
        if name in TOP_HEADERS:
            return TOP_HEADERS[name]
    return None


def sources(root):
    for top in ["lib", "platform", "qorvpl", "vynplayerax"]:
        base = os.path.join(root, top)
        for folder, _, files in os.walk(base):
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
                target = folder_of_include(root, path, match.group(1))
                if target is not None and RANKS[target] > RANKS[own]:
                    upward += 1
                    rel = os.path.relpath(path, root)
                    print(f"{rel}:{number}: upward include of \"{match.group(1)}\" "
                          f"({own} may not include {target})")
    print(f"{checked} files checked, {upward} upward includes")
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main())
