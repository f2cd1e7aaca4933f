#!/usr/bin/python3
"""Keeps the user guides in docs/ true to the program.

    check_guides.py vocabulary SOURCE_DIR
    check_guides.py play SOURCE_DIR QORV_TRACE PLOVER_CONVERT PLOVER_DIR SAMPLES_DIR
    check_guides.py packages SOURCE_DIR BIN_DIR
    check_guides.py headers SOURCE_DIR CXX
    check_guides.py claims QORV_TRACE
    check_guides.py sayings SOURCE_DIR QORV_TRACE BIN_DIR
    check_guides.py labels SOURCE_DIR
    check_guides.py messages SOURCE_DIR

vocabulary: the command templates of lib/script/CommandTemplates.cpp are the vocabulary. The
reference page docs/commands.md names each command once, in a heading of its own, and gives
its parameters in the table that follows the heading; the check fails on a command or
parameter the page lacks, on one it names that does not exist, and on a default that differs
from the template's. Every guide's lines of script (in code blocks) and every command it names
in backquotes must exist too.

The conventions the check reads (docs/commands.md says them to writers as well):
- A command's heading is "### object:command", or "### command" for the commands without an
  object word. Any other third-level heading has a space in it ("### A scene with props").
- The first table after a command's heading whose header row begins "| parameter |" lists the
  parameters, one a row, the name in backquotes in the first column and the default in the
  second: the template's default in backquotes, **required** for a required one, "empty" for
  an empty one. A command without parameters has no such table.

The page's contents list (the lines "- [Group](#anchor)" before its first group) names each
group heading ("## ") in order, and the command index docs/command-index.md has one row for
each command, in alphabetical order: the command linked to its heading, its required
parameters (the template's "$" ones, in the template's order, or "none") and its group.

play: every code block of the guides whose first line is a script header ("//! QORV") is a
complete script. Each is played through qorv-trace on the null driver with the fake voice,
20 ms a frame, for a bounded number of frames; so is each FIL text shipped in the samples'
"fil" folder, converted with the shipped converter and its default description. A play fails
on an ERROR line in the player's log, a trace that fails, or a script whose end is not
reached within the frames; a FIL text with the default description fails on a WARNING line
too (correct input, and every direction of docs/fil.md's tables, logs none).

labels: every Japanese text that docs/program.md quotes is a text of the window, menu, dialog
or box its section is about, read from where the program takes it: the program's text table
qorvpl/data/menu.ini (by key prefix), the capture dialogs' table lib/capture/CToWMVDialogs.cpp,
the log's message table lib/foundation/MessageTable.cpp. A Japanese text is compared as its
runs of Japanese characters, so "QORV言語仕様Vesion2.0を…" is read as "言語仕様", "を…".

messages: the message reference docs/messages.md has a row for every WARNING and ERROR row of the
log's message table lib/foundation/MessageTable.cpp, with its id, its level and its texts in
both languages as the table has them, under an entry ("### ") that says its cause ("Cause: ")
and its fix ("Fix: "); no row names a message the table lacks. The failure names the ids that
lack a row.

packages: the Debian packages that docs/hosts.md tells a host machine to install are exactly
those the engine needs at run time: the packages of the libraries that the engine, the modules
it loads and its mesh loader helper name (readelf's NEEDED, resolved by ldd), of the speech
engines and the dictionary the shipped configuration names, of the Mesa vendor library behind
GLX and of the caption fonts of Fonts.xml (dpkg -S).

claims: statements of the guides that no example script shows, played through qorv-trace on
the null driver (160 x 120) and read back with --watch and the log: captions show without any
setcaption line and with one that gives no font; a second casting keeps the character's place;
drawing:move with speed 0 moves at once and is no mistake; a colour word of drawing:openbase
gives no fill and is not told; a title picture that is not found gives a white title and one
WARNING that names it.

sayings: what the guides say of the log and of the program's boxes, each a row of SAYINGS or
PROGRAM_SAYINGS that reads the guide's words (the check fails when they change) and the message
rows it compares with, and plays: through qorv-trace with the installed configuration in either
language (no sound device told once at the start; a correct script's INFO lines and no WARNING;
12.1 in the log's language; the voice that speaks for a voice type not found; OpenGL for the
Windows drivers and the device's refusal at its level, on a private Xvfb), and the player
program itself on a private Xvfb, its boxes answered from a named pipe so that each waits for
its answer as a real box does (the lines of a file it cannot play, an empty script and an
address that answers 404 are in the log while their boxes wait; a staging without its library
is told in a box of the configured language while the show named on the command line plays).

headers: each header the install gives a host (the install(FILES … DESTINATION include/qorv) of
lib/CMakeLists.txt) compiles on its own, warning-free, from the oldest C++ standard
docs/hosts.md names for it; so does each after <X11/Xlib.h> and <X11/Xutil.h>, and all of them
together after those.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

import log_writes

GUIDES = "docs"
REFERENCE = "commands.md"
TEMPLATES = os.path.join("lib", "script", "CommandTemplates.cpp")

# 6000 frames of 20 ms: two minutes of show, far more than any example holds.
FRAMES = 6000

failures = []


def fail(message):
    failures.append(message)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


# --- The vocabulary ----------------------------------------------------------------------------

TEMPLATE = re.compile(r'^\s*X\("([^"]*)"\)', re.M)


def templates(source):
    """{command key: [(parameter, default)]}, the key "object:command" or "command"."""
    vocabulary = {}
    for text in TEMPLATE.findall(read(os.path.join(source, TEMPLATES))):
        head, _, rest = text.partition("(")
        parameters = []
        for item in rest.rstrip(")").split(","):
            if item:
                name, _, default = item.partition("=")
                parameters.append((name, default))
        vocabulary[head] = parameters
    return vocabulary


def default_cell(default):
    """How the reference writes a template default."""
    if default == "$":
        return "**required**"
    if default == "":
        return "empty"
    return "`%s`" % default


COMMAND_HEADING = re.compile(r"^### (.*)$")
COMMAND_KEY = re.compile(r"^[a-z_0-9]+(:[a-z_0-9]+)?$")
TABLE_ROW = re.compile(r"^\|(.*)\|\s*$")


def reference_sections(text):
    """[(heading, [lines of its section])] for the third-level headings of the page."""
    sections = []
    for line in text.splitlines():
        match = COMMAND_HEADING.match(line)
        if match:
            sections.append((match.group(1).strip(), []))
        elif line.startswith("## "):
            sections.append((None, []))
        elif sections:
            sections[-1][1].append(line)
    return sections


def parameter_table(lines):
    """[(name cell, default cell)] of the section's parameter table; None when it has none."""
    rows = None
    for line in lines:
        match = TABLE_ROW.match(line)
        if rows is None:
            if match and match.group(1).split("|")[0].strip() == "parameter":
                rows = []
            continue
        if not match:
            break
        cells = [cell.strip() for cell in match.group(1).split("|")]
        if set(cells[0]) <= set("-: "):
            continue
        rows.append((cells[0], cells[1] if len(cells) > 1 else ""))
    return rows


def check_reference(source, vocabulary):
    text = read(os.path.join(source, GUIDES, REFERENCE))
    seen = set()
    for heading, lines in reference_sections(text):
        if heading is None or " " in heading:
            continue
        if not COMMAND_KEY.match(heading):
            fail("%s: heading '%s' is neither a command nor a titled section" % (REFERENCE, heading))
            continue
        if heading not in vocabulary:
            fail("%s: '%s' is not a command" % (REFERENCE, heading))
            continue
        if heading in seen:
            fail("%s: '%s' has two sections" % (REFERENCE, heading))
        seen.add(heading)
        expected = vocabulary[heading]
        rows = parameter_table(lines)
        if rows is None:
            if expected:
                fail("%s: '%s' has no parameter table" % (REFERENCE, heading))
            continue
        written = {}
        for name_cell, default in rows:
            name = name_cell.strip("`")
            if name in written:
                fail("%s: '%s' lists '%s' twice" % (REFERENCE, heading, name))
            written[name] = default
        names = [name for name, _ in expected]
        for name in written:
            if name not in names:
                fail("%s: '%s' has no parameter '%s'" % (REFERENCE, heading, name))
        for name, default in expected:
            if name not in written:
                fail("%s: '%s' lacks its parameter '%s'" % (REFERENCE, heading, name))
            elif written[name] != default_cell(default):
                fail("%s: '%s' gives '%s' the default %s, the command has %s"
                     % (REFERENCE, heading, name, written[name], default_cell(default)))
    for command in vocabulary:
        if command not in seen:
            fail("%s: the command '%s' has no section" % (REFERENCE, command))


def anchor(heading):
    """The link anchor a Markdown heading gets."""
    return re.sub(r"[^a-z0-9_\- ]", "", heading.lower()).replace(" ", "-")


CONTENTS_ITEM = re.compile(r"^- \[([^]]+)\]\(#([^)]+)\)$")
INDEX = "command-index.md"
INDEX_ROW = re.compile(r"^\| \[`([^`]+)`\]\(commands\.md#([^)]+)\) \| (.*) \| (.*) \|$")


def check_contents(source):
    lines = read(os.path.join(source, GUIDES, REFERENCE)).splitlines()
    first = next((i for i, line in enumerate(lines) if line.startswith("## ")), len(lines))
    listed = [CONTENTS_ITEM.match(line).groups() for line in lines[:first]
              if CONTENTS_ITEM.match(line)]
    groups = [line[3:].strip() for line in lines if line.startswith("## ")]
    expected = [(group, anchor(group)) for group in groups]
    if listed != expected:
        fail("%s: the contents list %s is not the groups %s" % (REFERENCE, listed, expected))


def check_index(source, vocabulary):
    groups = {}
    group = None
    for line in read(os.path.join(source, GUIDES, REFERENCE)).splitlines():
        if line.startswith("## "):
            group = line[3:].strip()
        match = COMMAND_HEADING.match(line)
        if match:
            groups[match.group(1).strip()] = group
    rows = []
    for line in read(os.path.join(source, GUIDES, INDEX)).splitlines():
        match = INDEX_ROW.match(line)
        if match:
            rows.append(match.groups())
        elif line.startswith("| [") or line.startswith("| `"):
            fail("%s: a row that is not '| [`command`](commands.md#anchor) | … | … |': %s"
                 % (INDEX, line))
    keys = [row[0] for row in rows]
    if keys != sorted(keys):
        fail("%s: the commands are not in alphabetical order" % INDEX)
    for key in sorted(set(vocabulary) - set(keys)):
        fail("%s: the command '%s' has no row" % (INDEX, key))
    for key, link, required, group in rows:
        if key not in vocabulary:
            fail("%s: '%s' is not a command" % (INDEX, key))
            continue
        if keys.count(key) > 1:
            fail("%s: '%s' has two rows" % (INDEX, key))
        if link != anchor(key):
            fail("%s: '%s' links to #%s, its heading is #%s" % (INDEX, key, link, anchor(key)))
        names = [name for name, default in vocabulary[key] if default == "$"]
        cell = ", ".join("`%s`" % name for name in names) if names else "none"
        if required != cell:
            fail("%s: '%s' gives the required parameters %s, the command has %s"
                 % (INDEX, key, required, cell))
        if group != groups.get(key):
            fail("%s: '%s' is in the group '%s' of %s, not '%s'"
                 % (INDEX, key, groups.get(key), REFERENCE, group))


OBJECTS = None
NAMED_COMMAND = re.compile(r"`([a-z]+):([a-z_0-9]+)")
SCRIPT_LINE = re.compile(r"^\s*(?:([a-z]+)\s*:\s*)?([a-z_0-9]+)\s*\((.*)\)\s*$")


def split_parameters(text):
    """The keys of a parameter list, commas inside double quotes kept."""
    keys = []
    for item in re.findall(r'(?:[^,"]|"[^"]*")+', text):
        key, equals, _ = item.partition("=")
        if equals:
            keys.append(key.strip())
    return keys


def code_blocks(text):
    """The code blocks of a Markdown text, each as its list of lines."""
    blocks = []
    block = None
    for line in text.splitlines():
        if line.startswith("```"):
            if block is None:
                block = []
            else:
                blocks.append(block)
                block = None
        elif block is not None:
            block.append(line)
    return blocks


def check_named(source, vocabulary):
    objects = {key.split(":")[0] for key in vocabulary if ":" in key}
    for path in sorted(glob.glob(os.path.join(source, GUIDES, "*.md"))):
        name = os.path.basename(path)
        text = read(path)
        for obj, command in NAMED_COMMAND.findall(text):
            if obj in objects and "%s:%s" % (obj, command) not in vocabulary:
                fail("%s: names `%s:%s`, which is no command" % (name, obj, command))
        for block in code_blocks(text):
            for line in block:
                match = SCRIPT_LINE.match(line)
                if not match or line.lstrip().startswith("//"):
                    continue
                obj, command, parameters = match.groups()
                if obj is not None and obj not in objects:
                    continue
                key = command if obj is None else "%s:%s" % (obj, command)
                if key not in vocabulary:
                    if obj is not None:
                        fail("%s: the line '%s' uses no command" % (name, line.strip()))
                    continue
                known = [parameter for parameter, _ in vocabulary[key]]
                for parameter in split_parameters(parameters):
                    if parameter not in known:
                        fail("%s: the line '%s' has no parameter '%s'"
                             % (name, line.strip(), parameter))


# --- Playing -----------------------------------------------------------------------------------

ERROR_LINE = re.compile(r"^\[[^]]*\] \[ERROR  \]")
WARNING_LINE = re.compile(r"^\[[^]]*\] \[WARNING\] \[[^]]*\] \[[^]]*\] (.*)$")
# The trace puts a fake voice in place of the speech engines and runs from a private folder
# without the voice files: what the engines say of their own set-up (at the line whose casting
# started them) is none of the show's.
VOICE_SETUP = re.compile(r"^(?:スクリプト \d+ 行目: )?(Voice|QorvOpenJTalk): ")
FRAME = re.compile(r"^(\d+) \S+ line=\d+ .* end=(\d)$")


def play(trace, script, label, warnings=False):
    """Plays one script file; fails on an ERROR line (with `warnings`, on a WARNING line of
    the show too), a failed trace or no end."""
    with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
        log = os.path.join(folder, "player.log")
        result = subprocess.run(
            [trace, "--frames", str(FRAMES), "--ms-per-frame", "20", "--fake-voice", "20",
             "--sound-clock", "--log", log, script],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600, cwd=folder)
        lines = []
        if os.path.exists(log):
            with open(log, "rb") as f:
                lines = f.read().decode("cp932", errors="replace").splitlines()
    errors = [line for line in lines if ERROR_LINE.match(line)]
    if warnings:
        for line in lines:
            match = WARNING_LINE.match(line)
            if match and not VOICE_SETUP.match(match.group(1)):
                errors.append(line)
    for line in errors:
        fail("%s: %s" % (label, line))
    if result.returncode != 0:
        fail("%s: qorv-trace exit %d: %s" % (label, result.returncode, result.stderr.strip()))
        return
    ended = None
    for row in result.stdout.splitlines():
        match = FRAME.match(row)
        if match and match.group(2) == "1":
            ended = int(match.group(1))
            break
    if ended is None:
        fail("%s: the end is not reached within %d frames" % (label, FRAMES))
    else:
        print("%s: ends at frame %d%s" % (label, ended, ", %d ERROR lines" % len(errors)
                                            if errors else ""))


def play_examples(source, trace):
    count = 0
    with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
        for path in sorted(glob.glob(os.path.join(source, GUIDES, "*.md"))):
            name = os.path.basename(path)
            for number, block in enumerate(code_blocks(read(path)), 1):
                if not block or not block[0].startswith("//! QORV"):
                    continue
                count += 1
                script = os.path.join(folder, "%s-%d.qorv3" % (name[:-3], number))
                with open(script, "w", encoding="utf-8") as f:
                    f.write("\n".join(block) + "\n")
                play(trace, script, "%s, code block %d" % (name, number))
    if count == 0:
        fail("the guides hold no complete script")


def play_fil_texts(convert, plover, samples, trace):
    texts = sorted(glob.glob(os.path.join(samples, "fil", "*.fis")))
    if len(texts) < 2:
        fail("the samples hold %d FIL texts, not an English and a Japanese one" % len(texts))
    with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
        for text in texts:
            label = os.path.basename(text)
            script = os.path.join(folder, label + ".qorv3")
            result = subprocess.run(
                [convert, "--plugin", os.path.join(plover, "libPlover.so"), "--fil",
                 os.path.join(plover, "defaultFil.fil"), "--in", text, "--out", script],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
            if result.returncode != 0:
                fail("%s: plover-convert exit %d: %s"
                     % (label, result.returncode, result.stderr.strip()))
                continue
            play(trace, script, label, warnings=True)


# --- The program's Japanese labels -------------------------------------------------------------

PROGRAM = "program.md"
MENU_INI = os.path.join("qorvpl", "data", "menu.ini")
CAPTURE_TEXTS = os.path.join("lib", "capture", "CToWMVDialogs.cpp")
MESSAGES = os.path.join("lib", "foundation", "MessageTable.cpp")
# A run of Japanese: CJK punctuation, kana, ideographs and full-width forms.
JAPANESE_RUN = re.compile("[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef]+")

# What each section of program.md speaks of: menu.ini keys by prefix, and the tables.
SECTION_SOURCES = {
    "Starting": ["STR_ERR_", "STR_INFO_"],
    "The window": ["STR_MN_", "STR_BT_"],
    "The editor": ["STR_ED_", "STR_INFO_SAVE", "STR_BT_"],
    "Settings": ["STR_CF_", "STR_MN_"],
    "Capturing a video": ["capture dialogs", "STR_MN_", "STR_ERR_CAPTURE_"],
    "The log": ["log messages", "STR_MN_", "STR_ERR_LOG_"],
}


def japanese_runs(text):
    return JAPANESE_RUN.findall(text.replace("\\n", "\n"))


def label_sources(source):
    """{source name: set of Japanese runs}."""
    sources = {}
    for line in read(os.path.join(source, MENU_INI)).splitlines():
        key, equals, value = line.partition("=")
        if equals and not line.startswith(";"):
            sources[key.strip()] = set(japanese_runs(value))
    capture = read(os.path.join(source, CAPTURE_TEXTS))
    rows = re.findall(r'\{CaptureText::\w+, [^,]+, L"([^"]*)"', capture)
    if len(rows) < 20:
        fail("only %d capture dialog texts read from %s" % (len(rows), CAPTURE_TEXTS))
    sources["capture dialogs"] = {run for row in rows for run in japanese_runs(row)}
    messages = re.findall(r'\{\d+, \d+, \{\d,\s*"((?:[^"\\]|\\.)*)"', read(os.path.join(source, MESSAGES)))
    if len(messages) < 100:
        fail("only %d log messages read from %s" % (len(messages), MESSAGES))
    sources["log messages"] = {run for text in messages for run in japanese_runs(text)}
    return sources


def check_labels(source):
    sources = label_sources(source)
    section = None
    for number, line in enumerate(read(os.path.join(source, GUIDES, PROGRAM)).splitlines(), 1):
        if line.startswith("## "):
            section = line[3:].strip()
            continue
        runs = japanese_runs(line)
        if not runs:
            continue
        if section not in SECTION_SOURCES:
            fail("%s:%d: Japanese in section '%s', which names no window: %s"
                 % (PROGRAM, number, section, " ".join(runs)))
            continue
        known = set()
        for name in SECTION_SOURCES[section]:
            for key, texts in sources.items():
                if key == name or (name.startswith("STR_") and key.startswith(name)):
                    known |= texts
        for run in runs:
            if run not in known:
                fail("%s:%d: '%s' is no text of what '%s' speaks of (%s)"
                     % (PROGRAM, number, run, section, ", ".join(SECTION_SOURCES[section])))


# --- The message reference ---------------------------------------------------------------------

MESSAGE_PAGE = "messages.md"
MESSAGE_ROW = re.compile(r'^\s*\{(\d+), (\d+), \{(\d),\s*"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)"\}\}',
                         re.M)
LEVELS = {"1": "ERROR", "3": "WARNING"}
LEVEL_WORDS = {1: "ERROR", 3: "WARNING"}
PAGE_ROW = re.compile(r"^\| (\d+\.\d+) \| (\w+) \| `(.*)` \| `(.*)` \|$")


def message_rows(source):
    """{"class.number": (level word, Japanese, English)} of the WARNING and ERROR rows."""
    text = read(os.path.join(source, MESSAGES))
    rows = MESSAGE_ROW.findall(text)
    written = len(re.findall(r"^\s*\{\d+, \d+, \{", text, re.M))
    if len(rows) != written or written < 100:
        fail("%s: %d message rows read of %d written" % (MESSAGES, len(rows), written))
    return {"%s.%s" % (c, n): (LEVELS[level], ja, en)
            for c, n, level, ja, en in rows if level in LEVELS}


LINE_ROW = re.compile(r"^\| (WARNING|ERROR) \| `(.*)` \|$")
WHERE = re.compile(r"^Where: (the program|a host|both)\b")
LEVEL_NUMBERS = {"ERROR": 1, "WARNING": 3}


def message_entries(source):
    """The entries of the message page: title, table rows, line rows, cause, fix, where."""
    entries = []
    for line in read(os.path.join(source, GUIDES, MESSAGE_PAGE)).splitlines():
        if line.startswith("### "):
            entries.append({"title": line[4:], "rows": [], "lines": [], "cause": "", "fix": "",
                            "where": ""})
        elif line.startswith("## "):
            entries.append(None)
        elif entries and entries[-1] is not None:
            entry = entries[-1]
            match = PAGE_ROW.match(line)
            if match:
                entry["rows"].append(match.groups())
            elif LINE_ROW.match(line):
                entry["lines"].append(LINE_ROW.match(line).groups())
            elif line.startswith("Cause: "):
                entry["cause"] = line[7:].strip()
            elif line.startswith("Fix: "):
                entry["fix"] = line[5:].strip()
            elif line.startswith("Where: "):
                entry["where"] = line
            elif line.startswith("Example: "):
                entry["example"] = line
    return list(filter(None, entries))


def check_messages(source):
    table = message_rows(source)
    seen = {}
    written = set()
    for entry in message_entries(source):
        if not (entry["rows"] or entry["lines"]) or not entry["cause"] or not entry["fix"]:
            fail("%s: the entry '%s' lacks its messages, its cause or its fix"
                 % (MESSAGE_PAGE, entry["title"]))
        if not WHERE.match(entry["where"]):
            fail("%s: the entry '%s' does not say where it can appear ('Where: the program', "
                 "'Where: a host' or 'Where: both')" % (MESSAGE_PAGE, entry["title"]))
        for ident, level, ja, en in entry["rows"]:
            if ident in seen:
                fail("%s: %s has two rows" % (MESSAGE_PAGE, ident))
            seen[ident] = entry["title"]
            if ident not in table:
                fail("%s: %s is no WARNING or ERROR of the message table" % (MESSAGE_PAGE, ident))
            elif (level, ja, en) != table[ident]:
                fail("%s: %s reads %s, the table has %s"
                     % (MESSAGE_PAGE, ident, (level, ja, en), table[ident]))
        for level, text in entry["lines"]:
            if (LEVEL_NUMBERS[level], text) in written:
                fail("%s: the %s line `%s` has two rows" % (MESSAGE_PAGE, level, text))
            written.add((LEVEL_NUMBERS[level], text))
    missing = sorted(set(table) - set(seen), key=lambda i: [int(n) for n in i.split(".")])
    if missing:
        fail("%s has no entry for the messages %s: add a row with the texts of %s, the cause "
             "and the fix" % (MESSAGE_PAGE, ", ".join(missing), MESSAGES))
    lines, unread = log_writes.writes(source)
    for place in unread:
        fail("%s: a log line whose level or text cannot be read from the call: say in "
             "READ_BY_HAND of tests/docs/log_writes.py what it can write" % place)
    sources = {}
    for level, text, place in lines:
        sources.setdefault((level, text), place)
    for (level, text), place in sorted(sources.items(), key=lambda item: item[1]):
        if (level, text) not in written:
            fail("%s writes the %s line `%s`, which %s lacks: add the row '| %s | `%s` |' to "
                 "the entry that gives its cause, its fix and where it can appear"
                 % (place, LEVEL_WORDS[level], text, MESSAGE_PAGE, LEVEL_WORDS[level], text))
    for level, text in sorted(written - set(sources), key=lambda item: item[1]):
        fail("%s: no source writes the %s line `%s`" % (MESSAGE_PAGE, LEVEL_WORDS[level], text))


def check_message_check(source):
    """The message check itself fails on what it is for: a new WARNING line without a row, a
    row no source writes, and a call whose text it cannot read. Planted in a copy of the page
    and a source folder of one file beside the real message table."""
    with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
        os.makedirs(os.path.join(folder, GUIDES))
        os.makedirs(os.path.join(folder, "lib", "foundation"))
        os.symlink(os.path.join(source, MESSAGES), os.path.join(folder, MESSAGES))
        page = read(os.path.join(source, GUIDES, MESSAGE_PAGE))
        with open(os.path.join(folder, GUIDES, MESSAGE_PAGE), "w", encoding="utf-8") as f:
            f.write(page)
        with open(os.path.join(folder, "lib", "Planted.cpp"), "w", encoding="utf-8") as f:
            f.write('void A() {\n    Log(__FILE__, __LINE__)(3, "Planted: a new line. [%s]", n);\n'
                    '    Log(__FILE__, __LINE__)(1, "%s", held.c_str());\n'
                    '    Log(__FILE__, __LINE__)(kLevelError, "Picture: The image is refused (%s). '
                    '[%s]", why, n);\n}\n'
                    'const int kLevelError = 1;\n')
        global failures
        real = failures
        failures = []
        check_messages(folder)
        told, failures = failures, real
    expected = [
        "lib/Planted.cpp:2 writes the WARNING line `Planted: a new line. [%s]`, which "
        "messages.md lacks",
        "lib/Planted.cpp:3: Log(…)(1, \"%s\", …): a log line whose level or text cannot be read",
        "messages.md: no source writes the WARNING line `Sound: The file is too large. [%s]`",
    ]
    for want in expected:
        if not any(line.startswith(want) for line in told):
            fail("the message check does not tell '%s'; it tells %s" % (want, told))
    if any("Picture: The image is refused" in line for line in told):
        fail("the message check tells a line the page has: %s" % told)


# --- The packages a host machine needs ------------------------------------------------------

PACKAGE_BLOCK = "<!-- run-time packages -->"
# The engine, the modules it loads by name beside itself, and the helper it starts.
ENGINE_FILES = ["libqorvcoreC.so", "libqorvsdl.so", "libqorvmedia.so", "libqorvxml.so",
                "libqorvhttp.so", "qorv-meshload"]


def documented_packages(source):
    text = read(os.path.join(source, GUIDES, "hosts.md"))
    at = text.find(PACKAGE_BLOCK)
    if at < 0:
        fail("hosts.md: no '%s' block" % PACKAGE_BLOCK)
        return set()
    blocks = code_blocks(text[at:])
    words = " ".join(blocks[0]).replace("\\", " ").split() if blocks else []
    if words[:2] != ["apt-get", "install"]:
        fail("hosts.md: the run-time packages are not an apt-get install line")
        return set()
    return set(words[2:])


def candidates(path):
    """The names dpkg may know a file by: as given, resolved, and across the merged /usr."""
    real = os.path.realpath(path)
    names = [path, real]
    for name in (path, real):
        if name.startswith("/usr/"):
            names.append(name[4:])
        else:
            names.append("/usr" + name)
    return list(dict.fromkeys(names))


def packages_of(paths):
    """{path: the Debian package that installed it}, by one dpkg -S over every name."""
    names = {name: path for path in paths for name in candidates(path)}
    result = subprocess.run(["dpkg", "-S"] + list(names), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    owners = {}
    for line in result.stdout.splitlines():
        package, _, name = line.partition(": ")
        if name in names:
            owners.setdefault(names[name], package.split(":")[0].split(",")[0].strip())
    for path in paths:
        if path not in owners:
            fail("no package installed %s" % path)
    return owners


def needed_libraries(path):
    """{soname: resolved path} of the NEEDED entries of an ELF file."""
    dynamic = subprocess.run(["readelf", "-d", path], stdout=subprocess.PIPE, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
    resolved = {}
    for line in subprocess.run(["ldd", path], stdout=subprocess.PIPE, text=True).stdout.splitlines():
        match = re.match(r"\s*(\S+) => (/\S+)", line)
        if match:
            resolved[match.group(1)] = match.group(2)
    result = {}
    for name in needed:
        if name.startswith("ld-linux"):
            result[name] = "/lib64/" + name
        elif name in resolved:
            result[name] = resolved[name]
        else:
            fail("%s needs %s, which ldd does not find" % (os.path.basename(path), name))
    return result


def shared_library(soname):
    """The path ldconfig gives for a library the engine loads by name."""
    listing = subprocess.run(["ldconfig", "-p"], stdout=subprocess.PIPE, text=True).stdout
    match = re.search(r"^\s*%s \(libc6,x86-64\) => (\S+)$" % re.escape(soname), listing, re.M)
    if not match:
        fail("ldconfig knows no %s" % soname)
    return match.group(1) if match else None


def configured_item(config, name):
    match = re.search(r'<Item name="%s" type="path">([^<]+)</Item>' % name, config)
    return match.group(1) if match else None


def needed_packages(bin_dir):
    """{package: why} of everything the engine needs at run time."""
    wanted = {}

    def need(path, why):
        if path:
            wanted.setdefault(path, why)

    for name in ENGINE_FILES:
        path = os.path.join(bin_dir, name)
        if not os.path.exists(path):
            fail("%s is not built" % path)
            continue
        for soname, library in needed_libraries(path).items():
            if not os.path.realpath(library).startswith(os.path.realpath(bin_dir)):
                need(library, "%s needs %s" % (name, soname))
    config = read(os.path.join(bin_dir, "VynConfig.xml"))
    for item in ("Command", "Dictionary"):
        need(configured_item(config, item), "the Japanese speech's %s" % item)
    # The English speech engine is loaded by name; GLX dispatches to the Mesa vendor library.
    need(shared_library("libespeak-ng.so.1"), "the English speech")
    need(shared_library("libGLX_mesa.so.0"), "OpenGL through GLX")
    fonts = read(os.path.join(bin_dir, "Fonts.xml"))
    installed = {name.lower(): os.path.join(folder, name)
                 for folder, _, names in os.walk("/usr/share/fonts") for name in names}
    for font in re.findall(r'<FontInfo Useful="YES"[^>]* File="([^"]+)"', fonts):
        if font.lower() not in installed:
            fail("the caption font %s of Fonts.xml is not installed" % font)
        else:
            need(installed[font.lower()], "the caption font %s" % font)
    needs = {}
    for path, package in packages_of(list(wanted)).items():
        needs.setdefault(package, wanted[path])
    return needs


def check_packages(source, bin_dir):
    listed = documented_packages(source)
    needs = needed_packages(bin_dir)
    for package in sorted(set(needs) - listed):
        fail("hosts.md does not list %s (%s)" % (package, needs[package]))
    for package in sorted(listed - set(needs)):
        fail("hosts.md lists %s, which the engine does not need" % package)


# --- Statements of the guides, played ----------------------------------------------------------

STAGE = """//! QORV Version 3.0
skipscript(switch=on)
character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)
character:openmodel(model=sep12, filename=samples/characters/sep12/char.bm)
character:setvoice(name=A, voicetype=man_en)
"""

# (what the guides say, the lines after STAGE, --watch, [(pattern the watch line must hold)],
#  the WARNING lines about script lines expected in the log, by their ends, in the trace's
#  language, Japanese[, the frames of 20 ms played, 30 when left out]).
CLAIMS = [
    ("a caption shows without setcaption",
     "skipscript(switch=off)\ncharacter:talk(name=A, text=\"Hello.\", wait=no)\nwait(time=0.2)\n",
     "drawing:SuperCaption", [r"display=1 .*text=\"Hello\.\""], []),
    # Half a second of speech, then the caption leaves a second later (of the two seconds).
    ("a caption without setcaption leaves a second after its speech",
     "skipscript(switch=off)\ncharacter:talk(name=A, text=\"Hello.\", wait=no)\nwait(time=3)\n",
     "drawing:SuperCaption", [r"text=\"\""], [], 100),
    ("a caption shows after setcaption(switch=on) without a font",
     "setcaption(switch=on)\nskipscript(switch=off)\n"
     "character:talk(name=A, text=\"Hello.\", wait=no)\nwait(time=0.2)\n",
     "drawing:SuperCaption", [r"display=1 .*text=\"Hello\.\""], []),
    ("setcaption(switch=off) hides captions",
     "setcaption(switch=off)\nskipscript(switch=off)\n"
     "character:talk(name=A, text=\"Hello.\", wait=no)\nwait(time=0.2)\n",
     "drawing:SuperCaption", [r"text=\"\""], []),
    ("the first casting puts a character at the origin",
     "character:casting(name=A, model=sep30)\nskipscript(switch=off)\nwait(time=0.1)\n",
     "character:A", [r"root=\(0\.000,[0-9.]+,0\.000\)"], []),
    ("a second casting keeps the place",
     "character:casting(name=A, model=sep30)\ncharacter:position(name=A, x=1.5, z=-0.5)\n"
     "character:casting(name=A, model=sep12)\nskipscript(switch=off)\nwait(time=0.1)\n",
     "character:A", [r"root=\(1\.500,[0-9.]+,-0\.500\)"], []),
    # 30% of 160 across from the middle: the base's middle at 128, its left edge at 88.
    ("drawing:move with speed 0 moves at once",
     "drawing:openbase(name=D, width=50%, height=50%, color=#0000ff)\nskipscript(switch=off)\n"
     "drawing:move(name=D, x=30%, speed=0)\n",
     "drawing:D", [r"rect=\(88,30,80,60\)"], []),
    ("a colour word gives no fill, untold",
     "drawing:openbase(name=D, color=blue)\nskipscript(switch=off)\nwait(time=0.1)\n",
     "drawing:D", [r"alpha=-1 "], []),
    ("a colour code fills",
     "drawing:openbase(name=D, color=#0000ff)\nskipscript(switch=off)\nwait(time=0.1)\n",
     "drawing:D", [r"color=0000ff alpha=255 "], []),
    # messages.md, 14.36: the text left out is shown as written.
    ("the text after a command is told as it is written",
     "skipscript(switch=off)\nwait(time=0.1)   wait(time=2,  x=\"a  b\")  // note\n",
     "drawing:SuperCaption", [r"display=1 "],
     ["の後の文字列は読みません（1 行に 1 つのコマンドです）: wait(time=2,  x=\"a  b\")"]),
    ("a title picture that is not found: a white title and a WARNING",
     "title:on(bg=nosuch.png, text=\"Hi\")\nskipscript(switch=off)\nwait(time=0.1)\n",
     "drawing:TITLE", [r"display=1 .*color=ffffff "],
     ["title:on: bg=nosuch.png のファイルが見つかりません。このファイルからは何も読み込みません。"]),
]

WARNING_LINE = re.compile(r"^\[[^]]*\] \[WARNING\] \[[^]]*\] \[[^]]*\] (.*)$")


def check_claims(trace):
    with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
        for claim, lines, watch, patterns, warnings, *frames in CLAIMS:
            script = os.path.join(folder, "claim.qorv3")
            with open(script, "w", encoding="utf-8") as f:
                f.write(STAGE + lines)
            log = os.path.join(folder, "player.log")
            result = subprocess.run(
                [trace, "--frames", str(frames[0] if frames else 30), "--ms-per-frame", "20",
                 "--fake-voice", "20",
                 "--watch", watch, "--log", log, script],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120,
                cwd=folder)
            watched = [row for row in result.stdout.splitlines()
                       if row.startswith("  %s " % watch)]
            if result.returncode != 0 or not watched:
                fail("%s: qorv-trace exit %d, no watch of %s: %s"
                     % (claim, result.returncode, watch, result.stderr.strip()))
                continue
            for pattern in patterns:
                if not re.search(pattern, watched[-1]):
                    fail("%s: %s does not hold %s" % (claim, watched[-1].strip(), pattern))
            with open(log, "rb") as f:
                told = [m.group(1) for m in map(WARNING_LINE.match,
                                                f.read().decode("cp932", "replace").splitlines())
                        if m and "行目" in m.group(1) and not VOICE_SETUP.match(m.group(1))]
            if len(told) != len(warnings) or any(
                    not line.endswith(want) for line, want in zip(told, warnings)):
                fail("%s: the log tells %s, not %s" % (claim, told, warnings))


# --- Sayings of the guides about the log, played --------------------------------------------

LOG_LINE = re.compile(r"^\[[^]]*\] \[(\w+)\s*\] \[[^]]*\] \[[^]]*\] (.*)$")
SCRIPT_LINE_HEAD = re.compile(r"^(?:スクリプト \d+ 行目: |Script line \d+: )")
JAPANESE = re.compile("[\u3040-\u30ff\u4e00-\u9fff]")


def log_lines(path):
    """[(level, text)] of a player's log, the lines that continue one left out."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        rows = f.read().decode("cp932", "replace").splitlines()
    return [(m.group(1), m.group(2)) for m in map(LOG_LINE.match, rows) if m]


def format_pattern(text):
    """A regular expression of a log line's format as the guide writes it: each conversion
    (%s, %d, %ld, %u) stands for any text."""
    parts = re.split(r"%(?:l?[sdu]|#x)", text)
    return "".join(re.escape(part) + ("(.*?)" if i < len(parts) - 1 else "")
                   for i, part in enumerate(parts)) + "$"


def guide_row(source, page, start):
    """The backquoted line of the guide's table row whose text begins with `start`; the row of
    an id ("| 12.1 | ERROR | `ja` | `en` |") gives (ja, en)."""
    for line in read(os.path.join(source, GUIDES, page)).splitlines():
        cells = re.findall(r"`([^`]*)`", line)
        if line.startswith("| ") and cells and cells[0].startswith(start):
            return tuple(cells) if len(cells) > 1 else cells[0]
        match = PAGE_ROW.match(line)
        if match and match.group(1) == start:
            return match.group(3), match.group(4)
    fail("%s: no row of `%s`" % (page, start))
    return None


def guide_says(source, page, words):
    """True when the guide (a page of docs/, or a path from the source root) holds `words`,
    its line breaks and indents read as blanks; the check fails when it does not."""
    path = os.path.join(source, page) if "/" in page else os.path.join(source, GUIDES, page)
    if " ".join(read(path).split()).find(words) < 0:
        fail("%s no longer says '%s': mend the saying's check with the guide" % (page, words))
        return False
    return True


def with_language(config_text, language):
    return re.sub(r'(<Item name="Language" type="char">)\w+(</Item>)', r"\g<1>%s\2" % language,
                  config_text)


class Xvfb:
    """A private X server for the sayings that need a display (GLX on or off)."""

    def __init__(self, glx):
        read_end, write_end = os.pipe()
        # -noreset: the engine's first device may be the server's only client, and a server
        # that resets when it goes refuses the next one for a moment.
        args = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp", "-noreset"] + ([] if glx else ["-extension", "GLX"])
        self.server = subprocess.Popen(args, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=30)


def tone_file(folder):
    """A short tone as a WAVE file in `folder`."""
    import math
    import struct
    import wave
    path = os.path.join(folder, "tone.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.125)))
                               for i in range(4410)))
    return path


def run_trace(trace, folder, config, script, options=(), env=None, display=None):
    """Plays `script` (lines after STAGE) with the configuration text `config`; (exit status,
    standard output, the log's lines)."""
    with open(os.path.join(folder, "config.xml"), "w", encoding="utf-8") as f:
        f.write(config)
    with open(os.path.join(folder, "saying.qorv3"), "w", encoding="utf-8") as f:
        f.write(script)
    log = os.path.join(folder, "player.log")
    if os.path.exists(log):
        os.remove(log)
    environment = dict(os.environ)
    environment.update(env or {})
    environment["DISPLAY"] = display or ""
    result = subprocess.run(
        [trace, "--frames", "60", "--ms-per-frame", "20", "--log", log, "--config",
         os.path.join(folder, "config.xml")] + list(options) + ["saying.qorv3"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300, cwd=folder,
        env=environment)
    return result.returncode, result.stdout, log_lines(log)


def saying_no_sound_device(source, run):
    """messages.md and program.md: no sound device is told once, at the start, with no script
    line; a sound played later tells nothing more."""
    said = guide_says(source, "messages.md", "It is told once, at the start") and \
        guide_says(source, "program.md", "told once at the start")
    row = guide_row(source, "messages.md", "QorvDirectSound: No sound device")
    status, _, lines = run("ja", STAGE + "skipscript(switch=off)\n"
                           "sound:playfile(filename=tone.wav)\nwait(time=0.3)\n",
                           env={"SDL_AUDIODRIVER": "nosuch"})
    told = [i for i, (level, text) in enumerate(lines)
            if level == "WARNING" and re.match(format_pattern(row), text)]
    first_line = next((i for i, (_, text) in enumerate(lines) if SCRIPT_LINE_HEAD.match(text)),
                      len(lines))
    played = [i for i, (_, text) in enumerate(lines) if "Sound output: null" in text]
    if not said or status != 0 or len(told) != 1 or told[0] > first_line or not played or \
            played[0] < told[0]:
        return "the log tells it at %s (a script line's first at %d, the silent output opened "\
            "at %s): %s" % (told, first_line, played, lines[:12])
    return None


def saying_correct_script(source, run):
    """script.md, program.md and the shipped VynConfig.xml: a correct script writes INFO lines
    (the engine starting, its renderer, its sound, stopping) and no WARNING or ERROR."""
    said = all([guide_says(source, "script.md", "a correct script writes no WARNING or ERROR in "
                           "it (the INFO lines there tell the engine starting and stopping, its "
                           "renderer and its sound; on a machine without a sound card one "
                           "WARNING says so, whatever the script)"),
                guide_says(source, "program.md", "the engine's start and stop at INFO"),
                guide_says(source, "lib/foundation/data/VynConfig.xml",
                           "for a correct one it holds only INFO lines (the engine starting, its "
                           "renderer and sound device, stopping)")])
    status, _, lines = run("en", STAGE + "character:casting(name=A, model=sep30)\n"
                           "skipscript(switch=off)\nsound:playfile(filename=tone.wav)\n"
                           "character:talk(name=A, text=\"Hello.\")\n",
                           options=["--fake-voice", "20"], env={"SDL_AUDIODRIVER": "dummy"})
    # The shipped level 3 writes ERROR, INFO and WARNING.
    kept = [(level, text) for level, text in lines if level in ("ERROR", "INFO", "WARNING")]
    wrong = [text for level, text in kept if level != "INFO"]
    infos = [text for level, text in kept if level == "INFO"]
    wanted = ["Creating Vyn core engine.", "Driver type selected for creating device is",
              "QorvDirectSound: Sound output: sdl", "Deleting Vyn core engine."]
    missing = [w for w in wanted if not any(text.startswith(w) for text in infos)]
    if not said or status != 0 or wrong or missing:
        return "WARNING or ERROR %s; INFO lacks %s" % (wrong, missing)
    return None


def saying_motion_language(source, run):
    """messages.md, 12.1: a motion file that cannot be read is told in the log's language, its
    detail too."""
    said = guide_says(source, "messages.md", "the detail says which, in the log's language")
    japanese, english = guide_row(source, "messages.md", "12.1")
    faults = []
    for language, row in (("ja", japanese), ("en", english)):
        status, _, lines = run(language, STAGE + "character:casting(name=A, model=sep30)\n"
                               "skipscript(switch=off)\n"
                               "character:openmocap(motion=wave, filename=nosuch.bvh)\n")
        told = [m for m in (re.search(format_pattern(row), text) for level, text in lines
                            if level == "ERROR") if m]
        if status != 0 or len(told) != 1 or \
                bool(JAPANESE.search(told[0].group(2))) != (language == "ja"):
            faults.append("%s: %s" % (language, [text for level, text in lines
                                                 if level == "ERROR"]))
    return None if said and not faults else "; ".join(faults)


def saying_voice_not_found(source, run):
    """messages.md: a voice type that is not found is told with the voice that really speaks:
    under the English configuration the one man_en names."""
    said = guide_says(source, "messages.md", "The WARNING names the default voice the character "
                      "speaks with instead, by the name its engine gives it (under the English "
                      "configuration `eSpeak NG English (America)`, the voice `man_en` names)")
    row = guide_row(source, "messages.md", "Voice: Voice Type '%s' was not found. Voice")
    status, out, lines = run("en", STAGE + "character:casting(name=B, model=sep30)\n"
                             "character:setvoice(name=B, voicetype=nosuch)\n"
                             "skipscript(switch=off)\ncharacter:talk(name=B, text=\"Hi.\")\n",
                             options=["--watch", "voice:B"], env={"SDL_AUDIODRIVER": "dummy"})
    told = [m for m in (re.search(format_pattern(row), text) for level, text in lines
                        if level == "WARNING") if m]
    man_en = [m.group(1) for m in (re.search(r"Voice Type = \[man_en\], Voice synthesis engine "
                                             r"name = \[[^]]*\], Voice name = \[([^]]*)\]", text)
                                   for _, text in lines) if m]
    engines = re.findall(r"^  voice:B engine=(\S+)", out, re.M)
    if not said or status != 0 or len(told) != 1 or told[0].group(1) != "nosuch" or \
            told[0].group(3) != "eSpeak NG English (America)" or man_en[:1] != [told[0].group(3)] \
            or engines[-1:] != [told[0].group(2)]:
        return "told %s; man_en speaks with %s; the character speaks through %s" % (
            [m.group(0) for m in told], man_en, engines[-1:])
    return None


def saying_opengl_names(source, run):
    """hosts.md: DriverType 3 and 4 are replaced by OpenGL, told at INFO; no line names a
    Windows driver. messages.md: on a display without GLX the renderer used instead is told at
    WARNING; the device's X error is told at INFO when the device is made all the same and only
    the vertical sync is refused (a virtual display refuses it now and then, so that run is
    tried a few times for its line)."""
    said = all([guide_says(source, "hosts.md", "| 3, 4 | the Windows drivers, which this system "
                           "replaces by OpenGL (told at INFO in the log) |"),
                guide_says(source, "messages.md", "most often OpenGL on a display without GLX"),
                guide_says(source, "messages.md", "The first line is written at INFO, not "
                           "WARNING, when the device is made all the same and only the vertical "
                           "sync the configuration asks for is refused")])
    making_row = guide_row(source, "messages.md", "QorvPlayer: making the '%s' device")
    instead_row = guide_row(source, "messages.md", "QorvPlayer: '%s' gave no device")
    faults = []
    for glx in (False, True):
        server = Xvfb(glx=glx)
        try:
            for attempt in range(3 if glx else 1):
                status, _, lines = run("en", "//! QORV Version 3.0\nwait(time=0.1)\n",
                                       options=["--driver", "4", "--vsync"],
                                       env={"SDL_AUDIODRIVER": "dummy"}, display=server.display)
                making = [(level, text) for level, text in lines
                          if re.match(format_pattern(making_row), text)]
                if making:
                    break
        finally:
            server.close()
        # The drivers' names as the log writes them ("Direct3D(9)"); 18.3's text names the kind.
        windows = [text for _, text in lines if "Direct3D(" in text]
        chosen = [level for level, text in lines
                  if text == "Driver type selected for creating device is 'OpenGL.'"]
        replaced = [level for level, text in lines
                    if text == "QorvPlayer: driver type 4 is accelerated; 'OpenGL' is used."]
        instead = [(level, m.groups()) for level, m in
                   ((level, re.match(format_pattern(instead_row), text)) for level, text in lines)
                   if m]
        wanted_instead = [] if glx else [("WARNING", ("OpenGL", "Burning's Software Renderer"))]
        made_level = "INFO" if glx else "WARNING"
        if status != 0 or windows or chosen != ["INFO"] or replaced != ["INFO"] or \
                instead != wanted_instead or any(level != made_level or "'OpenGL'" not in text
                                                 for level, text in making):
            faults.append("%s GLX: exit %d; Windows names %s; chosen %s; replaced %s; instead %s; "
                          "making %s" % ("with" if glx else "without", status, windows, chosen,
                                         replaced, instead, making))
        elif glx and not making:
            print("(the display refused no vertical sync: the INFO line was not seen)")
    return None if said and not faults else "; ".join(faults)


# (what the guides say, its check): each check reads the guide's words and the message rows it
# compares with, plays the engine and returns what differs (None when the guide holds).
SAYINGS = [
    ("no sound device is told once, at the start", saying_no_sound_device),
    ("a correct script writes INFO lines, no WARNING or ERROR", saying_correct_script),
    ("12.1 and its detail are in the log's language", saying_motion_language),
    ("a voice type that is not found names the voice that speaks", saying_voice_not_found),
    ("a Windows driver is told as OpenGL, the device's refusal at its level",
     saying_opengl_names),
]


def check_sayings(source, trace, bin_dir):
    installed = read(os.path.join(bin_dir, "VynConfig.xml"))
    configs = {"ja": with_language(installed, "Japanese"), "en": with_language(installed, "English")}
    with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
        tone_file(folder)
        for saying, check in SAYINGS:
            def run(language, script, options=(), env=None, display=None):
                return run_trace(trace, folder, configs[language], script, options, env, display)
            told = check(source, run)
            if told:
                fail("%s: %s" % (saying, told))
            else:
                print("%s: holds" % saying)


# --- Sayings of the guides about the program's boxes, played ---------------------------------

class ProgramRun:
    """The player program started on a private display, home and configuration, its boxes
    answered through QORVPL_DIALOGS from a named pipe: a box waits for its answer as a real one
    does, until the check has looked at the log and the show."""

    def __init__(self, bin_dir, folder, language, display, args, answers=None):
        self.folder = folder
        self.display = display
        engine = os.path.join(folder, "engine")
        os.makedirs(engine)
        # The engine's execution folder: the program's files, a configuration of the case's.
        for name in os.listdir(bin_dir):
            if name not in ("VynConfig.xml", "VynPlayer.log"):
                os.symlink(os.path.join(bin_dir, name), os.path.join(engine, name))
        config = with_language(read(os.path.join(bin_dir, "VynConfig.xml")), language)
        config = re.sub(r'(<Item name="DriverType" type="int">)\d+', r"\g<1>0", config)
        # Every level: the set-up's end is told at one of the lowest.
        config = re.sub(r'(<Item name="LogLevel" type="int">)\d+', r"\g<1>5", config)
        config = re.sub(r'(<Item name="LogOutputPath" type="path">)[^<]*', r"\g<1>" + engine + "/",
                        config)
        with open(os.path.join(engine, "VynConfig.xml"), "w", encoding="utf-8") as f:
            f.write(config)
        self.log = os.path.join(engine, "VynPlayer.log")
        self.home = os.path.join(folder, "home")
        self.dialogs = os.path.join(folder, "dialogs")
        os.makedirs(os.path.join(self.home, "Documents"), exist_ok=True)
        # The socket folder must be the user's own with no access for others.
        runtime = os.path.join(self.home, ".runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.chmod(runtime, 0o700)
        os.makedirs(self.dialogs)
        if answers is None:
            os.mkfifo(os.path.join(self.dialogs, "answers"))
        else:
            with open(os.path.join(self.dialogs, "answers"), "w", encoding="utf-8") as f:
                f.write("".join(line + "\n" for line in answers))
        environment = dict(os.environ)
        environment.update({
            "DISPLAY": display, "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"), "XDG_RUNTIME_DIR": runtime,
            "QORVPL_DIALOGS": self.dialogs, "QORV_EXECUTION_FOLDER": engine,
            "SDL_AUDIODRIVER": "dummy"})
        self.program = subprocess.Popen([os.path.join(bin_dir, "qorvpl")] + args, cwd=folder,
                                        env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def shown(self):
        path = os.path.join(self.dialogs, "shown.log")
        return read(path).splitlines() if os.path.exists(path) else []

    def wait_for_box(self, seconds=90):
        """The text of the first box, once it waits for its answer; None when none comes."""
        import time
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.program.poll() is None:
            boxes = [line.split("\t") for line in self.shown() if line.startswith("message\t")]
            if boxes:
                return boxes[0][3].replace("\\n", "\n")
            time.sleep(0.1)
        return None

    def wait_for_log(self, text, seconds=30):
        """True once a line of the log holds `text`."""
        import time
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if any(text in line for _, line in log_lines(self.log)):
                return True
            time.sleep(0.1)
        return False

    def xdotool(self, *args):
        environment = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, env=environment).stdout

    def popups(self):
        environment = dict(os.environ, DISPLAY=self.display)
        found = []
        for window in self.xdotool("search", "--onlyvisible", "--pid",
                                   str(self.program.pid)).split():
            kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  env=environment).stdout
            if "_POPUP_MENU" in kind or "_DROPDOWN_MENU" in kind:
                found.append(window)
        return found

    def menu_command(self, top, item):
        """Chooses item `item` (from 1) of the `top`-th menu (from 0) of the main window's menu
        button; False when the menu does not show or close."""
        import time
        # The menu button of the default skin, on the main window: the leftmost of the windows
        # titled "Vyn Player" (the editor docked at its right carries the same title).
        places = []
        for window in self.xdotool("search", "--all", "--onlyvisible", "--pid",
                                   str(self.program.pid), "--name", "^Vyn Player$").split():
            shell = dict(line.split("=", 1) for line in
                         self.xdotool("getwindowgeometry", "--shell", window).split())
            places.append((int(shell["X"]), int(shell["Y"])))
        if not places:
            return False
        x, y = min(places)
        self.xdotool("mousemove", "--sync", str(x + 458), str(y + 5))
        self.xdotool("click", "1")
        end = time.monotonic() + 30
        while not self.popups():
            if time.monotonic() > end:
                return False
            time.sleep(0.1)
        keys = ["Down"] * top + (["Right"] + ["Down"] * (item - 1) if item > 0 else [])
        self.xdotool("key", "--delay", "100", *(keys + ["Return"]))
        end = time.monotonic() + 30
        while self.popups():
            if time.monotonic() > end:
                return False
            time.sleep(0.1)
        return True

    def close(self):
        """Answers a box that waits (a pipe opened to write without a reader fails at once)
        and ends the program."""
        try:
            answers = os.open(os.path.join(self.dialogs, "answers"), os.O_WRONLY | os.O_NONBLOCK)
            os.write(answers, b"OK\n")
            os.close(answers)
        except OSError:
            pass
        self.program.terminate()
        try:
            self.program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.program.kill()
            self.program.wait()


def saying_lines_before_boxes(source, bin_dir, folder, display):
    """messages.md: a file the program cannot play, an empty script, a script in UTF-16 and an
    address that gives no script are each written in the log before the box shows, so the log
    has the line while the box waits; the line names a UTF-16 script's encoding, and the box
    speaks the configured language."""
    import http.server
    import threading
    said = all([guide_says(source, "messages.md", "Each line is written before its box shows, "
                           "so the log has it while the box waits for its answer."),
                guide_says(source, "messages.md", "The program shows the box 指定されたURLが開け"
                           "ませんでした。 with the address and the reason, after the line is "
                           "written")])
    said = said and all(guide_says(source, "messages.md", words) for words in (
        "in English under the English configuration (The file given cannot be opened in Vyn "
        "Player.; The encoding of the script file given is not supported.; No FIL script or QORV "
        "script has been given.)",
        "is in an encoding the program does not read (the line names it: `UTF-16LE`"))
    said = said and guide_says(source, "script.md", "A file saved as UTF-16 or UTF-32 is not "
                               "read at all: the log names its encoding.")
    missing_row = guide_row(source, "messages.md", "qorvpl: '%s' cannot be played: %s.")
    empty_row = guide_row(source, "messages.md", "qorvpl: The script file '%s' holds nothing")
    url_row = guide_row(source, "messages.md", "qorvpl: '%s' cannot be played: the download")
    encoding_row = guide_row(source, "messages.md", "qorvpl: '%s' cannot be played: it is written")
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    empty = os.path.join(folder, "empty.qorv3")
    open(empty, "w").close()
    missing = os.path.join(folder, "nosuch.qorv3")
    wide = os.path.join(folder, "wide.qorv3")
    with open(wide, "wb") as f:
        f.write("//! QORV Version 3.0\nwait(time=1)\n".encode("utf-16"))
    url = "http://127.0.0.1:%d/nosuch-%d.qorv3" % (server.server_address[1], os.getpid())
    # (case, the argument, its row, what the line names, the box in Japanese, in English).
    cases = [("a script file that does not exist", missing, missing_row, [missing],
              "指定されたファイルは、Vyn Playerでは開けません。",
              "The file given cannot be opened in Vyn Player."),
             ("an empty script file", empty, empty_row, [empty],
              "FILスクリプトまたはQORVスクリプトが入力されていません。",
              "No FIL script or QORV script has been given."),
             ("a script saved as UTF-16", wide, encoding_row, [wide, "UTF-16LE"],
              "指定されたスクリプトファイルのエンコード方式には対応していません。",
              "The encoding of the script file given is not supported."),
             ("an address that answers 404", url, url_row, [url, "404"],
              "指定されたURLが開けませんでした。", "The URL given could not be opened.")]
    faults = []
    try:
        runs = [(case, language) for case in cases for language in ("Japanese", "English")]
        for number, (case, language) in enumerate(runs):
            name, argument, row, named, japanese, english = case
            box_words = japanese if language == "Japanese" else english
            run = ProgramRun(bin_dir, os.path.join(folder, "run%d" % number), language,
                             display, [argument])
            try:
                box = run.wait_for_box()
                lines = [(level, text) for level, text in log_lines(run.log)
                         if re.match(format_pattern(row), text)]
                if box is None or not box.startswith(box_words) or len(lines) != 1 or \
                        lines[0][0] != "WARNING" or any(n not in lines[0][1] for n in named):
                    faults.append("%s (%s): while the box %r waits the log has %s"
                                  % (name, language, box, lines))
            finally:
                run.close()
    finally:
        server.shutdown()
    return None if said and not faults else "; ".join(faults)


FIL_SHOW = "A: こんにちは。\nB: こんにちは。\n"


def saying_staging_box(source, bin_dir, folder, display):
    """program.md and messages.md: a staging folder without its converter library is told in
    the log at once and in a box in the configured language, which shows once the FIL text
    named on the command line plays; the show does not wait for the box."""
    said = all([guide_says(source, "program.md", "The box shows once the FIL text being played "
                           "has started: a show named on the command line plays while it waits "
                           "for its answer."),
                guide_says(source, "messages.md", "the show named on the command line plays "
                           "while the box waits for its answer")])
    row = guide_row(source, "messages.md", "qorvpl: The staging '%s' is left out")
    entry = read(os.path.join(source, GUIDES, "messages.md"))
    words = {"Japanese": re.search(r"(「…」の読み込みに失敗しました: [^…]*)…", entry),
             "English": re.search(r"(It failed in loading \[…\]: [^…]*)…", entry)}
    faults = []
    for number, language in enumerate(("Japanese", "English")):
        if words[language] is None:
            faults.append("messages.md quotes no %s box of the staging" % language)
            continue
        run_folder = os.path.join(folder, "staging%d" % number)
        mine = os.path.join(run_folder, "home", "Documents", "VynPlayer", "plugins", "filter",
                            "Mine")
        os.makedirs(mine)
        with open(os.path.join(bin_dir, "plugins", "filter", "Plover", "defaultFil.fil"),
                  "rb") as f:
            description = f.read()
        with open(os.path.join(mine, "defaultFil.fil"), "wb") as f:
            f.write(description)
        show = os.path.join(run_folder, "show.fis")
        with open(show, "w", encoding="utf-8") as f:
            f.write(FIL_SHOW)
        run = ProgramRun(bin_dir, run_folder, language, display, [show])
        try:
            box = run.wait_for_box()
            library = os.path.join(mine, "libPlover.so")
            before, after = words[language].group(1).split("…", 1)
            told = [(level, text) for level, text in log_lines(run.log)
                    if re.match(format_pattern(row), text)]
            # The show goes on while the box waits: it has started and its first talk speaks.
            playing = run.wait_for_log("スクリプト実行を開始します。" if language == "Japanese"
                                       else "Starting script execution.") and \
                run.wait_for_log("QorvDirectSound: Sound output:")
            if box is None or not box.startswith(before + library + after) or \
                    told != [("WARNING", "qorvpl: The staging '%s' is left out: its converter "
                              "library '%s' is not there." % (os.path.join(mine, "defaultFil.fil"),
                                                              library))] or not playing:
                faults.append("%s: box %r; the log tells %s; the show %s while it waits"
                              % (language, box, told, "plays" if playing else "does not play"))
        finally:
            run.close()
    return None if said and not faults else "; ".join(faults)


def saying_staging_not_found(source, bin_dir, folder, display):
    """fil.md and messages.md: a FIL text whose first line names a staging the program does not
    offer plays with the default staging while a box in the configured language waits; the log
    says so, and the FIL lines it names count the textfilter line."""
    said = all([guide_says(source, "fil.md", "and the text plays with the default staging while "
                           "the box waits for its answer. The FIL lines the log names count the "
                           "lines of the text as written, the `textfilter` line among them."),
                guide_says(source, "messages.md", "`the default staging converts the text`, and "
                           "the show plays with it while a box says the same in the configured "
                           "language")])
    row = guide_row(source, "messages.md", "qorvpl: The staging '%s' that the FIL text names")
    entry = read(os.path.join(source, GUIDES, "messages.md"))
    words = {"Japanese": re.search(r"\((指定された名称のFILプラグインがありません。) in Japanese", entry),
             "English": re.search(r"in Japanese, (There is no FIL plug-in of the name given\.) in "
                                  r"English\)", entry)}
    # Line 3 of the text as written: its speaker is not cast (14.45).
    speaker = {"Japanese": "FIL 3 行目: 話し手 Z は配役にいないため、A が話します。",
               "English": "FIL line 3: Speaker Z is not in the cast; A speaks the line."}
    faults = []
    for number, language in enumerate(("Japanese", "English")):
        if words[language] is None:
            faults.append("messages.md quotes no %s box of the staging not found" % language)
            continue
        run_folder = os.path.join(folder, "notfound%d" % number)
        os.makedirs(run_folder)
        show = os.path.join(run_folder, "show.fis")
        with open(show, "w", encoding="utf-8") as f:
            f.write('//! textfilter="Nope"\nA: こんにちは。\nZ: こんにちは。\n')
        run = ProgramRun(bin_dir, run_folder, language, display, [show])
        try:
            box = run.wait_for_box()
            # The show goes on while the box waits: it has started and its first talk speaks.
            playing = run.wait_for_log("スクリプト実行を開始します。" if language == "Japanese"
                                       else "Starting script execution.") and \
                run.wait_for_log("QorvDirectSound: Sound output:") and \
                run.wait_for_log(speaker[language])
            told = [(level, text) for level, text in log_lines(run.log)
                    if re.match(format_pattern(row), text)]
            if box is None or not box.startswith(words[language].group(1)) or \
                    told != [("WARNING", "qorvpl: The staging 'Nope' that the FIL text names is "
                              "not there; the default staging converts the text.")] or \
                    not playing:
                faults.append("%s: box %r; the log tells %s; the show %s while it waits"
                              % (language, box, told, "plays" if playing else "does not play"))
        finally:
            run.close()
    return None if said and not faults else "; ".join(faults)


def saying_export_encoding(source, bin_dir, folder, display):
    """fil.md: the converted script that QORVスクリプトを出力 writes names its encoding in its
    header, Shift-JIS when every character fits there, UTF-8 when one needs it."""
    said = guide_says(source, "fil.md", "Its header names the encoding the file is written in "
                      "(Shift-JIS, or UTF-8 when a character needs it)")
    faults = []
    for number, (text, encoding, codec) in enumerate(
            (("こんにちは、世界。", "SHIFT-JIS", "cp932"), ("こんにちは\U0001F600", "UTF-8", "utf-8"))):
        run_folder = os.path.join(folder, "export%d" % number)
        os.makedirs(run_folder)
        show = os.path.join(run_folder, "show.fis")
        with open(show, "w", encoding="utf-8") as f:
            f.write("A: %s\n" % text)
        written = os.path.join(run_folder, "written.qorv")
        run = ProgramRun(bin_dir, run_folder, "Japanese", display, [show],
                         answers=[written, "Yes", "OK"])
        try:
            if not run.wait_for_log("The update check ", 90) or not run.menu_command(1, 6):
                faults.append("%s: the menu did not write the script" % encoding)
                continue
            import time
            end = time.monotonic() + 30
            while not os.path.exists(written) and time.monotonic() < end:
                time.sleep(0.1)
            time.sleep(0.5)
            data = open(written, "rb").read() if os.path.exists(written) else b""
            header = '//! QORV Version 3.0, encoding = "%s"' % encoding
            try:
                decoded = data.decode(codec)
            except UnicodeDecodeError:
                decoded = None
            if decoded is None or not decoded.startswith(header) or \
                    text.split("、")[0] not in decoded:
                faults.append("%s: the file begins %r" % (encoding, data[:80]))
        finally:
            run.close()
    return None if said and not faults else "; ".join(faults)


PROGRAM_SAYINGS = [
    ("the program's lines are written before their boxes", saying_lines_before_boxes),
    ("a staging without its library: a box in the configured language that holds no show",
     saying_staging_box),
    ("a converted script is written in Shift-JIS when every character fits",
     saying_export_encoding),
    ("a FIL text's staging that is not there: the default plays while a box in the configured "
     "language waits", saying_staging_not_found),
]


def check_program_sayings(source, bin_dir):
    server = Xvfb(glx=False)
    try:
        with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
            for number, (saying, check) in enumerate(PROGRAM_SAYINGS):
                place = os.path.join(folder, "saying%d" % number)
                os.makedirs(place)
                told = check(source, bin_dir, place, server.display)
                if told:
                    fail("%s: %s" % (saying, told))
                else:
                    print("%s: holds" % saying)
    finally:
        server.close()


# --- The host headers' language ----------------------------------------------------------------

HEADER_STANDARD = re.compile(r"The headers compile from C\+\+(\d+) on, warning-free")


def check_headers(source, compiler):
    match = HEADER_STANDARD.search(read(os.path.join(source, GUIDES, "hosts.md")))
    if not match:
        fail("hosts.md does not say from which C++ the headers compile")
        return
    cmake = read(os.path.join(source, "lib", "CMakeLists.txt"))
    installed = re.search(r"install\(FILES ([^)]*?)\s+DESTINATION include/qorv\)", cmake)
    words = installed.group(1).split() if installed else []
    # A list named by a variable is read from its set(); a header the build copies (the player's
    # own, without the tests' lines) is checked as its source beside the others.
    named = re.fullmatch(r"\$\{(\w+)\}", words[0]) if len(words) == 1 else None
    if named:
        listed = re.search(r"set\(%s\s+([^)]*?)(?:\s+CACHE\s[^)]*)?\)" % named.group(1), cmake)
        words = listed.group(1).split() if listed else []
    headers = [os.path.basename(word) for word in words]
    if len(headers) < 3:
        fail("lib/CMakeLists.txt installs %d host headers" % len(headers))
    # A host that embeds the player in an X11 window includes the system's X11 headers first:
    # their macros (None, Status, Bool, True, False, Success) must not break ours.
    x11 = '#include <X11/Xlib.h>\n#include <X11/Xutil.h>\n'
    units = [(header, '#include "%s"\n' % header) for header in headers]
    units += [(header + " after Xlib.h and Xutil.h", x11 + '#include "%s"\n' % header)
              for header in headers]
    units.append(("every header together after Xlib.h and Xutil.h",
                  x11 + "".join('#include "%s"\n' % header for header in headers)))
    with tempfile.TemporaryDirectory(prefix="check_guides") as folder:
        for number, (what, text) in enumerate(units):
            unit = os.path.join(folder, "unit%d.cpp" % number)
            with open(unit, "w") as f:
                f.write(text)
            result = subprocess.run(
                [compiler, "-std=c++" + match.group(1), "-Wall", "-Wextra", "-Wpedantic",
                 "-Werror", "-fsyntax-only", "-I" + os.path.join(source, "lib"), unit],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if result.returncode != 0:
                fail("%s does not compile as C++%s: %s" % (what, match.group(1), result.stdout))


def main(argv):
    if len(argv) == 2 and argv[0] == "vocabulary":
        vocabulary = templates(argv[1])
        if len(vocabulary) < 100:
            fail("only %d command templates read from %s" % (len(vocabulary), TEMPLATES))
        check_reference(argv[1], vocabulary)
        check_contents(argv[1])
        check_index(argv[1], vocabulary)
        check_named(argv[1], vocabulary)
    elif len(argv) == 6 and argv[0] == "play":
        source, trace, convert, plover, samples = [os.path.abspath(a) for a in argv[1:]]
        play_examples(source, trace)
        play_fil_texts(convert, plover, samples, trace)
    elif len(argv) == 2 and argv[0] == "messages":
        check_messages(os.path.abspath(argv[1]))
        check_message_check(os.path.abspath(argv[1]))
    elif len(argv) == 2 and argv[0] == "labels":
        check_labels(os.path.abspath(argv[1]))
    elif len(argv) == 4 and argv[0] == "sayings":
        check_sayings(*[os.path.abspath(a) for a in argv[1:]])
        check_program_sayings(os.path.abspath(argv[1]), os.path.abspath(argv[3]))
    elif len(argv) == 2 and argv[0] == "claims":
        check_claims(os.path.abspath(argv[1]))
    elif len(argv) == 3 and argv[0] == "headers":
        check_headers(os.path.abspath(argv[1]), argv[2])
    elif len(argv) == 3 and argv[0] == "packages":
        check_packages(os.path.abspath(argv[1]), os.path.abspath(argv[2]))
    else:
        print(__doc__)
        return 2
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
