#!/usr/bin/env bash
# Fetches the Brotli sources for the Windows build from Debian's source package (Debian ships
# no mingw-w64 build of the library) into third_party/brotli, which git ignores. The version
# is pinned and the downloaded files are checked against the hashes below. They come from the
# Debian mirror this machine's apt sources name (scripts/debian-mirror.sh), whatever release
# it runs; its apt configuration is left untouched (a private source list, package lists and
# cache).
# Usage: scripts/fetch-brotli.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=1.0.9-2
target="$root/third_party/brotli"
stamp="$target/.debian-version"

[ "$(cat "$stamp" 2>/dev/null)" = "$version" ] && exit 0

mirror=$("$root/scripts/debian-mirror.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
cat >"$work/brotli.sources" <<SOURCES
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-q -o "Dir::Etc::SourceList=$work/brotli.sources" -o Dir::Etc::SourceParts=-
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
# The private folders are not apt's sandbox user's; as root apt would say so and go on anyway.
[ "$(id -u)" != 0 ] || apt_options+=(-o APT::Sandbox::User=root)

echo "fetch-brotli: downloading Debian's brotli $version source package"
apt-get "${apt_options[@]}" update >/dev/null
(cd "$work/download" && apt-get "${apt_options[@]}" source --download-only "brotli=$version" >/dev/null)
(cd "$work/download" && sha256sum --check --strict --quiet) <<HASHES
8c4c86748ec9770e08b60233d658593650444b04a452dc5b607ed5b5537b683e  brotli_1.0.9-2.dsc
f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46  brotli_1.0.9.orig.tar.gz
ab81b1db852c8d01e0fa5b0b650bb486f32a232b35336828423af50af6fecca0  brotli_1.0.9-2.debian.tar.xz
HASHES
# Unpacks the upstream sources with Debian's patches applied (the hashes above are checked).
dpkg-source --no-check -x "$work/download/brotli_$version.dsc" "$work/brotli" >/dev/null
rm -rf "$target"
mkdir -p "$(dirname "$target")"
mv "$work/brotli" "$target"
echo "$version" >"$stamp"
