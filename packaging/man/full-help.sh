#!/bin/sh
# Prints a program's whole help for help2man, which asks the program given to it for --help
# only: the program named by KV_MAN_PROGRAM prints its --help and, when that lists commands,
# each command's --help follows, indented under a heading of its own (help2man makes such a
# heading a subsection). A paragraph that several commands print alike (the targets) comes once,
# before the commands.
set -eu
program=${KV_MAN_PROGRAM:?KV_MAN_PROGRAM names the program}
name=$(basename "$program")
help=$("$program" --help)
# help2man takes the synopsis from a line starting "Usage:".
printf '%s\n' "$help" | sed '1s/^usage:/Usage:/'
commands=$(printf '%s\n' "$help" | awk '/^Commands:$/ { inside = 1; next } inside && /^$/ { exit } inside { print $1 }')
[ -n "$commands" ] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=
for command in $commands; do
  "$program" "$command" --help >"$work/$command"
  files="$files $work/$command"
done
# shellcheck disable=SC2086 # the file names are ours, without spaces
awk -v name="$name" '
  BEGIN { RS = "" }
  FNR == 1 { command[++count] = FILENAME; sub(/.*\//, "", command[count]) }
  {
    paragraph[count, ++paragraphs[count]] = $0
    if (!((count, $0) in printed_by)) { printed_by[count, $0] = 1; uses[$0]++ }
  }
  # The usage lines (the first and those indented under it) each become a paragraph of their
  # own, so that help2man does not run them into the description.
  function usage_apart(text,    lines, n, i, out) {
    n = split(text, lines, "\n")
    out = lines[1]
    for (i = 2; i <= n && lines[i] ~ /^      /; i++) {
      sub(/^ +/, "", lines[i])
      out = out "\n\n" lines[i]
    }
    if (i <= n) out = out "\n"
    for (; i <= n; i++) out = out "\n" lines[i]
    return out
  }
  END {
    for (c = 1; c <= count; c++)
      for (p = 1; p <= paragraphs[c]; p++) {
        text = paragraph[c, p]
        if (uses[text] > 1 && !(text in shown)) { shown[text] = 1; printf "\n%s\n", text }
      }
    for (c = 1; c <= count; c++) {
      printf "\n%s %s:\n", name, command[c]
      first = 1
      for (p = 1; p <= paragraphs[c]; p++) {
        text = paragraph[c, p]
        if (uses[text] > 1) continue
        if (p == 1) text = usage_apart(text)
        gsub(/\n/, "\n  ", text)
        printf "%s  %s\n", first ? "" : "\n", text
        first = 0
      }
    }
  }' $files
