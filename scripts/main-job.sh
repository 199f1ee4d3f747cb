#!/usr/bin/env bash
# Main job: sets up the machine, builds the release preset and runs the self-check of the
# library against a simulated reader on a pseudo-terminal.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup-deps.sh
cmake --preset release
cmake --build --preset release -j2
./build/release/sim/selfcheck/kvsdk_selfcheck
