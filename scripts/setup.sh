#!/usr/bin/env bash
# Brings a fresh Debian 12 machine to the point where a preset builds: installs the missing
# Debian packages the preset needs (scripts/debian-packages.sh; without their recommends), the
# npm packages where it builds the tests, Brotli's sources for the windows preset, then
# configures and builds it. The release preset needs only what builds and runs the program.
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

install_missing_debian_packages() {
    local needed missing
    needed=$("$root/scripts/debian-packages.sh" "$preset")
    missing=$(LC_ALL=C comm -23 <(echo "$needed") <(installed_debian_packages))
    [ -n "$missing" ] || return 0
    local as_root=()
    [ "$(id -u)" = 0 ] || as_root=(sudo)
    echo "setup: installing" $missing
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    # shellcheck disable=SC2086 # one package a word
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends $missing
}

install_npm_packages() {
    # npm ci is skipped while node_modules matches the committed lock file; the lock file pins
    # each package by its hash, so what the npm cache holds is taken without asking the registry.
    local stamp="$root/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$root/package-lock.json" -nt "$stamp" ]; then
        (cd "$root" && npm ci --prefer-offline --no-audit --no-fund)
    fi
}

install_missing_debian_packages
[ "$preset" = release ] || install_npm_packages
[ "$preset" != windows ] || "$root/scripts/fetch-brotli.sh"
cd "$root"
cmake --preset "$preset"
cmake --build --preset "$preset"
