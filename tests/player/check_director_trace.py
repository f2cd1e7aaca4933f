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
With --draws N the lines are also replayed for N characters whose automatic gestures are on:
every r of a line must be drawn by the rule that draws it at that T, in the director's order
(nods, the speaker's gaze, the shot's hold, then the choice), and the nods, gaze changes and
shots the r values give must be the ones the line prints. The times come from the lines, so a
bound met within a printed millisecond, or a chance within a rounding of its r, counts either way.
Usage: check_director_trace.py [--draws N] TRACE... ; exit status 1 when a rule is broken.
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


# Printed times differ from the stopwatch's floats by up to a millisecond each.
EDGE = 0.0015
# How far a chance computed from printed times may lie from the director's own.
CHANCE_EDGE = 0.1
PER_SECOND_7 = 14.285714
PER_SECOND_15 = 6.6666665


class OutOfDraws(Exception):
    pass


class Ways:
    """The choices of one replay where printed times leave a bound open: each call to either()
    answers from the given path, and unknown answers are tried as False first."""

    def __init__(self, path):
        self.path = path
        self.asked = 0
        self.more = []

    def either(self):
        i = self.asked
        self.asked += 1
        if i < len(self.path):
            return self.path[i]
        self.more.append(self.path[:i] + [False] * (i - len(self.path)) + [True])
        return False


class Replay:
    """The director's state as the lines leave it, and each line's draws worked again."""

    def __init__(self, count):
        self.count = count
        self.history = {}
        self.state = None

    @staticmethod
    def fresh():
        return {"S": [0, 0, 0, 0], "code": 0, "gaze": 0, "turn": 0.0, "shot": 0.0,
                "out": 0.0, "gstart": 0.0, "gnod": 0.0, "onod": 0.0, "off": False}

    def line(self, d):
        """None when the line follows from the state, else what the replay expected."""
        if "start" in d["do"]:
            self.state = self.fresh()
            self.history = {c: [] for c in range(1, 11)}
            return None
        if self.state is None or self.state["off"]:
            return None
        if "off" in d["do"]:
            self.state["off"] = True
            return None
        paths = [[]]
        first = None
        tried = 0
        while paths and tried < 256:
            path = paths.pop()
            tried += 1
            ways = Ways(path)
            state = dict(self.state, S=list(self.state["S"]))
            history = {c: list(v) for c, v in self.history.items()}
            try:
                got = self.frame(d, state, history, ways)
            except OutOfDraws:
                got = None
            paths.extend(ways.more)
            if tried == 1:
                first_history = history
            if got is not None and got == self.printed(d):
                self.state, self.history = state, history
                return None
            if first is None:
                first = got
        # Go on from what the line says, so that one fault is reported once.
        self.history = first_history
        st, t = self.state, d["T"]
        if "speaker" in d["do"]:
            st.update(turn=t)
            if d["S"][1]:
                st.update(gstart=t, gnod=t)
        if "shot" in d["do"]:
            st.update(shot=t, out=0.0 if holds(d["code"], d["S"][0]) else t)
        if "gaze" in d["do"]:
            st.update(gstart=t, gnod=t)
        for c in d["nods"]:
            st["gnod" if c == d["gaze"] else "onod"] = t
        st.update(S=list(d["S"]), code=d["code"], gaze=d["gaze"])
        return self.describe(first) if first is not None else "more r values than the line prints"

    @staticmethod
    def describe(outcome):
        nods, gazed, chose, code, gaze, used, _ = outcome
        letters = ",".join(chr(64 + c) for c in nods) or "-"
        return "nods=%s gaze=%s%s shot=%d%s from %d r" % (
            letters, chr(64 + gaze) if gaze else "-", " (changed)" if gazed else "", code,
            " (chosen)" if chose else "", used)

    @staticmethod
    def printed(d):
        return (tuple(sorted(d["nods"])), "gaze" in d["do"], "shot" in d["do"], d["code"],
                d["gaze"], len(d["r"]), tuple(d["S"]))

    def frame(self, d, st, history, ways):
        t = d["T"]
        draws = list(d["r"])
        used = [0]

        def draw():
            if used[0] >= len(draws):
                raise OutOfDraws()
            used[0] += 1
            return draws[used[0] - 1]

        def near(a, b, edge=EDGE):
            return abs(a - b) < edge

        def window(x, low, high):
            """'under', 'in' or 'over' the window low <= x <= high."""
            if near(x, low):
                return "in" if ways.either() else "under"
            if near(x, high):
                return "over" if ways.either() else "in"
            return "under" if x < low else ("in" if x <= high else "over")

        def exceeds(p, r):
            return ways.either() if near(p, r, CHANCE_EDGE) else p > r

        def total(c):
            return sum(history.get(c, [])[:15])

        def choose():
            s0, s1 = st["S"][0], st["S"][1]
            if s1 == 0:
                return False
            single, pair = 101 * s0, 100 * max(s0, s1) + min(s0, s1)
            out = 0.0
            if st["code"] != 0 and not holds(st["code"], s0):
                if total(s0) < total(s1):
                    code = single
                else:
                    r = draw()
                    code = single if r < 30 else (pair if r < 85 else WIDE)
            elif total(s0) < total(s1):
                code = single if draw() < 80 else pair
            else:
                r = draw()
                code = single if r < 10 else pair if r < 60 else 101 * s1 if r < 80 else WIDE
                out = t if 60 <= r < 80 else 0.0
            st.update(code=code, out=out, shot=t)
            return True

        nods, gazed, chose = [], False, False
        if "speaker" in d["do"]:
            new = d["S"][0]
            st["S"] = [new] + st["S"][:3]
            if st["turn"] == 0.0:
                st.update(turn=t, shot=t, onod=t)
            else:
                s1 = st["S"][1]
                length = t - st["turn"]
                long_turn = ways.either() if near(length, 5) else length >= 5
                history.setdefault(s1, []).insert(0, 2 if long_turn else 1)
                st["turn"] = t
                if s1:
                    st.update(gaze=s1, gstart=t, gnod=t)
                if draw() < 80 and st["code"] != WIDE:
                    chose = choose()
                elif st["code"] != 0 and not holds(st["code"], new):
                    st["out"] = t
        else:
            s0 = st["S"][0]
            for c in range(1, self.count + 1):
                if c == st["gaze"]:
                    place = window(t - st["gnod"], 3, 10)
                    p = (t - st["gnod"] - 3) * PER_SECOND_7
                    if place == "over" or (place == "in" and exceeds(p, draw())):
                        nods.append(c)
                        st["gnod"] = t
                elif c != s0:
                    place = window(t - st["onod"], 5, 12)
                    p = (t - st["onod"] - 5) * PER_SECOND_7
                    if place == "over" or (place == "in" and exceeds(p, draw())):
                        nods.append(c)
                        st["onod"] = t
            s0, s1, s2, s3 = st["S"]
            if s2 and s3 and self.count != 2:
                span = t - st["gstart"]
                target = None
                if st["gaze"] == s1:
                    place = window(span, 3, 10)
                    p = (span - 3) * PER_SECOND_7
                    if place == "over" or (place == "in" and exceeds(p, draw())):
                        if draw() >= 50:
                            target = s2 if s0 == s3 else s3
                        else:
                            target = s3 if s0 == s2 else s2
                elif st["gaze"] in (s2, s3):
                    place = window(span, 2, 4)
                    p = (span - 1) * 50
                    if place == "over" or (place == "in" and exceeds(p, draw())):
                        target = s1
                if target is not None:
                    st.update(gaze=target, gstart=t, gnod=t)
                    gazed = True
            age = t - st["shot"]
            if st["code"] != 0 and not holds(st["code"], s0):
                since = t - st["out"]
                shown = ways.either() if near(since, 3) else since >= 3
                if st["out"] == 0.0 or shown:
                    chose = choose()
                    age = None
                elif st["shot"] != 0.0 and window(age, 0, 5) == "in":
                    age = None
            elif st["shot"] != 0.0 and window(age, -1, 5) != "over":
                age = None
            if age is not None:
                if st["shot"] == 0.0 or window(age, 5, 20) == "over":
                    chose = choose()
                else:
                    p = (age - 5) * PER_SECOND_15
                    limit = int(p)
                    if near(p, round(p), CHANCE_EDGE) and ways.either():
                        limit = int(round(p)) - 1 if int(p) == int(round(p)) else int(round(p))
                    if draw() < limit:
                        chose = choose()
        return (tuple(sorted(nods)), gazed, chose, st["code"], st["gaze"], used[0],
                tuple(st["S"]))


def check(path, count=0):
    checker = Checker(path)
    replay = Replay(count) if count else None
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
            if replay is not None:
                expected = replay.line(fields)
                if expected is not None:
                    checker.error(number, "the r values give %s" % (expected,))
    return checker.errors


def main(args):
    count = 0
    if args[:1] == ["--draws"]:
        if len(args) < 2 or not args[1].isdigit() or not 2 <= int(args[1]) <= 10:
            sys.stderr.write("--draws needs a count of 2 to 10\n")
            return 2
        count, args = int(args[1]), args[2:]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    errors = []
    for path in args:
        errors += check(path, count)
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
