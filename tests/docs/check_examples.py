#!/usr/bin/python3
"""The guides' statements of what is told and what is not, played.

    check_examples.py SOURCE_DIR QORV_TRACE CONFIG

Each script of docs/examples/ is the smallest show that meets a statement of the guides; the
guides link it (messages.md from each entry's "Example:" line, script.md's table of what is not
told, troubleshooting.md from each thing a writer sees). A comment line before a script line
says what the log tells about it:

    // told: 18.11                the message of that id (its Japanese text, the log's language)
    // told: "No sound data"      a line that holds these words (lines written in English)
    // fix: camera:switch(name=cam)   the line as it should be (empty: the line goes)

A script about speech holds the comment "// played with the speech engines": it is played with
the installed engines instead of the fake voice.

Each script is played through qorv-trace with the installed configuration CONFIG (the null
driver, the fake voice, 20 ms a frame, the log at warnings as shipped). Every WARNING and ERROR
line of the log must name the script line of a "told" comment, and each "told" comment must
be met by one of them at its line. The script with every fix applied is played again: its log
holds no WARNING or ERROR, and it reaches its end. A script with no "told" comment is a
statement that something is not told: its log holds no WARNING or ERROR. Every entry of
messages.md has an "Example:" line (a script, or "none" and what makes the message), every
section of troubleshooting.md past the first leads to a script, every script is linked from a
guide, and every link names a script that exists.
"""

import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile

from check_guides import MESSAGE_ROW, LEVELS, message_entries, read

EXAMPLES = os.path.join("docs", "examples")
FRAMES = 1500  # 30 s of show at 20 ms a frame: far more than any example holds
LOUD = re.compile(r"^\[[^]]*\] \[(WARNING|ERROR  )\] \[[^]]*\] \[[^]]*\] (.*)$")
FRAME = re.compile(r"^(\d+) \S+ line=\d+ .* end=(\d)$")
TOLD = re.compile(r'^\s*//\s*told:\s*(?:(\d+\.\d+)|"([^"]+)")\s*$')
FIX = re.compile(r"^\s*//\s*fix:(.*)$")
LINK = re.compile(r"\]\((?:\.\./docs/)?(examples/[^)#]+\.qorv3)\)")
PLACE = "スクリプト %d 行目"


def message_patterns(source):
    """{id: regex of its Japanese text's first line} of the message table."""
    text = read(os.path.join(source, "lib", "foundation", "MessageTable.cpp"))
    patterns = {}
    for c, n, _level, ja, _en in MESSAGE_ROW.findall(text):
        first = ja.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
        first = first.split("\n")[0]
        parts = re.split(r"%[-#0-9.]*(?:l|ll|z)?[sdgufxXpc]", first)
        patterns["%s.%s" % (c, n)] = ".*?".join(re.escape(part) for part in parts)
    return patterns


def marks(path):
    """[(file line, told id or None, told words or None, fix or None)] of a script, and its
    lines."""
    lines = read(path).splitlines()
    found = []
    pending = []
    fix = None
    for number, line in enumerate(lines, 1):
        told = TOLD.match(line)
        fixed = FIX.match(line)
        if told:
            pending.append(told.groups())
        elif fixed:
            fix = fixed.group(1).strip()
        elif line.strip() and not line.lstrip().startswith("//") and pending:
            for ident, words in pending:
                found.append((number, ident, words, fix))
            pending, fix = [], None
    return found, lines


SPEECH = "// played with the speech engines"


def play(trace, config, script, folder):
    """(WARNING and ERROR messages, whether the end was reached, the trace's failure)."""
    log = os.path.join(folder, os.path.basename(script) + ".log")
    voice = [] if SPEECH in read(script).splitlines() else ["--fake-voice", "20"]
    result = subprocess.run(
        [trace, "--frames", str(FRAMES), "--ms-per-frame", "20"] + voice +
        ["--sound-clock", "--config", config, "--log", log, script],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300, cwd=folder)
    loud = []
    if os.path.exists(log):
        with open(log, "rb") as f:
            for line in f.read().decode("cp932", errors="replace").splitlines():
                match = LOUD.match(line)
                if match:
                    loud.append(match.group(2))
    ended = any(m and m.group(2) == "1" for m in map(FRAME.match, result.stdout.splitlines()))
    failure = "" if result.returncode == 0 else "exit %d: %s" % (result.returncode,
                                                                  result.stderr.strip()[-300:])
    return loud, ended, failure


def check_script(trace, config, patterns, path):
    """The failures of one example, as texts."""
    name = os.path.relpath(path, os.path.dirname(os.path.dirname(path)))
    failures = []
    told, lines = marks(path)
    with tempfile.TemporaryDirectory(prefix="check_examples") as folder:
        for ident, _ in [(t[1], 0) for t in told]:
            if ident is not None and ident not in patterns:
                failures.append("%s: told: %s is no message of the table" % (name, ident))
        loud, ended, failure = play(trace, config, path, folder)
        if failure:
            failures.append("%s: %s" % (name, failure))
        places = {number: PLACE % number for number, _, _, _ in told}
        for message in loud:
            if not any(place in message for place in places.values()):
                failures.append("%s: a line no 'told' comment names: %s" % (name, message))
        for number, ident, words, _ in told:
            pattern = patterns.get(ident) if ident else re.escape(words)
            if pattern and not any(places[number] in m and re.search(pattern, m) for m in loud):
                failures.append("%s:%d: %s is not told at its line; the log has %s"
                                % (name, number, ident or '"%s"' % words, loud))
        fixed = list(lines)
        for number, fix in {number: fix for number, _, _, fix in told}.items():
            if fix is None:
                failures.append("%s:%d: the told line has no 'fix:' comment" % (name, number))
            fixed[number - 1] = fix or ""
        fixed_path = os.path.join(folder, "fixed-" + os.path.basename(path))
        with open(fixed_path, "w", encoding="utf-8") as f:
            f.write("\n".join(fixed) + "\n")
        loud, ended, failure = play(trace, config, fixed_path, folder)
        if failure:
            failures.append("%s, fixed: %s" % (name, failure))
        for message in loud:
            failures.append("%s, fixed: %s" % (name, message))
        if not ended:
            failures.append("%s, fixed: the end is not reached within %d frames" % (name, FRAMES))
    return failures


def check_links(source):
    failures = []
    scripts = sorted(glob.glob(os.path.join(source, EXAMPLES, "*.qorv3")))
    linked = set()
    for guide in sorted(glob.glob(os.path.join(source, "docs", "*.md"))):
        for link in LINK.findall(read(guide)):
            linked.add(link)
            if not os.path.exists(os.path.join(source, "docs", link)):
                failures.append("%s links %s, which does not exist"
                                % (os.path.basename(guide), link))
    for script in scripts:
        if os.path.relpath(script, os.path.join(source, "docs")) not in linked:
            failures.append("%s is linked from no guide" % os.path.relpath(script, source))
    # The troubleshooting page is walked from what the writer sees: each of its sections but
    # the first (where the log is) leads to a script that shows the case.
    section = None
    links = {}
    for line in read(os.path.join(source, "docs", "troubleshooting.md")).splitlines():
        if line.startswith("## "):
            section = line[3:]
            links[section] = 0
        elif section is not None:
            links[section] += len(LINK.findall(line))
    for section, count in list(links.items())[1:]:
        if count == 0:
            failures.append("troubleshooting.md: '%s' links no example script" % section)
    if len(links) < 5:
        failures.append("troubleshooting.md has %d sections, not the log and what a writer "
                        "sees" % len(links))
    for entry in message_entries(source):
        example = entry.get("example", "")
        linked_example = LINK.search(example)
        if linked_example and os.path.exists(os.path.join(source, "docs", linked_example.group(1))):
            told, _ = marks(os.path.join(source, "docs", linked_example.group(1)))
            ids = {row[0] for row in entry["rows"]}
            texts = [text for _, text in entry["lines"]]
            if not any(ident in ids or (words and any(words in text for text in texts))
                       for _, ident, words, _ in told):
                failures.append("messages.md: the example of '%s' tells none of its messages"
                                % entry["title"])
        if not (linked_example or example.startswith("Example: none")):
            failures.append("messages.md: the entry '%s' has no 'Example:' line (a script of "
                            "docs/examples, or 'none' and what makes the message)"
                            % entry["title"])
    return failures, scripts


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, trace, config = [os.path.abspath(a) for a in argv[1:]]
    failures, scripts = check_links(source)
    patterns = message_patterns(source)
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for result in pool.map(lambda s: check_script(trace, config, patterns, s), scripts):
            failures += result
    for failure in failures:
        print(failure)
    print("%d example scripts played, %d failures" % (len(scripts), len(failures)))
    return 1 if failures or not scripts else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
