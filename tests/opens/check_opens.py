#!/usr/bin/env python3
"""Every file the program, the control, the converter and the engine read is opened by the one
open (platform/ReadOpen.cpp: a regular file only, never waited for). This check reads the
sources and fails on a raw open of a file for reading anywhere else:

- the system's open, open64, openat, creat, fopen, fopen64 and freopen (an open for writing,
  making or a folder handle, whose flags say O_WRONLY, O_CREAT, O_TMPFILE, O_DIRECTORY or
  O_PATH, reads no file's bytes and passes);
- a C++ file stream opened by name (std::ifstream or std::fstream made with a name, or a
  stream's open() called with one);
- a library's open by name: avformat_open_input with a name (ours passes "" and its own
  input), avio_open, FreeType's FT_New_Face, IMG_Load, mpg123_open, DGifOpenFileName, sf_open,
  SDL_RWFromFile, and Irrlicht's createReadFile, createAndOpenFile and getTexture.

ALLOWED lists the few exceptions, each with why it is safe; an entry that no longer matches
anything fails too, so that the list stays short and true.

Usage: check_opens.py SOURCE_ROOT [--no-exceptions]  (the latter for the check's own test tree)
"""
import os
import re
import sys

# The program, the control, the converter, the engine and the code they share (the cube tool is
# a command of its own that reads the list its user names).
FOLDERS = ["lib", "platform", "frontend", "qorvpl", "vynplayerax", "Plover"]

# (file, call) -> why the open is safe where it stands.
ALLOWED = {
    ("platform/ReadOpen.cpp", "open"):
        "the one open itself",
    ("platform/ReadOpen.cpp", "stream open"):
        "the one open's stream: it opens the descriptor's name of the file already checked",
    ("platform/HelperProcess.cpp", "open"):
        "/proc/PID/stat of a helper this process started: a kernel file, no name from outside",
    ("lib/scene/MeshLoaderHelper.cpp", "fopen"):
        "/proc/self/statm, a kernel file: no name from outside",
    ("lib/foundation/SysRuntime.cpp", "fopen"):
        "writes only: a read goes through OpenReadStdio just above it",
    ("lib/foundation/File.cpp", "open"):
        "File's own open(), which reads through the one open",
    ("lib/foundation/File.cpp", "stream open"):
        "reads open the descriptor's name of the file the one open checked; writes are the "
        "caller's own files",
    ("lib/scene/CGUITTFace.cpp", "FT_New_Face"):
        "opens the descriptor's name (/proc/self/fd/N) of the font the one open checked; a "
        "font names no other file",
    ("frontend/core/ScriptedDialogs.cpp", "ifstream"):
        "the tests' scripted answers: a FIFO read on purpose, only in the folder a test names "
        "in the environment",
    ("lib/scene/GuardedImageLoader.cpp", "getTexture"):
        "Irrlicht's file system, which opens every name through ScenePathArchive (mounted on "
        "every device) and so through the one open",
    ("lib/scene/GuardedImageLoader.cpp", "createAndOpenFile"):
        "Irrlicht's file system, as for getTexture: ScenePathArchive's one open",
    ("lib/scene/GuardedMeshLoad.cpp", "createAndOpenFile"):
        "Irrlicht's file system, as for getTexture: ScenePathArchive's one open",
    ("lib/scene/ScenePathArchive.cpp", "createAndOpenFile"):
        "an archive's member, asked of the archives mounted after this one",
}

NOT_A_READ = re.compile(r"\bO_(WRONLY|CREAT|TMPFILE|DIRECTORY|PATH)\b")

CALLS = [
    # (name, pattern of the call's start; the arguments follow the "(")
    ("open", re.compile(r"(?<![\w.>:])(?:::)?(?:open|open64|openat|creat)\s*\(")),
    ("fopen", re.compile(r"(?<![\w.>:])(?:::|std::)?(?:fopen|fopen64|freopen)\s*\(")),
    ("ifstream", re.compile(r"\b(?:std::)?(?:ifstream|fstream|basic_ifstream<[^>]*>|"
                            r"basic_fstream<[^>]*>)\s+\w+\s*[({]")),
    ("stream open", re.compile(r"(?:\b\w+\.|basic_fstream<[^>]*>::|basic_ifstream<[^>]*>::)"
                               r"open\s*\(")),
    ("avformat_open_input", re.compile(r"\bavformat_open_input\s*\(")),
    ("avio_open", re.compile(r"\bavio_open2?\s*\(")),
    ("FT_New_Face", re.compile(r"\bFT_New_Face\s*\(")),
    ("IMG_Load", re.compile(r"\bIMG_Load\w*\s*\(")),
    ("mpg123_open", re.compile(r"\bmpg123_open\s*\(")),
    ("DGifOpenFileName", re.compile(r"\bDGifOpenFileName\s*\(")),
    ("sf_open", re.compile(r"\bsf_open\s*\(")),
    ("SDL_RWFromFile", re.compile(r"\bSDL_RWFromFile\s*\(")),
    ("createReadFile", re.compile(r"(?:->|\.)createReadFile\s*\(")),
    ("createAndOpenFile", re.compile(r"(?:->|\.)createAndOpenFile\s*\(")),
    ("getTexture", re.compile(r"(?:->|\.)getTexture\s*\(")),
]


def blank_comments_and_strings(text):
    """The text with comments blanked and string literals emptied (kept as ""), line breaks kept,
    so that positions give the same line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            body = text[i + 1:j]
            out.append(c + "".join(ch if ch == "\n" else " " for ch in body) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(text, start):
    """The text between the "(" at or after `start` and its ")"."""
    at = text.find("(", start)
    if at < 0:
        return ""
    depth = 0
    for j in range(at, len(text)):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return text[at + 1:j]
    return text[at + 1:]


def stream_names(code):
    """The names of the file streams made in this file (ifstream, fstream and the File class)."""
    return set(re.findall(r"\b(?:std::)?(?:ifstream|fstream|basic_ifstream<[^>]*>|"
                          r"basic_fstream<[^>]*>)\s*&?\s*(\w+)", code))


def raw_opens(path, text):
    """(line, call) of each raw open in one source."""
    code = blank_comments_and_strings(text)
    streams = stream_names(code)
    found = []
    for name, pattern in CALLS:
        for match in pattern.finditer(code):
            args = arguments(code, match.end() - 1)
            if re.search(r"\b(?:void|int|bool)\s+(?:\w+::)?$", code[:match.start()]):
                continue  # a declaration or definition of a function named open, not a call
            if name == "open" and NOT_A_READ.search(args):
                continue
            if name == "fopen":
                # The mode as written (the literals are blanked in `code`, not moved).
                mode = arguments(text, match.end() - 1).split(",")[-1].strip()
                if mode.startswith('"') and re.search(r"[wa]", mode):
                    continue  # a write: not a read of a file's bytes
            if name == "ifstream" and not args.strip():
                continue  # made closed: opened by OpenReadStream
            if name == "stream open":
                owner = match.group(0).split(".")[0].split("::")[0]
                if "." in match.group(0) and owner not in streams:
                    continue  # not a file stream of this file
            if name == "avformat_open_input":
                parts = args.split(",")
                if len(parts) > 1 and parts[1].strip() == '""':
                    continue  # our own input, no name
            line = code.count("\n", 0, match.start()) + 1
            found.append((line, name))
    return sorted(found)


def main(root, exceptions=True):
    checked = 0
    refused = []
    used = set()
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".cc", ".hpp")):
                    continue
                path = os.path.join(base, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                checked += 1
                for line, call in raw_opens(relative, text):
                    if exceptions and (relative, call) in ALLOWED:
                        used.add((relative, call))
                    else:
                        refused.append(f"{relative}:{line}: raw {call} outside the one open")
    for entry in sorted(set(ALLOWED) - used if exceptions else []):
        refused.append(f"{entry[0]}: allowed {entry[1]} is no longer there: take it off the list")
    for line in refused:
        print(line)
    print(f"{checked} files checked, {len(refused)} raw opens refused")
    return 1 if refused else 0


if __name__ == "__main__":
    arguments_given = [a for a in sys.argv[1:] if a != "--no-exceptions"]
    sys.exit(main(arguments_given[0] if arguments_given else ".",
                  "--no-exceptions" not in sys.argv[1:]))
