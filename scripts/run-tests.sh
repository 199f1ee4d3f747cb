#!/usr/bin/env bash
# All tests: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# concurrency tests again under ThreadSanitizer, then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup-deps.sh
bash scripts/check-format.sh
cmake --preset asan
cmake --build --preset asan -j2
ctest --preset asan
cmake --preset tsan
cmake --build --preset tsan -j2
ctest --preset tsan
bash scripts/run-fuzz.sh
