#!/usr/bin/env bash
# cartpack.exe's notices as real message boxes: runs the tool under wine on an Xvfb
# display without CARTPACK_NOTICES, and for each notice finds the box by its title with
# xdotool, reads what it shows, checks that the run is waiting on it, and confirms it
# with the Enter key. The run must then go on to its end and exit as it should.
# Usage: message_box_test.sh CARTPACK_EXE READ_MESSAGE_BOX_EXE WORK_FOLDER
# Every wait is bounded; nothing is left running.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: message_box_test.sh CARTPACK_EXE READ_MESSAGE_BOX_EXE WORK_FOLDER" >&2
  exit 2
fi
exe=$1
reader=$2
work=$3

rm -rf "$work"
mkdir -p "$work/run"
export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset CARTPACK_NOTICES

xvfb_pid=""
tool_pid=""
cleanup() {
  if [ -n "$tool_pid" ]; then kill "$tool_pid" 2>/dev/null || true; fi
  timeout 30 wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for file in out err; do
    echo "--- cartpack's std$file so far:"
    cat "$work/std$file" 2>/dev/null || true
  done
  exit 1
}

# A display of its own: Xvfb picks a free number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n 1 "$work/display")"
echo "display $DISPLAY"

echo "making the wine prefix"
timeout -k 10 240 wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot failed or timed out"; }

# A gyruss block with a VRAM pointer code: AAAAA, the code and its three bytes, BCD, end.
printf '\x05\x41\x7f\x00\x00\x00\x83\x42\x43\x44\xff\x00\x00\x00\x00\x00' >"$work/run/game.rom"
# An unknown word first, then the decode, then an encode that overflows: three notices.
printf 'frobnicate decode_gyruss 0 out.bin\r\nencode_gyruss 20 21 out.bin\r\n' >"$work/run/script.txt"

(cd "$work/run" && exec timeout -k 5 120 wine "$exe" game.rom script.txt >"$work/stdout" 2>"$work/stderr") &
tool_pid=$!

# Waits (at most 60 s) for the box titled $1 and prints its window id.
wait_for_box() {
  local id=""
  for _ in $(seq 300); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$tool_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Waits (at most 30 s) until the window $1 is gone.
wait_until_closed() {
  for _ in $(seq 150); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

# check_box TITLE TEXT: the box is there with that text and one OK button, and no owner.
check_box() {
  local window shown expected
  window=$(wait_for_box "$1") || fail "no message box titled '$1' appeared"
  shown=$(timeout 60 wine "$reader" "$1" 2>&1) || fail "cannot read the box '$1': $shown"
  shown=$(sort <<<"$shown")
  expected=$(printf 'Button: OK\nStatic: %s' "$2")
  [ "$shown" = "$expected" ] || fail "the box '$1' shows
$shown
instead of
$expected"
  echo "box '$1' shows '$2' and an OK button"
  box_window=$window
}

# confirm: the Enter key on the box; it must close.
confirm() {
  xdotool windowfocus --sync "$box_window" 2>/dev/null || true
  xdotool key Return
  wait_until_closed "$box_window" || fail "the box did not close on Enter"
}

check_box "Error" "Unknown command"
[ "$(cat "$work/stderr")" = "  word: frobnicate (line 1)" ] || fail "the notice's detail line is not on standard error"
[ ! -e "$work/run/out.bin" ] || fail "the decode ran before the first box was confirmed"
[ ! -s "$work/stdout" ] || fail "report lines came before the first box was confirmed"
confirm

check_box "Uh oh" "Problem - 7f vram ptr code detected"
[ ! -s "$work/stdout" ] || fail "the report line came before the pointer code's box was confirmed"
confirm

check_box "Problem" "Check error log!"
[ "$(cat "$work/stdout")" = "0 b
out.bin: 20 ==> 27 || 21  [Overflow! Manually insert data and remap ptr]" ] || fail "unexpected report lines"
confirm

status=0
wait "$tool_pid" || status=$?
tool_pid=""
[ "$status" = 1 ] || fail "cartpack.exe ended with status $status, expected 1"
[ "$(cat "$work/stderr")" = "  word: frobnicate (line 1)" ] || fail "standard error holds more than the notice's detail line"
[ "$(od -An -c "$work/run/out.bin" | tr -d ' \n')" = "AAAAABCD" ] || fail "out.bin does not hold the decoded block"
[ -s "$work/run/out.bin.enc" ] || fail "the overflowing block's side file is missing"
echo "message boxes: 3 shown, read and confirmed; the run went on to its end with status 1"
