#!/usr/bin/env python3
"""The include checker on a small tree with planted upward includes and links:
it must report exactly those and fail; on the allowed files alone it must
pass. The layers come from the README's table and from nowhere else."""
import os
import shutil
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import check_includes  # noqa: E402

fixture = os.path.join(here, "fixture")
readme = os.path.join(here, "..", "..", "README.md")
layers = check_includes.read_layers(readme)
expected = [
    "base/Relative.cpp:4: includes ../app/RastrelMain.h; base/ may not include app/",
    "gui/Angle.cpp:4: includes app/RastrelMain.h; gui/ may not include app/",
    "gui/Upward.cpp:5: includes app/RastrelMain.h; gui/ may not include app/",
    "platform/Upward.h:3: includes base/Messages.h; platform/ may not include base/",
    "raster/Gdal.cpp:2: includes GDAL (gdal.h); only imaging/ may",
    "raster/Proj.cpp:2: includes PROJ (proj.h); only crs/ may",
    "gui/bypass.cmake:2: add_library(rastrel_gui_bypass); a library of ours is made through rastrel_library",
    "raster/upward.cmake:3: rastrel_raster links rastrel_app; raster/ may not link app/",
]
planted = ("base/Relative.cpp", "gui/Angle.cpp", "gui/Upward.cpp", "platform/Upward.h", "raster/Gdal.cpp",
           "raster/Proj.cpp", "gui/bypass.cmake", "raster/upward.cmake")
found = check_includes.check_tree(fixture, layers)
failures = []
if found != expected:
    failures.append("planted tree: expected\n  " + "\n  ".join(expected) + "\ngot\n  " + "\n  ".join(found))
if check_includes.main(["check_includes.py", fixture, readme]) != 1:
    failures.append("planted tree: the checker did not fail")

# Without the planted files the same tree passes.
with tempfile.TemporaryDirectory() as clean:
    shutil.copytree(fixture, clean, dirs_exist_ok=True)
    for name in planted:
        os.remove(os.path.join(clean, name))
    if check_includes.main(["check_includes.py", clean, readme]) != 0:
        failures.append("clean tree: the checker failed")

with tempfile.TemporaryDirectory() as folder:
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    # A README whose table lets gui/ include app/: the checker follows it.
    row = "| `gui/` | `base`, `platform` |"
    if row not in text:
        failures.append(f"README: no row {row}")
    widened = os.path.join(folder, "README.md")
    with open(widened, "w", encoding="utf-8") as f:
        f.write(text.replace(row, "| `gui/` | `base`, `platform`, `app` |"))
    found = check_includes.check_tree(fixture, check_includes.read_layers(widened))
    if [p for p in found if p.startswith("gui/")] != [expected[6]]:
        failures.append("widened table: gui/ may include app/, yet got\n  " + "\n  ".join(found))
    # A README without the table is an error, not a pass.
    with open(widened, "w", encoding="utf-8") as f:
        f.write("# Rastrel\n")
    if check_includes.main(["check_includes.py", fixture, widened]) != 2:
        failures.append("README without the layer table: the checker did not stop")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
