#!/usr/bin/env python3
"""Checks the dumps of qorv_castdump.

  check_castdump.py golden TOOL GOLDEN ARG...   the dump of TOOL ARG... holds GOLDEN's lines
  check_castdump.py same TOOL KINDS ARGS1 ARGS2  two dumps agree on the line kinds KINDS

A golden file holds lines that must appear in the dump in the same order; numbers agree to
1e-6. A line "@complete KIND ..." says that the dump's lines of those kinds (first word) are
exactly the golden's; "@count KIND N" that the dump has N lines of that kind. "#" starts a comment line. KINDS is a comma list of first words, or
"all-but-file" for every line except the "file" lines.
"""
import subprocess
import sys


def run(tool, args):
    result = subprocess.run([tool] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("%s %s: exit %d\n%s" % (tool, " ".join(args), result.returncode,
                                         result.stderr.decode()))
    return result.stdout.decode().splitlines()


def number(token):
    try:
        return float(token)
    except ValueError:
        return None


def same_line(a, b):
    ta, tb = a.split(), b.split()
    if len(ta) != len(tb):
        return False
    for x, y in zip(ta, tb):
        if x == y:
            continue
        nx, ny = number(x), number(y)
        if nx is None or ny is None or abs(nx - ny) > 1e-6 * max(1.0, abs(nx)):
            return False
    return True


def kind(line):
    return line.split(" ", 1)[0]


def check_golden(tool, golden, args):
    dump = run(tool, args)
    expected = []
    complete = set()
    counts = {}
    with open(golden, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("@complete "):
                complete.update(line.split()[1:])
                continue
            if line.startswith("@count "):
                counts[line.split()[1]] = int(line.split()[2])
                continue
            expected.append(line)
    failures = []
    at = 0
    for line in expected:
        found = next((i for i in range(at, len(dump)) if same_line(dump[i], line)), None)
        if found is None:
            failures.append("missing (in order): " + line)
        else:
            at = found + 1
    for k in sorted(complete):
        got = [l for l in dump if kind(l) == k]
        want = [l for l in expected if kind(l) == k]
        if len(got) != len(want) or not all(same_line(g, w) for g, w in zip(got, want)):
            failures.append("the %s lines differ: %d in the dump, %d expected" %
                            (k, len(got), len(want)))
            for g in got:
                if not any(same_line(g, w) for w in want):
                    failures.append("  unexpected: " + g)
    for k, n in sorted(counts.items()):
        got = len([l for l in dump if kind(l) == k])
        if got != n:
            failures.append("%d %s lines, %d expected" % (got, k, n))
    if failures:
        print("\n".join(failures))
        print("---- dump ----")
        print("\n".join(dump))
        return 1
    return 0


def check_same(tool, kinds, args1, args2):
    a, b = run(tool, args1), run(tool, args2)
    if kinds == "all-but-file":
        keep = lambda l: kind(l) != "file"
    else:
        wanted = set(kinds.split(","))
        keep = lambda l: kind(l) in wanted
    a = [l for l in a if keep(l)]
    b = [l for l in b if keep(l)]
    if a != b:
        for x, y in zip(a, b):
            if x != y:
                print("first difference:\n  " + x + "\n  " + y)
                break
        print("%d and %d lines" % (len(a), len(b)))
        return 1
    if not a:
        print("no lines to compare")
        return 1
    return 0


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "golden":
        return check_golden(sys.argv[2], sys.argv[3], sys.argv[4:])
    if len(sys.argv) == 6 and sys.argv[1] == "same":
        return check_same(sys.argv[2], sys.argv[3], sys.argv[4].split(";"),
                          sys.argv[5].split(";"))
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
