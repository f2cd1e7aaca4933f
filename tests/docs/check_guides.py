#!/usr/bin/python3
"""Keeps the user guides in docs/ true to the program.

    check_guides.py vocabulary SOURCE_DIR
    check_guides.py play SOURCE_DIR QORV_TRACE PLOVER_CONVERT PLOVER_DIR SAMPLES_DIR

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

play: every code block of the guides whose first line is a script header ("//! QORV") is a
complete script. Each is played through qorv-trace on the null driver with the fake voice,
20 ms a frame, for a bounded number of frames; so is each FIL text shipped in the samples'
"fil" folder, converted with the shipped converter and its default description. A play fails
on an ERROR line in the player's log, a trace that fails, or a script whose end is not
reached within the frames; a FIL text with the default description fails on a WARNING line
too (correct input, and every direction of docs/fil.md's tables, logs none).
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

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
# without the voice files: what the engines say of their own set-up is none of the show's.
VOICE_SETUP = re.compile(r"^(Voice|QorvOpenJTalk): ")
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


def main(argv):
    if len(argv) == 2 and argv[0] == "vocabulary":
        vocabulary = templates(argv[1])
        if len(vocabulary) < 100:
            fail("only %d command templates read from %s" % (len(vocabulary), TEMPLATES))
        check_reference(argv[1], vocabulary)
        check_named(argv[1], vocabulary)
    elif len(argv) == 6 and argv[0] == "play":
        source, trace, convert, plover, samples = [os.path.abspath(a) for a in argv[1:]]
        play_examples(source, trace)
        play_fil_texts(convert, plover, samples, trace)
    else:
        print(__doc__)
        return 2
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
