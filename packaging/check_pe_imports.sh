#!/usr/bin/env bash
# Fails unless the Windows program imports only DLLs that every Windows
# has: a DLL of the compiler's runtime (libstdc++, libgcc, winpthread)
# would have to be shipped beside it.
# usage: check_pe_imports.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1
program=$2

dump=$("$objdump" -p "$program")
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr -d '\r' | sort -u)
[ -n "$imports" ] || { echo "FAIL: no DLL imports found in $program"; exit 1; }

is_system_dll() {
  case "${1,,}" in
    kernel32.dll | kernelbase.dll | ntdll.dll | msvcrt.dll | ucrtbase.dll | \
    api-ms-win-*.dll | advapi32.dll | user32.dll | shell32.dll | ws2_32.dll | \
    bcrypt.dll | ole32.dll | oleaut32.dll | shlwapi.dll | userenv.dll) return 0 ;;
    *) return 1 ;;
  esac
}

status=0
while read -r dll; do
  if is_system_dll "$dll"; then
    echo "ok: $dll"
  else
    echo "FAIL: $program imports $dll, which is not a system DLL"
    status=1
  fi
done <<<"$imports"
exit $status
