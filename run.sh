#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Quillorna.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build
# The build number shown in the About page: the number of commits, in a git checkout.
build_number=$(git rev-list --count HEAD 2>/dev/null || true)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLORNA_BUILD_TESTS=OFF -DQUILLORNA_BUILD_BENCHMARKS=OFF \
  -DQUILLORNA_BUILD_NUMBER="$build_number" >/dev/null
cmake --build build/release --target quillorna
exec build/release/quillorna "$@"
