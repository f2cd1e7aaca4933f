#!/usr/bin/env python3
"""Compiles every source file of the engine, the platform layer and the programs on its own,
for syntax only, with the flags its target builds it with (read from BUILD/compile_commands.json).

A unity unit compiles a target's files together, so a file that leans on an include of a file
before it in the unit builds there and fails in a build of one unit a file; this pass finds
such a file whatever way BUILD was configured. A file that the build compiled on its own
already (the first of a unit, or one outside any unit, with no forced header) is not compiled
again: its unit began with it, so nothing before it could hide a missing include.

    python3 scripts/compile-alone.py [BUILD] [-j JOBS]

BUILD defaults to build/ beside this folder, JOBS to the number of cores this process may run
on. Exits 1 when a file fails (its compiler output is printed), 2 when BUILD has no
compile_commands.json.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

# The folders of the engine, the platform layer and the programs (the tests are left out).
CHECKED_FOLDERS = ("platform", "lib", "frontend", "qorvpl", "vynplayerax", "Plover", "boxsmith")

# Flags that take the next argument and that a syntax-only run must not keep: the source and
# output of the unit, the dependency files, and forced headers that would hide a missing include.
DROPPED_WITH_VALUE = {"-c", "-o", "-MF", "-MT", "-MQ", "-include", "-include-pch"}
DROPPED_ALONE = {"-MD", "-MMD", "-Winvalid-pch"}

UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def arguments_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def syntax_only(arguments, source):
    """The compile line for SOURCE alone: the target's flags, no output, no forced headers."""
    result = [arguments[0]]
    rest = arguments[1:]
    i = 0
    while i < len(rest):
        arg = rest[i]
        if arg in DROPPED_WITH_VALUE:
            i += 2
        elif arg == "-Xclang" and i + 1 < len(rest) and rest[i + 1] in ("-include", "-include-pch"):
            # A precompiled header reaches clang as "-Xclang -include(-pch) -Xclang FILE".
            i += 4
        elif arg in DROPPED_ALONE:
            i += 1
        else:
            result.append(arg)
            i += 1
    return result + ["-fsyntax-only", source]


def forces_headers(arguments):
    """True when the compile line forces a header or a precompiled header on its source."""
    return any(arg in ("-include", "-include-pch") for arg in arguments)


def checked(path, root):
    rel = os.path.relpath(path, root)
    return not rel.startswith("..") and rel.split(os.sep)[0] in CHECKED_FOLDERS


def collect(build, root):
    """(source, directory, compile line) for each checked source that the build compiled only
    after another file of its unity unit, and the number of checked sources it compiled alone."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found = {}
    alone = set()
    for entry in entries:
        directory = entry["directory"]
        path = os.path.normpath(os.path.join(directory, entry["file"]))
        arguments = arguments_of(entry)
        if "/Unity/unity_" in path.replace(os.sep, "/"):
            with open(path, encoding="utf-8") as f:
                sources = [os.path.normpath(os.path.join(os.path.dirname(path), s))
                           for s in UNITY_INCLUDE.findall(f.read())]
        else:
            sources = [path]
        if sources and not forces_headers(arguments):
            alone.add(sources[0])
        for source in sources:
            if checked(source, root) and source not in found:
                found[source] = (directory, syntax_only(arguments, source))
    built_alone = {source for source in found if source in alone}
    return {s: found[s] for s in found if s not in built_alone}, len(built_alone)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    parser.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)) or 1)
    options = parser.parse_args()

    if not os.path.isfile(os.path.join(options.build, "compile_commands.json")):
        print(f"compile-alone: no compile_commands.json in {options.build}", file=sys.stderr)
        return 2
    sources, built_alone = collect(os.path.abspath(options.build), root)
    if not sources and not built_alone:
        print("compile-alone: no source of the engine, platform or programs found", file=sys.stderr)
        return 2

    def run(source):
        directory, line = sources[source]
        done = subprocess.run(line, cwd=directory, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace")
        return source, done.returncode, done.stdout

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for done in concurrent.futures.as_completed([pool.submit(run, s) for s in sorted(sources)]):
            source, status, output = done.result()
            if status != 0:
                failed.append(source)
                print(f"compile-alone: {os.path.relpath(source, root)} does not compile on its own")
                print(output, end="" if output.endswith("\n") else "\n", flush=True)
    seconds = time.monotonic() - start
    print(f"compile-alone: {len(sources) - len(failed)} of {len(sources)} files compile on their own "
          f"({seconds:.0f} s, {options.jobs} jobs); {built_alone} more the build compiled alone")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
