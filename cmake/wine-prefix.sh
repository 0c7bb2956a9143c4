#!/usr/bin/env bash
# Makes DIR a fresh Wine prefix: a copy of a booted template, so no test waits for wineboot
# (20-40 s) and no test sees another's state. The template is booted once per Wine version
# (Windows 10, no Mono or Gecko prompts) and kept in the user's cache.
# Usage: wine-prefix.sh DIR
set -euo pipefail
target=${1:?usage: wine-prefix.sh DIR}

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The template's folder names and the tests' Hangul need one locale, a UTF-8 one, whatever
# the caller's (a fresh system may have none set).
export LC_ALL=C.UTF-8
cache=${TARION2_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarion2}
template="$cache/wine-prefix-$(wine --version | tr -c 'A-Za-z0-9.\n-' _)"

mkdir -p "$cache"
exec 9>"$template.lock"
flock 9
if [ ! -f "$template/.booted" ]; then
    rm -rf "$template"
    WINEPREFIX="$template" timeout 300 wineboot -i >/dev/null 2>&1
    WINEPREFIX="$template" timeout 60 wine winecfg -v win10 >/dev/null 2>&1
    WINEPREFIX="$template" wineserver -w
    touch "$template/.booted"
fi

# The programs and libraries are only read, so they are shared as hard links; everything
# else (registry, user folders, settings files) is copied first. Installing a file over a
# linked one must replace it (unlink first), never write through it.
rm -rf "$target"
mkdir -p "$target"
(cd "$template" && find . ! -type d ! -name .booted ! \( -path './drive_c/windows/*' \
    \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.sys' -o -iname '*.drv' -o -iname '*.nls' -o -iname '*.ocx' \) \) -print0) |
    tar -C "$template" --null --no-recursion -T - -cf - | tar -C "$target" -xf -
cp -a --link --no-clobber "$template/." "$target/"
rm -f "$target/.booted"
