#!/usr/bin/env bash
# Brings a fresh Debian 12 machine to the point where the project builds and its tests run:
# installs the missing Debian packages and the npm packages, then configures and builds a preset.
# Usage: scripts/setup.sh [preset]   (default: dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}

install_missing_debian_packages() {
    local wanted missing=() pkg
    wanted=$(sed -e 's/#.*//' "$root/scripts/apt-packages.txt" | awk 'NF { print $1 }')
    for pkg in $wanted; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' && continue
        # A program of that name already on the PATH counts too: NodeSource's nodejs carries
        # npm and conflicts with Debian's npm package.
        command -v "$pkg" >/dev/null && continue
        missing+=("$pkg")
    done
    ((${#missing[@]})) || return 0
    local as_root=()
    [ "$(id -u)" = 0 ] || as_root=(sudo)
    echo "setup: installing ${missing[*]}"
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
}

install_npm_packages() {
    # npm ci is skipped while node_modules matches the committed lock file.
    local stamp="$root/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$root/package-lock.json" -nt "$stamp" ]; then
        (cd "$root" && npm ci --no-audit --no-fund)
    fi
}

install_missing_debian_packages
install_npm_packages
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
