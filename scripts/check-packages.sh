#!/usr/bin/env bash
# Builds the Debian packages as Debian does (dpkg-buildpackage on a copy of the source tree in
# build/packages/, so that the tree stays clean), checks them with lintian, installs them on
# this machine, runs kvcfg and two programs built against the installed library (pkg-config
# and CMake), then removes the packages. --no-build checks the packages already built there.
# KV_PACKAGE_JOBS sets the build's parallel jobs (default: every core); KV_PACKAGE_NOCHECK=1
# builds without the library's test suites (CI, which runs them in its sanitizer build).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
out="$root/build/packages"
packages=(libkvsdk1 libkvsdk-dev libkvsdk-doc kelvanto-reader-config kvcfg kvsim python3-kvsdk
  ansible-collection-kelvanto-readers)
build=1
[ "${1:-}" = "--no-build" ] && build=0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
step() { printf '\n==> %s (%ds)\n' "$*" "$SECONDS"; }
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive

step "Installing the packaging tools and the build dependencies when missing"
if ! installed dpkg-dev || ! installed lintian || ! dpkg-checkbuilddeps >/dev/null 2>&1; then
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends dpkg-dev lintian build-essential >/dev/null
  "${as_root[@]}" apt-get build-dep -y -qq ./ >/dev/null
fi

if ((build)); then
  version="$(dpkg-parsechangelog -S Version)"
  src="$out/src/kelvanto-$version"
  step "Copying the source tree to ${src#"$root"/}"
  rm -rf "$out"
  mkdir -p "$src"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar -c --null -T - | tar -x -C "$src"

  jobs="${KV_PACKAGE_JOBS:-$(nproc)}"
  nocheck=""
  [ "${KV_PACKAGE_NOCHECK:-0}" = 1 ] && nocheck=" nocheck"
  step "dpkg-buildpackage -us -uc -b (parallel=$jobs; log: build/packages/build.log)"
  # With the system's PATH, as a Debian builder has it: pybuild runs python3.X by name, and
  # another Python earlier on PATH (a pyenv shim) lacks Debian's build modules.
  if ! (cd "$src" && PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="parallel=$jobs noddebs${nocheck}" \
    nice -n 15 dpkg-buildpackage -us -uc -b) \
    >"$out/build.log" 2>&1; then
    tail -60 "$out/build.log"
    echo "The package build failed; its whole log is build/packages/build.log"
    exit 1
  fi
  # The copy stays until the next build, for a look at what was built.
  mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
fi
ls "$out"/*.deb

step "lintian (no errors, no warnings; overrides in debian/*.lintian-overrides, shown as O:)"
# With --show-overrides, --fail-on counts the overridden tags too (lintian 2.116): the report is
# judged by its E: and W: lines instead.
report="$(lintian --fail-on none --show-overrides "$out"/*.changes)"
[ -z "$report" ] || printf '%s\n' "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "lintian reports errors or warnings"
  exit 1
fi

step "Installing the packages"
remove_packages() { "${as_root[@]}" apt-get purge -y -qq "${packages[@]}" >/dev/null; }
trap remove_packages EXIT
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "$out"/*.deb >/dev/null
for package in "${packages[@]}"; do dpkg-query -W "$package"; done

step "The libkvsdk reference: a manual page per function, the HTML guide"
# Listed from the packages, since a minimal system may leave manual pages and documents out.
dpkg -L libkvsdk-dev | grep -x '/usr/share/man/man3/KV_InitDevice\.3\.gz'
dpkg -L libkvsdk-doc | grep -x '/usr/share/doc/libkvsdk-doc/html/index\.html'

step "The installed Ansible collection: ansible-doc shows its modules"
for module in reader_facts reader_config reader_backup reader_firmware; do
  doc="$(LC_ALL=C.UTF-8 ansible-doc "kelvanto.readers.$module")"
  echo "${doc%%$'\n'*}"
done
LC_ALL=C.UTF-8 ansible-galaxy collection list kelvanto.readers | grep -E '^kelvanto\.readers +[0-9]'

step "kvcfg --help"
kvcfg --help

step "The installed kvcfg reads a reader of the installed kvsim (through the installed libkvsdk)"
work="$(mktemp -d)"
# kvcfg keeps its own settings file; this leaves the user's alone.
export XDG_CONFIG_HOME="$work/config"
kvsim >"$work/kvsim.out" 2>&1 &
sim_pid=$!
stop_sim() { kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" || true; }
trap 'stop_sim; remove_packages' EXIT
for _ in $(seq 50); do grep -q '^ready$' "$work/kvsim.out" && break; sleep 0.1; done
line="$(awk '/^line /{print $2}' "$work/kvsim.out")"
kvcfg sdk devices --com "$line"
kvcfg read --com "$line" --addr 0 | grep -E '"(LockTime|WigType)"'
step "The installed python3-kvsdk's example lists that reader (through the installed libkvsdk)"
(cd "$work" && env -u KVSDK_LIBRARY -u PYTHONPATH /usr/bin/python3 \
  /usr/share/doc/python3-kvsdk/examples/list_readers.py --port "$line") | grep -F "address 0: serial 00A1B2C3"
stop_sim
trap remove_packages EXIT

step "Programs built against the installed libkvsdk"
packaging/consumers/build-and-run.sh "$work"
rm -rf "$work"

step "Removing the packages"
trap - EXIT
remove_packages
echo "Packages built, checked, installed, used and removed in ${SECONDS}s."
