#!/usr/bin/python3
"""Georeferenced images for the demo map service, made with the test
pattern generator of tests/peers: the whole of Poland at 250 m/px and a
20 x 20 km detail at 4 m/px (E 630-650 km, N 480-500 km in EPSG:2180).
A few seconds and little memory; files already present are kept."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'peers', 'tools'))
import make_pattern  # noqa: E402

DEMO_DETAIL = dict(make_pattern.DETAIL, res=4.0, half_small=2, half_big=8)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, spec, overviews in (('poland_2180_250m.tif', make_pattern.COARSE, [2, 4, 8]),
                                  ('detail_2180_4m.tif', DEMO_DETAIL, [2, 4, 8, 16])):
        path = os.path.join(out, name)
        if not os.path.exists(path):
            make_pattern.make(path, spec, overviews)


if __name__ == '__main__':
    main()
