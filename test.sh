#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless. Services the tests need
# (an X server, a PulseAudio server with a virtual microphone, a Secret Service) are
# started by the tests that use them, each with its own private runtime folders.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh test
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test

export QT_QPA_PLATFORM=offscreen
export QUILLORNA_SOURCE_DIR="$PWD"
# Tests never read or write the user's own settings or keys.
scratch_home=$(mktemp -d)
trap 'rm -rf "$scratch_home"' EXIT
export HOME="$scratch_home" XDG_CONFIG_HOME="$scratch_home/config" XDG_DATA_HOME="$scratch_home/data"
export XDG_RUNTIME_DIR="$scratch_home/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

cd build/test
jobs=${QUILLORNA_TEST_JOBS:-$(nproc)}
ctest --output-on-failure --parallel "$jobs"
