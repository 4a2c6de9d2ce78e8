#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program's options with no terminal at all: standard input from
# /dev/null and both outputs into files, as from a script or a package's
# installation check. Usage: command_line_test.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run ARGUMENT...: the program's status in $status, its outputs in files.
run() {
  # A program that waited for a terminal would hang here; it must not.
  timeout 60 "$program" "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
  status=$?
}

run --help
[[ $status -eq 0 ]] || fail "--help: status $status, not 0"
[[ $(head -n 1 "$scratch/out") == "Usage: quorlane "* ]] || fail "--help: no usage on standard output"
grep -q 'PRINTER' "$scratch/out" || fail "--help: the environment is not named"
[[ -s "$scratch/err" ]] && fail "--help: wrote to standard error: $(cat "$scratch/err")"

run -V
[[ $status -eq 0 ]] || fail "-V: status $status, not 0"
printf 'quorlane %s\n' "$version" | cmp -s - "$scratch/out" ||
  fail "-V: printed '$(cat "$scratch/out")', not 'quorlane $version'"
[[ -s "$scratch/err" ]] && fail "-V: wrote to standard error: $(cat "$scratch/err")"

run --no-such-option
[[ $status -eq 2 ]] || fail "a bad argument: status $status, not 2"
[[ -s "$scratch/out" ]] && fail "a bad argument: wrote to standard output: $(cat "$scratch/out")"
[[ $(head -n 1 "$scratch/err") == "quorlane: unknown argument '--no-such-option'" ]] ||
  fail "a bad argument: not named on standard error"
grep -q '^Usage: quorlane ' "$scratch/err" || fail "a bad argument: no usage on standard error"

# A help that cannot be written is no success.
if [[ -w /dev/full ]]; then
  timeout 60 "$program" --help </dev/null >/dev/full 2>"$scratch/err"
  status=$?
  [[ $status -eq 1 ]] || fail "--help into a full disk: status $status, not 1"
fi

[[ $failures -eq 0 ]] || exit 1
echo "command line: --help, -V and a bad argument answered without a terminal"
