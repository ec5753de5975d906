#!/usr/bin/env bash
# The check of sources on their own against a planted leak: the two sources here build in
# one unity batch, and the check passes Sentence.cpp and fails Reader.cpp, naming it.
# Usage: check-catches-the-leak.sh <project source folder>
set -euo pipefail
project=$1
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake -S "$here" -B "$scratch/unity" -G Ninja >/dev/null
if ! cmake --build "$scratch/unity" >"$scratch/unity.log" 2>&1; then
    cat "$scratch/unity.log"
    echo "The planted leak does not build in a unity batch, so it tests nothing"
    exit 1
fi

cmake -S "$here" -B "$scratch/alone" -G Ninja -DQUILLORNA_UNITY_BUILD=OFF >/dev/null
check="$project/scripts/check-sources-alone.sh"
if ! "$check" --build-dir "$scratch/alone" "$here/Sentence.cpp"; then
    echo "The check fails a source that compiles on its own"
    exit 1
fi
if "$check" --build-dir "$scratch/alone" "$here/Reader.cpp" >"$scratch/check.log" 2>&1; then
    cat "$scratch/check.log"
    echo "The check passes a source that uses another's file-local name"
    exit 1
fi
if ! grep -q "Does not compile on its own: .*/Reader.cpp" "$scratch/check.log"; then
    cat "$scratch/check.log"
    echo "The check failed without naming the source"
    exit 1
fi
echo "The check catches the planted leak"
