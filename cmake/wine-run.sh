#!/bin/sh
# Runs a Windows program under Wine, for CTest (the cross build's
# emulator); exit status and output are the program's.
#
# A Wine server, and the system processes (services, explorer, ...) that
# the first program started under it would start, inherit that program's
# standard output and error; CTest then waits for them to go away, about
# half a minute, before it counts the test done. So, under a lock that
# tests started together share: make the prefix once, and whenever no
# server runs, start a persistent one and boot the system processes with
# all their output sent elsewhere. The program then finds both running.
: "${WINEPREFIX:=${HOME:-/root}/.wine-synlib}"
: "${WINEDEBUG:=fixme-all}"
: "${WINEDLLOVERRIDES:=winemenubuilder.exe=d;winedbg.exe=d}"
: "${SYNLIB_WINESERVER_LINGER:=30}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

mkdir -p "$(dirname "$WINEPREFIX")"
flock -o "$WINEPREFIX.lock" sh -c '
  [ -f "$1" ] || { wine wineboot --init && touch "$1"; }
  # Exits 2 at once when a server for the prefix runs already.
  if wineserver -p"$2"; then wine wineboot; fi
' sh "$WINEPREFIX/.synlib-ready" "$SYNLIB_WINESERVER_LINGER" </dev/null >/dev/null 2>&1
exec wine "$@"
