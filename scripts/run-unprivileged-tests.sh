#!/usr/bin/env bash
# The tests whose subject only shows for a user who is not root (root ignores a terminal's
# exclusive mode and reads every file), run again under an unprivileged system user.
# Usage: scripts/run-unprivileged-tests.sh BUILD_DIR   (as root; a no-op otherwise)
# KV_TEST_USER names another existing user to run them as.
set -euo pipefail
build=$(realpath "${1:?build folder}")
user=${KV_TEST_USER:-kvtest}
if [[ $(id -u) -ne 0 ]]; then
  echo "run-unprivileged-tests: not root, the suite already ran unprivileged"
  exit 0
fi
if ! id "$user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
group=$(id -g "$user")
# The user must reach the build tree: every folder above it needs search permission.
dir=$build
while [[ $dir != / ]]; do
  if ! setpriv --reuid="$user" --regid="$group" --clear-groups test -x "$dir"; then
    echo "run-unprivileged-tests: letting $user through $dir"
    chmod o+x "$dir"
  fi
  dir=$(dirname "$dir")
done
chmod -R o+rX "$build"
home=$(mktemp -d)
chown "$user:$group" "$home"
trap 'rm -rf "$home"' EXIT

# program (relative to the build folder) and the tests of it that need an unprivileged user.
tests=(
  "Library/communication/tests/transport_serial_tests SerialConnection.*"
  "Library/trace/tests/trace_output_tests CaptureOutput*"
  "app/link/tests/app_link_tests LinkReasons.*:*Loader.HostileImages*"
  "app/cli/tests/app_cli_tests CliTest.LineIsFreeForTheNextCommandAfterEachOne:CliFirmwareTest.HostileImages:SiteTest.*Backup*:SiteTest.ScanFindsExactlyTheReadersPresent"
)
status=0
for entry in "${tests[@]}"; do
  read -r program filter <<<"$entry"
  echo "== $program --gtest_filter=$filter (as $user)"
  if ! (cd "$home" && setpriv --reuid="$user" --regid="$group" --clear-groups \
            env HOME="$home" TMPDIR="$home" QT_QPA_PLATFORM=offscreen \
            "$build/$program" --gtest_filter="$filter"); then
    status=1
  fi
done
exit $status
