#!/bin/sh
# Checks that the lines a change touches follow .clang-format; old code that
# the change leaves alone is not checked. The change is measured from the
# given commit, else from the merge base with main, else from HEAD~1.
#   sh scripts/check-format.sh [base-commit]
set -e
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1 || ! command -v git-clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check-format: not a git checkout, nothing to compare"
  exit 0
fi
base="$1"
if [ -z "$base" ]; then
  base=$(git merge-base HEAD main 2>/dev/null || true)
  if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
    base=$(git rev-parse --verify -q HEAD~1 || true)
  fi
fi
if [ -z "$base" ]; then
  echo "check-format: no earlier commit, nothing to compare"
  exit 0
fi
report=$(git clang-format --binary clang-format --diff "$base" -- '*.h' '*.cpp' 2>&1 || true)
case "$report" in
  ""|*"no modified files to format"*|*"did not modify any files"*)
    echo "check-format: the lines changed since $(git rev-parse --short "$base") are formatted"
    exit 0 ;;
esac
echo "$report"
echo "check-format: format the changed lines with: git clang-format $base" >&2
exit 1
