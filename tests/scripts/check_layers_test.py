#!/usr/bin/env python3
"""Runs scripts/check-layers.py on a copy of the program's folders, CMakeLists.txt and scripts/, as
it is and with planted includes and allow-list entries it must refuse.
"""

import contextlib
import importlib.util
import io
import os
import shutil
import sys
import tempfile
import unittest

# Loading the check leaves no bytecode cache in the source tree.
sys.dont_write_bytecode = True
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ALLOW = "scripts/layer-allow.txt"


def load_check(root):
    spec = importlib.util.spec_from_file_location("check_layers", os.path.join(root, "scripts", "check-layers.py"))
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    return check


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def copy_tree(root):
    """Copies what the check reads: the sources of its layers' folders, CMakeLists.txt, scripts/."""
    check = load_check(SOURCE)
    for top in check.LAYERS:
        source_top = os.path.join(SOURCE, top)
        if not os.path.isdir(source_top):
            continue
        for folder, _, files in os.walk(source_top):
            target = os.path.join(root, os.path.relpath(folder, SOURCE))
            os.makedirs(target, exist_ok=True)
            for name in files:
                if name.endswith(check.SOURCE_SUFFIXES):
                    shutil.copyfile(os.path.join(folder, name), os.path.join(target, name))
    shutil.copyfile(os.path.join(SOURCE, "CMakeLists.txt"), os.path.join(root, "CMakeLists.txt"))
    shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(root, "scripts"))


class CheckLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="check-layers-")
        cls.root = cls.temp.name
        copy_tree(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def run_check(self):
        """Runs the copy's check on the copy from its root, in this process (a new interpreter for
        each case would take most of the test's time): (exit code, printed lines)."""
        check = load_check(self.root)
        out = io.StringIO()
        cwd, argv = os.getcwd(), sys.argv
        try:
            os.chdir(self.root)
            sys.argv = ["scripts/check-layers.py", "."]
            with contextlib.redirect_stdout(out):
                rc = check.main()
        finally:
            os.chdir(cwd)
            sys.argv = argv
        return rc, out.getvalue().splitlines()

    def append(self, path, text):
        """Appends text to a file of the copy, creating it and its folders, until the cleanups run;
        returns the number of the last line written."""
        full = os.path.join(self.root, path)
        before = None
        if os.path.exists(full):
            with open(full, encoding="utf-8") as f:
                before = f.read()
            self.addCleanup(write, full, before)
        else:
            missing = os.path.dirname(full)
            if os.path.isdir(missing):
                self.addCleanup(os.remove, full)
            else:
                while not os.path.isdir(os.path.dirname(missing)):
                    missing = os.path.dirname(missing)
                os.makedirs(os.path.dirname(full))
                self.addCleanup(shutil.rmtree, missing)
        text = (before or "") + ("\n" if before and not before.endswith("\n") else "") + text
        write(full, text)
        return text.count("\n")

    def assert_fails_with(self, expected):
        rc, out = self.run_check()
        self.assertEqual(rc, 1, out)
        problems = out[:-1]
        self.assertEqual(problems, [expected], out)
        self.assertTrue(out[-1].startswith("layer check: 1 problem(s)"), out)

    def test_repository_passes(self):
        rc, out = self.run_check()
        self.assertEqual((rc, out), (0, []))

    def test_upward_include_is_named_with_its_file_and_line(self):
        # (file planted into, header it includes, the includer's layer, the header's layer)
        cases = [
            ("flow/planted.cpp", "app/planted.h", "flow", "app"),
            ("screens/planted.cpp", "flow/planted.h", "screens", "flow"),
            ("game/planted.cpp", "flow/planted.h", "game", "flow"),
            ("foundation/planted.cpp", "screens/planted.h", "foundation", "screens"),
            ("units/planted.cpp", "ai/planted.h", "units", "ai"),
            ("items/planted.cpp", "units/planted.h", "items", "units"),
            ("nations/planted.cpp", "units/planted.h", "nations", "units"),
            ("physics/planted.cpp", "world/planted.h", "physics", "world"),
            ("data/planted.cpp", "world/planted.h", "data", "world"),
        ]
        for file, header, layer, target in cases:
            with self.subTest(file=file, header=header):
                self.append(header, "#pragma once\n")
                if not os.path.exists(os.path.join(self.root, file)):
                    self.append(file, "// Planted by the layer check's test.\n\n")
                line = self.append(file, f'#include "{header}"\n')
                self.assert_fails_with(f"{file}:{line}: {layer} includes {header} of the higher layer {target}")
            self.doCleanups()

    def test_downward_include_is_accepted(self):
        # (file planted into, header of a lower layer it includes)
        cases = [
            ("units/planted.cpp", "items/planted.h"),
            ("world/planted.cpp", "physics/planted.h"),
            ("script/planted.cpp", "control/planted.h"),
            ("world/planted.cpp", "data/planted.h"),
        ]
        for file, header in cases:
            with self.subTest(file=file, header=header):
                self.append(header, "#pragma once\n")
                self.append(file, f'#include "{header}"\n')
                rc, out = self.run_check()
                self.assertEqual((rc, out), (0, []))
            self.doCleanups()

    def test_listed_file_may_include_only_its_listed_headers(self):
        # Another header of the folder a listed include goes to is not covered by the entry.
        check = load_check(self.root)
        entries, _ = check.read_allow_list(os.path.join(self.root, ALLOW), ALLOW)
        if not entries:
            self.skipTest("the allow list is empty")
        file, listed = entries[0]["file"], entries[0]["header"]
        header = listed.rsplit("/", 1)[0] + "/planted_unlisted.h"
        self.append(header, "#pragma once\n")
        line = self.append(file, f'#include "{header}"\n')
        self.assert_fails_with(f"{file}:{line}: {check.layer_of(file)} includes {header} of the higher layer "
                               f"{check.layer_of(header)}")

    def test_pattern_entry_is_refused(self):
        # A refused entry is not reported as unused too, so the refusal is the only problem.
        cases = [
            ("game/game.cpp", "screens/*_interface.h"),
            ("game/game_loading.cpp", "*/*"),
            ("platform/d3dx/d3dx_*.cpp", "foundation/byte_io.h"),
            ("game/sys.cpp", "gui/font_2?.h"),
            ("game/sys.cpp", "gui/font_[0-9]d.h"),
        ]
        for file, header in cases:
            with self.subTest(file=file, header=header):
                line = self.append(ALLOW, f"{file}  {header}  planted pattern\n")
                self.assert_fails_with(f"{ALLOW}:{line}: '{file} {header}' is a pattern; name each file and "
                                       "header on a line of its own")
            self.doCleanups()

    def test_entry_matching_no_include_fails(self):
        line = self.append(ALLOW, "game/sys.cpp  screens/planted_interface.h  planted entry\n")
        self.assert_fails_with(f"{ALLOW}:{line}: no include matches 'game/sys.cpp screens/planted_interface.h'; "
                               "remove it")


if __name__ == "__main__":
    unittest.main()
