#!/usr/bin/env bash
# Main job: sets up the machine, builds the tools with the release preset, starts the simulated
# readers and face terminal (kvsim) and walks through an installer's work against them with
# kvcfg: list, read, change two settings, read back, load firmware, read a card, emit it; then a
# site of two lines: scan it, apply a setting to every reader (dry run first, with a backup), restore.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"

step() { printf '\n==> %s\n' "$*"; }
show() { printf '$ %s\n' "$*" >&2; "$@"; }

step "Installing what is missing (scripts/deps.txt)"
bash scripts/setup-deps.sh

# The release preset leaves warnings as warnings: the optimiser's false alarms must not stop a
# new user here (CI's sanitizer and Windows builds treat them as errors).
preset=release
step "Building libkvsdk, KelvantoReaderConfig, kvcfg and kvsim ($preset preset)"
log="$root/build/main-job-build.log"
mkdir -p "$root/build"
if ! { cmake --preset "$preset" &&
  cmake --build --preset "$preset" -j2 --target kvsdk KelvantoReaderConfig kvcfg kvsim; } >"$log" 2>&1; then
  tail -40 "$log"
  echo "The build failed; its whole log is $log"
  exit 1
fi
echo "built (log: $log)"

bin="$root/build/$preset"
kvcfg="$bin/app/cli/kvcfg"
kvsim="$bin/sim/kvsim/kvsim"
work="$(mktemp -d)"
# kvcfg keeps the program's own settings file; the walk-through leaves the user's alone.
export XDG_CONFIG_HOME="$work/config"
sim_pid=""
site_pid=""
stop_sim() {
  for pid in "$sim_pid" "$site_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid"
      wait "$pid" || true
    fi
  done
  rm -rf "$work"
}
trap stop_sim EXIT

start_sim() {
  "$kvsim" --readers 2 --card classic-1k --uid 04A1B2C3D4E5F6 --face-port "$1" >"$work/kvsim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    grep -q '^ready$' "$work/kvsim.out" && return 0
    kill -0 "$sim_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

step "Starting the simulators: two readers on an RS-485 line, a card in their field, a face terminal"
# The window reaches a face terminal on port 8090 only; another free port serves kvcfg alike.
if ! start_sim 8090; then
  echo "(port 8090 is taken: the face terminal gets another port)"
  start_sim 0 || { cat "$work/kvsim.out"; exit 1; }
fi
cat "$work/kvsim.out"
line="$(awk '/^line /{print $2}' "$work/kvsim.out")"
face="$(awk '/^face /{print $2}' "$work/kvsim.out")"

step "1. List: serial ports of this machine, then the readers that answer on the simulated line"
show "$kvcfg" devices --com
show "$kvcfg" sdk devices --com "$line"

step "2. Read the configuration of the reader at address 0"
show "$kvcfg" read --com "$line" --addr 0 >"$work/before.json"
sed -n '/"identity"/,/}/p' "$work/before.json"
echo '    ... then "settings" (every setting by its property name) and "profiles"; among the settings:'
grep -E '"(LockTime|WigType)"' "$work/before.json"

step "3. Change two settings (lock time 10, Wiegand 34) and write them"
cat >"$work/edit.json" <<'JSON'
{"settings": {"LockTime": 10, "WigType": "W34"}}
JSON
cat "$work/edit.json"
show "$kvcfg" write --com "$line" --addr 0 "$work/edit.json"
echo "written"

step "4. Read back and show the difference"
show "$kvcfg" read --com "$line" --addr 0 >"$work/after.json"
diff -u --label before --label after "$work/before.json" "$work/after.json" || true

step "5. Load a firmware image through the reader's boot loader"
head -c 4096 /dev/zero | tr '\0' '\132' >"$work/demo-firmware.bin"
show "$kvcfg" firmware --com "$line" --addr 0 "$work/demo-firmware.bin"

step "6. Store a card profile in the reader (Crypto-1 key FFFFFFFFFFFF, block 4) and read the card"
cat >"$work/profile.json" <<'JSON'
{"profiles": {"card": {"IsUsed": true, "NumerBlock": 4, "CryptoKeyStr": "FFFFFFFFFFFF", "TransfDataType": "DataAndUid"}}}
JSON
show "$kvcfg" write --com "$line" --addr 0 "$work/profile.json"
show "$kvcfg" cards --com "$line" --addr 0 --count 1

step "7. Emit the card: data block 4 and the profile's keys"
show "$kvcfg" emit --com "$line" --addr 0 --data 00112233445566778899AABBCCDDEEFF

step "8. The face terminal and the reader inside it"
show "$kvcfg" face info --face "$face"
show "$kvcfg" read --face "$face" | grep -E '"(serialNumber|modelName)"'

step "9. A site of two RS-485 lines with two readers each: scan it, then apply one setting to all"
"$kvsim" --lines 2 --readers 2 --serial 00B10001 >"$work/site.out" 2>&1 &
site_pid=$!
for _ in $(seq 50); do
  grep -q '^ready$' "$work/site.out" && break
  sleep 0.1
done
grep -q '^ready$' "$work/site.out" || { cat "$work/site.out"; exit 1; }
mapfile -t site < <(awk '/^line /{print "--com"; print $2}' "$work/site.out")
show "$kvcfg" scan "${site[@]}"
echo '{"settings": {"LockTime": 20}}' >"$work/site.json"
show "$kvcfg" apply "$work/site.json" "${site[@]}" --dry-run
show "$kvcfg" apply "$work/site.json" "${site[@]}" --backup "$work/site-backup"
show "$kvcfg" restore "$work/site-backup" "${site[@]}"
kill -TERM "$site_pid"
wait "$site_pid"
site_pid=""

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  step "The window"
  if [ "${face##*:}" = 8090 ]; then
    cat <<TEXT
To try the window against the simulated face terminal, start the simulator again in another
terminal and the program:
  $kvsim --face
  $bin/app/shell/KelvantoReaderConfig
then choose "Терминал KL-40 Face (X)", IP 127.0.0.1, password 40617395, and "Считать конфиг".
(The window lists the machine's serial ports only, so the simulated line is for kvcfg.)
TEXT
  else
    echo "The window reaches face terminals on port 8090 only, which is taken on this machine."
  fi
fi

step "Stopping the simulators"
kill -TERM "$sim_pid"
wait "$sim_pid"
sim_pid=""
echo "kvsim stopped cleanly. Main job done."
