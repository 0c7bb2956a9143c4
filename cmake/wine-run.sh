#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine in a fresh prefix of its own, which goes
# away afterwards, and exits with the program's exit code.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
export LC_ALL=C.UTF-8 # as the prefix template is made (wine-prefix.sh)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tarion2-wine.XXXXXX")
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null
    rm -rf "$prefix"
}
trap cleanup EXIT
"$(dirname "$0")/wine-prefix.sh" "$prefix" || exit 1
WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@"
status=$?
exit $status
