#!/usr/bin/env bash
# cartpack.exe started by a Windows program with a UTF-16 command line: names in
# Japanese reach it whole, and an argument holding half of a surrogate pair, which no
# UTF-8 can carry, is refused before anything runs. The wine prefix is the suite's.
# Usage: wide_arguments_test.sh CARTPACK_EXE RUN_WITH_WIDE_ARGUMENTS_EXE WORK_FOLDER
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: wide_arguments_test.sh CARTPACK_EXE RUN_WITH_WIDE_ARGUMENTS_EXE WORK_FOLDER" >&2
  exit 2
fi
exe=$1
launcher=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  for file in out err; do
    echo "--- cartpack's std$file:"
    cat "$work/std$file" 2>/dev/null || true
  done
  exit 1
}

# wine shows the Linux root as drive Z:.
windows_exe="Z:${exe//\//\\}"
image='\u30b2\u30fc\u30e0.rom'  # ゲーム.rom
script='\u53f0\u672c.txt'       # 台本.txt

# run ARGUMENT...: cartpack.exe in the work folder with these arguments; sets status.
run() {
  status=0
  (cd "$work" && exec timeout -k 5 120 wine "$launcher" "$windows_exe" "$@" >"$work/stdout" 2>"$work/stderr") ||
    status=$?
}

# A rampart block, 41 42 42 42 decoded.
printf '\x81\x41\x03\x42\xff' >"$work/ゲーム.rom"
printf 'decode_rampart 0 出力.bin\n' >"$work/台本.txt"

run "$image" "$script"
[ "$status" = 0 ] || fail "status $status, expected 0"
[ "$(cat "$work/stdout")" = "0 5" ] || fail "unexpected report lines"
[ ! -s "$work/stderr" ] || fail "unexpected error lines"
[ "$(od -An -tx1 "$work/出力.bin" | tr -d ' \n')" = "41424242" ] || fail "出力.bin does not hold the decoded block"
rm "$work/出力.bin"
echo "names in UTF-16: the image and the script opened, the block decoded"

run "$image" '\u53f0\u672c\ud800.txt'
[ "$status" = 2 ] || fail "status $status, expected 2"
[ ! -s "$work/stdout" ] || fail "report lines from a run that should not start"
expected="Error: argument 2, 台本"$'\xef\xbf\xbd'".txt, holds half of a UTF-16 surrogate pair: it is no Unicode text and names no file this tool can open; nothing ran"
[ "$(cat "$work/stderr")" = "$expected" ] || fail "the error line is not
$expected"
[ ! -e "$work/出力.bin" ] || fail "the script ran"
[ "$(od -An -tx1 "$work/ゲーム.rom" | tr -d ' \n')" = "81410342ff" ] || fail "the image changed"
echo "half a surrogate pair: refused with its line, nothing ran"
