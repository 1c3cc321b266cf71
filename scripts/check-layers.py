#!/usr/bin/env python3
"""Fails when a source folder includes a header of a higher subsystem, or when code outside
platform/ includes SDL, OpenGL/EGL, OpenAL, FFmpeg or libjpeg.

The subsystem order, low to high, is LAYERS below; the platform stand-ins (platform/*) form the
lowest layer and may include each other. app/ is the top. The few upward includes that are meant
are listed with their reason in scripts/layer-allow.txt; an entry that no longer matches an include
fails too, so the list stays short and true.

Usage: check-layers.py [root]   (root defaults to the repository holding this script)
"""

import fnmatch
import os
import re
import sys

LAYERS = [
    "platform", "foundation", "media", "engine3d", "models", "game", "world", "physics", "units",
    "control", "script", "ai", "items", "gui", "screens", "app",
]
LEVEL = {name: i for i, name in enumerate(LAYERS)}
# Folders whose headers no program code may include.
OUTSIDE = {"tests", "tools", "bench", "fuzz", "build", "sample", "scripts", "cmake"}
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".hpp", ".inc")

QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
# System headers only platform/ may include.
PLATFORM_ONLY = re.compile(
    r"^(SDL2?/|SDL[_.]|GL/|GLES\d*/|EGL/|KHR/|AL/|al\.h$|alc\.h$|alut\.h$|libav\w*/|libsw\w*/|"
    r"jpeglib\.h$|jerror\.h$|jconfig\.h$|jmorecfg\.h$|turbojpeg\.h$)")


def layer_of(path):
    """The layer name of a repository-relative path, or None outside the program's folders."""
    top = path.split("/", 1)[0]
    return top if top in LEVEL else None


def read_allow_list(path):
    entries = []
    errors = []
    if not os.path.exists(path):
        return entries, errors
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) < 3 or not parts[2].strip():
                errors.append(f"{path}:{n}: an entry is 'file included-header reason', the reason is missing")
                continue
            entries.append({"file": parts[0], "header": parts[1], "reason": parts[2], "line": n, "used": False})
    return entries, errors


def allowed(entries, file, header):
    for e in entries:
        if fnmatch.fnmatchcase(file, e["file"]) and fnmatch.fnmatchcase(header, e["header"]):
            e["used"] = True
            return True
    return False


def source_files(root):
    for top in sorted(os.listdir(root)):
        if top not in LEVEL:
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    allow_path = os.path.join(root, "scripts", "layer-allow.txt")
    entries, errors = read_allow_list(allow_path)
    for file in source_files(root):
        level = LEVEL[layer_of(file)]
        with open(os.path.join(root, file), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for n, line in enumerate(lines, 1):
            m = QUOTED.match(line)
            if m:
                header = m.group(1)
                top = header.split("/", 1)[0]
                if "/" in header and top in OUTSIDE:
                    errors.append(f"{file}:{n}: includes {header}, which is not program code")
                    continue
                target = layer_of(header) if "/" in header else None
                if target is not None and LEVEL[target] > level and not allowed(entries, file, header):
                    errors.append(f"{file}:{n}: {layer_of(file)} includes {header} of the higher layer {target}")
                continue
            m = ANGLED.match(line)
            if m and PLATFORM_ONLY.match(m.group(1)) and layer_of(file) != "platform":
                errors.append(f"{file}:{n}: includes <{m.group(1)}>, which only platform/ may use")
    for e in entries:
        if not e["used"]:
            errors.append(f"{allow_path}:{e['line']}: no include matches '{e['file']} {e['header']}'; remove it")
    for e in errors:
        print(e)
    if errors:
        print(f"layer check: {len(errors)} problem(s); order (low to high): platform/* < "
              + " < ".join(LAYERS[1:]))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
