#!/usr/bin/env bash
# tolvek-host as a script uses it: the bytes on standard output, the exit
# codes, what goes to standard error, and --state writing back only what a
# run committed.
#   tolvek_host_test.sh PATH-TO-TOLVEK-HOST
set -uo pipefail
HOST=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0

# check NAME EXPECTED-EXIT ACTUAL-EXIT: names a failing step.
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected $2, got $3"
    FAILURES=$((FAILURES + 1))
  fi
}

# run ARGS...: the exit code in $CODE, standard output in $WORK/out, standard error in $WORK/err.
run() {
  "$HOST" "$@" >"$WORK/out" 2>"$WORK/err"
  CODE=$?
}

has() {  # has FILE TEXT
  grep -qF -- "$2" "$1" && echo yes || echo no
}

# The version report, byte for byte, CR LF kept.
printf 'Corvex TolvekSata.efi Version:    15.8.0.3109\r\nCorvex SATA EFI Driver Version: 15.8.1.3106\r\nCopyright (c) 2026 Corvex. All rights reserved.\r\n' >"$WORK/version"
run /V
check "/V exit" 0 "$CODE"
check "/V bytes" same "$(cmp -s "$WORK/out" "$WORK/version" && echo same || echo different)"
check "/V stderr" 0 "$(wc -c <"$WORK/err")"

# A tool argument that begins with '-' reaches the tool, with or without --.
run -V
check "-V bytes" same "$(cmp -s "$WORK/out" "$WORK/version" && echo same || echo different)"
run -- -V
check "-- -V bytes" same "$(cmp -s "$WORK/out" "$WORK/version" && echo same || echo different)"

# Exit code: the low byte of the status.
run /BOGUS
check "/BOGUS exit" 2 "$CODE"

# Harness errors: 125 with the reason.
run --bogus /V
check "unknown option exit" 125 "$CODE"
check "unknown option reason" yes "$(has "$WORK/err" "unknown option --bogus")"
run --scenario "$WORK/missing.scn" /V
check "missing scenario exit" 125 "$CODE"
check "missing scenario reason" yes "$(has "$WORK/err" "cannot read $WORK/missing.scn")"
printf '[firmware]\nshell = sideways\n' >"$WORK/bad.scn"
run --scenario "$WORK/bad.scn" /V
check "bad scenario exit" 125 "$CODE"
check "bad scenario reason" yes "$(has "$WORK/err" "bad.scn:2: shell")"
check "bad scenario no output" 0 "$(wc -c <"$WORK/out")"

# Files that are no scenario: an empty name, a folder, an endless device or
# pipe, a file above the 16 MiB cap. Each is refused with its reason, and
# --state writes nothing back.
for SOURCE in --scenario --state; do
  run "$SOURCE" "" /V
  check "$SOURCE empty name exit" 125 "$CODE"
  check "$SOURCE empty name reason" yes "$(has "$WORK/err" "$SOURCE needs a file name")"
  mkdir -p "$WORK/folder"
  run "$SOURCE" "$WORK/folder" /SP /DS:5 /Y
  check "$SOURCE folder exit" 125 "$CODE"
  check "$SOURCE folder reason" yes "$(has "$WORK/err" "cannot read $WORK/folder: it is a folder")"
  check "$SOURCE folder left alone" 0 "$(ls -A "$WORK/folder" | wc -l)"
  run "$SOURCE" /dev/zero /V
  check "$SOURCE endless device exit" 125 "$CODE"
  check "$SOURCE endless device reason" yes "$(has "$WORK/err" "holds more than 16 MiB")"
  "$HOST" "$SOURCE" /dev/stdin /V < <(yes '# a comment without end') >"$WORK/out" 2>"$WORK/err"
  check "$SOURCE endless pipe exit" 125 "$?"
  check "$SOURCE endless pipe reason" yes "$(has "$WORK/err" "holds more than 16 MiB")"
done
yes '# a comment line' | head -c $((16 * 1024 * 1024)) >"$WORK/at-cap.scn"
run --scenario "$WORK/at-cap.scn" /V
check "16 MiB of comment exit" 0 "$CODE"
printf '#' >>"$WORK/at-cap.scn"
run --scenario "$WORK/at-cap.scn" /V
check "one byte more exit" 125 "$CODE"
check "one byte more reason" yes "$(has "$WORK/err" "holds more than 16 MiB")"
rm -f "$WORK/at-cap.scn"

# --state: a run that commits nothing writes nothing.
STATE="$WORK/state.scn"
run --state "$STATE" /V
check "state after /V" absent "$([ -e "$STATE" ] && echo present || echo absent)"

# A created volume is committed, written back, and seen by the next run.
run --state "$STATE" /C:Vol1 /L:1 /DS:0.2 0.3 /Y
check "create exit" 0 "$CODE"
check "state after create" present "$([ -e "$STATE" ] && echo present || echo absent)"
run --state "$STATE" /ST
check "second run sees the volume" yes "$(has "$WORK/out" "Vol1")"
cp "$STATE" "$WORK/before.scn"

# Keys used up: the run ends, the state stays as it was.
run --state "$STATE" /D:Vol1
check "keys used up exit" 125 "$CODE"
check "keys used up reason" yes "$(has "$WORK/err" "keys used up")"
check "keys used up state" same "$(cmp -s "$STATE" "$WORK/before.scn" && echo same || echo different)"

# A "no" changes nothing; a key left over is a warning, not a failure.
run --state "$STATE" --keys nx --trace /D:Vol1
check "no exit" 2 "$CODE"
check "no state" same "$(cmp -s "$STATE" "$WORK/before.scn" && echo same || echo different)"
check "leftover key warning" yes "$(has "$WORK/err" "warning: 1 scripted key left unread")"
check "trace on stderr" yes "$(has "$WORK/err" "GetVolumeCount()")"
check "trace shows the key" yes "$(has "$WORK/err" "key n read")"
check "trace not on stdout" no "$(has "$WORK/out" "GetVolumeCount")"
check "no temporary files left" 2 "$(ls -A "$WORK" | grep -c '^state\.scn\|^before\.scn')"

# --attrs marks the colour of a driver text's markup.
printf '[disk 0]\nmodel = A\360\014B\n' >"$WORK/colour.scn"
cat "$(dirname "$0")/../scenarios/default.scn" "$WORK/colour.scn" >"$WORK/coloured.scn"
run --attrs --scenario "$WORK/coloured.scn" /I
check "attrs exit" 0 "$CODE"
check "attrs marker" yes "$(has "$WORK/out" "A{0C}B")"

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES failed"
  exit 1
fi
echo "tolvek-host: all checks passed"
