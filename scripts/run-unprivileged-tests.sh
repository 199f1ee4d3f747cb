#!/usr/bin/env bash
# The tests whose subject only shows for a user who is not root (root ignores a terminal's
# exclusive mode and reads every file), run again as `nobody`, which every Debian system has:
# the machine gets no new user, and what the tests write goes to a temporary home folder.
# Usage: scripts/run-unprivileged-tests.sh BUILD_DIR   (as root; a no-op otherwise)
# KV_TEST_USER names another existing user to run them as.
set -euo pipefail
build=$(realpath "${1:?build folder}")
user=${KV_TEST_USER:-nobody}
if [[ $(id -u) -ne 0 ]]; then
  echo "run-unprivileged-tests: not root, the suite already ran unprivileged"
  exit 0
fi
if ! id "$user" >/dev/null 2>&1; then
  echo "run-unprivileged-tests: no user $user" >&2
  exit 1
fi
group=$(id -g "$user")
tree=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)
can_pass() { setpriv --reuid="$user" --regid="$group" --clear-groups test -x "$1"; }
# The build tree is ours to open up; the folders above it are not, and stay as they are.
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
# A folder above the tree that the user cannot pass (/root, say) is covered, in a mount
# namespace of this run alone, by an empty one that holds only the way down to the tree: the
# tests see every path as it is, and nothing on disk changes.
export user group tree home build
export -f can_pass
unshare --mount --propagation private bash -euo pipefail -c '
blocked=""
dir=""
IFS=/ read -ra parts <<<"${tree#/}"
for part in "${parts[@]:0:${#parts[@]}-1}"; do
  dir=$dir/$part
  if ! can_pass "$dir"; then blocked=$dir; break; fi
done
if [[ -n $blocked ]]; then
  keep=$(mktemp -d "$home/tree.XXXXXX")
  mount --bind "$tree" "$keep"
  mount -t tmpfs -o mode=0755 kvtest "$blocked"
  (umask 022 && mkdir -p "$tree")
  mount --bind "$keep" "$tree"
fi
for dir in "$tree" "$build"; do
  can_pass "$dir" || { echo "run-unprivileged-tests: $user cannot reach $dir"; exit 1; }
done
status=0
for entry in "${@}"; do
  read -r program filter <<<"$entry"
  echo "== $program --gtest_filter=$filter (as $user)"
  if ! (cd "$home" && setpriv --reuid="$user" --regid="$group" --clear-groups \
            env HOME="$home" TMPDIR="$home" QT_QPA_PLATFORM=offscreen \
            "$build/$program" --gtest_filter="$filter"); then
    status=1
  fi
done
exit $status
' run-unprivileged-tests "${tests[@]}"
