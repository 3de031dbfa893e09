#!/usr/bin/env python3
"""The include checker on a small tree with planted upward includes: it must
report exactly those and fail; on the allowed files alone it must pass."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")
expected = [
    "gui/Upward.cpp:5: includes app/RastrelMain.h; gui/ may not include app/",
    "platform/Upward.h:3: includes base/Messages.h; platform/ may not include base/",
    "raster/Gdal.cpp:2: includes GDAL (gdal.h); only imaging/ may",
    "raster/Proj.cpp:2: includes PROJ (proj.h); only crs/ may",
]
found = check_includes.check_tree(fixture)
failures = []
if found != expected:
    failures.append("planted tree: expected\n  " + "\n  ".join(expected) + "\ngot\n  " + "\n  ".join(found))
if check_includes.main(["check_includes.py", fixture]) != 1:
    failures.append("planted tree: the checker did not fail")

# Without the planted files the same tree passes.
with tempfile.TemporaryDirectory() as clean:
    shutil.copytree(fixture, clean, dirs_exist_ok=True)
    for planted in ("gui/Upward.cpp", "platform/Upward.h", "raster/Gdal.cpp", "raster/Proj.cpp"):
        os.remove(os.path.join(clean, planted))
    if check_includes.main(["check_includes.py", clean]) != 0:
        failures.append("clean tree: the checker failed")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
