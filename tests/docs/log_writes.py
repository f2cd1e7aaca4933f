"""The log lines the sources can write at WARNING or ERROR, read from the calls themselves.

Every line goes through `Log(__FILE__, __LINE__)(level, format, ...)`. A call whose level and
text are written in it (a number, a constant of its file, a string) is read as it stands. A
call that takes both from the message table (`Log::GetLevel`, `Log::GetMessageString`) is one of
the table's rows, which the table check covers. Any other call names its level or text by a
variable: READ_BY_HAND says, for each such call (its file and its first two arguments), what it
can write. A call that is neither is reported, so that a new one cannot slip past the guide.
"""

import os
import re

SOURCE_FOLDERS = ["lib", "frontend", "qorvpl", "vynplayerax", "platform", "Plover"]
LEVEL_WORDS = {1: "ERROR", 3: "WARNING"}
CALL = re.compile(r"\bLog\(__FILE__,\s*__LINE__\)\s*\(")
CONSTANT = re.compile(r"\b(?:const|constexpr)\s+int\s+(\w+)\s*=\s*(\d+)\s*;")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')

# Calls that name their level or text by a variable: (file, first argument, second argument)
# -> the (level, text) pairs they can write at WARNING or ERROR; "table" for a call that writes
# a row of the message table; ("wrapper", name) for the writer inside a function of that name,
# whose callers WRAPPERS reads.
READ_BY_HAND = {
    ("lib/capture/CToWMV.cpp", "1", '"%s"'): ("wrapper", "LogError"),
    ("lib/capture/CToWMV.cpp", "LogError", '"%s"'): [
        (1, "CaptureEncoder.Open(%s) %s"), (1, "The capture was not encoded."),
        (1, "CaptureEncoder.WriteSample[VIDEO](%s) %s"), (1, "CaptureEncoder.Flush() %s"),
        (1, "CImage.Load(%s) failed.(%s)")],
    ("lib/capture/CWAVFile.cpp", "1", '"%s"'): [
        (1, "CWAVFile::Open(%s) failed.(0x%08X)"), (1, "CWAVFile::Open(%s)-2 failed.(0x%08X)"),
        (1, "CWAVFile::ReadFormat(%s) failed.(0x%08X)"), (1, "CWAVFile::Read() failed.(0x%08X)")],
    # The store's failure to read a configuration file, before the box that tells it: 22.4 or
    # 22.5, or a refusal's line (the XML file entry of the guide).
    ("lib/player/QorvPlayer.cpp", "1", '"%s"'): "table",
    ("lib/foundation/ConfigData.cpp", "3", '"%s"'):
        [(3, "ConfigData: QORV_EXECUTION_FOLDER names no folder (%s); it is ignored.")],
    ("lib/foundation/archive/UnZipServices.cpp", "1", '"%s"'): ("wrapper", "UnZipLogError"),
    ("lib/foundation/HeadlessDialogs.cpp", "LevelOf(icon)",
     '"Message box \\"%s\\": %s [%s] answered %s"'):
        [(1, 'Message box "%s": %s [%s] answered %s')],
    # Lines a read ahead of its script line held back, written again by that line: each has
    # its own call where it was first written.
    ("lib/foundation/Log.cpp", "line.first", '"%s"'): [],
    ("lib/player/QorvEventReceiver.cpp", "ours", '"Irrlicht: %s"'): [],
    ("lib/player/QorvPlayer.cpp", "kLevelWarning", '"%s"'):
        [(3, "ConfigData: QORV_EXECUTION_FOLDER names no folder (%s); it is ignored.")],
    ("lib/player/QorvPlayer.cpp", "level",
     '"QorvPlayer: the rendering context cannot be taken here."'):
        [(3, "QorvPlayer: the rendering context cannot be taken here.")],
    ("lib/scene/Prop.cpp", "1", "secondOpenFormat"): "table",
    ("lib/script/ParserHeader.cpp", "Log::GetLevel(E_VYN_CLASS_PARSER, 1)", "format.c_str()"):
        "table",
    ("lib/script/ParserLog.h", "level", '"%s"'): "table",
    ("lib/script/ParserLog.h", "level", "format"): "table",
    ("lib/sound/QorvDirectSound.cpp", "level", "text"): "table",
}

# Functions that write their format at a fixed level: name -> (the file they are called in, or
# None for any, the level).
WRAPPERS = {
    "LogError": ("lib/capture/CToWMV.cpp", 1),
    "UnZipLogError": (None, 1),
}
TEXT_CONSTANT = re.compile(r'\bconst\s+CHAR8\s*\*\s*const\s+(\w+)\s*=\s*("(?:[^"\\]|\\.)*")\s*;')


def strip_comments(text):
    """The text with its comments blanked (strings kept), so that line numbers stay."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif text[i] in "\"'":
            quote = text[i]
            j = i + 1
            while j < len(text) and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def arguments(text, start):
    """The top-level arguments of the call whose "(" ends just before `start`."""
    depth = 0
    items = []
    current = []
    i = start
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                items.append("".join(current).strip())
                return items
            depth -= 1
        elif c == "," and depth == 0:
            items.append("".join(current).strip())
            current = []
            i += 1
            continue
        current.append(c)
        i += 1
    return items


def literal(expression):
    """The text of adjacent string literals; None when the expression is not only those."""
    expression = " ".join(expression.split())
    parts = STRING.findall(expression)
    if not parts or STRING.sub("", expression).strip():
        return None
    return "".join(parts).encode("utf-8").decode("unicode_escape").encode("latin-1").decode(
        "utf-8")


def levels(expression, constants):
    """The levels an expression can give; None when it cannot be read."""
    expression = " ".join(expression.split())
    if "?" in expression:
        _, _, branches = expression.partition("?")
        first, _, second = branches.partition(":")
        a, b = levels(first, constants), levels(second, constants)
        return None if a is None or b is None else a | b
    if expression.isdigit():
        return {int(expression)}
    if expression in constants:
        return {constants[expression]}
    return None


def writes(source):
    """([(level, text, place)] of the lines written at WARNING or ERROR outside the message
    table, [calls that cannot be read])."""
    found = []
    unread = []
    for folder in SOURCE_FOLDERS:
        for root, _, names in os.walk(os.path.join(source, folder)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(root, name)
                relative = os.path.relpath(path, source)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = strip_comments(f.read())
                constants = {k: int(v) for k, v in CONSTANT.findall(text)}
                texts = dict(TEXT_CONSTANT.findall(text))
                for wrapper, (where, level) in WRAPPERS.items():
                    if where in (None, relative):
                        for call in re.finditer(r"\b%s\(" % wrapper, text):
                            first = arguments(text, call.end())[:1]
                            if first and re.search(r"\b(char|CHAR8)\b", first[0]):
                                continue  # the wrapper's own declaration
                            place = "%s:%d" % (relative, text.count("\n", 0, call.start()) + 1)
                            if first and literal(first[0]) not in (None, "%s"):
                                found.append((level, literal(first[0]), place))
                                continue
                            key = (relative, wrapper, first[0] if first else "")
                            if isinstance(READ_BY_HAND.get(key), list):
                                found += [(lv, t, place) for lv, t in READ_BY_HAND[key]]
                            elif key not in READ_BY_HAND:
                                unread.append("%s: %s(%s, …)" % (place, wrapper, key[2]))
                for match in CALL.finditer(text):
                    args = arguments(text, match.end())
                    line = text.count("\n", 0, match.start()) + 1
                    if len(args) < 2:
                        continue
                    level, fmt = " ".join(args[0].split()), " ".join(args[1].split())
                    if "GetLevel(" in level and "GetMessageString(" in " ".join(args[1:]):
                        continue
                    if fmt == '"%s"' and len(args) > 2 and args[2] in texts:
                        fmt = texts[args[2]]
                    if fmt == '"%s"' and len(args) > 2 and literal(args[2]) is not None:
                        fmt = args[2]
                    text_of = literal(fmt)
                    if text_of == "%s":
                        text_of = None
                    level_of = levels(level, constants)
                    if text_of is not None and level_of is not None:
                        found += [(lv, text_of, "%s:%d" % (relative, line))
                                  for lv in level_of if lv in LEVEL_WORDS]
                        continue
                    key = (relative, level, fmt)
                    if key not in READ_BY_HAND:
                        unread.append("%s:%d: Log(…)(%s, %s, …)" % (relative, line, level, fmt))
                    elif isinstance(READ_BY_HAND[key], list):
                        found += [(lv, t, "%s:%d" % (relative, line)) for lv, t in READ_BY_HAND[key]]
    return found, unread
