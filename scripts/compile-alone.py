#!/usr/bin/env python3
"""Compiles every source file of the engine, the platform layer and the programs on its own,
for syntax only, with the flags its target builds it with (read from BUILD/compile_commands.json).

A unity unit compiles a target's files together, so a file that leans on an include of a file
before it in the unit builds there and fails in a build of one unit a file; this pass finds
such a file whatever way BUILD was configured. A file that the build compiled on its own
already (the first of a unit, or one outside any unit, with no forced header) is not compiled
again: its unit began with it, so nothing before it could hide a missing include.

With --compiler another compiler than BUILD's does the pass (scripts/test.sh gives g++ to a
clang build), so that a file only BUILD's compiler accepts fails too: then every source of the
engine, the platform layer and the programs is compiled on its own, and every unit of the test
programs as the build made it, their shared precompiled header made once with that compiler.

    python3 scripts/compile-alone.py [BUILD] [-j JOBS] [--compiler CXX]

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
import tempfile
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


def syntax_only(arguments, source, compiler=None):
    """The compile line for SOURCE alone: the target's flags, no output, no forced headers;
    COMPILER in place of the build's when given."""
    result = [compiler or arguments[0]]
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
        elif compiler and arg == "-Xclang":
            # What only clang reads (its precompiled header's making) goes with another compiler.
            i += 2
        else:
            result.append(arg)
            i += 1
    return result + ["-fsyntax-only", source]


def pch_header(arguments):
    """The header a compile line includes through a precompiled header, or None."""
    for i, arg in enumerate(arguments):
        if arg == "-include" and i + 1 < len(arguments) and arguments[i + 1].endswith(".hxx"):
            return arguments[i + 1]
        if (arg == "-include" and i > 0 and arguments[i - 1] == "-Xclang" and i + 2 < len(arguments)
                and arguments[i + 1] == "-Xclang" and arguments[i + 2].endswith(".hxx")):
            return arguments[i + 2]
    return None


def output_of(arguments):
    for i, arg in enumerate(arguments):
        if arg == "-o" and i + 1 < len(arguments):
            return arguments[i + 1]
    return ""


def forces_headers(arguments):
    """True when the compile line forces a header or a precompiled header on its source."""
    return any(arg in ("-include", "-include-pch") for arg in arguments)


def checked(path, root):
    rel = os.path.relpath(path, root)
    return not rel.startswith("..") and rel.split(os.sep)[0] in CHECKED_FOLDERS


def collect(build, root, compiler=None):
    """(source, directory, compile line) for each checked source that the build compiled only
    after another file of its unity unit (every checked source with COMPILER), and the number
    of checked sources it compiled alone."""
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
                found[source] = (directory, syntax_only(arguments, source, compiler))
    if compiler:
        return found, 0
    built_alone = {source for source in found if source in alone}
    return {s: found[s] for s in found if s not in built_alone}, len(built_alone)


def test_units(build, compiler, scratch):
    """(unit, directory, compile line) for each unit of the test programs, compiled whole by
    COMPILER for syntax only; the precompiled header they share is made by COMPILER once, in
    SCRATCH. None when that header does not compile (its output printed)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = {}
    pch_lines = {}
    for entry in entries:
        arguments = arguments_of(entry)
        output = output_of(arguments).replace(os.sep, "/")
        if not output.startswith("tests/"):
            continue
        if "-emit-pch" in arguments or output.endswith((".pch", ".gch")):
            pch_lines[pch_header(arguments)] = (entry["directory"], arguments)
            continue
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        units[path] = (entry["directory"], arguments)
    # Each header once: its lines less what only clang reads, its flags the header's own.
    made = {}
    for header, (directory, arguments) in pch_lines.items():
        if header is None:
            continue
        copy = os.path.join(scratch, f"pch{len(made)}.hxx")
        with open(header, encoding="utf-8") as f:
            text = "".join(line for line in f if "#pragma clang" not in line)
        with open(copy, "w", encoding="utf-8") as f:
            f.write(text)
        line = syntax_only(arguments, copy, compiler)[:-2]
        line = [a for a in line if a not in ("-fpch-instantiate-templates", "-x", "c++-header")]
        line += ["-x", "c++-header", copy, "-o", copy + ".gch"]
        done = subprocess.run(line, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace")
        if done.returncode != 0:
            print(f"compile-alone: the test programs' precompiled header does not compile with "
                  f"{compiler}")
            print(done.stdout, end="")
            return None
        made[header] = copy
    result = {}
    for path, (directory, arguments) in units.items():
        line = syntax_only(arguments, path, compiler)
        header = pch_header(arguments)
        if header in made:
            line[-2:-2] = ["-Winvalid-pch", "-include", made[header]]
        if "/Unity/unity_" in path.replace(os.sep, "/"):
            # In a unity unit each test file is an included file, where GCC takes a fixture
            # class in the anonymous namespace for a header's type (as tests/CMakeLists.txt
            # says for a GCC unity build).
            line[-2:-2] = ["-Wno-subobject-linkage"]
        result[path] = (directory, line)
    return result


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    parser.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)) or 1)
    parser.add_argument("--compiler", help="another compiler than the build's, for every source")
    options = parser.parse_args()

    if not os.path.isfile(os.path.join(options.build, "compile_commands.json")):
        print(f"compile-alone: no compile_commands.json in {options.build}", file=sys.stderr)
        return 2
    build = os.path.abspath(options.build)
    start = time.monotonic()
    sources, built_alone = collect(build, root, options.compiler)
    if not sources and not built_alone:
        print("compile-alone: no source of the engine, platform or programs found", file=sys.stderr)
        return 2
    scratch = tempfile.TemporaryDirectory(prefix="compile-alone-")
    units = {}
    if options.compiler:
        units = test_units(build, options.compiler, scratch.name)
        if units is None:
            return 1
    sources.update(units)

    def run(source):
        directory, line = sources[source]
        done = subprocess.run(line, cwd=directory, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace")
        return source, done.returncode, done.stdout

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for done in concurrent.futures.as_completed([pool.submit(run, s) for s in sorted(sources)]):
            source, status, output = done.result()
            if status != 0:
                failed.append(source)
                what = "as a unit" if source in units else "on its own"
                print(f"compile-alone: {os.path.relpath(source, root)} does not compile {what}"
                      f"{' with ' + options.compiler if options.compiler else ''}")
                print(output, end="" if output.endswith("\n") else "\n", flush=True)
    seconds = time.monotonic() - start
    scratch.cleanup()
    alone = len(sources) - len(units)
    if options.compiler:
        failed_units = len([s for s in failed if s in units])
        print(f"compile-alone: {alone - (len(failed) - failed_units)} of {alone} files on their "
              f"own and {len(units) - failed_units} of {len(units)} test units compile with "
              f"{options.compiler} ({seconds:.0f} s, {options.jobs} jobs)")
    else:
        print(f"compile-alone: {len(sources) - len(failed)} of {len(sources)} files compile on "
              f"their own ({seconds:.0f} s, {options.jobs} jobs); {built_alone} more the build "
              f"compiled alone")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
