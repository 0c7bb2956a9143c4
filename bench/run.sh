#!/usr/bin/env bash
# The start-up benchmark in one command: installs and builds what it needs (the release build
# and its Debian package), measures, and writes bench/results.md and bench/startup.png.
# Usage: bench/run.sh [--before REV] [--runs N] [--page-runs N]
#   --before REV  also builds tarion2 as of the git revision REV and shows it beside this one
# The figures are only worth comparing on an idle machine: see the load in the results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" bench
cpack --config "$root/build/bench/CPackConfig.cmake" -B "$root/build/bench/package" >/dev/null

# Built once per revision: the stamp names the commit the folder holds.
build_before() {
    local dir="$root/build/bench-before" commit
    commit=$(git -C "$root" rev-parse --verify "$1^{commit}")
    [ "$(cat "$dir/commit" 2>/dev/null)" = "$commit" ] && return 0
    rm -rf "$dir"
    mkdir -p "$dir/source"
    git -C "$root" archive "$commit" | tar -x -C "$dir/source"
    cmake -S "$dir/source" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$dir/build" >/dev/null
    cpack --config "$dir/build/CPackConfig.cmake" -B "$dir/build/package" >/dev/null
    echo "$commit" >"$dir/commit"
}

args=()
while (($#)); do
    if [ "$1" = --before ]; then
        build_before "$2"
        args+=(--before "$root/build/bench-before/build")
        shift 2
    else
        args+=("$1")
        shift
    fi
done
exec node "$root/bench/startup.mjs" "${args[@]}"
