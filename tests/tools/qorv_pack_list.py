#!/usr/bin/env python3
"""Lists a content archive through Python's zipfile, one line per member in archive order:

    <UTF-8 flag 0|1> TAB <name> TAB <size> TAB <data as hex>

Names without the UTF-8 flag are read as cp932 (Shift-JIS). Exits 1 when a member's CRC does
not match its data.
"""
import sys
import zipfile


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: qorv_pack_list.py ARCHIVE\n")
        return 2
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", closefd=False)
    with zipfile.ZipFile(sys.argv[1], metadata_encoding="cp932") as archive:
        bad = archive.testzip()
        if bad is not None:
            sys.stderr.write("bad member: %s\n" % bad)
            return 1
        for info in archive.infolist():
            data = archive.read(info)
            out.write("%d\t%s\t%d\t%s\n" % (1 if info.flag_bits & 0x800 else 0, info.filename,
                                            len(data), data.hex()))
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
