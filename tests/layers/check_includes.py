#!/usr/bin/env python3
"""Fails when a source file includes a folder of ours that its layer may not.

Usage: check_includes.py SOURCE_DIR

Reads every C and C++ file below the layer folders of SOURCE_DIR, takes each
quoted include rooted at the source folder ("base/Messages.h") and each
include of PROJ and GDAL, and checks them against the table of allowed includes (the
same table as README.md, "Conventions"). Prints one line per offending
include, "path:line: ..." and exits with 1; exits with 0 when all is well.
"""
import os
import re
import sys

# folder -> folders of ours it may include besides itself.
ALLOWED = {
    "platform": set(),
    "base": {"platform"},
    "gui": {"base", "platform"},
    "imaging": {"base", "platform"},
    "crs": {"base", "platform", "gui", "widgets"},
    "raster": {"base", "platform", "imaging"},
    "services": {"base", "platform", "crs", "gui", "widgets"},
    "cadlink": {"base", "platform", "gui", "widgets"},
    "placement": {"base", "platform", "crs", "raster", "imaging", "cadlink"},
    "acquisition": {"base", "platform", "crs", "services", "raster", "imaging", "cadlink", "placement", "gui",
                    "widgets"},
    "widgets": {"base", "gui", "platform"},
    "app": {"platform", "base", "gui", "imaging", "crs", "raster", "services", "cadlink", "placement", "acquisition",
            "widgets", "tools"},
    "tools": {"platform", "base", "gui", "imaging", "crs", "raster", "services", "cadlink", "placement", "acquisition",
              "widgets"},
}
OURS = set(ALLOWED) | {"tests", "bench", "fuzz", "data"}
# Only the coordinate-system layer talks to PROJ.
PROJ_FOLDERS = {"crs"}
# Only the image layer talks to GDAL (the north-up warp).
GDAL_FOLDERS = {"imaging"}
GDAL_HEADER = re.compile(r"^(gdal[a-z_]*|cpl_[a-z_]*|ogr_[a-z_]*|ogrsf_frmts)\.h$")
SOURCE_EXT = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def check_file(path, layer, relative):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(2)
            top = target.split("/", 1)[0]
            if target == "proj.h" or target.startswith("proj/") or target == "proj_experimental.h":
                if layer not in PROJ_FOLDERS:
                    problems.append(f"{relative}:{number}: includes PROJ ({target}); only crs/ may")
                continue
            if GDAL_HEADER.match(target) or target.startswith("gdal/"):
                if layer not in GDAL_FOLDERS:
                    problems.append(f"{relative}:{number}: includes GDAL ({target}); only imaging/ may")
                continue
            if m.group(1) != '"' or "/" not in target or top not in OURS or top == layer:
                continue
            if top not in ALLOWED[layer]:
                problems.append(f"{relative}:{number}: includes {target}; {layer}/ may not include {top}/")
    return problems


def check_tree(root):
    problems = []
    for layer in sorted(ALLOWED):
        base = os.path.join(root, layer)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_EXT):
                    path = os.path.join(folder, name)
                    problems += check_file(path, layer, os.path.relpath(path, root))
    return problems


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check_tree(argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layers", file=sys.stderr)
        return 1
    print("every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
