#!/usr/bin/env bash
# The Ansible collection kelvanto.readers (ansible/) against three workstations on this machine:
# connection local, each host with its own kvsim site of RS-485 lines, kvcfg and kvsim from the
# release build. Builds and installs the collection, checks ansible-doc, then runs the test
# playbooks (ansible/tests/) in check mode, twice for real (idempotence), and for firmware, and
# checks the readers with kvcfg after each. Ends with ansible-test sanity where it runs offline.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
# Ansible refuses a locale that is not UTF-8.
export LC_ALL=C.UTF-8
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target kvcfg kvsim
kvcfg="$root/build/release/app/cli/kvcfg"
kvsim="$root/build/release/sim/kvsim/kvsim"
collection="$root/ansible/ansible_collections/kelvanto/readers"

work="$(mktemp -d)"
# Each playbook run's output stays for a look afterwards.
logs="$root/build/release/ansible/test-logs"
rm -rf "$logs"
mkdir -p "$logs"
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
step() { printf '\n==> %s (%ds)\n' "$*" "$SECONDS"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The modules find kvcfg on PATH, as on a workstation with the package installed. Ansible and
# kvcfg keep their files in the temporary folder, not in the user's home.
PATH="$(dirname "$kvcfg"):$PATH"
export PATH
export XDG_CONFIG_HOME="$work/config" ANSIBLE_HOME="$work/ansible-home" ANSIBLE_LOCAL_TEMP="$work/ansible-tmp"
export ANSIBLE_REMOTE_TMP="$work/ansible-remote-tmp" ANSIBLE_COLLECTIONS_PATH="$work/collections"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_HOST_KEY_CHECKING=0

step "The collection built and installed into a temporary collections path"
ansible-galaxy collection build "$collection" --output-path "$work" >/dev/null
ansible-galaxy collection install "$work"/kelvanto-readers-*.tar.gz -p "$work/collections" >/dev/null
for module in reader_facts reader_config reader_backup reader_firmware; do
  doc="$(ansible-doc "kelvanto.readers.$module")"
  grep -q "^> KELVANTO.READERS.${module^^} " <<<"$doc" || fail "ansible-doc does not show $module"
  echo "ansible-doc kelvanto.readers.$module: shown"
done

# A site of simulated lines for a host: HOST FIRST-SERIAL READERS-PER-LINE KVSIM-OPTIONS...
declare -A lines serials per_line
start_site() {
  local host="$1" serial="$2"
  per_line[$host]="$3"
  shift 3
  "$kvsim" --serial "$serial" "$@" >"$work/$host.kvsim" 2>&1 &
  sims+=($!)
  for _ in $(seq 100); do grep -q '^ready$' "$work/$host.kvsim" && break; sleep 0.1; done
  grep -q '^ready$' "$work/$host.kvsim" || fail "kvsim for $host: $(cat "$work/$host.kvsim")"
  lines[$host]="$(awk '/^line /{print $2}' "$work/$host.kvsim")"
  local readers=$(($(wc -l <<<"${lines[$host]}") * ${per_line[$host]}))
  serials[$host]=""
  for ((n = 0; n < readers; n++)); do
    serials[$host]+="$(printf '%08X' $((16#$serial + n)) | sed -E 's/(..)(..)(..)(..)/\1-\2-\3-\4/') "
  done
}
start_site ws1 10000001 2 --lines 2 --readers 2
start_site ws2 20000001 3 --lines 1 --readers 3
start_site ws3 30000001 1 --lines 2 --readers 1 --fault 1:0=refuse-write
json_list() { tr ' ' '\n' <<<"$1" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read().split()))'; }
{
  echo "workstations:"
  echo "  hosts:"
  for host in ws1 ws2 ws3; do
    echo "    $host:"
    echo "      kelvanto_lines: $(json_list "${lines[$host]}")"
    echo "      kelvanto_serials: $(json_list "${serials[$host]}")"
  done
  echo "  vars:"
  echo "    kelvanto_backups: $work/backups"
  echo "    kelvanto_fetched: $work/fetched"
  echo "    kelvanto_image: $work/fw-3.16.bin"
} >"$work/lines.yml"
cat "$work/lines.yml"

# Every reader of a host as kvcfg targets, one "--com LINE --addr A" a line.
readers_of() {
  local line a
  while read -r line; do
    for ((a = 0; a < per_line[$1]; a++)); do echo "--com $line --addr $a"; done
  done <<<"${lines[$1]}"
}
# One member of a reader's settings as kvcfg read prints it.
setting() { # TARGET MEMBER
  # shellcheck disable=SC2086
  "$kvcfg" read $1 | python3 -c "import json,sys; print(json.load(sys.stdin)['settings']['$2'])"
}

playbook() { # LOG PLAYBOOK OPTIONS...: runs it, keeps its output; a failed host is no failure here
  local log="$logs/$1.log" book="ansible/tests/$2"
  shift 2
  ansible-playbook -i ansible/tests/inventory.yml -i "$work/lines.yml" "$book" "$@" >"$log" 2>&1 || true
  grep -q '^PLAY RECAP' "$log" || {
    cat "$log"
    fail "no PLAY RECAP"
  }
  echo "$book $*: PLAY RECAP"
  sed -n '/^PLAY RECAP/,$p' "$log" | grep -E '^ws[0-9]'
}
# The PLAY RECAP count FIELD (ok, changed, failed, ...) of HOST in LOG.
recap() { grep -E "^$2 +:" "$logs/$1.log" | tail -1 | sed -E "s/.* $3=([0-9]+).*/\1/"; }
expect_recap() { # LOG HOST FIELD EXPECTED (a number, or >0)
  local got
  got="$(recap "$1" "$2" "$3")"
  if [ "$4" = ">0" ]; then ((got > 0)); else ((got == $4)); fi ||
    {
      cat "$logs/$1.log"
      fail "$1: $2 $3=$got, expected $4"
    }
}

step "Refused options and kvcfg's refusals fail the task with their reason"
ws1_line="$(head -1 <<<"${lines[ws1]}")"
while IFS='|' read -r module args reason; do
  if ansible ws1 -i ansible/tests/inventory.yml -i "$work/lines.yml" -m "kelvanto.readers.$module" -a "$args" \
    >"$logs/refused.log" 2>&1; then
    fail "$module $args: not refused"
  fi
  grep -qF -- "$reason" "$logs/refused.log" || {
    cat "$logs/refused.log"
    fail "$module $args: no '$reason'"
  }
  echo "$module $args: refused ($reason)"
done <<CASES
reader_config|{"config": {"settings": {"LockTime": 1}}, "com": ["--usb"]}|com: '--usb' is not a serial port
reader_config|{"config": {}, "src": "/x.json", "com": ["$ws1_line"]}|parameters are mutually exclusive: config|src
reader_config|{"config": {"settings": {"NoSuchSetting": 1}}, "com": ["$ws1_line"]}|kvcfg gave no result:
reader_config|{"config": {"settings": {"LockTime": 1}}}|one of the following is required: com, usb, all_com
reader_firmware|{"image": "/x.bin", "only_below": "3", "com": ["$ws1_line"]}|only_below: '3' is not MAJ.MIN
reader_facts|{"com": ["$ws1_line"], "kvcfg": "$work/no-kvcfg"}|No such file
CASES

step "Check mode (with --diff): readers would change, none does"
saved=0
for host in ws1 ws2 ws3; do
  while read -r target; do
    saved=$((saved + 1))
    # shellcheck disable=SC2086
    "$kvcfg" read $target >"$work/before-$host-$saved.json"
  done < <(readers_of "$host")
done
playbook check site.yml --check --diff
for host in ws1 ws2 ws3; do
  expect_recap check "$host" changed ">0"
  expect_recap check "$host" failed 0
done
grep -q '^+settings.LockTime: 10$' "$logs/check.log" || fail "check mode shows no diff of settings.LockTime"
saved=0
for host in ws1 ws2 ws3; do
  while read -r target; do
    saved=$((saved + 1))
    # shellcheck disable=SC2086
    "$kvcfg" diff "$work/before-$host-$saved.json" $target >/dev/null ||
      fail "check mode changed $host's reader $target"
  done < <(readers_of "$host")
done
[ ! -e "$work/backups" ] || fail "check mode made the backup folder"
echo "every reader as before (kvcfg diff), no backup folder"

step "First run: readers written (changed); ws3, whose reader 1:0 refuses writes, fails alone"
playbook run1 site.yml --diff
for host in ws1 ws2; do
  expect_recap run1 "$host" changed ">0"
  expect_recap run1 "$host" failed 0
done
expect_recap run1 ws3 failed 1
ws3_refusing="--com $(head -1 <<<"${lines[ws3]}") --addr 0 (30-00-00-01)"
grep -qF "readers not configured: $ws3_refusing: " "$logs/run1.log" ||
  fail "ws3's failure does not name its refusing reader $ws3_refusing"
for host in ws1 ws2; do
  while read -r target; do
    [ "$(setting "$target" LockTime)" = 10 ] || fail "$host's reader $target was not written"
  done < <(readers_of "$host")
  for serial in ${serials[$host]}; do
    cmp -s "$work/backups/$host/$serial.json" "$work/fetched/$host/$serial.json" ||
      fail "$host: $serial.json not saved and fetched"
  done
done
[ "$(setting "--com $(head -1 <<<"${lines[ws3]}") --addr 0" LockTime)" = 0 ] || fail "the refusing reader changed"
[ "$(setting "--com $(tail -1 <<<"${lines[ws3]}") --addr 0" LockTime)" = 10 ] ||
  fail "ws3's other reader was not written"
echo "ws1, ws2 written, saved and fetched; ws3 failed on its refusing reader only"

step "Second run: nothing changes (idempotence)"
playbook run2 site.yml
for host in ws1 ws2 ws3; do expect_recap run2 "$host" changed 0; done
for host in ws1 ws2; do expect_recap run2 "$host" failed 0; done
expect_recap run2 ws3 failed 1

step "Firmware: check mode updates nothing, then every reader of every host is updated, one host at a time"
python3 -c "
import sys
image = bytearray((n * 7 + 3) & 0xFF for n in range(1000))
image[0:6] = b'KVFW\x03\x10'
open(sys.argv[1], 'wb').write(image)" "$work/fw-3.16.bin"
firmware_of() { # HOST: every reader's firmware as scan reports it
  local args=()
  while read -r line; do args+=(--com "$line"); done <<<"${lines[$1]}"
  "$kvcfg" scan --json "${args[@]}" | python3 -c 'import json,sys; print(" ".join(r["firmware"] or "-" for r in json.load(sys.stdin)["readers"]))'
}
playbook firmware-check firmware.yml --check
for host in ws1 ws2 ws3; do
  expect_recap firmware-check "$host" changed 1
  [ -z "$(firmware_of "$host" | tr -d ' ' | sed 's/3\.15//g')" ] || fail "check mode updated $host: $(firmware_of "$host")"
done
playbook firmware firmware.yml
for host in ws1 ws2 ws3; do
  expect_recap firmware "$host" changed 1
  expect_recap firmware "$host" failed 0
  got="$(firmware_of "$host")"
  [ -z "$(tr -d ' ' <<<"$got" | sed 's/3\.16//g')" ] || fail "$host not updated: $got"
  echo "$host: $got"
done
playbook firmware-again firmware.yml
for host in ws1 ws2 ws3; do expect_recap firmware-again "$host" changed 0; done

# The tests left out install their Python requirements with pip from the network.
step "ansible-test sanity, the tests that need no network"
sanity="$work/sanity/ansible_collections/kelvanto/readers"
mkdir -p "$sanity"
cp -r "$collection/." "$sanity"
offline=()
for test in ansible-doc import pep8 pylint runtime-metadata validate-modules yamllint; do offline+=(--skip-test "$test"); done
(cd "$sanity" && HOME="$work/sanity" ansible-test sanity --python "$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')" "${offline[@]}") 2>&1 |
  grep -v 'locale' || fail "ansible-test sanity"

echo "Ansible collection tests passed in ${SECONDS}s."
