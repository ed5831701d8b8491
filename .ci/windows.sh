#!/usr/bin/env bash
# The 32-bit Windows build: synlib.dll, kerna.dll and every test
# cross-compiled with MinGW-w64, the whole test suite run under Wine, and
# the DLL's export table checked. scripts/setup installs the cross compiler,
# Wine and the GoogleTest sources when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export WINEPREFIX="${WINEPREFIX:-${HOME:-/root}/.wine-synlib}"

bash scripts/setup --windows

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
status=0
ctest --preset windows -j "$jobs" || status=$?

echo "== export tables of synlib.dll (as it ships) and kerna.dll"
cmake -DFORMAT=pe -DTOOL=i686-w64-mingw32-objdump -DLIBRARY=build/windows/shipped/synlib.dll \
      -DEXPECTED=tests/module/exports/synlib.pe.txt \
      "-DPROGRAMS=build/windows/bin/module_dll_version_test.exe;build/windows/bin/module_identity_test.exe" \
      -P tests/module/check_exports.cmake || status=$?
cmake -DFORMAT=pe -DTOOL=i686-w64-mingw32-objdump -DLIBRARY=build/windows/bin/kerna.dll \
      -DEXPECTED=tests/module/exports/kerna.pe.txt -P tests/module/check_exports.cmake || status=$?

wineserver -k >/dev/null 2>&1 || true
exit "$status"
