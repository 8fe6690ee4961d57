#!/usr/bin/env bash
# cartpack.exe as Windows reads it: the version information Explorer shows (product,
# version, licence, all from project() and LICENSE), a manifest the loader accepts, and
# what that manifest declares. The wine prefix is the suite's.
# Usage: version_resource_test.sh CARTPACK_EXE READ_VERSION_INFO_EXE VERSION LICENSE
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: version_resource_test.sh CARTPACK_EXE READ_VERSION_INFO_EXE VERSION LICENSE" >&2
  exit 2
fi
exe=$1
reader=$2
version=$3
license=$4

said=$(timeout -k 5 120 wine "$reader" "Z:${exe//\//\\}" | tr -d '\r') || {
  echo "FAIL: read_version_info ended with status $?; it said:"
  echo "$said"
  exit 1
}
echo "$said"
fail() {
  echo "FAIL: $*"
  exit 1
}

line() {  # the value of the line NAME: VALUE
  sed -n "s/^$1: //p" <<<"$said"
}
copyright="$(sed -n 's/^\(Copyright (c) .*\)$/\1/p' "$license"), $(head -n 1 "$license")"
for expected in "ProductName:cartpack" "ProductVersion:$version" "FileVersion:$version" \
  "Fixed FileVersion:$version.0" "Fixed ProductVersion:$version.0" "OriginalFilename:cartpack.exe" \
  "LegalCopyright:$copyright" "Activation context:made"; do
  name=${expected%%:*}
  value=${expected#*:}
  [ "$(line "$name")" = "$value" ] || fail "$name is '$(line "$name")', not '$value'"
done
[ -n "$(line FileDescription)" ] || fail "no FileDescription"

manifest=$(sed -n '/^Manifest:$/,$p' <<<"$said")
grep -q 'level="asInvoker"' <<<"$manifest" || fail "the manifest does not run the program as its invoker"
grep -q '<ws2:longPathAware>true</ws2:longPathAware>' <<<"$manifest" || fail "the manifest is not long-path aware"
grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$manifest" || fail "the manifest does not name Windows 10"
# Names go through the wide-character functions: the ANSI code page stays the system's.
! grep -q activeCodePage <<<"$manifest" || fail "the manifest sets a code page"
echo "version resource and manifest as expected"
