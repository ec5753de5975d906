#!/usr/bin/env bash
# Compiles C++ sources each on its own, syntax only, with the flags of their target.
#
# The build puts a target's sources in unity batches (cmake/UnityBuild.cmake), where what
# one source keeps to itself (a name in an anonymous namespace, a static, an include, a
# using-directive) is seen by the sources after it in the same batch: a source can use
# another's file-local name by mistake and still compile, until the batches change. Such a
# source fails here.
#
# Usage: scripts/check-sources-alone.sh [--build-dir DIR] [SOURCE...]
#   SOURCE...  the sources to check. Without any: those the change touched, that is the
#              sources changed since the branch left main, or origin/main where there is
#              no local main (on main: by its last commit or merge), uncommitted and new
#              ones included, and the sources that include a changed header.
#              QUILLORNA_CHECK_BASE=REV compares with REV instead. Without git history to
#              compare with, and under CI (CI=true), every source: CI checks what landed
#              on main, which may be many commits or a merge, in a fresh clone that cannot
#              tell which of them an earlier run checked.
#   --build-dir DIR  a build folder configured with QUILLORNA_UNITY_BUILD=OFF to take the
#              compile commands from; by default build/alone, configured here.
# QUILLORNA_CHECK_ALL=1 checks every source (2 to 3 s of a core each: some 8 minutes on two
# cores).
set -euo pipefail

build_dir=""
if [[ "${1:-}" == --build-dir ]]; then
    build_dir=$(realpath "$2")
    shift 2
fi
sources=()
for source in "$@"; do
    sources+=("$(realpath "$source")")
done
cd "$(dirname "$0")/.."
jobs=${QUILLORNA_CHECK_JOBS:-$(nproc)}

if [[ -z "$build_dir" ]]; then
    build_dir=$PWD/build/alone
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLORNA_UNITY_BUILD=OFF >/dev/null
fi
# Some sources include moc's output. Its build targets would first build the libraries the
# target links, so moc is run here directly, once per target.
find "$build_dir" -name AutogenInfo.json -print0 \
    | xargs -0 -P "$jobs" -I{} sh -c 'cd "$(dirname "$1")/../.." && cmake -E cmake_autogen "$1" Debug' _ {}

# The C++ sources of the project, changed since `base` or in the working tree.
changed_sources() {
    local base=$1
    local changed
    changed=$( (git diff --name-only --diff-filter=d "$base" && git ls-files --others --exclude-standard) | sort -u)
    local file
    for file in $changed; do
        case $file in
        *.cpp) echo "$file" ;;
        *.h)
            # Its direct includers, which may have counted on what an earlier source of their
            # batch included.
            local name
            name=$(basename "$file")
            git grep -lE "#include \"([^\"]*/)?${name//./\\.}\"" -- '*.cpp' || true
            ;;
        esac
    done | sort -u
}

all_sources() {
    git ls-files -- 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 2>/dev/null \
        || find src tests bench -name '*.cpp'
}

if [[ ${#sources[@]} -eq 0 ]]; then
    base=${QUILLORNA_CHECK_BASE:-}
    check_all=${QUILLORNA_CHECK_ALL:-0}
    if [[ -z "$base" && "${CI:-}" == true ]]; then
        check_all=1
    fi
    if [[ -z "$base" && "$check_all" != 1 ]] && git rev-parse -q --verify HEAD >/dev/null 2>&1; then
        head=$(git rev-parse HEAD)
        # A clone made for CI may know main only as origin's.
        base=$(git merge-base HEAD main 2>/dev/null || git merge-base HEAD origin/main 2>/dev/null || true)
        if [[ -z "$base" || "$base" == "$head" ]]; then
            base=$(git rev-parse -q --verify 'HEAD^1' || true)
        fi
    fi
    if [[ -n "$base" ]]; then
        mapfile -t sources < <(changed_sources "$base")
        echo "Checking the ${#sources[@]} sources changed since $(git rev-parse --short "$base") on their own"
    else
        mapfile -t sources < <(all_sources)
        echo "Checking all ${#sources[@]} sources on their own"
    fi
fi
[[ ${#sources[@]} -eq 0 ]] && exit 0

check_one() {
    local source=$1
    local command
    # The command that compiles the source in the build folder; none for a source no
    # target builds.
    if ! command=$(ninja -C "$build_dir" -t commands -s "$(realpath "$source")^" 2>/dev/null) || [[ -z "$command" ]]; then
        return 0
    fi
    command=$(sed -e 's/ -MD -MT [^ ]* -MF [^ ]*//' -e 's/ -o [^ ]* -c / -fsyntax-only /' <<<"$command")
    local output
    if ! output=$(cd "$build_dir" && eval "$command" 2>&1); then
        printf 'Does not compile on its own: %s\n%s\n' "$source" "$output"
        return 1
    fi
}
export build_dir
export -f check_one

printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -I{} bash -c 'check_one "$1"' _ {}
