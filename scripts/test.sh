#!/usr/bin/env bash
# Runs every test: the whole suite on the dev build, then the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for a minute each, then the
# Windows program's tests under Wine; then the dev build's suite and the Windows tests again on
# Debian 13, in a root of its own (scripts/test-debian13.sh, as root: through sudo otherwise).
# TARION2_DEBIAN13=0 leaves that part out. Installs what it needs first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
debian13=${TARION2_DEBIAN13:-1}
if [ "$debian13" != 0 ]; then
    as_root=()
    [ "$(id -u)" = 0 ] || { as_root=(sudo); sudo -v; } # asks for the password now, not in the background
    # Mostly downloads: it makes the Debian 13 root while the tests here run.
    mkdir -p build
    "${as_root[@]}" "$root/scripts/test-debian13.sh" prepare >build/debian13-prepare.log 2>&1 &
    preparing=$!
fi
"$root/scripts/setup.sh" dev
ctest --preset dev || status=1
"$root/scripts/setup.sh" asan
ctest --preset asan || status=1
"$root/scripts/setup.sh" fuzz
ctest --preset fuzz || status=1
"$root/scripts/setup.sh" windows
ctest --preset windows || status=1
if [ "$debian13" != 0 ]; then
    if wait "$preparing"; then
        "${as_root[@]}" "$root/scripts/test-debian13.sh" test || status=1
    else
        tail -30 build/debian13-prepare.log
        echo "test.sh: the Debian 13 root could not be made (build/debian13-prepare.log)" >&2
        status=1
    fi
fi
exit $status
