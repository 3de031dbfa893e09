#!/usr/bin/env python3
"""Fails when a source file includes, or a library links, a folder of ours that
its layer may not.

Usage: check_includes.py SOURCE_DIR [README]

The layers are the table "folder | may include" of README.md ("Conventions",
README defaults to SOURCE_DIR/README.md); nothing else holds them.

Reads every C and C++ file below the layer folders of SOURCE_DIR and checks
each include of ours against the table: quoted or in angle brackets, rooted at
the source folder ("base/Messages.h") or relative to the file
("../app/RastrelMain.h"); only the folders the table names may include PROJ and
GDAL. Reads every CMakeLists.txt and *.cmake file of the layer folders: each
library is made through rastrel_library (never add_library), and
target_link_libraries links only libraries of folders the table allows.
Prints one line per offence, "path:line: ..." and exits with 1; exits with 0
when all is well.
"""
import os
import re
import sys

# Folders of ours that are no library: no layer may include or link them.
NOT_LIBRARIES = {"tests", "bench", "fuzz", "data"}
GDAL_HEADER = re.compile(r"^(gdal[a-z_]*|cpl_[a-z_]*|ogr_[a-z_]*|ogrsf_frmts)\.h$")
SOURCE_EXT = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TICKED = re.compile(r"`([^`]+)`")
CMAKE_CALL = re.compile(r"\b(add_library|rastrel_library|target_link_libraries)\s*\(([^)]*)\)", re.IGNORECASE)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}


class Layers:
    """The README's table: folder -> folders of ours it may include besides
    itself, and the folders that alone may include PROJ and GDAL."""

    def __init__(self, allowed, proj, gdal):
        self.allowed = allowed
        self.proj = proj
        self.gdal = gdal

    @property
    def folders(self):
        return set(self.allowed)

    def libraries(self):
        """The folders whose sources and libraries are checked."""
        return sorted(f for f in self.allowed if f not in NOT_LIBRARIES)


def read_layers(readme):
    """Parses the table "| folder | may include |" of README. Raises ValueError
    when it is missing or names something the checker cannot read."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = None
    for i, line in enumerate(lines):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 2 and cells[0] == "folder" and cells[1] == "may include":
            start = i + 2  # past the header and its |---| line
            break
    if start is None:
        raise ValueError(f"{readme}: no table '| folder | may include |'")
    rows = []
    for line in lines[start:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2:
            raise ValueError(f"{readme}: a layer row without two cells: {line}")
        folders = [t.rstrip("/") for t in TICKED.findall(cells[0]) if "/" not in t.rstrip("/")]
        if not folders:
            raise ValueError(f"{readme}: a layer row without a folder: {line}")
        rows.append((folders, cells[0], cells[1]))
    everything_of = {f for folders, _, _ in rows for f in folders} - NOT_LIBRARIES
    allowed, proj, gdal = {}, set(), set()
    for folders, what, may in rows:
        if may.startswith("everything"):
            granted = set(everything_of)
            granted -= {t.rstrip("/") for t in TICKED.findall(may.partition("but")[2])}
        elif may.startswith("nothing of ours"):
            granted = set()
        else:
            granted = {t.rstrip("/") for t in TICKED.findall(may)}
            # "`gui`/`widgets` only for its dialogs" names folders listed already.
        if "includes PROJ" in what:
            proj.update(folders)
        if "includes GDAL" in what:
            gdal.update(folders)
        for folder in folders:
            allowed[folder] = granted - {folder}
    unknown = {g for granted in allowed.values() for g in granted} - set(allowed)
    if unknown:
        raise ValueError(f"{readme}: the layer table allows folders it has no row for: {sorted(unknown)}")
    if not proj or not gdal:
        raise ValueError(f"{readme}: the layer table names no folder that includes PROJ and GDAL")
    return Layers(allowed, proj, gdal)


def resolve(root, path, bracket, target):
    """The include's path relative to root: a quoted include is looked for
    beside the file first, as the compiler does; one that climbs with ".."
    is taken beside the file whether or not it is there."""
    if bracket == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(path), target))
        if ".." in target.split("/") or os.path.isfile(beside):
            return os.path.relpath(beside, root).replace(os.sep, "/")
    return os.path.normpath(target).replace(os.sep, "/")


def only(folders):
    return ", ".join(f + "/" for f in sorted(folders))


def check_file(root, path, layer, relative, layers):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, target = m.group(1), m.group(2)
            if target == "proj.h" or target.startswith("proj/") or target == "proj_experimental.h":
                if layer not in layers.proj:
                    problems.append(f"{relative}:{number}: includes PROJ ({target}); only {only(layers.proj)} may")
                continue
            if GDAL_HEADER.match(target) or target.startswith("gdal/"):
                if layer not in layers.gdal:
                    problems.append(f"{relative}:{number}: includes GDAL ({target}); only {only(layers.gdal)} may")
                continue
            resolved = resolve(root, path, bracket, target)
            if resolved.startswith("../"):
                problems.append(f"{relative}:{number}: includes {target}; outside the source folder")
                continue
            top = resolved.split("/", 1)[0]
            if "/" not in resolved or top not in layers.folders or top == layer:
                continue
            if top not in layers.allowed[layer]:
                problems.append(f"{relative}:{number}: includes {target}; {layer}/ may not include {top}/")
    return problems


def strip_cmake_comments(text):
    """Blanks "# ..." outside quotes, keeping offsets (and so line numbers)."""
    out = []
    for line in text.split("\n"):
        quoted = False
        for i, c in enumerate(line):
            if c == '"':
                quoted = not quoted
            elif c == "#" and not quoted:
                line = line[:i] + " " * (len(line) - i)
                break
        out.append(line)
    return "\n".join(out)


def cmake_files(root, layers):
    for layer in layers.libraries():
        base = os.path.join(root, layer)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    path = os.path.join(folder, name)
                    yield layer, os.path.relpath(path, root).replace(os.sep, "/"), path


def cmake_calls(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_cmake_comments(f.read())
    for m in CMAKE_CALL.finditer(text):
        yield m.group(1).lower(), m.group(2).split(), text.count("\n", 0, m.start()) + 1


def check_cmake(root, layers):
    """Libraries made through rastrel_library, links kept to the layers."""
    owner = {}  # library target -> folder that makes it
    calls = []
    problems = []
    for layer, relative, path in cmake_files(root, layers):
        for command, args, number in cmake_calls(path):
            calls.append((layer, relative, command, args, number))
            if command in ("add_library", "rastrel_library") and args:
                owner[args[0]] = layer
            if command == "add_library":
                problems.append(f"{relative}:{number}: add_library({args[0] if args else ''}); "
                                "a library of ours is made through rastrel_library")
    for layer, relative, command, args, number in calls:
        if command != "target_link_libraries" or not args:
            continue
        for item in args[1:]:
            if item in LINK_KEYWORDS or not item.startswith("rastrel_"):
                continue
            folder = owner.get(item)
            if folder is None:
                problems.append(f"{relative}:{number}: {args[0]} links {item}, no library of the layer folders")
            elif folder != layer and folder not in layers.allowed[layer]:
                problems.append(f"{relative}:{number}: {args[0]} links {item}; {layer}/ may not link {folder}/")
    return problems


def check_tree(root, layers):
    problems = []
    for layer in layers.libraries():
        base = os.path.join(root, layer)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_EXT):
                    path = os.path.join(folder, name)
                    problems += check_file(root, path, layer, os.path.relpath(path, root).replace(os.sep, "/"),
                                           layers)
    return problems + check_cmake(root, layers)


def main(argv):
    if len(argv) not in (2, 3) or not os.path.isdir(argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    readme = argv[2] if len(argv) == 3 else os.path.join(argv[1], "README.md")
    try:
        layers = read_layers(readme)
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    problems = check_tree(argv[1], layers)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) or link(s) against the layers", file=sys.stderr)
        return 1
    print("every include and link keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
