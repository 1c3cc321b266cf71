#!/usr/bin/env python3
"""Fails when a source folder includes a header of a higher subsystem, when it includes a header of
a folder that its tess_folder(... USES ...) line in CMakeLists.txt does not name, or when code
outside platform/ includes SDL, OpenGL/EGL, OpenAL, FFmpeg or libjpeg.

The subsystem order, low to high, is LAYERS below; the platform stand-ins (platform/*) form the
lowest layer and may include each other. flow/ (the program's states, main loop and ordered loading)
sits over screens/; app/ (the entry) is the top. The few upward includes that are meant are listed
one by one with their reason in scripts/layer-allow.txt: an entry names one file and one header, a
pattern (*, ? or [) is refused, and an entry that no longer matches an include fails too, so the
list stays short and true.

Usage: check-layers.py [root]   (root defaults to the repository holding this script)
"""

import os
import re
import sys

LAYERS = [
    "platform", "foundation", "media", "engine3d", "models", "game", "gui", "data", "nations",
    "physics", "world", "items", "units", "ai", "control", "script", "screens", "flow", "app",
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


def folder_of(path):
    """The build folder of a path: platform/<stand-in> under platform/, else the top folder; the
    headers directly in platform/ belong to no stand-in ("platform")."""
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def read_folder_uses(path):
    """{folder: set of folders it names after USES} from the tess_folder(...) calls."""
    uses = {}
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    for m in re.finditer(r"\btess_folder\(([^)]*)\)", text):
        words = m.group(1).split()
        if not words:
            continue
        names, key = set(), None
        for w in words[1:]:
            if w in ("USES", "LIBS", "OWN_BUILD"):
                key = w
            elif key == "USES":
                names.add(w)
        uses[words[0]] = names
    return uses


def read_allow_list(path, shown):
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
                errors.append(f"{shown}:{n}: an entry is 'file included-header reason', the reason is missing")
                continue
            if any(c in "*?[" for c in parts[0] + parts[1]):
                errors.append(f"{shown}:{n}: '{parts[0]} {parts[1]}' is a pattern; name each file and header "
                              "on a line of its own")
                continue
            entries.append({"file": parts[0], "header": parts[1], "reason": parts[2], "line": n, "used": False})
    return entries, errors


def allowed(entries, file, header):
    for e in entries:
        if e["file"] == file and e["header"] == header:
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
    shown_allow = os.path.relpath(allow_path)
    entries, errors = read_allow_list(allow_path, shown_allow)
    uses = read_folder_uses(os.path.join(root, "CMakeLists.txt"))
    for file in source_files(root):
        level = LEVEL[layer_of(file)]
        own = folder_of(file)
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
                if target is None:
                    continue
                if LEVEL[target] > level:
                    if not allowed(entries, file, header):
                        errors.append(f"{file}:{n}: {layer_of(file)} includes {header} of the higher layer {target}")
                    continue
                used = folder_of(header)
                if own == "app" or used in (own, "platform") or allowed(entries, file, header):
                    continue
                if own not in uses:
                    errors.append(f"{file}:{n}: the folder {own} has no tess_folder(...) line in CMakeLists.txt")
                elif used not in uses[own]:
                    errors.append(f"{file}:{n}: includes {header}, but CMakeLists.txt does not name {used} "
                                  f"among the folders {own} uses")
                continue
            m = ANGLED.match(line)
            if m and PLATFORM_ONLY.match(m.group(1)) and layer_of(file) != "platform":
                errors.append(f"{file}:{n}: includes <{m.group(1)}>, which only platform/ may use")
    for e in entries:
        if not e["used"]:
            errors.append(f"{shown_allow}:{e['line']}: no include matches '{e['file']} {e['header']}'; remove it")
    for e in errors:
        print(e)
    if errors:
        print(f"layer check: {len(errors)} problem(s); order (low to high): platform/* < "
              + " < ".join(LAYERS[1:]))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
