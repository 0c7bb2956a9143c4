#!/usr/bin/env bash
# Builds tarion2's release build (installing only what building and running it needs) and
# starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" release
exec "$root/build/release/bin/tarion2"
