#!/usr/bin/env bash
# What scripts/run.sh and scripts/test.sh install: the number of Debian packages and their
# download size, as apt would install them (without recommends) onto a system whose dpkg
# status is STATUS (default: an empty one, a system with nothing installed), from this
# machine's package sources. Nothing is installed or downloaded; run `apt-get update` first.
# Usage: scripts/setup-figures.sh [STATUS]
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=${1:-$work/status}
touch "$work/status"
mkdir -p "$work/archives/partial"

# Usage: figures COMMAND PRESET...
figures() {
    local command=$1
    shift
    # shellcheck disable=SC2046 # one package a word
    apt-get install --print-uris -qq --no-install-recommends -o Debug::NoLocking=1 \
        -o "Dir::State::status=$status" -o "Dir::Cache::archives=$work/archives" \
        $("$scripts/debian-packages.sh" "$@") |
        awk -v command="$command" '{ packages++; bytes += $3 }
            END { printf "%-16s %5d packages, %5.0f MB to download\n", command, packages, bytes / 1e6 }'
}

figures scripts/run.sh release
figures scripts/test.sh dev asan fuzz windows
