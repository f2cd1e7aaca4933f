#!/usr/bin/env python3
"""Fails when product code starts a thread anywhere but the one thread entry.

Every thread of the engine, the programs and the control goes through platform/ThreadEntry.cpp
(StartThread, StartPosixThread), which catches whatever escapes the thread's work and tells it
once. A std::thread made with a body, a std::jthread, std::async or pthread_create anywhere else
in lib/, platform/, frontend/, the front ends and the tools is refused. A std::thread that is
only declared (a member, a default-made one a started thread is moved into) passes.
Comments and string literals are not read.
"""
import os
import re
import sys

FOLDERS = ["lib", "platform", "frontend", "qorvpl", "vynplayerax", "Plover", "boxsmith"]
ENTRY = "platform/ThreadEntry.cpp"
ENTRY_FILES = {ENTRY, "platform/ThreadEntry.h"}
SOURCES = (".cpp", ".cc", ".c", ".h", ".hpp")

REFUSED = [
    # std::thread(...), std::thread{...}, std::thread name(...), std::thread name{...}
    (re.compile(r"\bstd::thread\s*(\w+\s*)?[({]"), "std::thread started"),
    (re.compile(r"\bstd::jthread\b"), "std::jthread"),
    (re.compile(r"\bstd::async\b"), "std::async"),
    (re.compile(r"\bpthread_create\b"), "pthread_create"),
]

TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blanked(text):
    """The text with comments and literals blanked, line breaks kept."""
    return TOKENS.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def check(root):
    refused = []
    checked = 0
    for folder in FOLDERS:
        top = os.path.join(root, folder)
        for here, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(here, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                checked += 1
                if relative in ENTRY_FILES:
                    continue
                with open(path, encoding="utf-8", errors="replace") as text:
                    code = blanked(text.read())
                for number, line in enumerate(code.split("\n"), 1):
                    for pattern, what in REFUSED:
                        if pattern.search(line):
                            refused.append("%s:%d: %s outside the thread entry (%s)" %
                                           (relative, number, what, ENTRY))
    return checked, refused


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..")
    checked, refused = check(root)
    for line in refused:
        print(line)
    print("%d files checked, %d thread starts refused" % (checked, len(refused)))
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
