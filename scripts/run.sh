#!/usr/bin/env bash
# Builds tarion2 (installing what it needs) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" dev
exec "$root/build/dev/bin/tarion2"
