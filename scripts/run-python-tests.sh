#!/usr/bin/env bash
# The Python package's tests (python/tests) against the release build's libkvsdk and simulated
# line program: a sanitizer build's library cannot be loaded by a plain python3.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target kvsdk kvsim_line
export KVSDK_LIBRARY="$PWD/build/release/Library/api/libkvsdk.so.1"
export KVSIM_LINE="$PWD/build/release/sim/reader/kvsim_line"
# Debian's interpreter, the one python3-pytest is installed for (not another python3 on PATH).
/usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
