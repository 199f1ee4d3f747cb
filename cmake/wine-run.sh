#!/bin/sh
# Runs a Windows test program under 64-bit Wine in the build's own prefix:
#   wine-run.sh WINE64 PREFIX PROGRAM [ARGS...]
# With KV_SIM_LINE naming the native simulated-line program, a fresh simulated reader line is
# served on a pseudo-terminal for this run, linked as a COM port of the prefix, and its name
# is passed to the program as KV_TEST_COM.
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

if [ -z "${KV_SIM_LINE:-}" ]; then
  exec "$wine" "$@"
fi

# A COM number nobody else in this prefix holds: claim its link name with mkdir.
number=20
while ! mkdir "$prefix/com-claim-$number" 2>/dev/null; do
  number=$((number + 1))
  if [ "$number" -gt 250 ]; then
    echo "wine-run: no free COM number in $prefix" >&2
    exit 1
  fi
done
link="$prefix/dosdevices/com$number"
rm -f "$link"
"$KV_SIM_LINE" --link "$link" ${KV_SIM_LINE_ARGS:-} </dev/null >/dev/null &
sim=$!
cleanup() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -f "$link"
  rmdir "$prefix/com-claim-$number"
}
trap cleanup EXIT INT TERM
tries=0
while [ ! -e "$link" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$sim" 2>/dev/null; then
    echo "wine-run: the simulated line did not come up" >&2
    exit 1
  fi
  sleep 0.05
done
status=0
KV_TEST_COM="COM$number" "$wine" "$@" || status=$?
exit "$status"
