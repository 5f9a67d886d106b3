#!/usr/bin/env bash
# The manual page renders without warnings and names every command and
# every option that cmquery --help lists.
# Usage: manual_test.sh MANUAL_PAGE CMQUERY
set -uo pipefail

page=$1 cmquery=$2
rendered=$(mktemp)
warnings=$(mktemp)
trap 'rm -f "$rendered" "$warnings"' EXIT
MANWIDTH=80 man --warnings -l "$page" >"$rendered" 2>"$warnings"
status=$?
failures=0
if [ $status -ne 0 ] || [ -s "$warnings" ]; then
    echo "FAIL: man exited $status with:"
    cat "$warnings"
    failures=1
fi
help=$("$cmquery" --help) || { echo "FAIL: cmquery --help"; exit 1; }

# Commands: the first word of each line under "Commands:" indented by two.
commands=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' | grep -E '^  [a-z]' | awk '{print $1}')
# Options: every --long and -s word of the option lines.
options=$(printf '%s\n' "$help" | sed -n '/^Options:/,/^$/p' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,')
[ -n "$commands" ] && [ -n "$options" ] || { echo "FAIL: found no commands or options in --help"; exit 1; }
for command in $commands; do
    grep -qE "^       $command( |$)" "$rendered" || { echo "FAIL: no command $command"; failures=1; }
done
for option in $options; do
    grep -qE "(^|[ ,])$option([ ,]|$)" "$rendered" || { echo "FAIL: no option $option"; failures=1; }
done
[ $failures -eq 0 ] || exit 1
echo "manual: $(echo $commands | wc -w) commands and $(echo $options | wc -w) options, no warnings"
