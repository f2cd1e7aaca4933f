#!/usr/bin/env python3
"""Prints the ratio of the median times of the first command over the second from a hyperfine
JSON export: `hyperfine_ratio.py LABEL FILE.json`."""
import json
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: hyperfine_ratio.py LABEL FILE.json")
    with open(sys.argv[2]) as f:
        results = json.load(f)["results"]
    if len(results) != 2:
        sys.exit("hyperfine_ratio: two commands expected, found %d" % len(results))
    ours, reference = (r["median"] for r in results)
    print("%s: %.1f ms against %.1f ms, ratio (medians): %.2f" %
          (sys.argv[1], ours * 1e3, reference * 1e3, ours / reference))


if __name__ == "__main__":
    main()
