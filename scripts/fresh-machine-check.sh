#!/usr/bin/env bash
# The README's two commands on a fresh, minimal Debian 12 with only git: builds a root with
# debootstrap (--variant=minbase), installs git in it, clones this repository's committed HEAD
# into it and runs the main job, then the tests, as a new user would. Prints each command's exit
# status and time; exits 0 only when both exit 0. Run as root; takes about an hour on two cores.
#   scripts/fresh-machine-check.sh [ROOT]    default ROOT: build/fresh-machine (made anew)
# KV_DEBIAN_MIRROR names the Debian mirror (default http://deb.debian.org/debian).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo="$PWD"
root="${1:-$repo/build/fresh-machine}"
mirror="${KV_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
step() { printf '\n==> %s (%ds)\n' "$*" "$SECONDS"; }

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine-check: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  step "Installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

step "A minimal Debian 12 in ${root}"
rm -rf --one-file-system "$root"
mkdir -p "$root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log"; exit 1; }
cat >"$root/etc/apt/sources.list" <<LIST
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
LIST
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# Everything below runs in a mount namespace of its own: the mounts end with it, whatever happens.
export KV_FRESH_ROOT="$root" KV_FRESH_REPO="$repo"
unshare --mount --propagation private bash -euo pipefail <<'INSIDE'
root="$KV_FRESH_ROOT"
# The root a mount point of its own, as / is on a machine: what runs inside may make its own
# mount namespace (the unprivileged test run does).
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mkdir -p "$root/mnt/source"
mount --bind -o ro "$KV_FRESH_REPO" "$root/mnt/source"
# Each line of a command's log starts with the time it came: the log shows what each step took.
stamp() { while IFS= read -r line || [ -n "$line" ]; do printf '%(%H:%M:%S)T %s\n' -1 "$line"; done; }
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "$1"
}
printf '\n==> Installing git, the one package the user brings (%ds)\n' "$SECONDS"
in_root 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && apt-get install -y -qq --no-install-recommends git ca-certificates >/dev/null'
in_root 'git config --global --add safe.directory /mnt/source && git clone -q /mnt/source /root/kelvanto && git -C /root/kelvanto log -1 --format="cloned %h %s"'
umount "$root/mnt/source"

status=0
for command in "bash scripts/main-job.sh" "bash scripts/run-tests.sh"; do
  log="$root/root/$(echo "$command" | sed 's/.*\///; s/\.sh$//').log"
  printf '\n==> %s (log: %s) (%ds)\n' "$command" "$log" "$SECONDS"
  started=$SECONDS
  result=0
  in_root "cd /root/kelvanto && $command" 2>&1 | stamp >"$log" || result=$?
  tail -5 "$log"
  echo "fresh machine: '$command' exited $result after $((SECONDS - started)) s"
  ((result == 0)) || status=1
done
exit $status
INSIDE
