#!/usr/bin/python3
"""Checks the camera director's lines of qorv-trace --watch director against its rules.

Each line reads
  director T=<s> S=<S0>,<S1>,<S2>,<S3> shot=<code>:<camera>|- gaze=<letter>|- looks=... nods=...
           r=... do=<start,off,speaker,shot,gaze>|-
and is printed for every frame in which the director did anything. The rules checked:
- a camera name matches its shot code;
- no shot is chosen before a second speaker exists;
- a speaker in the shot keeps it for more than 5 s and at most 20 s;
- a speaker out of the shot is shown by a new shot (that holds it) within 3 s;
- at most one listener other than the speaker's gaze target nods in a frame, never the speaker.
Usage: check_director_trace.py TRACE... ; exit status 1 when a rule is broken.
"""
import sys

WIDE = 3001
# Decisions fall on the first frame past a bound; times are printed to the millisecond.
SLACK = 1.0 / 60 + 0.003
# What printed times may differ by from the clock's own millisecond readings.
ROUNDING = 0.0005


def index(letter):
    return 0 if letter == "-" else ord(letter) - ord("A") + 1


def camera_name(code):
    if code == WIDE:
        return "CamOTHER"
    high, low = code // 100, code % 100
    if not (1 <= high <= 10 and 1 <= low <= high):
        return None
    letters = chr(ord("A") + low - 1)
    if low != high:
        letters += chr(ord("A") + high - 1)
    return "Cam" + letters


def holds(code, s):
    """A speaker index is in a shot when low <= s <= high (the wide shot holds everybody)."""
    return code != 0 and code % 100 <= s <= code // 100


def parse(line):
    fields = dict(item.split("=", 1) for item in line.split()[1:])
    shot = fields["shot"]
    code, name = (0, None) if shot == "-" else (int(shot.split(":")[0]), shot.split(":", 1)[1])
    listed = lambda key: [] if fields[key] == "-" else fields[key].split(",")
    return {
        "T": float(fields["T"]),
        "S": [index(x) for x in fields["S"].split(",")],
        "code": code,
        "name": name,
        "gaze": index(fields["gaze"]),
        "nods": [index(x) for x in listed("nods")],
        "r": [int(x) for x in listed("r")],
        "do": set(listed("do")),
    }


class Checker:
    def __init__(self, label):
        self.label = label
        self.errors = []
        self.reset()
        self.off = False

    def reset(self):
        self.code = 0  # the shot before the line
        self.shot_start = None
        self.out_since = None  # when the speaker went out of the shot
        self.speakers = [0, 0, 0, 0]
        self.gaze = 0

    def error(self, number, text):
        self.errors.append("%s:%d: %s" % (self.label, number, text))

    def line(self, number, d):
        t, do = d["T"], d["do"]
        if "start" in do:
            self.reset()
            self.off = False
            return
        if self.off:
            self.error(number, "the director acts after turning itself off")
        if "off" in do:
            self.off = True
            return
        if d["name"] is not None and camera_name(d["code"]) != d["name"]:
            self.error(number, "camera %s for shot %d" % (d["name"], d["code"]))
        chose = "shot" in do
        changed = "speaker" in do
        if chose and d["S"][1] == 0:
            self.error(number, "a shot before the second speaker")
        if d["code"] != 0 and d["S"][1] == 0:
            self.error(number, "shot %d with a single speaker so far" % d["code"])

        # Overdue choices, judged on the state the frames before this line had.
        speaker = self.speakers[0]
        due_here = chose and not changed
        if self.code != 0 and speaker != 0 and not holds(self.code, speaker):
            if self.out_since is not None and t - self.out_since > 3 + SLACK and not due_here:
                self.error(number, "speaker %s out of shot %d since %.3f" %
                           (chr(64 + speaker), self.code, self.out_since))
        elif self.shot_start is not None and self.speakers[1] != 0:
            if t - self.shot_start > 20 + SLACK and not due_here:
                self.error(number, "shot %d held since %.3f" % (self.code, self.shot_start))

        # Choices within a turn.
        if due_here:
            s0 = d["S"][0]
            age = t - self.shot_start if self.shot_start is not None else None
            if self.code != 0 and not holds(self.code, s0):
                early = self.out_since is not None and t - self.out_since < 3 - ROUNDING
                if early and (age is None or age <= 5 + ROUNDING):
                    self.error(number, "out-of-shot speaker shown after only %.3f s" %
                               (t - self.out_since))
                if not holds(d["code"], s0):
                    self.error(number, "new shot %d does not hold the speaker" % d["code"])
            elif age is not None and (age <= 5 - ROUNDING or age > 20 + SLACK):
                self.error(number, "shot changed after %.3f s" % age)

        # Nods: never at a speaker change, never the speaker, one other listener at most.
        s0 = d["S"][0]
        if d["nods"] and changed:
            self.error(number, "nods at a speaker change")
        if s0 in d["nods"]:
            self.error(number, "the speaker nods")
        others = [n for n in d["nods"] if n != self.gaze and n != s0]
        if len(others) > 1:
            self.error(number, "%d other listeners nod together" % len(others))

        # The state after the line.
        if changed and self.speakers[0] == 0 and d["S"][1] == 0:
            self.shot_start = t  # the first speaker: the hold counts from here
        if chose:
            self.shot_start = t
            self.out_since = t if not holds(d["code"], s0) else None
        elif changed and d["code"] != 0 and not holds(d["code"], s0):
            self.out_since = t
        self.code = d["code"]
        self.speakers = d["S"]
        self.gaze = d["gaze"]


def check(path):
    checker = Checker(path)
    with open(path, encoding="utf-8") as trace:
        for number, text in enumerate(trace, 1):
            text = text.strip()
            if not text.startswith("director "):
                continue
            try:
                fields = parse(text)
            except (KeyError, ValueError, IndexError) as problem:
                checker.error(number, "unreadable line (%s)" % problem)
                continue
            checker.line(number, fields)
    return checker.errors


def main(paths):
    if not paths:
        sys.stderr.write(__doc__)
        return 2
    errors = []
    for path in paths:
        errors += check(path)
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
