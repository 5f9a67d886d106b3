#!/usr/bin/env bash
# Compares the shared object's exported symbols with the allow-list.
set -eu
so=$1
allow=$2
actual=$(nm -DC --defined-only "$so" | awk '{ $1 = ""; $2 = ""; sub(/^  */, ""); print }' | sort -u)
expected=$(grep -v '^#' "$allow" | grep -v '^$' | sort -u)
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ from $allow:"
    diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
    exit 1
fi
echo "exports match $allow"
