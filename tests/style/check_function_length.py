#!/usr/bin/env python3
"""Fails when a function defined in a source file of the named folders is longer than the limit.

A function is counted from the first line of its head to its closing brace, both included: a
definition whose body opens at the end of a line and closes with a "}" at the start of a line
(the layout clang-format gives this tree), at namespace level or within one namespace.

    check_function_length.py LIMIT FOLDER...
"""

import os
import re
import sys

# A line that ends a function's head with its body's opening brace: a closing parenthesis,
# qualifiers or an initialiser list before it; not a type, a namespace or a control statement.
BODY_OPENS = re.compile(r"\)\s*(const)?\s*(noexcept)?\s*(override)?\s*(->\s*[\w:<>*& ]+)?\s*\{\s*$")
NOT_A_HEAD = re.compile(r"^\s*(if|for|while|switch|catch|do|else|namespace|class|struct|enum)\b")
HEAD_START = re.compile(r"^(template\s*<.*>\s*)?[A-Za-z_][\w:<>,*& ]*[\s*&]\**~?[\w:]+\s*\(")


def functions(path):
    """(name, first line, length) of each function defined at the top of `path`."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if HEAD_START.match(line) and not NOT_A_HEAD.match(line):
            # The head may run over several lines up to its opening brace.
            end = i
            while end < len(lines) and end < i + 12 and not BODY_OPENS.search(lines[end]) \
                    and not lines[end].rstrip().endswith(";"):
                end += 1
            if end < len(lines) and BODY_OPENS.search(lines[end]):
                close = end + 1
                while close < len(lines) and not lines[close].startswith("}"):
                    close += 1
                name = line.split("(")[0].split()[-1]
                found.append((name, i + 1, close - i + 1))
                i = close + 1
                continue
        i += 1
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    limit = int(sys.argv[1])
    over = []
    count = 0
    for folder in sys.argv[2:]:
        for root, _, names in os.walk(folder):
            for name in sorted(names):
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(root, name)
                for function, line, length in functions(path):
                    count += 1
                    if length > limit:
                        over.append(f"{path}:{line}: {function} is {length} lines (limit {limit})")
    for text in over:
        print(text)
    print(f"function length: {count} functions, {len(over)} over {limit} lines")
    return 1 if over or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
