#!/bin/sh
# Runs a Windows test program under 64-bit Wine in the build's own prefix:
#   wine-run.sh WINE64 PREFIX PROGRAM [ARGS...]
# Without a program it only makes the prefix.
# With KV_SIM_LINE naming the native simulated-line program, fresh simulated reader lines
# (KV_SIM_LINES of them, default 1; KV_SIM_LINE_ARGS passed to each) are served on
# pseudo-terminals for this run, linked as COM ports of the prefix, and their names passed to
# the program as KV_TEST_COM, KV_TEST_COM_2, ...
set -eu
wine=$1
prefix=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    "$(dirname "$wine")/wineserver" -w || true
  fi
) 9>"$prefix.lock"
if [ $# -eq 0 ]; then
  exit 0
fi
# A server that stays a while between programs: one that is shutting down as the next program
# starts can fail that program's start.
"$(dirname "$wine")/wineserver" -p30 </dev/null >/dev/null 2>&1 || true

# Wine's server and background services outlive the program and keep the descriptors it had:
# the program writes to files, so the caller's pipe closes when the program ends.
output=$(mktemp)
errors=$(mktemp)
run_program() {
  status=0
  "$wine" "$@" >"$output" 2>"$errors" </dev/null || status=$?
  cat "$output"
  cat "$errors" >&2
  rm -f "$output" "$errors"
  return "$status"
}

if [ -z "${KV_SIM_LINE:-}" ]; then
  run_program "$@"
  exit $?
fi

# Each line gets a COM number nobody else in this prefix holds, claimed with mkdir.
claim_com() {
  n=20
  while ! mkdir "$prefix/com-claim-$n" 2>/dev/null; do
    n=$((n + 1))
    if [ "$n" -gt 250 ]; then
      echo "wine-run: no free COM number in $prefix" >&2
      exit 1
    fi
  done
  echo "$n"
}

numbers=""
sims=""
cleanup() {
  for pid in $sims; do kill "$pid" 2>/dev/null || true; done
  for pid in $sims; do wait "$pid" 2>/dev/null || true; done
  for n in $numbers; do
    rm -f "$prefix/dosdevices/com$n"
    rmdir "$prefix/com-claim-$n"
  done
}
trap cleanup EXIT INT TERM

line=1
while [ "$line" -le "${KV_SIM_LINES:-1}" ]; do
  number=$(claim_com) || exit 1
  numbers="$numbers $number"
  link="$prefix/dosdevices/com$number"
  rm -f "$link"
  "$KV_SIM_LINE" --link "$link" ${KV_SIM_LINE_ARGS:-} </dev/null >/dev/null &
  sim=$!
  sims="$sims $sim"
  tries=0
  while [ ! -e "$link" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$sim" 2>/dev/null; then
      echo "wine-run: the simulated line did not come up" >&2
      exit 1
    fi
    sleep 0.05
  done
  # The first line is KV_TEST_COM, further ones KV_TEST_COM_2, KV_TEST_COM_3...
  if [ "$line" -eq 1 ]; then
    export KV_TEST_COM="COM$number"
  else
    export "KV_TEST_COM_$line=COM$number"
  fi
  line=$((line + 1))
done

status=0
run_program "$@" || status=$?
exit "$status"
