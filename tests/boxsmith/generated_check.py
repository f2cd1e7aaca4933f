#!/usr/bin/env python3
"""Runs boxsmith on a list from make_list.py and checks every model with check_obj.py.

Usage: generated_check.py BOXSMITH COUNT PER_MODEL
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    boxsmith = os.path.abspath(sys.argv[1])
    count, per_model = int(sys.argv[2]), int(sys.argv[3])
    with tempfile.TemporaryDirectory(prefix="boxsmith-generated-") as folder:
        with open(os.path.join(folder, "blockparade.txt"), "wb") as f:
            subprocess.run([sys.executable, os.path.join(HERE, "make_list.py"), str(count),
                            str(per_model)], stdout=f, check=True)
        run = subprocess.run([boxsmith], cwd=folder, stdout=subprocess.PIPE)
        if run.returncode != 0 or run.stdout:
            print("boxsmith: exit %d, output %r" % (run.returncode, run.stdout))
            return 1
        models = sorted(n for n in os.listdir(folder) if n.endswith(".obj"))
        expected = ["parade%d.obj" % i for i in range((count + per_model - 1) // per_model)]
        if models != sorted(expected):
            print("models %r, expected %r" % (models, sorted(expected)))
            return 1
        cubes = 0
        for model in models:
            with open(os.path.join(folder, model)) as f:
                cubes += sum(1 for line in f if line.startswith("usemtl "))
        if cubes != count:
            print("%d cubes written, expected %d" % (cubes, count))
            return 1
        check = subprocess.run([sys.executable, os.path.join(HERE, "check_obj.py")] +
                               [os.path.join(folder, m) for m in models])
        return check.returncode


if __name__ == "__main__":
    sys.exit(main())
