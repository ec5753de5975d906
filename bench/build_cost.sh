#!/usr/bin/env bash
# What a clean build costs: the CPU time (user + system, all compilers and linkers summed)
# and the wall time of `cmake --build` from an empty build folder, without ccache, for this
# source tree (as it is when the script starts) and for another commit built the same way
# in the same run. The two build side by side, so that both meet the same load on a shared
# machine; the CPU time is the figure to compare, the wall time depends on that load.
#
# Usage: bench/build_cost.sh [options] [-- build-tool options]
#   --base REF      the commit to compare with (default: main)
#   --runs N        builds of each tree (default: 1; the figures are the medians)
#   --target NAME   build only this target (and what it needs), for a quicker look
#   --keep          keep the build folders (their .ninja_log shows each step's time)
# Build-tool options go to ninja, e.g. `-- -j4 -l8` on a shared machine.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

base=main
runs=1
target=
keep=0
tool_options=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --base) base=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --target) target=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; tool_options=("$@"); break ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorna-build-cost.XXXXXX")
if [[ $keep == 0 ]]; then
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/base" "$work/current"
git -C "$source_dir" archive "$base" | tar -x -C "$work/base"
tar -C "$source_dir" --exclude=./build --exclude=./.git -c . | tar -x -C "$work/current"

# ccache would turn the second build into a copy of the first.
export CCACHE_DISABLE=1

# Builds one tree from empty; prints "wall user system" in seconds.
build_once() {
    local tree=$1 build=$2
    rm -rf "$build"
    cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
    local target_options=()
    if [[ -n $target ]]; then
        target_options=(--target "$target")
    fi
    /usr/bin/time -f '%e %U %S' -o "$build.time" \
        cmake --build "$build" "${target_options[@]}" -- "${tool_options[@]}" >"$build.log" 2>&1 || {
        echo "the build of $tree failed, see $build.log" >&2
        return 1
    }
    cat "$build.time"
}

median() {
    sort -g | awk '{ value[NR] = $1 } END { print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

: >"$work/base.cpu" >"$work/current.cpu" >"$work/base.wall" >"$work/current.wall"
for ((run = 1; run <= runs; run++)); do
    for which in base current; do
        build_once "$work/$which" "$work/build-$which" >"$work/$which.run" &
    done
    wait
    for which in base current; do
        if [[ ! -s $work/$which.run ]]; then
            tail -20 "$work/build-$which.log" >&2
            exit 1
        fi
        read -r wall user system <"$work/$which.run"
        cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.1f", u + s }')
        echo "run $run, $which: $cpu s CPU (user $user, system $system), $wall s wall"
        echo "$cpu" >>"$work/$which.cpu"
        echo "$wall" >>"$work/$which.wall"
    done
done

base_cpu=$(median <"$work/base.cpu")
current_cpu=$(median <"$work/current.cpu")
echo "base ($base, $(git -C "$source_dir" rev-parse --short "$base")): median $base_cpu s CPU, $(median <"$work/base.wall") s wall"
echo "this tree: median $current_cpu s CPU, $(median <"$work/current.wall") s wall"
awk -v b="$base_cpu" -v c="$current_cpu" 'BEGIN { printf "CPU time of this tree per CPU time of the base: %.2f\n", c / b }'
if [[ $keep == 1 ]]; then
    echo "build folders kept in $work"
fi
