#!/usr/bin/env bash
# Fails unless the DLL exports exactly the five entry points of Wendrik64,
# by name, and nothing by ordinal alone.
set -euo pipefail
dll=${1:?usage: check_exports.sh Wendrik64.dll}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

expected="QN_DetectInstrument QN_InstallDriver QN_InstallDriverRD QN_UninstallDriver QN_UninstallDriverRD"
headers=$("$objdump" -p "$dll")
names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' <<<"$headers" | sort | xargs)
addresses=$(awk '/^Number in:/ { getline; print $NF; exit }' <<<"$headers")

if [ "$names" != "$expected" ] || [ "$((16#${addresses:-0}))" -ne 5 ]; then
  echo "$dll exports the names [$names] and ${addresses:-no} address table entries;" \
       "expected exactly [$expected]" >&2
  exit 1
fi
echo "$dll exports exactly: $names"
