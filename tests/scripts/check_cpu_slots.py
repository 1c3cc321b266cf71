#!/usr/bin/env python3
"""Checks the tests' processor slots as ctest lists them: every test asks for one slot of "cpus",
except the tests named on the command line, which mostly wait and ask for none; each of those
exists (a program not built lists none of its tests).

Usage: check_cpu_slots.py BUILD_DIR [WAITING_TEST...]
"""

import json
import subprocess
import sys

SLOT = [{"requirements": [{".type": "cpus", "slots": 1}]}]


def problems(tests, waiting):
    """The faults of a listing: `tests` maps each name to its resource groups (None when it has none)."""
    found = []
    not_built = {name[: -len("_NOT_BUILT")] for name in tests if name.endswith("_NOT_BUILT")}
    for name, groups in sorted(tests.items()):
        if name.endswith("_NOT_BUILT"):
            continue
        if name in waiting:
            if groups:
                found.append(f"{name}: mostly waits but asks for {groups}")
        elif groups != SLOT:
            found.append(f"{name}: asks for {groups}, not one slot of cpus")
    for name in sorted(waiting):
        if name not in tests and name.split(".")[0] not in not_built:
            found.append(f"{name}: named as waiting but no such test")
    return found


def main():
    build, waiting = sys.argv[1], set(sys.argv[2:])
    listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                                        capture_output=True, text=True).stdout)
    tests = {}
    for test in listing["tests"]:
        groups = [p["value"] for p in test.get("properties", []) if p["name"] == "RESOURCE_GROUPS"]
        tests[test["name"]] = groups[0] if groups else None
    found = problems(tests, waiting)
    for line in found:
        print(line)
    print(f"{len(tests)} tests, {len(waiting)} waiting: {'fine' if not found else f'{len(found)} faults'}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
