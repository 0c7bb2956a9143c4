#!/usr/bin/env bash
# Runs every test: the whole suite on the dev build, then the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for a minute each, then the
# Windows program's tests under Wine.
# Installs what it needs first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
"$root/scripts/setup.sh" dev
ctest --preset dev || status=1
"$root/scripts/setup.sh" asan
ctest --preset asan || status=1
"$root/scripts/setup.sh" fuzz
ctest --preset fuzz || status=1
"$root/scripts/setup.sh" windows
ctest --preset windows || status=1
exit $status
