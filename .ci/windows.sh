#!/usr/bin/env bash
# The 32-bit Windows build: synlib.dll, kerna.dll and every test
# cross-compiled with MinGW-w64, the whole test suite run under Wine, and
# the DLL's export table checked. Installs the cross compiler, Wine and the
# GoogleTest sources with apt-get when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export WINEPREFIX="${WINEPREFIX:-${HOME:-/root}/.wine-synlib}"

packages=(g++-mingw-w64-i686 mingw-w64-tools wine wine32:i386 googletest cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "windows: installing ${missing[*]}"
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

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
