#!/usr/bin/env bash
# All tests: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (the tests
# that need a user other than root once more as such a user), the concurrency tests again under
# ThreadSanitizer, the Windows builds of libkvsdk (64-bit suites under Wine, the 32-bit DLL
# checked statically), the libkvsdk reference, the Python package's tests and the Ansible
# collection's playbooks against the release build, then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup-deps.sh
bash scripts/check-format.sh
cmake --preset asan
cmake --build --preset asan -j2
ctest --preset asan
bash scripts/run-unprivileged-tests.sh build/asan
cmake --preset tsan
cmake --build --preset tsan -j2
ctest --preset tsan
cmake --preset windows-x64
cmake --build --preset windows-x64 -j2
ctest --preset windows-x64
cmake --preset windows-x86
cmake --build --preset windows-x86 -j2
ctest --preset windows-x86
# The release build also makes the libkvsdk reference: Doxygen's warnings are errors there, so an
# undocumented function, parameter or result fails the run.
cmake --preset release -DKV_BUILD_DOCS=ON
cmake --build --preset release -j2 --target kvsdk_docs
bash scripts/run-python-tests.sh
bash scripts/run-ansible-tests.sh
bash scripts/exchange-ratio-both.sh
bash scripts/run-fuzz.sh
