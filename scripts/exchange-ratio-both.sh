#!/usr/bin/env bash
# The rbus exchange against the raw round trip of its bytes, on Linux over a pseudo-terminal and
# under Wine over COM ports on pseudo-terminals, printed one above the other. Needs the release
# and windows-x64 builds; Wine's own cost is in both Windows figures.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --build --preset release -j2 --target exchange_ratio >/dev/null
cmake --build --preset windows-x64 -j2 --target exchange_ratio >/dev/null
echo "== exchange_ratio, Linux"
build/release/bench/exchange_ratio | sed -n '1,4p'
echo "== exchange_ratio, windows-x64 under Wine"
ctest --test-dir build/windows-x64 -R '^exchange_ratio_under_wine$' -V |
  sed -n 's/^[0-9]*: \(raw round trip\|rbus exchange\|exchange \/ raw\|goal\)/\1/p'
