#!/usr/bin/env bash
# Builds and runs the dev preset's tests and the Windows suite (under Debian 13's own Wine) in
# a Debian 13 root, whatever release this machine runs. The root is made with debootstrap
# (minbase, from the Debian mirror this machine's apt sources name: scripts/debian-mirror.sh)
# and the packages the two presets need, kept in a cache folder outside the clone and made
# again only when that package list changes. The tests run in a copy of this working tree
# inside the root, in a private mount namespace whose root is the Debian 13 tree (pivot_root,
# not chroot: the engine's sandbox needs user namespaces, which the kernel refuses to chrooted
# processes); each suite starts its own Xvfb.
# Needs root and the network; installs debootstrap when missing. The npm cache and Brotli's
# fetched sources are shared with this machine's.
# Usage: scripts/test-debian13.sh [prepare | test]
#   prepare: only make the root (network-bound: scripts/test.sh runs it beside its own tests);
#   test: only run the tests, in the root made before; neither: both.
#   TARION2_DEBIAN13_CACHE: where the root is kept (default /var/cache/tarion2/debian13).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${TARION2_DEBIAN13_CACHE:-/var/cache/tarion2/debian13}
tree=$cache/root
presets=(dev windows)
step=${1:-all}
case $step in prepare | test | all) ;; *) echo "usage: $0 [prepare | test]" >&2; exit 2 ;; esac

[ "$(id -u)" = 0 ] || { echo "test-debian13: needs root (debootstrap, mounts, pivot_root)" >&2; exit 2; }

# Runs COMMAND... as root of the Debian 13 tree, in a private mount namespace with its own
# /proc and /run and the machine's /dev (loop, fuse) and /sys; the host's npm cache appears as
# the tree's. /tmp stays the tree's folder: the Wine test bed hard-links its prefixes there from
# the template in ~/.cache, which a file system of its own would refuse.
in_tree() {
    mkdir -p /root/.npm "$tree/root/.npm"
    # shellcheck disable=SC2016 # the inner script expands its own arguments
    unshare --mount --propagation private -- /bin/bash -euo pipefail -c '
        tree=$1; shift
        mount --bind "$tree" "$tree"
        mount -t proc proc "$tree/proc"
        mount --rbind /sys "$tree/sys"
        mount --rbind /dev "$tree/dev"
        mount -t tmpfs -o mode=755 tmpfs "$tree/run"
        mount --bind /root/.npm "$tree/root/.npm"
        cp /etc/resolv.conf "$tree/etc/resolv.conf"
        cd "$tree"
        mkdir -p .host
        pivot_root . .host
        umount -l /.host
        cd /
        exec env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            LANG=C.UTF-8 TERM=dumb "$@"' in_tree "$tree" "$@"
}

# Makes the root unless it holds the packages the presets need, as this tree's lists name them.
prepare() {
    local wanted key
    wanted=$("$root/scripts/debian-packages.sh" "${presets[@]}")
    key=$( { echo "$wanted"; echo git; } | sha256sum | cut -c1-16)
    [ "$(cat "$tree/.tarion2-packages" 2>/dev/null)" != "$key" ] || return 0
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=3600 \
        install -y -q --no-install-recommends debootstrap
    local mirror
    mirror=$("$root/scripts/debian-mirror.sh")
    echo "test-debian13: making a Debian 13 root in $tree from $mirror"
    mkdir -p "$cache"
    # debootstrap gives up on the first failed download; the mirror now and then fails one.
    local attempt
    for attempt in 1 2 3; do
        rm -rf "$tree"
        debootstrap --variant=minbase trixie "$tree" "$mirror" >"$cache/debootstrap.log" 2>&1 && break
        tail -5 "$cache/debootstrap.log" >&2
        [ $attempt -lt 3 ] || return 1
        echo "test-debian13: debootstrap failed; trying again" >&2
        sleep 10
    done
    in_tree /bin/sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends git ${wanted//$'\n'/ } && apt-get clean"
    echo "$key" >"$tree/.tarion2-packages"
}

[ "$step" = test ] || prepare
[ "$step" != prepare ] || exit 0
[ -f "$tree/.tarion2-packages" ] || { echo "test-debian13: no root in $tree; run $0 prepare" >&2; exit 1; }

# A copy of the working tree: a clone of its commit (the reproducible-build tests clone it in
# turn) with its uncommitted files over it, and the Brotli sources already fetched.
copy=$tree/src/tarion2
rm -rf "$copy"
git clone -q --no-local "$root" "$copy"
git -C "$copy" checkout -q --detach "$(git -C "$root" rev-parse HEAD)"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -cf - 2>/dev/null) |
    tar -C "$copy" -xf -
[ ! -d "$root/third_party/brotli" ] || cp -a "$root/third_party" "$copy/"

find "$tree/tmp" -mindepth 1 -delete
status=0
in_tree /bin/bash -c 'cd /src/tarion2 && scripts/setup.sh dev && ctest --preset dev' || status=1
in_tree /bin/bash -c 'cd /src/tarion2 && scripts/setup.sh windows && ctest --preset windows' || status=1
exit $status
