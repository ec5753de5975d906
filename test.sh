#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless. Services the tests need
# (an X server, a PulseAudio server with a virtual microphone, a Secret Service) are
# started by the tests that use them, each with its own private runtime folders.
set -euo pipefail
cd "$(dirname "$0")"

# QUILLORNA_SANITIZE=1 builds and runs everything under AddressSanitizer and
# UndefinedBehaviorSanitizer instead, in a build folder of its own (not for CI: slower).
build_dir=build/test
cmake_options=()
if [[ "${QUILLORNA_SANITIZE:-0}" == 1 ]]; then
    build_dir=build/asan
    cmake_options=(-DQUILLORNA_SANITIZE=ON)
    # Leak checking stays off: the libraries' process-wide state (fontconfig, GLib, Qt's
    # plugins) would bury the findings that matter. Strict string checks stay off too:
    # libxkbcommon copies names that are not NUL-terminated with strndup, which is correct
    # C, yet the strict check calls it an overflow in every program that opens a display.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:detect_stack_use_after_return=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

scripts/install-deps.sh test
# The build compiles sources in unity batches; each source the change touched must also
# compile on its own, or it uses a name another source of its batch keeps to itself.
scripts/check-sources-alone.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_options[@]}" >/dev/null
cmake --build "$build_dir"

export QT_QPA_PLATFORM=offscreen
export QUILLORNA_SOURCE_DIR="$PWD"
# Tests never read or write the user's own settings or keys.
scratch_home=$(mktemp -d)
trap 'rm -rf "$scratch_home"' EXIT
export HOME="$scratch_home" XDG_CONFIG_HOME="$scratch_home/config" XDG_DATA_HOME="$scratch_home/data"
export XDG_RUNTIME_DIR="$scratch_home/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

cd "$build_dir"
jobs=${QUILLORNA_TEST_JOBS:-$(nproc)}
ctest --output-on-failure --parallel "$jobs"
