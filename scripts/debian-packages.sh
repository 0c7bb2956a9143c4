#!/usr/bin/env bash
# Prints the Debian packages a preset needs, one per line, from the package lists' groups
# (see apt-packages.txt): the release preset builds and runs the program only; every other
# preset builds the tests as well; the windows preset adds apt-packages-windows.txt.
# Usage: scripts/debian-packages.sh PRESET...
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: $0 PRESET..." >&2; exit 2; }

# Usage: packages_of LIST GROUP...
packages_of() {
    local list=$1
    shift
    awk -v list="$list" -v wanted=" $* " '
        /^# *build/ { group = "build" }
        /^# *tests/ { group = "tests" }
        { sub(/#.*/, "") }
        !NF { next }
        group == "" { printf "%s:%d: %s belongs to no group\n", list, NR, $1 > "/dev/stderr"; failed = 1; next }
        index(wanted, " " group " ") { print $1 }
        END { exit failed }' "$list"
}

for preset in "$@"; do
    case $preset in
        release) packages_of "$scripts/apt-packages.txt" build ;;
        windows) packages_of "$scripts/apt-packages.txt" build tests
                 packages_of "$scripts/apt-packages-windows.txt" build tests ;;
        *)       packages_of "$scripts/apt-packages.txt" build tests ;;
    esac
done | LC_ALL=C sort -u
