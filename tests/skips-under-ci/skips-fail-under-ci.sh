#!/usr/bin/env bash
# A test that skips fails under CI=true and is named: the speech test run without flite on
# PATH, a desktop test run without Xvfb, each from its built test program. Without CI the
# same runs skip and pass, so the failure is the rule's and not the test's.
# Usage: skips-fail-under-ci.sh <test_audio program> <test_desktop program>
set -euo pipefail
audio=$1
desktop=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A folder of links to every program on PATH but `hidden`, to be the whole PATH.
path_without() {
    local hidden=$1
    local bin="$scratch/without-$hidden"
    mkdir "$bin"
    local folder program name
    IFS=: read -ra folders <<<"$PATH"
    for folder in "${folders[@]}"; do
        for program in "$folder"/*; do
            name=${program##*/}
            if [[ "$name" != "$hidden" && -f "$program" && -x "$program" && ! -e "$bin/$name" ]]; then
                ln -s "$program" "$bin/$name"
            fi
        done
    done
    echo "$bin"
}

# expect_skip_fails <hidden program> <test program> <test name>
expect_skip_fails() {
    local hidden=$1 program=$2 test=$3
    local path log="$scratch/$hidden.log"
    path=$(path_without "$hidden")
    if ! env -u CI PATH="$path" "$program" --gtest_filter="$test" >"$log" 2>&1; then
        cat "$log"
        echo "Without $hidden and without CI, $test did not skip and pass"
        return 1
    fi
    if ! grep -qF "[  SKIPPED ] $test" "$log"; then
        cat "$log"
        echo "Without $hidden, $test did not skip: it tests nothing here"
        return 1
    fi
    if CI=true PATH="$path" "$program" --gtest_filter="$test" >"$log" 2>&1; then
        cat "$log"
        echo "Under CI=true, $test skipped without $hidden and the run passed"
        return 1
    fi
    if ! grep -qF "[  FAILED  ] $test" "$log" || ! grep -qF "$test skipped under CI" "$log"; then
        cat "$log"
        echo "Under CI=true, the run without $hidden failed without naming $test as skipped"
        return 1
    fi
    echo "Without $hidden under CI=true, $test fails and is named"
}

expect_skip_fails flite "$audio" PocketSphinxRecognitionTest.SynthesizedSpeechAt48kStereoIsRecognized
expect_skip_fails Xvfb "$desktop" AISettingsPageOnDesktopTest.PageInTheDarkScheme
