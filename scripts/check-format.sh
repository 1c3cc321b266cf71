#!/usr/bin/env bash
# Fails when a C or C++ file differs from what clang-format 14 makes of it with the root
# .clang-format. "scripts/check-format.sh --fix" formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || true)
if [ -z "$format" ] && command -v clang-format >/dev/null &&
  clang-format --version | grep -q "version 14\."; then
  format=$(command -v clang-format)
fi
if [ -z "$format" ]; then
  echo "format check: clang-format 14 is not installed" >&2
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked files and new ones not ignored; a file deleted in the work tree is skipped.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' |
    sort -u | while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
else
  mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)
fi

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r "$format" -i
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -r "$format" --dry-run -Werror; then
  echo "format check: run scripts/check-format.sh --fix (clang-format 14, root .clang-format)" >&2
  exit 1
fi
