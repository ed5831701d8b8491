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

echo "== export table of synlib.dll"
cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL=build/windows/bin/synlib.dll \
      "-DPROGRAMS=build/windows/bin/module_dll_version_test.exe;build/windows/bin/module_identity_test.exe" \
      -P tests/module/check_exports.cmake || status=$?

wineserver -k >/dev/null 2>&1 || true
exit "$status"
