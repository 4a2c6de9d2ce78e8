#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check-version on copies of the files that state the version: it
# passes on the tree as it is, and fails, naming the file, when any one of
# them says another version (a Debian changelog under debian/ included).
# Usage: check_version_test.sh SOURCE_ROOT
set -uo pipefail
source_root=$1
check="$source_root/scripts/check-version"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# fresh: a copy of the files the check reads, in $scratch/tree.
fresh() {
  rm -rf "$scratch/tree"
  for file in CMakeLists.txt debian/changelog man/quorlane.1 web/tests/program_facts.json; do
    mkdir -p "$scratch/tree/$(dirname "$file")"
    cp "$source_root/$file" "$scratch/tree/$file"
  done
}

# expect_failure WHAT NAMED: the check fails on the tree and names NAMED.
expect_failure() {
  if "$check" "$scratch/tree" 2>"$scratch/err"; then
    fail "$1: the check passed"
  elif ! grep -qF "$2" "$scratch/err"; then
    fail "$1: the check did not name $2: $(cat "$scratch/err")"
  fi
}

fresh
"$check" "$scratch/tree" || fail "the tree as it is: the check failed"
version=$(sed -n 's/^project(quorlane VERSION \([0-9.]*\).*/\1/p' "$scratch/tree/CMakeLists.txt")
[[ -n "$version" ]] || fail "no version in CMakeLists.txt"

fresh
sed -i "1s/($version-/(9.99-/" "$scratch/tree/debian/changelog"
expect_failure "another version in the changelog" "debian/changelog"

fresh
sed -i "s/^\.Os Quorlane .*/.Os Quorlane 9.99/" "$scratch/tree/man/quorlane.1"
expect_failure "another version in the manual page's footer" "man/quorlane.1's .Os"

fresh
sed -i "s/^\.Dq quorlane .*/.Dq quorlane 9.99/" "$scratch/tree/man/quorlane.1"
expect_failure "another version in the manual page's --version" "answer to --version"

fresh
sed -i "s/\"Quorlane -- v $version\"/\"Quorlane -- v 9.99\"/" "$scratch/tree/web/tests/program_facts.json"
expect_failure "another title in the browser tests' facts" "program_facts.json"

# A changelog under debian/ is held to the version too, its epoch and
# Debian revision aside.
fresh
mkdir -p "$scratch/tree/debian"
printf 'quorlane (1:%s-3) unstable; urgency=medium\n' "$version" >"$scratch/tree/debian/changelog"
"$check" "$scratch/tree" || fail "debian/changelog with the version and an epoch: the check failed"
printf 'quorlane (9.99-1) unstable; urgency=medium\n' >"$scratch/tree/debian/changelog"
expect_failure "another version in debian/changelog" "debian/changelog"

fresh
sed -i "s/^project(quorlane VERSION $version/project(quorlane VERSION 9.99/" "$scratch/tree/CMakeLists.txt"
expect_failure "another project version" "project's version is 9.99"

[[ $failures -eq 0 ]] || exit 1
echo "check-version: passes on the tree, fails on each file that says another version"
