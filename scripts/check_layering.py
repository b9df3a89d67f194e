#!/usr/bin/env python3
"""Checks that no source file includes a header of a folder above its own.

The order of the folders is the table under "## Source layout" in README.md, bottom row first.
A file belongs to the longest folder of the table that holds it. It may include headers of its
own folder and of folders in earlier rows; an include of a folder in its own row or in a later
row is reported as FILE:LINE with both folders. Files and headers outside the table's folders
are not checked.

Usage: check_layering.py [SOURCE_ROOT]   (default: the folder above this script)
Exit status: 0 when the layering holds, 1 on a violation, 2 when the table cannot be read.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
FOLDER = re.compile(r"`([^`]+/)`")
SKIPPED_DIRS = {".git", "build", "corpus", "regressions"}


def read_layers(readme_path):
    """Maps each folder of the layout table ("host/db/") to its row number, bottom row 0."""
    with open(readme_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    try:
        start = lines.index("## Source layout")
    except ValueError:
        return None
    ranks = {}
    row = 0
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|") or line.startswith("|---"):
            continue
        first_cell = line.split("|")[1]
        folders = FOLDER.findall(first_cell)
        if not folders:
            continue  # the header row
        for folder in folders:
            ranks[folder] = row
        row += 1
    return ranks or None


def folder_of(path, ranks):
    """The longest folder of the table that holds `path` (relative, with "/"), or None."""
    best = None
    for folder in ranks:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def violations(root, ranks):
    found = []
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(directory, name)
            path = os.path.relpath(full, root).replace(os.sep, "/")
            own = folder_of(path, ranks)
            if own is None:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    target = folder_of(match.group(1), ranks)
                    if target is None or target == own or ranks[target] < ranks[own]:
                        continue
                    where = "its own row" if ranks[target] == ranks[own] else "a higher row"
                    found.append(f"{path}:{number}: {own} includes \"{match.group(1)}\" of {target}, "
                                 f"which is in {where} of the layering")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    readme = os.path.join(root, "README.md")
    ranks = read_layers(readme) if os.path.isfile(readme) else None
    if ranks is None:
        print(f"{readme}: no folder table under \"## Source layout\"", file=sys.stderr)
        return 2
    found = violations(root, ranks)
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
