#!/usr/bin/env python3
"""Prints the end of each failed test's output from ctest's log, so that it comes last in a long
run's output, where a reader of the tail finds it."""
import re
import sys

LINES = 40


def main():
    log = sys.argv[1] if len(sys.argv) > 1 else "build/Testing/Temporary/LastTest.log"
    try:
        text = open(log, encoding="utf-8", errors="replace").read()
    except OSError as error:
        print(f"no ctest log to read: {error}")
        return
    block = re.compile(r"^\d+/\d+ Test: (?P<name>\S+)\n.*?^Output:\n-+\n(?P<output>.*?)"
                       r"^<end of output>\n.*?^Test (?P<result>[^\n]*)\.$", re.S | re.M)
    for found in block.finditer(text):
        if found["result"] == "Passed":
            continue
        lines = found["output"].splitlines()
        print(f"--- {found['name']} ({found['result']}): its output's last {LINES} lines")
        print("\n".join(lines[-LINES:]))


if __name__ == "__main__":
    main()
