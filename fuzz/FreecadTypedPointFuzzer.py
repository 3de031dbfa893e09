#!/usr/bin/env python3
"""Fuzzes the FreeCAD bridge's readers of typed text: the point a user
types in FreeCAD's status bar ("X,Y[,Z]", "X Y [Z]") and the centre given
in RASTREL_FREECAD_CENTRE ("X,Y[,WIDTH]"). Standard library only: mutates
the seeds of fuzz/seeds/FreecadTypedPointFuzzer/ at random for the given
seconds and fails when a reader raises anything but ValueError or returns
a number that is not finite (or a negative width).

    python3 fuzz/FreecadTypedPointFuzzer.py [SECONDS] [--replay]

--replay reads each seed once and stops (for CI).
"""

import math
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "freecad"))
import rastrel_input as ri  # noqa: E402

ALPHABET = "0123456789.,;-+eE \t\n\x00naifINF_\u00a0\u2212"


def check(text):
    try:
        values = ri.parse_typed_point(text)
        assert len(values) == 3 and all(math.isfinite(v) for v in values), (text, values)
    except ValueError:
        pass
    try:
        x, y, width = ri.parse_centre(text)
        assert all(math.isfinite(v) for v in (x, y, width)) and width >= 0, (text, x, y, width)
    except ValueError:
        pass


def mutate(text, rnd):
    chars = list(text)
    for _ in range(rnd.randint(1, 4)):
        op = rnd.randrange(3)
        pos = rnd.randint(0, len(chars))
        if op == 0 or not chars:
            chars.insert(pos, rnd.choice(ALPHABET))
        elif op == 1:
            del chars[min(pos, len(chars) - 1)]
        else:
            chars[min(pos, len(chars) - 1)] = rnd.choice(ALPHABET)
    return "".join(chars)


def main():
    seeds_dir = os.path.join(HERE, "seeds", "FreecadTypedPointFuzzer")
    seeds = []
    for name in sorted(os.listdir(seeds_dir)):
        with open(os.path.join(seeds_dir, name), encoding="utf-8", errors="replace") as f:
            seeds.append(f.read())
    for text in seeds:
        check(text)
    if "--replay" in sys.argv:
        print("FreecadTypedPointFuzzer: %d seeds replayed" % len(seeds))
        return
    seconds = float(next((a for a in sys.argv[1:] if not a.startswith("--")), "10"))
    rnd, runs, end = random.Random(), 0, time.monotonic() + seconds
    corpus = list(seeds)
    while time.monotonic() < end:
        text = mutate(rnd.choice(corpus), rnd)
        check(text)
        runs += 1
        if len(corpus) < 10000 and rnd.random() < 0.01:
            corpus.append(text)
    print("FreecadTypedPointFuzzer: %d inputs, no finding" % runs)


if __name__ == "__main__":
    main()
