#!/usr/bin/env bash
# Brings a fresh Debian 12 machine to the point where the project builds and its tests run:
# installs the missing Debian packages and the npm packages, then configures and builds a preset.
# The windows preset also needs the packages of apt-packages-windows.txt and Brotli's sources.
# Usage: scripts/setup.sh [preset]   (default: dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}

# Installed packages and what they provide: NodeSource's nodejs, for one, provides npm and
# conflicts with Debian's npm package.
installed_debian_packages() {
    dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' |
        awk -F'|' '$1 ~ /^ii/ { print $2; n = split($3, provided, /, */); for (i = 1; i <= n; i++) { sub(/ .*/, "", provided[i]); print provided[i] } }' |
        LC_ALL=C sort -u
}

# Usage: install_missing_debian_packages LIST...
install_missing_debian_packages() {
    local missing
    missing=$(sed -e 's/#.*//' "$@" | awk 'NF { print $1 }' | LC_ALL=C sort -u |
              LC_ALL=C comm -23 - <(installed_debian_packages))
    [ -n "$missing" ] || return 0
    local as_root=()
    [ "$(id -u)" = 0 ] || as_root=(sudo)
    echo "setup: installing" $missing
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    # shellcheck disable=SC2086 # one package a word
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q $missing
}

install_npm_packages() {
    # npm ci is skipped while node_modules matches the committed lock file.
    local stamp="$root/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$root/package-lock.json" -nt "$stamp" ]; then
        (cd "$root" && npm ci --no-audit --no-fund)
    fi
}

package_lists=("$root/scripts/apt-packages.txt")
[ "$preset" != windows ] || package_lists+=("$root/scripts/apt-packages-windows.txt")
install_missing_debian_packages "${package_lists[@]}"
install_npm_packages
[ "$preset" != windows ] || "$root/scripts/fetch-brotli.sh"
cd "$root"
cmake --preset "$preset"
cmake --build --preset "$preset"
