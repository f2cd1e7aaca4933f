#!/usr/bin/env python3
"""Prints python3's own cp932 decoding of every single byte and every double-byte code.

One line per code: the code in hex, a tab, then the decoded code points in hex separated by
spaces, or "-" when python3 cannot decode it.
"""
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))


def line(code: bytes) -> str:
    try:
        text = code.decode("cp932")
    except UnicodeDecodeError:
        return "%s\t-" % code.hex()
    return "%s\t%s" % (code.hex(), " ".join("%x" % ord(c) for c in text))


out = []
for b in range(256):
    if b not in LEADS:
        out.append(line(bytes([b])))
for lead in LEADS:
    for trail in TRAILS:
        out.append(line(bytes([lead, trail])))
sys.stdout.write("\n".join(out) + "\n")
