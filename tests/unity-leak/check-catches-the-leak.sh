#!/usr/bin/env bash
# The check of sources on their own against a planted leak: the two sources here build in
# one unity batch, and the check passes Sentence.cpp and fails Reader.cpp, naming it. Then
# as CI runs it (CI=true, no sources named) on a main whose last commit only rewords
# Sentence.cpp, after the commit that planted the leak: it still fails Reader.cpp.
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

# A scratch main of three commits, laid out as the project is: the check and the unity
# build, then the leak, then a change to another source.
repo="$scratch/repo"
mkdir -p "$repo/scripts" "$repo/cmake" "$repo/tests/unity-leak"
commit() {
    git -C "$repo" add -A
    git -C "$repo" -c user.name=Check -c user.email=check@localhost commit -q -m "$1"
}
git init -q -b main "$repo"
cp "$check" "$repo/scripts/"
cp "$project/cmake/UnityBuild.cmake" "$repo/cmake/"
cp "$here/Sentence.cpp" "$repo/tests/unity-leak/"
commit "The check and a sentence"
cp "$here/CMakeLists.txt" "$here/Reader.cpp" "$repo/tests/unity-leak/"
commit "A reader that leaks"
sed -i 's/lazy dog/sleeping dog/' "$repo/tests/unity-leak/Sentence.cpp"
commit "The sentence reworded"

cmake -S "$repo/tests/unity-leak" -B "$scratch/repo-alone" -G Ninja -DQUILLORNA_UNITY_BUILD=OFF >/dev/null
if (cd "$repo" && env -u QUILLORNA_CHECK_BASE -u QUILLORNA_CHECK_ALL CI=true \
    scripts/check-sources-alone.sh --build-dir "$scratch/repo-alone") >"$scratch/ci.log" 2>&1; then
    cat "$scratch/ci.log"
    echo "Under CI the check passes a main whose earlier commit planted the leak"
    exit 1
fi
if ! grep -qE "Does not compile on its own: (.*/)?tests/unity-leak/Reader\.cpp" "$scratch/ci.log"; then
    cat "$scratch/ci.log"
    echo "Under CI the check failed without naming the source"
    exit 1
fi
echo "The check catches the planted leak, also under CI with the leak in an earlier commit"
