#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Quillorna.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLORNA_BUILD_TESTS=OFF -DQUILLORNA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target quillorna
exec build/release/quillorna "$@"
